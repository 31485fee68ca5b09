// Narrow text is in the system's ANSI code page on Windows and in code page 936 on Linux.
#pragma once

#include <cstdarg>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "trovan.h"

// Has the compiler check a printf-style function's arguments. The index counts from 1, `this` included.
#define TROVAN_PRINTF(formatIndex) __attribute__((format(gnu_printf, formatIndex, (formatIndex) + 1)))
#ifdef _WIN32
#define TROVAN_WIDE(literal) L##literal
#else
#define TROVAN_WIDE(literal) u##literal
#endif

namespace trovan::platform {

// Whether a character that begins with this byte has a second one, which may look like ASCII.
bool IsLeadByte(char byte);

// The bytes of the character that begins at `position`: 1 or 2.
inline std::size_t CharLength(std::string_view text, std::size_t position) {
    return IsLeadByte(text[position]) && position + 1 < text.size() ? 2 : 1;
}

// A character that is malformed, or that the target lacks, becomes the default character ('?').
std::string ToUtf8(std::string_view text);
std::string FromUtf8(std::string_view utf8);

// A form of the text that is the same for all its spellings in upper and lower case.
std::string FoldCase(std::string_view text);

// printf in UTF-16, where %s takes wide text. The result is cut to the buffer and always terminated.
void FormatWide(std::span<WideChar> buffer, const WideChar* format, va_list arguments);

std::tm LocalTime();

}  // namespace trovan::platform
