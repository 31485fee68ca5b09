// What the POSIX side shares among its own files.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace trovan::platform {

inline Error SystemError(int code) { return {code, std::system_category()}; }

// For calls that give a negative number and set errno when they fail.
inline Error Check(long result) { return result < 0 ? SystemError(errno) : Error(); }

inline constexpr const char* kCodePage = "CP936";
inline constexpr const char* kUtf8 = "UTF-8";

// None if the text is malformed or the target lacks one of its characters.
std::optional<std::string> ConvertExactly(std::string_view text, const char* from, const char* to);
std::optional<std::string> ToUtf8Exactly(std::string_view text);
std::optional<std::string> FromUtf8Exactly(std::string_view utf8);

// The path as system calls take it: UTF-8, with slashes, and ".." resolved as FullPath does. A malformed
// path gives the empty one, which names nothing.
std::string NativePath(const std::string& path);

// The way back. None if the code page cannot hold the path, or a name in it has a backslash.
std::optional<std::string> FromNativePath(std::string_view native);

}  // namespace trovan::platform
