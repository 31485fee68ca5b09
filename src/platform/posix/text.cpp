#include "platform/text.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/posix/native.h"

namespace trovan::platform {
namespace {

constexpr std::size_t kMaxGrowth = 3;  // one byte can become three in UTF-8

bool IsAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// `measure` gives the length of a character that cannot be converted, which becomes '?', or 0 to fail.
template <typename Measure>
std::optional<std::string> Convert(std::string_view text, const char* from, const char* to, Measure measure) {
    iconv_t opened = iconv_open(to, from);
    if (reinterpret_cast<std::intptr_t>(opened) == -1) return std::nullopt;
    const std::unique_ptr<void, int (*)(iconv_t)> converter(opened, iconv_close);

    std::string result(text.size() * kMaxGrowth, '\0');
    char* in = const_cast<char*>(text.data());
    char* out = result.data();
    std::size_t inLeft = text.size();
    std::size_t outLeft = result.size();
    while (iconv(converter.get(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        const std::size_t length = measure(std::string_view(in, inLeft));
        if (length == 0) return std::nullopt;
        in += length;
        inLeft -= length;
        *out++ = '?';
        --outLeft;
    }
    result.resize(result.size() - outLeft);
    return result;
}

std::size_t Utf8CharLength(std::string_view text) {
    std::size_t length = 1;
    while (length < text.size() && (text[length] & 0xC0) == 0x80) ++length;
    return length;
}

}  // namespace

bool IsLeadByte(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x81 && value <= 0xFE;
}

std::optional<std::string> ConvertExactly(std::string_view text, const char* from, const char* to) {
    return Convert(text, from, to, [](std::string_view) { return std::size_t{0}; });
}

std::string ToUtf8(std::string_view text) {
    if (IsAscii(text)) return std::string(text);
    return Convert(text, kCodePage, kUtf8, [](std::string_view rest) { return CharLength(rest, 0); }).value();
}

std::string FromUtf8(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return Convert(utf8, kUtf8, kCodePage, Utf8CharLength).value();
}

std::optional<std::string> ToUtf8Exactly(std::string_view text) {
    return IsAscii(text) ? std::string(text) : ConvertExactly(text, kCodePage, kUtf8);
}

std::optional<std::string> FromUtf8Exactly(std::string_view utf8) {
    return IsAscii(utf8) ? std::string(utf8) : ConvertExactly(utf8, kUtf8, kCodePage);
}

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (std::size_t i = 0; i < folded.size(); i += CharLength(folded, i)) {
        if (folded[i] >= 'a' && folded[i] <= 'z') folded[i] = static_cast<char>(folded[i] - 'a' + 'A');
    }
    return folded;
}

std::tm LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace trovan::platform
