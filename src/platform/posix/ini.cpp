#include "platform/ini.h"

#include <cstdlib>

#include "platform/path.h"
#include "platform/posix/ini_text.h"
#include "platform/posix/native.h"
#include "platform/text.h"

namespace trovan::platform {
namespace {

constexpr std::size_t kMaxNumberLength = 30;
constexpr std::string_view kUtf16Mark = "\xFF\xFE";
constexpr const char* kUtf16 = "UTF-16LE";

// Applies `edit(text, encode)` to a file, where `encode` turns narrow text into the text's encoding. As on
// Windows, a file that begins with the mark of UTF-16 stays in UTF-16.
template <typename Edit>
Error EditFile(const std::string& path, Edit edit) {
    std::optional<std::string> content(std::in_place);
    const Error error = ReadWhole(path, *content);
    if (error && error.value() != ENOENT) return error;

    const bool wide = content->starts_with(kUtf16Mark);
    if (wide) content = ConvertExactly(*content, kUtf16, kUtf8);
    if (!content) return SystemError(EILSEQ);
    IniText text(*content);
    edit(text, [&](std::string_view narrow) { return wide ? ToUtf8(narrow) : std::string(narrow); });
    content = wide ? ConvertExactly(text.Content(), kUtf8, kUtf16) : text.Content();
    if (!content) return SystemError(EILSEQ);

    // A link stays a link: the file behind it is replaced.
    return WriteWhole(GetStatus(path).isLink ? ResolvedPath(path).value_or(path) : path, *content);
}

}  // namespace

std::string ReadIniString(const std::string& path, const char* section, const char* key,
                          std::size_t maxLength) {
    std::string content;
    if (ReadWhole(path, content)) return {};
    if (!content.starts_with(kUtf16Mark)) {
        return IniText(content).Get(section, key).value_or("").substr(0, maxLength);
    }
    const IniText text(ConvertExactly(content, kUtf16, kUtf8).value_or(""));
    return FromUtf8(text.Get(ToUtf8(section), ToUtf8(key)).value_or("")).substr(0, maxLength);
}

int ReadIniInt(const std::string& path, const char* section, const char* key) {
    const std::string value = ReadIniString(path, section, key, kMaxNumberLength);
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

Error WriteIniString(const std::string& path, const char* section, const char* key, const char* value) {
    return EditFile(
        path, [&](IniText& text, auto encode) { text.Set(encode(section), encode(key), encode(value)); });
}

Error WriteIniSection(const std::string& path, const char* section, const std::string& entry) {
    return EditFile(path,
                    [&](IniText& text, auto encode) { text.SetSection(encode(section), encode(entry)); });
}

}  // namespace trovan::platform
