#pragma once

#include <cstdint>

namespace velmora::html {

// Codes of numeric character references above this are all out of range; the tokenizer stops
// growing the code there so that long digit runs cannot overflow.
inline constexpr std::uint32_t numeric_reference_ceiling = 0x110000;

// The character that a numeric character reference with this code stands for, by the
// "numeric character reference end state" of the HTML standard: NUL, surrogates and codes above
// U+10FFFF give U+FFFD, 0x80 to 0x9F are read as windows-1252 where that code page has a
// character, and everything else (noncharacters and controls included) stands for itself.
char32_t numeric_reference_character(std::uint32_t code) noexcept;

}  // namespace velmora::html
