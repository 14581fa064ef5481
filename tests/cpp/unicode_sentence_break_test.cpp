/*
 * Tests sentence_boundaries and the SentenceBreaks iterator, which report sentence boundaries of
 * UTF-8 text as byte offsets, and sentence_break_property, the per-code-point value they rest on.
 * Boundaries are checked against the Unicode conformance file, direct cases, long look-aheads that
 * must stay linear, and random texts compared with boundaries_by_the_rules, a slow reference
 * deciding each position on its own. The property is checked at every code point against
 * SentenceBreakProperty.txt, as is its ASCII table. A boundary list starts with 0 and ends with
 * the text size; empty text has none.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "unicode/sentence_break.h"
#include "unicode/sentence_break_property.h"
#include "unicode/unicode_version.h"
#include "unicode/utf8.h"

using velmora::unicode::sentence_boundaries;
using velmora::unicode::sentence_break_property;
using velmora::unicode::sentence_break_unicode_version;
using velmora::unicode::SentenceBreakProperty;
using Boundaries = std::vector<std::uint64_t>;
using P = SentenceBreakProperty;

namespace {

// One line of the Unicode conformance file: the text and its boundaries as byte offsets.
struct ConformanceCase {
    std::string text;
    Boundaries boundaries;
};

// Parses "÷ 0041 × 002E ÷ ..." (the comment already removed). Returns false on a malformed line.
bool parse_case(const std::string& line, ConformanceCase& out) {
    static const std::string break_mark = "\xC3\xB7";     // ÷
    static const std::string no_break_mark = "\xC3\x97";  // ×
    std::istringstream words(line);
    std::string word;
    // Tokens alternate between a mark and a hex code point, starting with a mark. A ÷ records the
    // byte length of the text built so far, so "÷ 00C7 × 0061 ÷" gives boundaries 0 and 3.
    bool expect_mark = true;
    while (words >> word) {
        if (expect_mark) {
            if (word == break_mark) {
                out.boundaries.push_back(out.text.size());
            } else if (word != no_break_mark) {
                return false;
            }
        } else {
            std::size_t used = 0;
            // used counts the characters stoul read, so a word with trailing non-hex characters is
            // rejected, as is any value above U+10FFFF.
            const unsigned long code_point = std::stoul(word, &used, 16);
            if (used != word.size() || code_point > 0x10FFFF) return false;
            velmora::unicode::append_utf8(out.text, static_cast<char32_t>(code_point));
        }
        expect_mark = !expect_mark;
    }
    // A well-formed line ends on a mark, which leaves expect_mark false, and holds at least one
    // code point.
    return !expect_mark && !out.text.empty();
}

// Joins the offsets with commas for failure messages, so {0, 4, 7} gives "0,4,7".
std::string format(const Boundaries& boundaries) {
    std::string out;
    for (auto b : boundaries) {
        if (!out.empty()) out += ',';
        out += std::to_string(b);
    }
    return out;
}

}  // namespace

TEST(SentenceBreaks, UnicodeConformance) {
    const std::string path = std::string(VELMORA_SOURCE_DIR) + "/tests/data/unicode/" +
                             std::string(sentence_break_unicode_version) + "/SentenceBreakTest.txt";
    std::ifstream file(path);
    ASSERT_TRUE(file) << "cannot open " << path;
    std::string line;
    int line_number = 0, cases = 0, failures = 0;
    while (std::getline(file, line)) {
        ++line_number;
        // Drops everything from '#' on; a line that is then empty or whitespace only is skipped.
        const std::string data = line.substr(0, line.find('#'));
        if (data.find_first_not_of(" \t") == std::string::npos) continue;
        ConformanceCase expected;
        // ASSERT ends the test at the first malformed line instead of reporting every later line.
        ASSERT_TRUE(parse_case(data, expected)) << path << ":" << line_number << ": malformed: " << line;
        ++cases;
        const Boundaries found = sentence_boundaries(expected.text);
        if (found != expected.boundaries) {
            ++failures;
            ADD_FAILURE() << "line " << line_number << ": expected " << format(expected.boundaries) << ", got "
                          << format(found) << "\n  " << line;
        }
    }
    // Guards against a file that opened but yielded few cases, which would otherwise pass with
    // zero failures.
    EXPECT_GT(cases, 500);
    EXPECT_EQ(failures, 0) << failures << " of " << cases << " conformance cases failed";
}

TEST(SentenceBreaks, DirectCases) {
    // In "\xC3\x87a va. Oui." the first character takes two bytes, so the boundary after "va. " is
    // at 8, not 7, and the end is at 12. In "A?B?C" each question mark is directly followed by a
    // letter, yet the sentence still breaks there, at 2 and 4.
    const struct {
        const char* text;
        Boundaries boundaries;
    } cases[] = {
        {"", {}},
        {"A?B?C", {0, 2, 4, 5}},
        {"\n\n", {0, 1, 2}},
        {"\r\n\r\n", {0, 2, 4}},
        {"Hello world", {0, 11}},
        {"One two. Three four five. Six.", {0, 9, 26, 30}},
        {"\xC3\x87"
         "a va. Oui.",
         {0, 8, 12}},                                  // byte offsets, not character offsets
        {"It costs 3.5 dollars. Yes.", {0, 22, 26}},   // SB6
        {"U.S.A. is", {0, 9}},                         // SB7, then SB8
        {"U.S. Army", {0, 5, 9}},                      // an Upper after Sp does break
        {"etc. and so on. ", {0, 16}},                 // SB8
        {"He said \"No.\"  Then left.", {0, 15, 25}},  // Close and Sp stay with the sentence
        {"Stop!\nGo.", {0, 6, 9}},                     // one ParaSep ends the sentence with it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sentence_boundaries(c.text), c.boundaries) << "text: \"" << c.text << "\"";
    }
}

TEST(SentenceBreaks, IteratorIsExhaustedAfterTheEnd) {
    // next returns false once the end has been passed. The last check requires a further call to
    // keep returning false rather than restart or repeat a boundary.
    velmora::unicode::SentenceBreaks breaks("Hi. Yo.");
    std::uint64_t boundary = 0;
    Boundaries found;
    while (breaks.next(boundary)) found.push_back(boundary);
    EXPECT_EQ(found, (Boundaries{0, 4, 7}));
    EXPECT_FALSE(breaks.next(boundary));
}

// SB8 looks ahead past everything but letters, ParaSep and terminators; these texts make that
// look-ahead span the whole rest of the text after every full stop. A scan that restarted at
// each position would take minutes here.
TEST(SentenceBreaks, LinearOnLongLookAheads) {
    // Each text here is about 800,000 bytes or more, so looking ahead afresh from every position
    // would be quadratic in that length.
    constexpr std::size_t repeats = 400000;
    std::string digits = "a.";
    for (std::size_t i = 0; i < repeats; ++i) digits += " 1";
    // After "a." and one space, only digits and spaces follow and no Lower ever does, so SB8 does
    // not hold and the sentence breaks at offset 3, before the first digit.
    EXPECT_EQ(sentence_boundaries(digits), (Boundaries{0, 3, digits.size()}));
    // A trailing Lower 'x' ends the look-ahead in SB8's favour across the whole run, so the
    // boundary at 3 disappears.
    digits += " x";
    EXPECT_EQ(sentence_boundaries(digits), (Boundaries{0, digits.size()}));

    // Terminator sequences back to back: each ends where the next begins, no boundary inside.
    std::string terms;
    for (std::size_t i = 0; i < repeats; ++i) terms += ".) ";
    terms += "x";
    EXPECT_EQ(sentence_boundaries(terms), (Boundaries{0, terms.size()}));

    // One ATerm followed by a long run of Close and Sp, with the decisive Upper at the end.
    std::string closes = "a.";
    closes.append(repeats, ')');
    closes.append(repeats, ' ');
    closes += "B";
    // The Upper 'B' stops the look-ahead with no Lower seen, so the break falls just before it, at
    // size minus one.
    EXPECT_EQ(sentence_boundaries(closes), (Boundaries{0, closes.size() - 1, closes.size()}));
}

TEST(SentenceBreakProperty, EveryCodePointAsTheDataFileSays) {
    const std::map<std::string, P> names = {{"CR", P::CR},           {"LF", P::LF},         {"Extend", P::Extend},
                                            {"Sep", P::Sep},         {"Format", P::Format}, {"Sp", P::Sp},
                                            {"Lower", P::Lower},     {"Upper", P::Upper},   {"OLetter", P::OLetter},
                                            {"Numeric", P::Numeric}, {"ATerm", P::ATerm},   {"SContinue", P::SContinue},
                                            {"STerm", P::STerm},     {"Close", P::Close}};
    // Code points the file does not list keep Other. The map turns each value name into the enum,
    // and an unknown name stops the test.
    std::vector<P> expected(0x110000, P::Other);
    const std::string path = std::string(VELMORA_SOURCE_DIR) + "/data/unicode/" +
                             std::string(sentence_break_unicode_version) + "/SentenceBreakProperty.txt";
    std::ifstream file(path);
    ASSERT_TRUE(file) << "cannot open " << path;
    std::string line;
    while (std::getline(file, line)) {
        const std::string data = line.substr(0, line.find('#'));
        const auto semicolon = data.find(';');
        // A line with no ';' left once the comment is cut holds no data.
        if (semicolon == std::string::npos) continue;
        std::istringstream range(data.substr(0, semicolon)), value(data.substr(semicolon + 1));
        std::string first_last, name;
        range >> first_last;
        value >> name;
        ASSERT_TRUE(names.count(name)) << line;
        const auto dots = first_last.find("..");
        const unsigned long first = std::stoul(first_last.substr(0, dots), nullptr, 16);
        const unsigned long last =
            dots == std::string::npos ? first : std::stoul(first_last.substr(dots + 2), nullptr, 16);
        // Each code point from first to last inclusive gets the named value.
        for (unsigned long c = first; c <= last; ++c) expected[c] = names.at(name);
    }
    int mismatches = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        // ++mismatches runs only on a mismatch, so every mismatch is counted but only the first 20
        // are reported.
        if (sentence_break_property(c) != expected[c] && ++mismatches <= 20) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": got "
                          << static_cast<int>(sentence_break_property(c)) << ", expected "
                          << static_cast<int>(expected[c]);
        }
        if (c < 0x80) {
            // For the first 128 code points the ASCII lookup table must agree with the same data.
            EXPECT_EQ(velmora::unicode::ascii_sentence_break_properties[c], expected[c]);
        }
    }
    EXPECT_EQ(mismatches, 0);
    // A value just past the code-point range must give Other.
    EXPECT_EQ(sentence_break_property(0x110000), P::Other);
}

namespace {

// ParaSep covers Sep, CR and LF, and SATerm covers ATerm and STerm, as in the rules.
constexpr bool para_sep(P p) { return p == P::Sep || p == P::CR || p == P::LF; }
constexpr bool sa_term(P p) { return p == P::ATerm || p == P::STerm; }

// The rules of UAX #29 read literally, each boundary decided on its own by matching the text
// around it: quadratic, but plainly right, as a reference for the streaming scanner.
Boundaries boundaries_by_the_rules(const std::string& text) {
    // Decodes the text once into parallel vectors holding the property of each code point and the
    // byte offset where it starts. The loop advances by the byte count decode_at writes into
    // length.
    std::vector<P> props;
    std::vector<std::uint64_t> starts;
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
        starts.push_back(at);
        props.push_back(sentence_break_property(velmora::unicode::decode_at(text, at, length)));
    }
    const std::size_t n = props.size();
    Boundaries result;
    if (n == 0) return result;
    result.push_back(0);                // SB1
    // folded(i) is true for an Extend or Format that does not follow a ParaSep. Such code points
    // never get a boundary before them and are left out of the sequences matched below.
    auto folded = [&](std::size_t i) {  // SB5: Extend and Format join what precedes them
        return i > 0 && (props[i] == P::Extend || props[i] == P::Format) && !para_sep(props[i - 1]);
    };
    for (std::size_t i = 1; i < n; ++i) {
        if (props[i - 1] == P::CR && props[i] == P::LF) continue;  // SB3
        if (para_sep(props[i - 1])) {                              // SB4
            result.push_back(starts[i]);
            continue;
        }
        if (folded(i)) continue;  // SB5
        // For each candidate position, the unfolded properties are split into those before it and
        // those from it on, so each rule sees the text with Extend and Format removed.
        std::vector<P> left, right;
        for (std::size_t j = 0; j < n; ++j) {
            if (!folded(j)) (j < i ? left : right).push_back(props[j]);
        }
        // The end of `left` as SATerm Close* Sp*: is there a terminator, and is any Sp after it.
        std::size_t k = left.size(), spaces = 0;
        while (k > 0 && left[k - 1] == P::Sp) --k, ++spaces;
        while (k > 0 && left[k - 1] == P::Close) --k;
        // after_term means the left side ends in ATerm or STerm, then any Close, then any Sp;
        // spaces counts that trailing Sp. For "x.) " both hold and spaces is 1, while for "x)"
        // after_term is false.
        const bool after_term = k > 0 && sa_term(left[k - 1]);
        const bool after_aterm = after_term && left[k - 1] == P::ATerm;
        // left is never empty, since index 0 is never folded, and right is never empty, since
        // position i is not folded at this point.
        const P last = left.back(), next = right.front();
        const bool letter_before_last =
            left.size() >= 2 && (left[left.size() - 2] == P::Upper || left[left.size() - 2] == P::Lower);
        // SB8's look-ahead skips everything but OLetter, Upper, Lower, ParaSep and SATerm, and
        // holds only if the first of those is Lower.
        auto lower_follows = [&] {
            for (P p : right) {
                if (p == P::Lower) return true;
                if (p == P::OLetter || p == P::Upper || para_sep(p) || sa_term(p)) return false;
            }
            return false;
        };
        // The rules are tried in order and the first that applies decides. SB11 breaks only after
        // a terminator sequence; otherwise SB998 keeps the sentence together.
        bool boundary = false;
        if (last == P::ATerm && next == P::Numeric)
            boundary = false;  // SB6
        else if (letter_before_last && last == P::ATerm && next == P::Upper)
            boundary = false;  // SB7
        else if (after_aterm && lower_follows())
            boundary = false;  // SB8
        else if (after_term && (next == P::SContinue || sa_term(next)))
            boundary = false;  // SB8a
        else if (after_term && spaces == 0 && (next == P::Close || next == P::Sp || para_sep(next)))
            boundary = false;  // SB9
        else if (after_term && (next == P::Sp || para_sep(next)))
            boundary = false;  // SB10
        else
            boundary = after_term;  // SB11, SB998
        if (boundary) result.push_back(starts[i]);
    }
    result.push_back(text.size());  // SB2
    return result;
}

}  // namespace

// Random mixtures of every Sentence_Break value, ASCII and not, against the literal rules: the
// conformance file lists mostly pairs, while the scanner's state matters in longer sequences.
TEST(SentenceBreaks, AgreesWithTheLiteralRulesOnRandomTexts) {
    const std::u32string alphabet =
        U"#\u0001\r\n\u0308\u200D\u2029\u0085\u00AD\u200B \t\u3000a\u00E9A\u00C9\u05D01\u0661.,:-?!\u3002)\"\u00BB";
    // The fixed seed gives the same texts on every run. Lengths run from 0 to 15 code points, and
    // the loop stops after 20 failures to keep the output short.
    std::mt19937 random(2024);
    int failures = 0;
    for (int round = 0; round < 20000 && failures < 20; ++round) {
        std::string text;
        const std::size_t length = random() % 16;
        for (std::size_t i = 0; i < length; ++i)
            velmora::unicode::append_utf8(text, alphabet[random() % alphabet.size()]);
        const Boundaries expected = boundaries_by_the_rules(text);
        const Boundaries found = sentence_boundaries(text);
        if (found != expected) {
            ++failures;
            std::string code_points;
            // The failing text is reported as decimal code points, so controls and separators in
            // it stay visible.
            for (std::size_t at = 0, n = 0; at < text.size(); at += n) {
                code_points += ' ';
                code_points += std::to_string(velmora::unicode::decode_at(text, at, n));
            }
            ADD_FAILURE() << "code points" << code_points << ": expected " << format(expected) << ", got "
                          << format(found);
        }
    }
    EXPECT_EQ(failures, 0);
}
