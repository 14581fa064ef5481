/*
 * Checks the token engine against fixed cases and, where it scans bytes, against exhaustive or
 * position-by-position expectations. Table cases pin token spans and counts; the White_Space test
 * runs every scalar value through the forward and backward byte tests; the alignment test shifts
 * bodies across eight-byte words and compares forward and backward token-start searches with the
 * spans token_spans returns. Two short tests fix how a search from inside a token and the backward
 * trim with a floor behave.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "span.h"
#include "token_spans.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace velmora {
namespace {

// The UTF-8 bytes of one code point.
std::string utf8(char32_t c) {
    std::string out;
    unicode::append_utf8(out, c);
    return out;
}

// Each of these 25 characters once, concatenated; the cases expect them to yield no tokens.
std::string all_white_space() {
    std::string out;
    for (char32_t c :
         {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
          0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
        out += utf8(c);
    }
    return out;
}

struct TokenCase {
    std::string name;
    std::string text;
    std::vector<Span> spans;
};

TEST(TokenSpans, Cases) {
    const std::vector<TokenCase> cases = {
        {"empty", "", {}},
        {"every White_Space character", all_white_space() + all_white_space(), {}},
        {"two blanks between", "a  b", {{0, 1}, {3, 4}}},
        {"leading and trailing blanks", "  ab \n", {{2, 4}}},
        {"punctuation belongs to its token", "end. x", {{0, 4}, {5, 6}}},
        {"no-break space separates", std::string("a") + utf8(0xA0) + "b", {{0, 1}, {3, 4}}},
        {"ideographic space separates", std::string("a") + utf8(0x3000) + "b", {{0, 1}, {4, 5}}},
        {"next line separates", std::string("a") + utf8(0x85) + "b", {{0, 1}, {3, 4}}},
        {"zero width space joins", std::string("a") + utf8(0x200B) + "b", {{0, 5}}},
        {"word joiner joins", std::string("a") + utf8(0x2060) + "b", {{0, 5}}},
        {"byte order mark joins", std::string("a") + utf8(0xFEFF) + "b", {{0, 5}}},
        {"unit separator joins",
         "a\x1F"
         "b",
         {{0, 3}}},
        {"mongolian vowel separator joins", std::string("a") + utf8(0x180E) + "b", {{0, 5}}},
        {"accented words", "héllo wörld", {{0, 6}, {7, 13}}},
        {"emoji", "\U0001F600 \U0001F600x", {{0, 4}, {5, 10}}},
    };
    // count_tokens must agree with the number of spans for each case.
    for (const TokenCase& c : cases) {
        EXPECT_EQ(token_spans(c.text), c.spans) << c.name;
        EXPECT_EQ(count_tokens(c.text), c.spans.size()) << c.name;
    }
}

// The byte-level White_Space tests must agree with the property for every scalar value, both
// forwards and backwards, whatever precedes the character.
TEST(TokenSpans, WhiteSpaceBytesMatchTheProperty) {
    // Surrogates are skipped because they are not scalar values and have no UTF-8 form.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // The prefixes are empty, ASCII, a two-byte and a three-byte White_Space character, so
        // neither test may take bytes of the character before as part of c.
        for (const char* before : {"", "x", "\xC2\xA0", "\xE3\x80\x80"}) {
            const std::string text = before + utf8(c);
            const std::size_t at = std::string_view(before).size();
            // The expected length is c's byte length when it is White_Space and zero otherwise;
            // for U+3000 after "x" it is 3.
            const std::size_t expected = unicode::is_white_space(c) ? text.size() - at : 0;
            ASSERT_EQ(white_space_length_at(text, at), expected) << std::hex << unsigned(c);
            ASSERT_EQ(white_space_length_before(text, text.size()), expected) << std::hex << unsigned(c);
        }
    }
}

// Looking back from every character boundary with every floor, the k-th start found must be the
// k-th token start before the position, counting only starts at or after the floor.
void expect_backward_search_matches(const std::string& text, const std::vector<Span>& spans) {
    // The positions are each lead byte and the end of the text, in ascending order, which lets the
    // floor loop stop once floor passes pos.
    std::vector<std::size_t> boundaries;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || unicode::is_lead_byte(static_cast<unsigned char>(text[i]))) boundaries.push_back(i);
    }
    for (std::size_t pos : boundaries) {
        for (std::size_t floor : boundaries) {
            if (floor > pos) break;
            std::vector<std::size_t> starts;  // nearest first
            for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
                // A token that began before floor does not count, even if it runs past floor.
                if (it->start < pos && it->start >= floor) starts.push_back(it->start);
            }
            // wanted goes one past the starts present, so the search must also report a shortfall:
            // found drops to the number present, and position stays at pos when none is found.
            for (std::uint64_t wanted = 1; wanted <= starts.size() + 1; ++wanted) {
                const TokenStartSearch search = find_token_starts_back(text, floor, pos, wanted);
                const std::size_t found = std::min<std::size_t>(wanted, starts.size());
                ASSERT_EQ(search.found, found) << text << " from " << pos << " floor " << floor;
                ASSERT_EQ(search.position, found == 0 ? pos : starts[found - 1])
                    << text << " from " << pos << " floor " << floor << " wanted " << wanted;
            }
        }
    }
}

// The eight-byte scan must find the same token starts as the character walk at every alignment,
// around multi-byte White_Space and multi-byte token characters that straddle word boundaries.
TEST(TokenSpans, TokenStartSearchAtEveryAlignment) {
    const std::vector<std::string> bodies = {
        "ab cd  ef\tgh\r\n ijklmnopq r s",
        std::string("x") + utf8(0xA0) + "y" + utf8(0x2003) + "zz" + utf8(0x205F) + utf8(0x1680) + "w" + utf8(0x3000) +
            "v",
        "Ж" + std::string(" ") + "中文" + utf8(0x2028) + "é" + utf8(0x85) + "\U0001F600" + utf8(0x202F) + "ü",
        "\u1E00" + utf8(0x1680) + "\u20AC\u3002 \u00A9" + utf8(0x2000) + "\u2081x" + utf8(0x205F) + "\u30A2\u3000",
        "あ" + utf8(0x2029) + "い" + utf8(0x2014) + " " + utf8(0x200B) + utf8(0xE0) + " " + utf8(0x2010) + "q",
    };
    for (const std::string& body : bodies) {
        // Sixteen one-byte pads move the body across two eight-byte words; an 'a' filler joins the
        // body's first token when the body begins with a non-White_Space character, while a blank
        // filler adds none.
        for (std::size_t pad = 0; pad < 16; ++pad) {
            for (const std::string& filler : {std::string(" "), std::string("a")}) {
                std::string text;
                for (std::size_t i = 0; i < pad; ++i) text += filler;
                text += body;
                const std::vector<Span> spans = token_spans(text);
                ASSERT_EQ(count_tokens(text), spans.size()) << text;
                for (std::size_t k = 1; k <= spans.size(); ++k) {
                    // With true, a token starting at position 0 counts, so the k-th start found is
                    // spans[k - 1].start.
                    const TokenStartSearch search = find_token_starts(text, 0, true, k);
                    ASSERT_EQ(search.found, k) << text;
                    ASSERT_EQ(search.position, spans[k - 1].start) << text << " token " << k;
                }
                // Asking for one start more than exist finds all of them and leaves the position
                // at the end of the text.
                const TokenStartSearch beyond = find_token_starts(text, 0, true, spans.size() + 1);
                EXPECT_EQ(beyond.found, spans.size());
                EXPECT_EQ(beyond.position, text.size());
                // With a limit of 2, count_tokens stops counting at two.
                EXPECT_EQ(count_tokens(text, 2), std::min<std::size_t>(2, spans.size()));
                expect_backward_search_matches(text, spans);
            }
        }
    }
}

TEST(TokenSpans, SearchFromInsideATokenSkipsIt) {
    const std::string text = "alpha beta gamma";
    // With false, from inside "alpha" the rest of it is skipped and the first start found is
    // "beta" at 6.
    EXPECT_EQ(find_token_starts(text, 2, false, 1).position, 6u);
    EXPECT_EQ(find_token_starts(text, 2, true, 1).position, 2u);  // as the start of its own text
    // With false, a token that starts exactly at from is not counted either, so only "gamma" is
    // found.
    EXPECT_EQ(find_token_starts(text, 6, false, 2).found, 1u);
}

TEST(TokenSpans, TrimWhiteSpaceBackStopsAtFloor) {
    const std::string text = "ab" + utf8(0x3000) + " \n" + utf8(0xA0);
    // The text is "ab", U+3000 at bytes 2 to 4, a blank and a line feed at 5 and 6, and U+00A0 at
    // 7 and 8; trimming from 9 stops right after "b".
    EXPECT_EQ(trim_white_space_back(text, 0, text.size()), 2u);
    // With floor 5 the trim stops there, though the U+3000 before it is White_Space too.
    EXPECT_EQ(trim_white_space_back(text, 5, text.size()), 5u);
    // Position 1 follows "a", which is not White_Space, so nothing is trimmed.
    EXPECT_EQ(trim_white_space_back(text, 0, 1), 1u);
}

}  // namespace
}  // namespace velmora
