/*
 * Tests is_valid_utf8, which checks a byte string, and replace_ill_formed_utf8, which puts U+FFFD
 * in place of each maximal subpart of an ill-formed sequence. Besides tables of chosen sequences,
 * both are compared with reference_replace, which works from the range of scalar values a prefix
 * can still encode. That comparison runs on every two-byte string, every four-byte string of edge
 * bytes, and seeded random strings. Other cases move a bad byte or a whole character through ASCII
 * runs to cover every alignment of eight-byte words.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "unicode/utf8.h"
#include "unicode/utf8_validate.h"

using velmora::unicode::is_valid_utf8;
using velmora::unicode::replace_ill_formed_utf8;

namespace {

// Builds a string from byte values, so bytes({0xC2, 0x80}) is the two bytes of U+0080.
std::string bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) out.push_back(static_cast<char>(v));
    return out;
}

// The UTF-8 encoding of U+FFFD, appended once for each replaced subpart.
const std::string fffd = "\xEF\xBF\xBD";

// ---- A slow reference, written from the code-point view rather than from byte ranges ----

// Sequence length announced by a lead byte's high bits, 0 for a byte that cannot lead.
std::size_t announced_length(unsigned char lead) {
    // Continuation bytes 80 to BF and bytes F8 and up return 0. C0, C1 and F5 to F7 still announce
    // a length and are rejected later by viable_prefix.
    if (lead < 0x80) return 1;
    if (lead >= 0xC0 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    return 0;
}

// True when the `k` bytes at p (a lead of length `length` and k - 1 continuation bytes) begin the
// encoding of at least one scalar value of that length: the values they can still become form one
// interval, which must meet the values that this length may encode (shortest form, no surrogates,
// at most U+10FFFF).
bool viable_prefix(const unsigned char* p, std::size_t k, std::size_t length) {
    static const std::uint32_t lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static const std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    static const std::uint32_t longest[] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
    // Any of the first k bytes after the lead that is not a continuation byte rejects the prefix
    // at once.
    for (std::size_t i = 1; i < k; ++i) {
        if ((p[i] & 0xC0) != 0x80) return false;
    }
    // low and high fill the unknown continuation bits with all zeros and all ones. For ED A0 with
    // length 3, low is 0xD800 and high 0xD83F, only surrogates, so the prefix fails. For E0 80 the
    // interval is 0 to 0x3F, below the shortest three-byte value 0x800, so it fails too, while E0
    // alone spans 0 to 0xFFF and passes.
    std::uint32_t low = p[0] & lead_mask[length];
    std::uint32_t high = low;
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint32_t known = i < k ? (p[i] & 0x3Fu) : 0u;
        low = (low << 6) | known;
        high = (high << 6) | (i < k ? known : 0x3Fu);
    }
    // For F4 90 the interval starts at 0x110000, above longest[4], so from exceeds to and the
    // prefix fails.
    const std::uint32_t from = std::max(low, shortest[length]);
    const std::uint32_t to = std::min(high, longest[length]);
    if (from > to) return false;
    // An interval that overlaps the surrogates but also holds other values still passes.
    const bool only_surrogates = from >= 0xD800 && to <= 0xDFFF;
    return !only_surrogates;
}

// Length of the maximal subpart at p: the longest viable prefix (0 when even the lead is not).
std::size_t maximal_prefix(const unsigned char* p, std::size_t available, std::size_t length) {
    // k grows while the next byte keeps the prefix viable, never beyond the announced length or
    // the bytes left. For F0 90 80 at the end of the input, k is 3, one short of 4.
    std::size_t k = 0;
    while (k < length && k < available && viable_prefix(p, k + 1, length)) ++k;
    return k;
}

std::string reference_replace(const std::string& in, bool& valid) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    std::string out;
    valid = true;
    std::size_t i = 0;
    while (i < in.size()) {
        const std::size_t length = announced_length(p[i]);
        const std::size_t k = length == 0 ? 0 : maximal_prefix(p + i, in.size() - i, length);
        // Only a whole viable sequence of the announced length is copied as it is.
        if (length != 0 && k == length) {
            out.append(in, i, length);
            i += length;
        } else {
            valid = false;
            out += fffd;
            // A maximal subpart of k bytes becomes one U+FFFD. A byte that cannot lead, or a lead
            // that is not viable such as C0, gives k of 0 and still consumes one byte, so each
            // such byte gets its own U+FFFD.
            i += std::max<std::size_t>(k, 1);
        }
    }
    return out;
}

// ---- Validation ----

struct ByteCase {
    std::string input;
    bool valid;
    const char* why;
};

TEST(IsValidUtf8, TableOfSequences) {
    const ByteCase cases[] = {
        {"", true, "empty"},
        {"plain ASCII text, longer than one word", true, "ASCII"},
        {bytes({0x00}), true, "NUL is a character"},
        {bytes({0x7F}), true, "last ASCII"},
        {bytes({0xC2, 0x80}), true, "U+0080"},
        {bytes({0xDF, 0xBF}), true, "U+07FF"},
        {bytes({0xE0, 0xA0, 0x80}), true, "U+0800"},
        {bytes({0xED, 0x9F, 0xBF}), true, "U+D7FF, last before the surrogates"},
        {bytes({0xEE, 0x80, 0x80}), true, "U+E000, first after the surrogates"},
        {bytes({0xEF, 0xBF, 0xBF}), true, "U+FFFF"},
        {bytes({0xF0, 0x90, 0x80, 0x80}), true, "U+10000"},
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), true, "U+10FFFF"},
        {bytes({0xEF, 0xBB, 0xBF}), true, "byte-order mark"},

        {bytes({0xC2}), false, "truncated two-byte sequence"},
        {bytes({0xE1, 0x80}), false, "truncated three-byte sequence"},
        {bytes({0xF1, 0x80, 0x80}), false, "truncated four-byte sequence"},
        {"abc" + bytes({0xE2, 0x82}), false, "truncated at the very end after ASCII"},
        {bytes({0xE2, 0x82, 0x41}), false, "ASCII where a continuation byte belongs"},
        {bytes({0xC0, 0x80}), false, "overlong NUL"},
        {bytes({0xC1, 0xBF}), false, "overlong U+007F"},
        {bytes({0xE0, 0x9F, 0xBF}), false, "overlong U+07FF"},
        {bytes({0xF0, 0x8F, 0xBF, 0xBF}), false, "overlong U+FFFF"},
        {bytes({0xED, 0xA0, 0x80}), false, "surrogate U+D800"},
        {bytes({0xED, 0xBF, 0xBF}), false, "surrogate U+DFFF"},
        {bytes({0xED, 0xA0, 0xBD, 0xED, 0xB2, 0xA9}), false, "surrogate pair (CESU-8)"},
        {bytes({0xF4, 0x90, 0x80, 0x80}), false, "U+110000"},
        {bytes({0xF7, 0xBF, 0xBF, 0xBF}), false, "U+1FFFFF"},
        {bytes({0x80}), false, "stray continuation byte"},
        {bytes({0xBF}), false, "stray last continuation byte"},
        {bytes({0xC3, 0xA9, 0xA9}), false, "continuation byte after a complete character"},
        {bytes({0xF5, 0x80, 0x80, 0x80}), false, "F5 never begins a sequence"},
        {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), false, "five-byte form"},
        {bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), false, "six-byte form"},
        {bytes({0xFE}), false, "FE"},
        {bytes({0xFF}), false, "FF"},
        {std::string(64, 'a') + bytes({0xFF}), false, "ill-formed byte after many ASCII words"},
        {bytes({0xFF}) + std::string(64, 'a'), false, "ill-formed byte before many ASCII words"},
    };
    for (const ByteCase& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.input), c.valid) << c.why;
    }
}

TEST(IsValidUtf8, BadByteAtEveryPositionOfTheAsciiFastPath) {
    // For each length from 1 to 39, a stray 0x80 is put at every position, so the bad byte falls
    // at every offset relative to eight-byte words, with ASCII before and after it.
    for (std::size_t length = 1; length < 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, 'x');
            text[at] = '\x80';
            EXPECT_FALSE(is_valid_utf8(text)) << length << " " << at;
            // A whole three-byte character at the same place is fine.
            std::string good(length, 'x');
            // Inserting keeps the three bytes together, making the text length plus 3 bytes long.
            good.insert(at, "\xE2\x82\xAC");
            EXPECT_TRUE(is_valid_utf8(good)) << length << " " << at;
        }
    }
}

TEST(IsValidUtf8, EveryScalarValueEncodedIsValid) {
    std::string text;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Jumps over U+D800 to U+DFFF, which cannot be encoded, so the text holds every scalar
        // value once, in order, and replacing it must change nothing.
        if (c == 0xD800) c = 0xE000;
        velmora::unicode::append_utf8(text, c);
    }
    EXPECT_TRUE(is_valid_utf8(text));
    EXPECT_EQ(replace_ill_formed_utf8(text), text);
}

// ---- Agreement with the reference ----

TEST(Utf8Validation, AgreesWithTheReferenceOnAllTwoByteStrings) {
    std::size_t failures = 0;
    // All 65,536 two-byte strings, so every lead byte meets every possible second byte. Both
    // functions must match the reference on validity and on the replaced text.
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            const std::string input = bytes({a, b});
            bool valid;
            const std::string expected = reference_replace(input, valid);
            if (is_valid_utf8(input) != valid || replace_ill_formed_utf8(input) != expected) {
                ++failures;
                ADD_FAILURE() << std::hex << "bytes " << a << " " << b;
            }
        }
    }
    EXPECT_EQ(failures, 0u) << "two-byte strings that disagree";
}

// Bytes at the edges of the ranges of Table 3-7, where the faults hide.
const unsigned edge_bytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                               0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xFF};

// The 26 edge bytes give 26^4 = 456,976 strings, putting each range edge at every position of a
// four-byte input.
TEST(Utf8Validation, AgreesWithTheReferenceOnAllFourByteStringsOfEdgeBytes) {
    std::size_t failures = 0;
    for (unsigned a : edge_bytes) {
        for (unsigned b : edge_bytes) {
            for (unsigned c : edge_bytes) {
                for (unsigned d : edge_bytes) {
                    const std::string input = bytes({a, b, c, d});
                    bool valid;
                    const std::string expected = reference_replace(input, valid);
                    if (is_valid_utf8(input) != valid || replace_ill_formed_utf8(input) != expected) {
                        ++failures;
                        ADD_FAILURE() << std::hex << "bytes " << a << " " << b << " " << c << " " << d;
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0u) << "four-byte strings that disagree";
}

TEST(Utf8Validation, AgreesWithTheReferenceOnSeededRandomStrings) {
    // Pieces: edge bytes, whole characters at the edges of each length, and ASCII runs long enough
    // to cross the eight-byte words at any alignment.
    std::vector<std::string> pieces;
    // The 26 single edge bytes, 9 whole characters and 5 ASCII runs make 40 pieces; 23 of them are
    // lone bytes that are ill-formed on their own.
    for (unsigned b : edge_bytes) pieces.push_back(bytes({b}));
    for (char32_t c : {0x7FU, 0x80U, 0x7FFU, 0x800U, 0xD7FFU, 0xE000U, 0xFFFFU, 0x10000U, 0x10FFFFU}) {
        std::string encoded;
        velmora::unicode::append_utf8(encoded, c);
        pieces.push_back(encoded);
    }
    for (std::size_t n : {3, 7, 8, 9, 17}) pieces.push_back(std::string(n, 'a'));

    // The fixed seed makes a failing round repeatable. Each input joins 0 to 12 pieces, so an
    // empty input is possible.
    std::mt19937 random(20250917);
    std::uniform_int_distribution<std::size_t> piece_index(0, pieces.size() - 1);
    std::uniform_int_distribution<int> piece_count(0, 12);
    std::size_t failures = 0;
    std::size_t invalid_seen = 0;
    for (int round = 0; round < 50000; ++round) {
        std::string input;
        for (int n = piece_count(random); n > 0; --n) input += pieces[piece_index(random)];
        bool valid;
        const std::string expected = reference_replace(input, valid);
        // Counts the ill-formed inputs, so the last two checks can confirm that the mix holds both
        // kinds.
        invalid_seen += valid ? 0 : 1;
        if (is_valid_utf8(input) != valid || replace_ill_formed_utf8(input) != expected) {
            ++failures;
            std::string hex;
            for (unsigned char b : input) {
                hex += ' ';
                hex += std::to_string(b);
            }
            ADD_FAILURE() << "round " << round << ", bytes (decimal):" << hex;
        }
    }
    EXPECT_EQ(failures, 0u) << "random strings that disagree";
    EXPECT_GT(invalid_seen, 1000u) << "the generator should make ill-formed strings often";
    EXPECT_LT(invalid_seen, 49000u) << "the generator should make well-formed strings too";
}

// ---- Replacement of maximal subparts ----

TEST(ReplaceIllFormedUtf8, TableOfReplacements) {
    // In the first case, F1 80 80 and E1 80 are truncated sequences that become one U+FFFD each,
    // and the C2 before "b" is another. Each 80 or BF after "b" and "c" is a stray continuation
    // byte with a U+FFFD of its own.
    const struct {
        std::string input;
        std::string expected;
        const char* why;
    } cases[] = {
        {bytes({0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64}),
         "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d",
         "truncated sequences are one subpart each, stray continuation bytes one each"},
        {"", "", "empty"},
        {"/home/user/notes.txt", "/home/user/notes.txt", "valid text is unchanged"},
        {"caf\xC3\xA9.md", "caf\xC3\xA9.md", "valid non-ASCII is unchanged"},
        {bytes({0xC0, 0xAF}), fffd + fffd, "overlong: C0 is no lead, AF a stray continuation"},
        {bytes({0xE0, 0x80, 0xAF}), fffd + fffd + fffd, "overlong after E0: every byte on its own"},
        {bytes({0xED, 0xA0, 0x80}), fffd + fffd + fffd, "surrogate: ED then two stray bytes"},
        {bytes({0xF4, 0x90, 0x80, 0x80}), fffd + fffd + fffd + fffd, "above U+10FFFF: every byte"},
        {bytes({0xF0, 0x90, 0x80}), fffd, "truncated four-byte sequence: one subpart"},
        {bytes({0xF0, 0x90, 0x80, 0x41}), fffd + "A", "truncated before ASCII"},
        {bytes({0xE2, 0x82, 0xE2, 0x82, 0xAC}), fffd + "\xE2\x82\xAC", "subpart then a whole character"},
        {bytes({0xF5, 0xFF, 0xFE}), fffd + fffd + fffd, "bytes that never occur"},
        {"dir/" + bytes({0xFF}) + ".txt", "dir/" + fffd + ".txt", "a path with one bad byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replace_ill_formed_utf8(c.input), c.expected) << c.why;
    }
}

}  // namespace
