#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "unicode/sentence_break.h"
#include "unicode/sentence_break_property.h"
#include "unicode/utf8.h"

using velmora::unicode::sentence_boundaries;
using Boundaries = std::vector<std::uint64_t>;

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
            const unsigned long code_point = std::stoul(word, &used, 16);
            if (used != word.size() || code_point > 0x10FFFF) return false;
            velmora::unicode::append_utf8(out.text, static_cast<char32_t>(code_point));
        }
        expect_mark = !expect_mark;
    }
    return !expect_mark && !out.text.empty();
}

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
    const std::string path = std::string(VELMORA_SOURCE_DIR) + "/tests/data/unicode/16.0.0/SentenceBreakTest.txt";
    std::ifstream file(path);
    ASSERT_TRUE(file) << "cannot open " << path;
    std::string line;
    int line_number = 0, cases = 0, failures = 0;
    while (std::getline(file, line)) {
        ++line_number;
        const std::string data = line.substr(0, line.find('#'));
        if (data.find_first_not_of(" \t") == std::string::npos) continue;
        ConformanceCase expected;
        ASSERT_TRUE(parse_case(data, expected)) << path << ":" << line_number << ": malformed: " << line;
        ++cases;
        const Boundaries found = sentence_boundaries(expected.text);
        if (found != expected.boundaries) {
            ++failures;
            ADD_FAILURE() << "line " << line_number << ": expected " << format(expected.boundaries) << ", got "
                          << format(found) << "\n  " << line;
        }
    }
    EXPECT_GT(cases, 500);
    EXPECT_EQ(failures, 0) << failures << " of " << cases << " conformance cases failed";
}

TEST(SentenceBreaks, DirectCases) {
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
        {"\xC3\x87" "a va. Oui.", {0, 8, 12}},        // byte offsets, not character offsets
        {"It costs 3.5 dollars. Yes.", {0, 22, 26}},  // SB6
        {"U.S.A. is", {0, 9}},                        // SB7, then SB8
        {"U.S. Army", {0, 5, 9}},                     // an Upper after Sp does break
        {"etc. and so on. ", {0, 16}},                // SB8
        {"He said \"No.\"  Then left.", {0, 15, 25}},  // Close and Sp stay with the sentence
        {"Stop!\nGo.", {0, 6, 9}},                     // one ParaSep ends the sentence with it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sentence_boundaries(c.text), c.boundaries) << "text: \"" << c.text << "\"";
    }
}

TEST(SentenceBreaks, IteratorIsExhaustedAfterTheEnd) {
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
    constexpr std::size_t repeats = 400000;
    std::string digits = "a.";
    for (std::size_t i = 0; i < repeats; ++i) digits += " 1";
    EXPECT_EQ(sentence_boundaries(digits), (Boundaries{0, 3, digits.size()}));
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
    EXPECT_EQ(sentence_boundaries(closes), (Boundaries{0, closes.size() - 1, closes.size()}));
}

TEST(SentenceBreakProperty, AsciiTableAgreesWithTheFullLookup) {
    for (char32_t c = 0; c < 0x80; ++c) {
        EXPECT_EQ(velmora::unicode::ascii_sentence_break_properties[c], velmora::unicode::sentence_break_property(c))
            << "U+" << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(velmora::unicode::sentence_break_property(0x110000), velmora::unicode::SentenceBreakProperty::Other);
}
