// Paths as text. Both separators are accepted on both platforms, and are searched for by character: the
// second byte of a double-byte character is never one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovan::platform {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// The position of the last separator, or npos.
std::size_t FindLastSeparator(std::string_view path);

// The path up to and including its last separator (empty without one), and what follows that.
std::string FolderPart(std::string_view path);
std::string NamePart(std::string_view path);

// The names between the separators, without empty ones. They point into `path`.
std::vector<std::string_view> SplitPath(std::string_view path);

std::string WithNativeSeparators(std::string_view path);

// Cuts off one separator at the end, if there is one.
std::string WithoutTrailingSeparator(std::string_view path);

// The absolute path with native separators and without "." and "..". It is worked out from the text
// alone on both platforms, so "link/.." is the folder that holds the link.
std::optional<std::string> FullPath(const std::string& path);

// A text that is the same for the spellings of one path: separators, dots and, on Windows, case.
std::string PathKey(const std::string& path);

// The path with every link resolved; none if it does not exist.
std::optional<std::string> ResolvedPath(const std::string& path);

// The path with the links in its folder part resolved, or as it is if that folder does not exist.
std::string WithResolvedFolder(const std::string& path);

// The 8.3 form where there is one, else the path itself; none if it does not exist.
std::optional<std::string> ShortPath(const std::string& path);

}  // namespace trovan::platform
