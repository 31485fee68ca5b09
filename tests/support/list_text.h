#pragma once

#include <string>

#include "support/files.h"

namespace test {

// A <file> element. Without a fileurl among the `attributes` it is fetched under its path.
inline std::string FileElement(const std::string& path, const std::string& content,
                               const std::string& attributes = "") {
    const auto unlessGiven = [&](const std::string& name, const std::string& value) {
        return attributes.find(name + '=') == std::string::npos ? name + "='" + value + "' " : "";
    };
    return "<file localpath='" + path + "' " + unlessGiven("fileurl", path) +
           unlessGiven("size", std::to_string(content.size())) +
           unlessGiven("crc32", std::to_string(Crc(content))) + attributes + "/>\n";
}

inline std::string Tries(int count) {
    return "<servers><breaknum>" + std::to_string(count) + "</breaknum></servers>";
}

// A list with one try for each file, unless `rest` has settings of its own.
inline std::string List(const std::string& files, const std::string& rest = "") {
    return "<list>\n<files>\n" + files + "</files>\n" + rest + Tries(1) + "</list>";
}

inline std::string Commands(const std::string& parent, const Lines& lines) {
    std::string text = '<' + parent + '>';
    for (const std::string& line : lines) text += "<cmd>" + line + "</cmd>\n";
    return text + "</" + parent + '>';
}

}  // namespace test
