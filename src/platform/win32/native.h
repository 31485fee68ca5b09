// What the Windows side shares among its own files.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace trovan::platform {

inline Error SystemError(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

// The error of a call that has just failed: never "no error", even if the call set no code.
inline Error LastError() {
    const DWORD code = GetLastError();
    return SystemError(code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE);
}

inline Error Check(BOOL succeeded) { return succeeded != FALSE ? Error() : LastError(); }

using Handle = std::unique_ptr<void, decltype(&CloseHandle)>;

// Null for either of the two values that stand for no handle.
inline Handle Own(HANDLE handle, decltype(&CloseHandle) close = CloseHandle) {
    return {handle != INVALID_HANDLE_VALUE ? handle : nullptr, close};
}

// Opens a file or a folder just to ask about it, which no share mode forbids.
inline Handle OpenForQuery(const std::string& path) {
    return Own(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::wstring Widen(std::string_view text, UINT codePage);

// None if the ANSI code page lacks a character. The narrow calls would put a look-alike in its place, and
// so name another file.
std::optional<std::string> NarrowExactly(std::wstring_view wide);

}  // namespace trovan::platform
