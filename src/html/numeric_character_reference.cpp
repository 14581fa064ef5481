#include "html/numeric_character_reference.h"

namespace velmora::html {

namespace {

// windows-1252 for 0x80 to 0x9F; 0 where the code stands for itself (0x81, 0x8D, 0x8F, 0x90,
// 0x9D have no character in that code page).
constexpr char32_t windows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

}  // namespace

char32_t numeric_reference_character(std::uint32_t code) noexcept {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
    if (code >= 0x80 && code <= 0x9F && windows1252[code - 0x80] != 0) return windows1252[code - 0x80];
    return static_cast<char32_t>(code);
}

}  // namespace velmora::html
