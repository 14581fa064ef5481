#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "span.h"

// The token rule on UTF-8 bytes: a token is a maximal run of characters that are not White_Space.
// Everything here works on byte offsets into valid UTF-8 text and never copies it.
namespace velmora {

// Byte length of the White_Space character that begins at `pos` (pos < text.size()), or 0 when the
// character there is a token character. Only five lead bytes can begin a White_Space character.
inline std::size_t white_space_length_at(std::string_view text, std::size_t pos) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const unsigned char b0 = p[0];
    if (b0 < 0x80) return (b0 == 0x20 || (b0 >= 0x09 && b0 <= 0x0D)) ? 1 : 0;
    switch (b0) {
    case 0xC2:  // U+0085, U+00A0
        return (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
    case 0xE1:  // U+1680
        return (p[1] == 0x9A && p[2] == 0x80) ? 3 : 0;
    case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
        if (p[1] == 0x80) {
            const unsigned char b2 = p[2];
            return (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
        }
        return (p[1] == 0x81 && p[2] == 0x9F) ? 3 : 0;
    case 0xE3:  // U+3000
        return (p[1] == 0x80 && p[2] == 0x80) ? 3 : 0;
    default: return 0;
    }
}

// Byte length of the White_Space character that ends just before `pos` (0 < pos <= text.size()),
// or 0 when the character there is a token character.
inline std::size_t white_space_length_before(std::string_view text, std::size_t pos) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char last = p[pos - 1];
    if (last < 0x80) return (last == 0x20 || (last >= 0x09 && last <= 0x0D)) ? 1 : 0;
    // Every multi-byte White_Space character is 2 bytes with lead C2 or 3 bytes with lead E1..E3;
    // in valid UTF-8 a lead byte two or three back therefore begins the character ending here.
    if (pos >= 2 && p[pos - 2] == 0xC2) return white_space_length_at(text, pos - 2);
    if (pos >= 3 && p[pos - 3] >= 0xE1 && p[pos - 3] <= 0xE3) return white_space_length_at(text, pos - 3);
    return 0;
}

// Moves `pos` back over White_Space characters, not below `floor` (a character boundary); returns
// the end of the last token character before `pos`, or `floor` when there is none.
inline std::size_t trim_white_space_back(std::string_view text, std::size_t floor, std::size_t pos) noexcept {
    while (pos > floor) {
        const std::size_t length = white_space_length_before(text, pos);
        if (length == 0) break;
        pos -= length;
    }
    return pos;
}

// Where a search for token starts stopped: `found` starts were seen; `position` is described with
// each search.
struct TokenStartSearch {
    std::size_t position = 0;
    std::uint64_t found = 0;
};

// Looks for `wanted` (at least 1) token starts at or after `pos`, a character boundary. A token
// starts at a token character whose predecessor is White_Space; `after_white_space` tells whether
// the character before `pos` counts as White_Space (true at the beginning of the text searched).
// Scans eight bytes at a time and stores nothing per token. `position` is the offset of the
// wanted-th start when all were found, else the text's length.
TokenStartSearch find_token_starts(std::string_view text, std::size_t pos, bool after_white_space,
                                   std::uint64_t wanted) noexcept;

// Looks back from `pos` for up to `wanted` (at least 1) token starts of the whole text that lie
// before `pos` and not before `floor` (both character boundaries); a token that begins before
// `floor` does not count. `position` is the earliest start found (the wanted-th when all were
// found), or `pos` when none was. Reads ASCII eight bytes at a time.
TokenStartSearch find_token_starts_back(std::string_view text, std::size_t floor, std::size_t pos,
                                        std::uint64_t wanted) noexcept;

// Number of tokens of `text`, counting no further than `limit`.
inline std::uint64_t count_tokens(std::string_view text, std::uint64_t limit = UINT64_MAX) noexcept {
    if (limit == 0) return 0;
    return find_token_starts(text, 0, true, limit).found;
}

// The spans of the text's tokens in text order; empty when the text has no token.
std::vector<Span> token_spans(std::string_view text);

}  // namespace velmora
