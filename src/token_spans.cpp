#include "token_spans.h"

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
constexpr std::uint64_t zero_lanes(std::uint64_t v) noexcept {
    return ~(((v & low_bits) + low_bits) | v | low_bits);
}

// True when some byte of the word may begin a multi-byte White_Space character: C2, or E0..E3
// (E0 never does, but testing four leads at once is cheaper than three).
constexpr bool may_hold_wide_white_space(std::uint64_t word) noexcept {
    const std::uint64_t c2 = zero_lanes(word ^ every_byte(0xC2));
    const std::uint64_t e0_to_e3 = zero_lanes((word & every_byte(0xFC)) ^ every_byte(0xE0));
    return (c2 | e0_to_e3) != 0;
}

// The high bit of every lane that holds an ASCII White_Space byte (09..0D or 20).
constexpr std::uint64_t ascii_white_space_lanes(std::uint64_t word) noexcept {
    const std::uint64_t ascii = ~word & high_bits;
    const std::uint64_t x = word & low_bits;
    const std::uint64_t space = zero_lanes(x ^ every_byte(0x20));
    // x + 0x77 reaches the high bit from 09 up, x + 0x72 from 0E up; seven-bit lanes never carry.
    const std::uint64_t control = (x + every_byte(0x77)) & ~(x + every_byte(0x72));
    return (space | control) & ascii;
}

}  // namespace

TokenStartSearch find_token_starts(std::string_view text, std::size_t pos, bool after_white_space,
                                   std::uint64_t wanted) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::uint64_t found = 0;
    while (pos < n) {
        if (pos + 8 <= n) {
            const std::uint64_t word = load_word(p + pos);
            // Without a possible multi-byte White_Space lead, every byte from 80 up belongs to a token
            // character and only ASCII lanes can be White_Space. A word may end inside a character:
            // its remaining continuation bytes follow a non-White_Space byte, so they never start a token.
            if ((word & high_bits) == 0 || !may_hold_wide_white_space(word)) {
                const std::uint64_t white = ascii_white_space_lanes(word);
                const std::uint64_t white_before = (white << 8) | (after_white_space ? 0x80 : 0);
                std::uint64_t starts = ~white & white_before & high_bits;
                const auto here = static_cast<std::uint64_t>(std::popcount(starts));
                if (here >= wanted - found) {
                    for (std::uint64_t skip = wanted - found; skip > 1; --skip) starts &= starts - 1;
                    return {pos + static_cast<std::size_t>(std::countr_zero(starts)) / 8, wanted};
                }
                found += here;
                after_white_space = (white >> 63) != 0;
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
                after_white_space = true;
                pos += white;
                continue;
            }
            if (after_white_space) {
                if (++found == wanted) return {pos, found};
                after_white_space = false;
            }
            pos += unicode::sequence_length(p[pos]);
        }
    }
    return {n, found};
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
