/*
 * Checks repr_needs_escape, which answers for one code point whether it is escaped. It is tested
 * against a table of chosen characters, against all of ASCII, and at every code point against a
 * rule rebuilt here from DerivedGeneralCategory.txt and DerivedCoreProperties.txt. The rule
 * escapes any Grapheme_Extend character, any character of category Cc, Cf, Cs, Co, Cn, Zl or Zp,
 * and every Zs except the ASCII space.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ucd_data_lines.h"
#include "unicode/repr_escape.h"
#include "unicode/unicode_version.h"

using velmora::unicode::repr_needs_escape;

namespace {

struct EscapeCase {
    char32_t code_point;
    bool escaped;
    const char* why;
};

// The true entries cover each escaped category at its edges, plus characters escaped only as
// Grapheme_Extend. The false entries sit next to them, such as U+00A1 right after U+00A0, and
// U+0903, a spacing mark that is not Grapheme_Extend.
const EscapeCase escape_cases[] = {
    {0x00A0, true, "no-break space, Zs"},
    {0x3000, true, "ideographic space, Zs"},
    {0x007F, true, "DEL, Cc"},
    {0x0000, true, "NUL, Cc"},
    {0x001F, true, "unit separator, Cc"},
    {0x0085, true, "next line, Cc"},
    {0x00AD, true, "soft hyphen, Cf"},
    {0x200B, true, "zero width space, Cf"},
    {0x200C, true, "zero width non-joiner, Cf and Grapheme_Extend"},
    {0xFEFF, true, "byte-order mark, Cf"},
    {0x0301, true, "combining acute accent, Mn"},
    {0xFE0F, true, "variation selector 16, Mn"},
    {0xE0100, true, "variation selector 17, Mn in plane 14"},
    {0x09BE, true, "Bengali vowel sign AA, Mc with Grapheme_Extend"},
    {0xFF9E, true, "halfwidth voiced sound mark, Lm with Grapheme_Extend"},
    {0x2028, true, "line separator, Zl"},
    {0x2029, true, "paragraph separator, Zp"},
    {0xD800, true, "first surrogate, Cs"},
    {0xDFFF, true, "last surrogate, Cs"},
    {0xE000, true, "first private use, Co"},
    {0x10FFFD, true, "last private use, Co"},
    {0x0378, true, "unassigned in Greek"},
    {0xFFFF, true, "noncharacter, Cn"},
    {0x10FFFF, true, "last code point, Cn"},
    {0x3347A, true, "start of the long unassigned range of planes 3 to 14"},
    {0x0020, false, "space"},
    {0x0027, false, "apostrophe"},
    {0x0022, false, "double quote (escaped by the repr itself, not here)"},
    {0x0041, false, "A"},
    {0x007E, false, "tilde, last printable ASCII"},
    {0x00A1, false, "inverted exclamation mark, right after U+00A0"},
    {0x00E9, false, "e with acute"},
    {0x0903, false, "Devanagari visarga, Mc without Grapheme_Extend"},
    {0x4E00, false, "CJK ideograph"},
    {0xFFFD, false, "replacement character"},
    {0x1F600, false, "grinning face"},
    {0x1F3FB, false, "emoji modifier, Sk"},
};

TEST(ReprNeedsEscape, TableOfCharacters) {
    for (const EscapeCase& c : escape_cases) {
        EXPECT_EQ(repr_needs_escape(c.code_point), c.escaped)
            << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(c.code_point) << " (" << c.why << ")";
    }
}

TEST(ReprNeedsEscape, PrintableAsciiIsWrittenAsItIs) {
    for (char32_t c = 0; c < 0x80; ++c) {
        // Only the C0 controls and DEL are expected to be escaped. Every other ASCII character,
        // quotes included, is written as it is.
        EXPECT_EQ(repr_needs_escape(c), c < 0x20 || c == 0x7F) << static_cast<std::uint32_t>(c);
    }
}

std::vector<std::vector<std::string>> data_lines(const std::string& name) {
    return velmora::test::ucd_data_lines(velmora::unicode::repr_escape_unicode_version, name);
}

// Reads "0000..001F" as first 0 and last 0x1F. A single value such as "00AD" sets both to 0xAD.
void parse_range(const std::string& text, char32_t& first, char32_t& last) {
    const auto dots = text.find("..");
    first = static_cast<char32_t>(std::stoul(text.substr(0, dots), nullptr, 16));
    last = dots == std::string::npos ? first : static_cast<char32_t>(std::stoul(text.substr(dots + 2), nullptr, 16));
}

TEST(ReprNeedsEscape, AgreesWithTheCharacterDataAtEveryCodePoint) {
    std::vector<std::string> category(0x110000, "Cn");  // unlisted code points are unassigned
    // Each range fills every code point from first to last inclusive. A later line for the same
    // code point overwrites an earlier one.
    for (const auto& fields : data_lines("DerivedGeneralCategory.txt")) {
        char32_t first, last;
        parse_range(fields[0], first, last);
        for (char32_t c = first; c <= last; ++c) category[c] = fields[1];
    }
    // One flag per code point, set only for ranges whose property field is Grapheme_Extend; every
    // other property in the file is skipped.
    std::vector<bool> extend(0x110000, false);
    for (const auto& fields : data_lines("DerivedCoreProperties.txt")) {
        if (fields[1] != "Grapheme_Extend") continue;
        char32_t first, last;
        parse_range(fields[0], first, last);
        for (char32_t c = first; c <= last; ++c) extend[c] = true;
    }
    const std::set<std::string> escaped_categories = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp"};

    std::size_t failures = 0;
    // This loop includes the surrogates, since repr_needs_escape takes code points rather than
    // UTF-8 text; they are expected escaped as category Cs.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Mn and Mc are not in the category set, so U+0301 counts as escaped only through
        // Grapheme_Extend, while U+0903, an Mc without it, does not. U+0020 is the one Zs left
        // unescaped.
        const bool expected =
            extend[c] || escaped_categories.count(category[c]) != 0 || (category[c] == "Zs" && c != 0x20);
        if (repr_needs_escape(c) != expected) {
            ++failures;
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(c) << " (" << category[c]
                          << (extend[c] ? ", Grapheme_Extend" : "") << "): expected "
                          << (expected ? "escaped" : "unescaped");
        }
    }
    EXPECT_EQ(failures, 0u) << "code points that disagree";
}

}  // namespace
