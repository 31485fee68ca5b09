// printf for UTF-16, which the C library lacks: its wide characters have 32 bits. Texts and characters
// are handled here; numbers go to the narrow snprintf.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/text.h"

namespace trovan::platform {
namespace {

constexpr int kMaxField = 2047;  // no caller's buffer is longer

// One "%..." of the format.
struct Conversion {
    std::array<char, 8> flags{};
    int width = 0;       // negative: justified to the left
    int precision = -1;  // negative: none
    std::u16string_view length;
    char16_t type = 0;
};

class WideFormatter {
public:
    WideFormatter(std::span<char16_t> buffer, const char16_t* format, va_list arguments)
        : m_room(buffer), m_format(format) {
        va_copy(m_arguments, arguments);
    }
    ~WideFormatter() { va_end(m_arguments); }

    void Run() {
        while (!m_format.empty() && m_room.size() > 1) {
            if (!Accept(u'%')) {
                Put(Take());
            } else if (!PutConversion(ParseConversion())) {
                break;  // the arguments that follow can no longer be told apart
            }
        }
        m_room[0] = 0;
    }

private:
    template <typename T>
    T Next() {
        return va_arg(m_arguments, T);  // NOLINT(clang-analyzer-valist.Uninitialized): see the constructor
    }

    char16_t Take() {
        const char16_t unit = m_format.front();
        m_format.remove_prefix(1);
        return unit;
    }

    [[nodiscard]] bool AtOneOf(std::u16string_view units) const {
        return !m_format.empty() && units.find(m_format.front()) != std::u16string_view::npos;
    }

    bool Accept(char16_t unit) { return m_format.starts_with(unit) && Take() == unit; }

    int ParseNumber() {
        if (Accept(u'*')) return std::clamp(Next<int>(), -kMaxField, kMaxField);
        int number = 0;
        while (AtOneOf(u"0123456789")) number = std::min(number * 10 + (Take() - u'0'), kMaxField);
        return number;
    }

    Conversion ParseConversion() {
        Conversion conversion;
        bool left = false;
        for (std::size_t count = 0; AtOneOf(u"-+ #0");) {
            const char flag = static_cast<char>(Take());
            left = left || flag == '-';
            if (count + 1 < conversion.flags.size()) conversion.flags[count++] = flag;
        }
        conversion.width = ParseNumber();
        if (left) conversion.width = -std::abs(conversion.width);
        if (Accept(u'.')) conversion.precision = ParseNumber();
        conversion.length = m_format.substr(0, m_format.find_first_not_of(u"hlLjzt"));
        m_format.remove_prefix(conversion.length.size());
        if (!m_format.empty()) conversion.type = Take();
        return conversion;
    }

    bool PutConversion(const Conversion& conversion) {
        const auto isOneOf = [&](std::u16string_view types) {
            return types.find(conversion.type) != std::u16string_view::npos;
        };
        if (isOneOf(u"%")) {
            Put(u'%');
        } else if (isOneOf(u"S") || (isOneOf(u"s") && conversion.length == u"h")) {
            PutText(conversion, Next<const char*>(), "(null)");
        } else if (isOneOf(u"s")) {
            PutText(conversion, Next<const char16_t*>(), u"(null)");
        } else if (isOneOf(u"c")) {
            const auto unit = static_cast<char16_t>(Next<int>());
            PutPadded(std::u16string_view(&unit, 1), conversion.width);
        } else if (isOneOf(u"diouxX")) {
            PutInteger(conversion);
        } else if (isOneOf(u"aAeEfFgG")) {
            PutNumber(conversion, "L", conversion.length == u"L" ? Next<long double>() : Next<double>());
        } else if (isOneOf(u"p")) {
            PutNumber(conversion, "", Next<void*>());
        } else {
            return false;
        }
        return true;
    }

    void PutInteger(const Conversion& conversion) {
        if (conversion.length.empty() || conversion.length.starts_with(u'h')) {
            const char* const shorter = conversion.length == u"h" ? "h" : "hh";
            PutNumber(conversion, conversion.length.empty() ? "" : shorter, Next<int>());
        } else {
            PutNumber(conversion, "ll", Next<long long>());
        }
    }

    template <typename Number>
    void PutNumber(const Conversion& conversion, const char* length, Number number) {
        std::array<char, 24> format{};
        std::snprintf(format.data(), format.size(), "%%%s*.*%s%c", conversion.flags.data(), length,
                      static_cast<char>(conversion.type));
        std::array<char, kMaxField + 1> text{};
        std::snprintf(text.data(), text.size(), format.data(), conversion.width, conversion.precision,
                      number);
        PutPadded(std::string_view(text.data()), 0);
    }

    template <typename Char>
    void PutText(const Conversion& conversion, const Char* text, const Char* inPlaceOfNull) {
        if (text == nullptr) text = inPlaceOfNull;
        const std::size_t limit = conversion.precision < 0 ? kMaxField : conversion.precision;
        std::size_t length = 0;
        while (length < limit && text[length] != 0) ++length;
        PutPadded(std::basic_string_view<Char>(text, length), conversion.width);
    }

    template <typename Char>
    void PutPadded(std::basic_string_view<Char> text, int width) {
        const auto length = static_cast<int>(text.size());
        for (int i = length; i < width; ++i) Put(u' ');
        for (const Char unit : text) Put(static_cast<std::make_unsigned_t<Char>>(unit));
        for (int i = length; i < -width; ++i) Put(u' ');
    }

    void Put(char16_t unit) {
        if (m_room.size() == 1) return;  // kept for the terminator
        m_room[0] = unit;
        m_room = m_room.subspan(1);
    }

    std::span<char16_t> m_room;
    std::u16string_view m_format;
    va_list m_arguments;
};

}  // namespace

void FormatWide(std::span<WideChar> buffer, const WideChar* format, va_list arguments) {
    WideFormatter(buffer, format, arguments).Run();
}

}  // namespace trovan::platform
