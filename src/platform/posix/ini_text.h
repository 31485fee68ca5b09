#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovan::platform {

// The lines of an INI file, read and edited by the rules of the Windows profile functions. Lines that an
// edit does not concern stay byte for byte.
class IniText {
public:
    explicit IniText(std::string_view content);

    [[nodiscard]] bool HasSection(std::string_view section) const { return FindSection(section).has_value(); }
    [[nodiscard]] std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);
    void SetSection(std::string_view section, std::string_view entry);

    [[nodiscard]] std::string Content() const;

private:
    // The lines that follow a section's heading.
    struct Range {
        std::size_t begin;
        std::size_t end;
    };

    [[nodiscard]] std::optional<Range> FindSection(std::string_view section) const;
    [[nodiscard]] std::optional<std::size_t> FindKey(Range range, std::string_view key) const;
    Range FindOrAddSection(std::string_view section);
    void Insert(std::size_t position, std::string_view line);

    std::string m_byteOrderMark;
    std::vector<std::string> m_lines;  // each with its line break
    std::string m_lineBreak;
};

}  // namespace trovan::platform
