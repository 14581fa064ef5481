#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Decoding of text that is already known to be valid UTF-8 (it came from a Python str or from a
// file that passed validation), so none of these functions checks its input again.
namespace velmora::unicode {

// True for a byte that begins a character (any byte whose two high bits are not 10).
constexpr bool is_lead_byte(unsigned char b) noexcept { return (b & 0xC0) != 0x80; }

// Length in bytes of the character whose first byte is `lead`.
constexpr std::size_t sequence_length(unsigned char lead) noexcept {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// Decodes the character that begins at byte `pos`; `length` receives its size in bytes.
inline char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const unsigned char b0 = p[0];
    if (b0 < 0x80) {
        length = 1;
        return b0;
    }
    if (b0 < 0xE0) {
        length = 2;
        return (char32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F);
    }
    if (b0 < 0xF0) {
        length = 3;
        return (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    length = 4;
    return (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
}

// Byte offset of the character that ends just before `pos` (pos > 0, on a character boundary).
inline std::size_t previous_char_start(std::string_view text, std::size_t pos) noexcept {
    do {
        --pos;
    } while (pos > 0 && !is_lead_byte(static_cast<unsigned char>(text[pos])));
    return pos;
}

// Appends the UTF-8 encoding of a scalar value.
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Offset of the first byte at or after `from` that is 0x80 or above, or text.size() if none.
// Tests a 64-bit word at a time; memcpy keeps the loads portable and alignment-free.
inline std::size_t find_non_ascii(std::string_view text, std::size_t from = 0) noexcept {
    constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
    const char* data = text.data();
    std::size_t i = from;
    const std::size_t n = text.size();
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        if (word & high_bits) break;
    }
    for (; i < n; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80) return i;
    }
    return n;
}

inline bool is_ascii(std::string_view text) noexcept { return find_non_ascii(text) == text.size(); }

}  // namespace velmora::unicode
