#pragma once

#include <cstddef>
#include <string_view>

namespace velmora::html {

// ASCII whitespace as the tree construction rules mean it: tab, line feed, form feed, carriage
// return and space.
inline bool is_ascii_whitespace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The length of the leading run of ASCII whitespace.
inline std::size_t leading_whitespace(std::string_view text) noexcept {
    std::size_t length = 0;
    while (length < text.size() && is_ascii_whitespace(text[length])) ++length;
    return length;
}

// The length of the leading run of anything but ASCII whitespace.
inline std::size_t leading_non_whitespace(std::string_view text) noexcept {
    std::size_t length = 0;
    while (length < text.size() && !is_ascii_whitespace(text[length])) ++length;
    return length;
}

inline bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace velmora::html
