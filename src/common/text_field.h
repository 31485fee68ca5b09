#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

namespace trovan {

// Stores a text in a fixed field, cut to leave room for the terminator. The rest of the field is zeroed.
inline void StoreText(std::span<char> field, std::string_view text) {
    std::ranges::fill(field.subspan(text.copy(field.data(), field.size() - 1)), '\0');
}

// For texts that come from the host, where null counts as empty.
inline std::string_view TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace trovan
