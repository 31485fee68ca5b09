#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "platform/win32/native.h"

namespace trovan::platform {
namespace {

// Runs a conversion twice: for the length of its result, then for the result.
template <typename Result, typename Convert>
Result Converted(std::size_t sourceLength, Convert convert) {
    if (sourceLength == 0) return {};
    if (sourceLength > std::numeric_limits<int>::max()) throw std::length_error("text too long");
    const auto length = static_cast<int>(sourceLength);
    Result result(convert(length, nullptr, 0), 0);
    if (result.empty() || convert(length, result.data(), static_cast<int>(result.size())) == 0) {
        throw std::runtime_error("text not converted");
    }
    return result;
}

std::string Narrow(std::wstring_view wide, UINT codePage) {
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    return Converted<std::string>(wide.size(), [&](int length, char* out, int room) {
        return WideCharToMultiByte(codePage, flags, wide.data(), length, out, room, nullptr, nullptr);
    });
}

}  // namespace

std::wstring Widen(std::string_view text, UINT codePage) {
    return Converted<std::wstring>(text.size(), [&](int length, wchar_t* out, int room) {
        return MultiByteToWideChar(codePage, 0, text.data(), length, out, room);
    });
}

bool IsLeadByte(char byte) { return IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE; }

std::optional<std::string> NarrowExactly(std::wstring_view wide) {
    std::string narrow = Narrow(wide, GetACP());
    if (Widen(narrow, GetACP()) != wide) return std::nullopt;
    return narrow;
}

std::string ToUtf8(std::string_view text) { return Narrow(Widen(text, GetACP()), CP_UTF8); }

std::string FromUtf8(std::string_view utf8) { return Narrow(Widen(utf8, CP_UTF8), GetACP()); }

std::string FoldCase(std::string_view text) {
    const std::wstring wide = Widen(text, GetACP());
    const auto upper = Converted<std::wstring>(wide.size(), [&](int length, wchar_t* out, int room) {
        return LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, out, room);
    });
    return Narrow(upper, CP_UTF8);
}

void FormatWide(std::span<WideChar> buffer, const WideChar* format, va_list arguments) {
    // The system's own function, whose %s is wide as hosts expect. It leaves a cut text unterminated.
    std::ranges::fill(buffer, 0);
    _vsnwprintf(buffer.data(), buffer.size() - 1, format, arguments);
}

std::tm LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return local;
}

}  // namespace trovan::platform
