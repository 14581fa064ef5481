/*
 * Checks to_lower_full, which lower-cases UTF-8 text with full mappings, in three ways: a table of
 * chosen texts, ASCII runs of every length around one non-ASCII letter, and every scalar value
 * against a mapping built here from UnicodeData.txt and SpecialCasing.txt. Inputs and expectations
 * are written as UTF-32 and turned into UTF-8 with utf8, so each check compares byte strings.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/ucd_data_lines.h"
#include "unicode/lowercase.h"
#include "unicode/unicode_version.h"
#include "unicode/utf8.h"

using velmora::unicode::append_utf8;
using velmora::unicode::to_lower_full;

namespace {

// Encodes each code point in turn with append_utf8; an empty input gives an empty string.
std::string utf8(std::u32string_view characters) {
    std::string out;
    for (char32_t c : characters) append_utf8(out, c);
    return out;
}

struct LowerCase {
    std::u32string input;
    std::u32string expected;
    const char* why;
};

TEST(ToLowerFull, TableOfTexts) {
    const LowerCase cases[] = {
        {U"", U"", "empty"},
        {U"TXT", U"txt", "ASCII"},
        {U"MarkDown.HTML 09_@[`{", U"markdown.html 09_@[`{", "ASCII punctuation around the letters stays"},
        {U"\u212A", U"k", "KELVIN SIGN becomes an ASCII letter"},
        {U"\u2126", U"\u03C9", "OHM SIGN becomes omega"},
        {U"\u0130", U"i\u0307", "capital I with dot above: two characters"},
        {U"\u0130STANBUL", U"i\u0307stanbul", "expansion followed by ASCII"},
        {U"\u03A3\u039F\u03A3", U"\u03C3\u03BF\u03C3", "sigma: no final form, the mapping ignores context"},
        {U"\u0100\u0101\u0102", U"\u0101\u0101\u0103", "alternating pairs: lower-case letters stay"},
        {U"\u023A", U"\u2C65", "two bytes become three"},
        {U"\u1E9E", U"\u00DF", "capital sharp s"},
        {U"\u00DF\u0149\uFB00", U"\u00DF\u0149\uFB00", "lower-case letters whose upper forms expand stay"},
        {U"\U00010400", U"\U00010428", "Deseret, outside the BMP"},
        {U"\U0001E900", U"\U0001E922", "Adlam"},
        {U"T\u00C9St.Md\u00C5\U0001F600", U"t\u00E9st.md\u00E5\U0001F600", "mixed ASCII and non-ASCII"},
        {U"\u4E00\u0301\uFFFD", U"\u4E00\u0301\uFFFD", "caseless characters stay"},
    };
    for (const LowerCase& c : cases) {
        EXPECT_EQ(to_lower_full(utf8(c.input)), utf8(c.expected)) << c.why;
    }
}

TEST(ToLowerFull, AsciiRunsAcrossWordBoundaries) {
    // The ASCII fast path works eight bytes at a time; every split point of the run must fold.
    for (std::size_t length = 0; length < 20; ++length) {
        // With length 3 the input is "QQQ", the two bytes of É, then "ZZZ". As length runs from 0
        // to 19, the non-ASCII character starts at every offset modulo eight, twice over, so the
        // ASCII before and after it is folded at every alignment.
        std::string upper(length, 'Q');
        upper += "\u00C9";
        upper += std::string(length, 'Z');
        std::string lower(length, 'q');
        lower += "\u00E9";
        lower += std::string(length, 'z');
        EXPECT_EQ(to_lower_full(upper), lower) << length;
    }
}

std::vector<std::vector<std::string>> data_lines(const std::string& name) {
    return velmora::test::ucd_data_lines(velmora::unicode::lowercase_unicode_version, name);
}

// Turns a field of space-separated hex numbers into code points, so "0069 0307" gives two
// characters and an empty field gives an empty string.
std::u32string code_points(const std::string& field) {
    std::u32string out;
    std::stringstream stream(field);
    std::string hex;
    while (stream >> hex) out.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
    return out;
}

TEST(ToLowerFull, AgreesWithTheCharacterDataAtEveryScalarValue) {
    std::map<char32_t, std::u32string> expected;
    // Field 13 of UnicodeData.txt is the simple lowercase mapping; a character whose field is
    // empty gets no entry.
    for (const auto& fields : data_lines("UnicodeData.txt")) {
        if (!fields[13].empty()) expected[code_points(fields[0])[0]] = code_points(fields[13]);
    }
    for (const auto& fields : data_lines("SpecialCasing.txt")) {
        // code; lower; title; upper; condition; -- with no condition the fifth field is the empty
        // one behind the last ';'.
        const bool conditional = fields.size() > 5 && !fields[4].empty();
        // Assignment replaces any simple mapping, so an unconditional full mapping wins: U+0130
        // maps to 0069 in UnicodeData.txt but to 0069 0307 here, as the table test expects.
        // Conditional lines are left out, since the tests expect the context-free mapping, as the
        // sigma case shows.
        if (!conditional) expected[code_points(fields[0])[0]] = code_points(fields[1]);
    }

    std::size_t failures = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;  // not encodable in valid UTF-8
        const auto found = expected.find(c);
        // A code point with no entry must come back unchanged, as a single character.
        const std::u32string want = found == expected.end() ? std::u32string(1, c) : found->second;
        const std::u32string one(1, c);
        if (to_lower_full(utf8(one)) != utf8(want)) {
            ++failures;
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(c)
                          << " lower-cases wrongly";
        }
    }
    EXPECT_EQ(failures, 0u) << "scalar values that lower-case wrongly";
}

}  // namespace
