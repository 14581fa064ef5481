// Strict UTF-8 validation and the U+FFFD substitution of maximal subparts, on arbitrary bytes,
// against an oracle that decodes code points arithmetically instead of by byte ranges.

#include <algorithm>

#include "fuzz_support.h"
#include "unicode/utf8.h"
#include "unicode/utf8_validate.h"

namespace {

// Length of the maximal subpart at `pos` (bytes[pos] begins no well-formed sequence): the longest
// prefix that some continuation bytes could still complete into a well-formed sequence, at least
// one byte. A prefix can be completed exactly when the code points its completions cover, from
// all-0x80 to all-0xBF continuation bytes, meet the valid values for its sequence length.
std::size_t maximal_subpart(std::string_view bytes, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    std::size_t needed;
    char32_t lead_bits;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        needed = 2, lead_bits = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        needed = 3, lead_bits = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        needed = 4, lead_bits = lead & 0x07, minimum = 0x10000;
    } else {
        return 1;
    }
    std::size_t best = 1;
    char32_t prefix = lead_bits;
    for (std::size_t k = 1; k <= needed && pos + k <= bytes.size(); ++k) {
        if (k > 1) {
            const auto b = static_cast<unsigned char>(bytes[pos + k - 1]);
            if ((b & 0xC0) != 0x80) break;
            prefix = (prefix << 6) | (b & 0x3F);
        }
        const unsigned missing_bits = 6 * static_cast<unsigned>(needed - k);
        const char32_t low = std::max<char32_t>(prefix << missing_bits, minimum);
        const char32_t high =
            std::min<char32_t>((prefix << missing_bits) | ((char32_t(1) << missing_bits) - 1), 0x10FFFF);
        const bool only_surrogates = low >= 0xD800 && high <= 0xDFFF;
        if (low > high || only_surrogates) break;
        best = k;
    }
    return best;
}

std::string reference_replacement(std::string_view bytes) {
    std::string out;
    for (std::size_t pos = 0; pos < bytes.size();) {
        char32_t c;
        const std::size_t length = fuzz::decode_strict(bytes, pos, c);
        if (length != 0) {
            out.append(bytes.substr(pos, length));
            pos += length;
        } else {
            out += "\xEF\xBF\xBD";
            pos += maximal_subpart(bytes, pos);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text(data, size);
    const bool valid = velmora::unicode::is_valid_utf8(bytes);
    FUZZ_CHECK(valid == fuzz::valid_utf8(bytes), "is_valid_utf8 says %d for %zu bytes", valid, size);

    const std::string replaced = velmora::unicode::replace_ill_formed_utf8(bytes);
    FUZZ_CHECK(fuzz::valid_utf8(replaced), "substitution left ill-formed UTF-8");
    if (valid) FUZZ_CHECK(replaced == bytes, "substitution changed valid UTF-8");
    FUZZ_CHECK(replaced == reference_replacement(bytes), "substitution differs from the maximal-subpart rule");

    if (valid) {
        // The decoding helpers for text already known to be valid agree with the strict decoder.
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            std::size_t length = 0;
            const char32_t c = velmora::unicode::decode_at(bytes, pos, length);
            char32_t expected;
            FUZZ_CHECK(length == fuzz::decode_strict(bytes, pos, expected) && c == expected,
                       "decode_at disagrees at byte %zu", pos);
            std::string encoded;
            velmora::unicode::append_utf8(encoded, c);
            FUZZ_CHECK(encoded == bytes.substr(pos, length), "append_utf8 does not give back byte %zu", pos);
            const std::size_t next = pos + length;
            FUZZ_CHECK(velmora::unicode::previous_char_start(bytes, next) == pos, "previous_char_start(%zu) is not %zu",
                       next, pos);
            pos = next;
        }
        const std::size_t first = velmora::unicode::find_non_ascii(bytes);
        const std::size_t expected_first =
            std::find_if(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; }) -
            bytes.begin();
        FUZZ_CHECK(first == expected_first, "find_non_ascii gives %zu, not %zu", first, expected_first);
    }
    return 0;
}
