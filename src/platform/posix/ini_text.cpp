#include "platform/posix/ini_text.h"

#include <algorithm>

#include "platform/text.h"

namespace trovan::platform {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Trim(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

bool IsSameName(std::string_view one, std::string_view other) {
    return FoldCase(Trim(one)) == FoldCase(Trim(other));
}

std::optional<std::string_view> HeadingName(std::string_view line) {
    line = Trim(line);
    if (!line.starts_with('[')) return std::nullopt;
    for (std::size_t i = 1; i < line.size(); i += CharLength(line, i)) {
        if (line[i] == ']') return line.substr(1, i - 1);
    }
    // In UTF-8 text the bracket can look like a second byte.
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    return line.substr(1, close - 1);
}

bool IsEntry(std::string_view line) {
    line = Trim(line);
    return !line.empty() && !line.starts_with(';');
}

std::string_view Unquote(std::string_view value) {
    const bool quoted =
        value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'');
    return quoted ? value.substr(1, value.size() - 2) : value;
}

}  // namespace

IniText::IniText(std::string_view content) {
    if (content.starts_with(kUtf8Mark)) m_byteOrderMark = kUtf8Mark;
    content.remove_prefix(m_byteOrderMark.size());
    while (!content.empty()) {
        const std::size_t length = std::min(content.find('\n'), content.size() - 1) + 1;
        m_lines.emplace_back(content.substr(0, length));
        content.remove_prefix(length);
    }
    const bool bareLineFeeds =
        !m_lines.empty() && m_lines[0].ends_with('\n') && !m_lines[0].ends_with("\r\n");
    m_lineBreak = bareLineFeeds ? "\n" : "\r\n";
}

std::optional<std::string> IniText::Get(std::string_view section, std::string_view key) const {
    const auto range = FindSection(section);
    const auto position = range ? FindKey(*range, key) : std::nullopt;
    if (!position) return std::nullopt;
    const std::string_view line = m_lines[*position];
    return std::string(Unquote(Trim(line.substr(line.find('=') + 1))));
}

void IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
    const Range range = FindOrAddSection(section);
    if (const auto position = FindKey(range, key)) {
        std::string& line = m_lines[*position];
        line.resize(line.find('=') + 1);
        line.append(value).append(m_lineBreak);
        return;
    }
    std::size_t afterEntries = range.end;
    while (afterEntries > range.begin && !IsEntry(m_lines[afterEntries - 1])) --afterEntries;
    Insert(afterEntries, std::string(Trim(key)).append("=").append(value));
}

void IniText::SetSection(std::string_view section, std::string_view entry) {
    const Range range = FindOrAddSection(section);
    const auto begin = m_lines.begin() + static_cast<std::ptrdiff_t>(range.begin);
    const auto end = m_lines.begin() + static_cast<std::ptrdiff_t>(range.end);
    m_lines.erase(std::remove_if(begin, end, IsEntry), end);
    if (!entry.empty()) Insert(range.begin, entry);
}

std::string IniText::Content() const {
    std::string content = m_byteOrderMark;
    for (const std::string& line : m_lines) content += line;
    return content;
}

std::optional<IniText::Range> IniText::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const auto name = HeadingName(m_lines[i]);
        if (!name || !IsSameName(*name, section)) continue;
        Range range{i + 1, i + 1};
        while (range.end < m_lines.size() && !HeadingName(m_lines[range.end])) ++range.end;
        return range;
    }
    return std::nullopt;
}

std::optional<std::size_t> IniText::FindKey(Range range, std::string_view key) const {
    for (std::size_t i = range.begin; i < range.end; ++i) {
        const std::string_view line = m_lines[i];
        const std::size_t equals = line.find('=');
        if (IsEntry(line) && equals != std::string_view::npos && IsSameName(line.substr(0, equals), key)) {
            return i;
        }
    }
    return std::nullopt;
}

IniText::Range IniText::FindOrAddSection(std::string_view section) {
    if (const auto range = FindSection(section)) return *range;
    Insert(m_lines.size(), std::string("[").append(Trim(section)).append("]"));
    return {m_lines.size(), m_lines.size()};
}

void IniText::Insert(std::size_t position, std::string_view line) {
    if (position > 0 && !m_lines[position - 1].ends_with('\n')) m_lines[position - 1] += m_lineBreak;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(position), std::string(line) + m_lineBreak);
}

}  // namespace trovan::platform
