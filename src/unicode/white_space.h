#pragma once

namespace velmora::unicode {

// The Unicode White_Space property: exactly 25 code points. Everything else, including U+200B,
// U+2060, U+FEFF and the information separators U+001C..U+001F, is a token character.
constexpr bool is_white_space(char32_t c) noexcept {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    if (c == 0x85 || c == 0xA0 || c == 0x1680) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace velmora::unicode
