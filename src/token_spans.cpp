#include "token_spans.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "unicode/utf8.h"

namespace velmora {
namespace {

constexpr std::uint64_t every_byte(unsigned char b) noexcept { return 0x0101010101010101ULL * b; }

constexpr std::uint64_t high_bits = every_byte(0x80);
constexpr std::uint64_t low_bits = every_byte(0x7F);

// Eight bytes with the byte at the lowest address in the lowest lane, on any byte order.
inline std::uint64_t load_word(const unsigned char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The high bit of every lane whose byte is zero, exactly: no borrow crosses lanes.
constexpr std::uint64_t zero_lanes(std::uint64_t v) noexcept { return ~(((v & low_bits) + low_bits) | v | low_bits); }

// True when some byte of the word may begin a multi-byte White_Space character: C2 (U+0085,
// U+00A0), E1 9A (U+1680), E2 80 or E2 81 (U+2000..U+205F) or E3 80 (U+3000). A lead in the last
// lane, whose next byte lies beyond the word, always counts. Other multi-byte characters, CJK
// punctuation and kana among them, never need the character-by-character path.
constexpr bool may_hold_wide_white_space(std::uint64_t word) noexcept {
    constexpr std::uint64_t last_lane = 0x80ULL << 56;
    const std::uint64_t next = word >> 8;  // every lane's following byte
    const std::uint64_t c2 = zero_lanes(word ^ every_byte(0xC2));
    const std::uint64_t e1 = zero_lanes(word ^ every_byte(0xE1)) & (zero_lanes(next ^ every_byte(0x9A)) | last_lane);
    const std::uint64_t e2 =
        zero_lanes(word ^ every_byte(0xE2)) & (zero_lanes((next & every_byte(0xFE)) ^ every_byte(0x80)) | last_lane);
    const std::uint64_t e3 = zero_lanes(word ^ every_byte(0xE3)) & (zero_lanes(next ^ every_byte(0x80)) | last_lane);
    return (c2 | e1 | e2 | e3) != 0;
}

// For a word of seven-bit lanes: the high bit of every lane that holds 09..0D or 20. Adding a
// constant to a seven-bit lane sets its high bit exactly when the lane reaches a threshold, and
// never carries into the next lane.
constexpr std::uint64_t seven_bit_white_space_lanes(std::uint64_t x) noexcept {
    const std::uint64_t below_21 = ~(x + every_byte(0x5F));
    const std::uint64_t from_20 = x + every_byte(0x60);
    const std::uint64_t from_09 = x + every_byte(0x77);
    const std::uint64_t below_0e = ~(x + every_byte(0x72));
    return below_21 & (from_20 | (from_09 & below_0e)) & high_bits;
}

// The White_Space lanes of a word with no possible multi-byte White_Space lead: only ASCII lanes
// can be White_Space; bytes from 80 up belong to token characters.
inline std::uint64_t white_space_lanes(std::uint64_t word) noexcept {
    if ((word & high_bits) == 0) return seven_bit_white_space_lanes(word);
    return seven_bit_white_space_lanes(word & low_bits) & ~word;
}

// The lanes where a token starts: not White_Space, after White_Space. `white_before_first` is
// 0x80 when the byte before the word counts as White_Space, else 0.
constexpr std::uint64_t token_start_lanes(std::uint64_t white, std::uint64_t white_before_first) noexcept {
    return ~white & ((white << 8) | white_before_first) & high_bits;
}

// The number of lanes whose high bit is set, in words with no other bits: one multiply sums the
// lanes into the top byte (std::popcount may become a library call on baseline x86-64).
constexpr std::uint64_t count_high_bits(std::uint64_t lanes) noexcept { return ((lanes >> 7) * every_byte(1)) >> 56; }

// Offset within the word of its `nth` (from 1) start lane.
inline std::size_t nth_lane(std::uint64_t starts, std::uint64_t nth) noexcept {
    for (; nth > 1; --nth) starts &= starts - 1;
    return static_cast<std::size_t>(std::countr_zero(starts)) / 8;
}

}  // namespace

TokenStartSearch find_token_starts(std::string_view text, std::size_t pos, bool after_white_space,
                                   std::uint64_t wanted) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::uint64_t found = 0;
    std::uint64_t white_before = after_white_space ? 0x80 : 0;
    while (pos < n) {
        // Two ASCII words at a time, the common case.
        while (pos + 16 <= n) {
            const std::uint64_t w0 = load_word(p + pos);
            const std::uint64_t w1 = load_word(p + pos + 8);
            if (((w0 | w1) & high_bits) != 0) break;
            const std::uint64_t white0 = seven_bit_white_space_lanes(w0);
            const std::uint64_t white1 = seven_bit_white_space_lanes(w1);
            const std::uint64_t starts0 = token_start_lanes(white0, white_before);
            const std::uint64_t starts1 = token_start_lanes(white1, white0 >> 56);
            const std::uint64_t count0 = count_high_bits(starts0);
            const std::uint64_t count01 = count0 + count_high_bits(starts1);
            if (count01 >= wanted - found) {
                if (count0 >= wanted - found) return {pos + nth_lane(starts0, wanted - found), wanted};
                return {pos + 8 + nth_lane(starts1, wanted - found - count0), wanted};
            }
            found += count01;
            white_before = white1 >> 56;
            pos += 16;
        }
        if (pos + 8 <= n) {
            const std::uint64_t word = load_word(p + pos);
            // A word may end inside a character: its remaining continuation bytes follow a byte of
            // a token character, so they never start a token.
            if ((word & high_bits) == 0 || !may_hold_wide_white_space(word)) {
                const std::uint64_t white = white_space_lanes(word);
                const std::uint64_t starts = token_start_lanes(white, white_before);
                const std::uint64_t here = count_high_bits(starts);
                if (here >= wanted - found) return {pos + nth_lane(starts, wanted - found), wanted};
                found += here;
                white_before = white >> 56;
                pos += 8;
                continue;
            }
        }
        // One character at a time through the rest of this word (or the text's tail). A word read
        // whole may have ended inside a character; that character's lead was no White_Space lead,
        // so its remaining continuation bytes are skipped as part of its token.
        const std::size_t stop = pos + 8 < n ? pos + 8 : n;
        while (pos < stop && !unicode::is_lead_byte(p[pos])) ++pos;
        while (pos < stop) {
            const std::size_t white = white_space_length_at(text, pos);
            if (white != 0) {
                white_before = 0x80;
                pos += white;
                continue;
            }
            if (white_before != 0) {
                if (++found == wanted) return {pos, found};
                white_before = 0;
            }
            pos += unicode::sequence_length(p[pos]);
        }
    }
    return {n, found};
}

TokenStartSearch find_token_starts_back(std::string_view text, std::size_t floor, std::size_t pos,
                                        std::uint64_t wanted) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    TokenStartSearch search{pos, 0};
    while (pos > floor) {
        // The eight bytes before pos, unless they may hold part of a multi-byte White_Space
        // character. Their first bytes may continue a character that began before them; the first
        // lead after those starts a token when the character before it is White_Space. A character
        // that reaches past pos is a token character, whose lead lane is judged here like any other.
        if (pos - floor >= 8) {
            const std::uint64_t word = load_word(p + pos - 8);
            if ((word & high_bits) == 0 || !may_hold_wide_white_space(word)) {
                std::size_t first = pos - 8;
                while (!unicode::is_lead_byte(p[first])) ++first;
                const bool white_before = first == 0 || white_space_length_before(text, first) != 0;
                const std::uint64_t white = white_space_lanes(word);
                std::uint64_t starts =
                    token_start_lanes(white, 0) | (white_before ? ~white & (0x80ULL << (8 * (first - (pos - 8)))) : 0);
                const std::uint64_t here = count_high_bits(starts);
                if (here != 0) {
                    // The wanted-th start from the end, or the word's first when it holds fewer.
                    for (std::uint64_t skip = std::min(here, wanted - search.found); skip > 1; --skip) {
                        starts &= ~(std::uint64_t{1} << (63 - std::countl_zero(starts)));
                    }
                    search.position = pos - 8 + static_cast<std::size_t>(63 - std::countl_zero(starts)) / 8;
                    if (here >= wanted - search.found) {
                        search.found = wanted;
                        return search;
                    }
                    search.found += here;
                }
                pos -= 8;
                continue;
            }
        }
        // One character: it starts a token when it is no White_Space and follows White_Space or
        // begins the text.
        const std::size_t char_start = unicode::previous_char_start(text, pos);
        if (white_space_length_at(text, char_start) == 0 &&
            (char_start == 0 || white_space_length_before(text, char_start) != 0)) {
            search.position = char_start;
            if (++search.found == wanted) return search;
        }
        pos = char_start;
    }
    return search;
}

std::vector<Span> token_spans(std::string_view text) {
    std::vector<Span> spans;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    bool in_token = false;
    std::size_t token_start = 0;
    std::size_t pos = 0;
    while (pos < n) {
        const std::size_t white = white_space_length_at(text, pos);
        if (white != 0) {
            if (in_token) spans.push_back({token_start, pos});
            in_token = false;
            pos += white;
        } else {
            if (!in_token) token_start = pos;
            in_token = true;
            pos += unicode::sequence_length(p[pos]);
        }
    }
    if (in_token) spans.push_back({token_start, n});
    return spans;
}

}  // namespace velmora
