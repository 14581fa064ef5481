#include "unicode/utf8_validate.h"

#include <cstddef>

#include "unicode/utf8.h"

namespace velmora::unicode {

namespace {

// What follows a byte 0x80 or above: either a well-formed sequence of `length` bytes, or an
// ill-formed one whose maximal subpart (the longest start of a well-formed sequence, at least the
// first byte) is `length` bytes long.
struct Sequence {
    std::size_t length;
    bool well_formed;
};

// Checks the bytes at p (p[0] >= 0x80, `available` >= 1 bytes readable) against the well-formed
// byte sequences of the Unicode Standard, Table 3-7. Only the second byte has a range other than
// 80..BF, and only after E0, ED, F0 and F4: that is what excludes overlongs, surrogates and code
// points above U+10FFFF.
Sequence read_sequence(const unsigned char* p, std::size_t available) noexcept {
    const unsigned char lead = p[0];
    std::size_t needed;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};  // 80..C1 and F5..FF never begin a sequence
    }
    for (std::size_t i = 1; i < needed; ++i) {
        if (i >= available || p[i] < low || p[i] > high) return {i, false};
        low = 0x80;
        high = 0xBF;
    }
    return {needed, true};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t pos = 0;
    while (true) {
        pos = find_non_ascii(bytes, pos);  // eight bytes at a time over ASCII
        if (pos == n) return true;
        const Sequence sequence = read_sequence(data + pos, n - pos);
        if (!sequence.well_formed) return false;
        pos += sequence.length;
    }
}

std::string replace_ill_formed_utf8(std::string_view bytes) {
    static constexpr std::string_view replacement_character = "\xEF\xBF\xBD";
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
    out.reserve(n);
    std::size_t pos = 0;
    while (pos < n) {
        const std::size_t ascii_end = find_non_ascii(bytes, pos);
        out.append(bytes.substr(pos, ascii_end - pos));
        pos = ascii_end;
        if (pos == n) break;
        const Sequence sequence = read_sequence(data + pos, n - pos);
        if (sequence.well_formed) {
            out.append(bytes.substr(pos, sequence.length));
        } else {
            out.append(replacement_character);
        }
        pos += sequence.length;
    }
    return out;
}

}  // namespace velmora::unicode
