/*
 * Tests velmora::MarkdownReader::extract and strip_heading_marker over tables of input and
 * expected text. The cases cover heading markers, line ends, the removal of paired "**" and "__"
 * markers, links and images reduced to their bracket text, brackets that open no link, and the
 * order in which these passes run. Each extracted result must be owned. Two large inputs check
 * that unmatched brackets leave the text unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "readers/markdown_reader.h"

namespace {

using velmora::MarkdownReader;
using velmora::strip_heading_marker;

// One input and the whole text extract must return for it.
struct Case {
    std::string_view input;
    std::string_view expected;
};

// The text is copied into a std::string so the return value outlives result, and ownership is
// checked on every call.
std::string extract(std::string_view text) {
    const velmora::ExtractedText result = MarkdownReader().extract(text);
    EXPECT_TRUE(result.is_owned());
    return std::string(result.text());
}

// group labels a failure together with its input.
void expect_cases(const char* group, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(extract(c.input), c.expected) << group << ": input \"" << c.input << "\"";
    }
}

// Leading whitespace may come before one to six '#' marks, and whitespace after them is skipped;
// only one run is removed per line. A line that is all whitespace stays whole. Trailing text,
// including closing marks, is kept.
TEST(MarkdownReader, HeadingMarkers) {
    expect_cases("headings", {{"# Title", "Title"},
                              {"#Title", "Title"},
                              {"#5 on the list", "5 on the list"},
                              {"   ##   Sub  ", "Sub  "},
                              {"\xC2\xA0# x", "x"},        // a no-break space is White_Space
                              {"####### x", "####### x"},  // seven is no heading
                              {"###### x", "x"},
                              {"#", ""},
                              {"\t#", ""},
                              {"# # x", "# x"},  // one run per line
                              {"  text", "  text"},
                              {"   ", "   "},                          // all whitespace stays whole
                              {"# Title #", "Title #"},                // closing marks stay
                              {"#\xE2\x80\x83x", "x"},                 // EM SPACE after the marks
                              {"\xEF\xBB\xBF# x", "\xEF\xBB\xBF# x"},  // U+FEFF is not whitespace
                              {"```\n# not code\n```", "```\nnot code\n```"},
                              {"a\n## b\nc", "a\nb\nc"}});
}

// The result is a view into the same line. In "  ## x", two spaces, two marks and one space give
// an offset of 5. A line with no marker comes back as the same pointer and size.
TEST(MarkdownReader, StripHeadingMarkerViewsItsLine) {
    const std::string_view line = "  ## x";
    const std::string_view stripped = strip_heading_marker(line);
    EXPECT_EQ(stripped, "x");
    EXPECT_EQ(stripped.data(), line.data() + 5);
    const std::string_view plain = "  text";
    EXPECT_EQ(strip_heading_marker(plain).data(), plain.data());
    EXPECT_EQ(strip_heading_marker(plain).size(), plain.size());
}

// Only a CR directly before an LF is dropped, and one final line end goes. So "a\n\n" gives "a\n",
// and "a\r\r\nb" keeps its first CR.
TEST(MarkdownReader, LineEnds) {
    expect_cases("line ends", {{"a\r\nb\r\n", "a\nb"},
                               {"a\rb", "a\rb"},
                               {"a\r", "a\r"},
                               {"a\n\n\nb", "a\n\n\nb"},
                               {"\n", ""},
                               {"\r\n", ""},
                               {"\n\n", "\n"},
                               {"a\n\n", "a\n"},
                               {"", ""},
                               {"a\r\r\nb", "a\r\nb"},  // only one CR goes with the LF
                               {"\r", "\r"}});
}

// Markers pair up from the left and can span lines. "*****" loses two "**" markers and keeps one
// '*', while a lone "**" with no partner stays, as in "**a** **b".
TEST(MarkdownReader, PairedMarkers) {
    expect_cases("pairs", {{"**bold** and __under__", "bold and under"},
                           {"a**b", "a**b"},
                           {"**a** **b", "a **b"},
                           {"****", ""},
                           {"***x***", "*x*"},
                           {"snake__case__name", "snakecasename"},
                           {"**a\nb**", "a\nb"},
                           {"a ** b\nc ** d", "a  b\nc  d"},
                           {"*****", "*"},
                           {"__**x**__", "x"},
                           {"*single* _single_", "*single* _single_"}});
}

// Both [text](target) and ![text](target) become their bracket text, and an empty target still
// counts as a link.
TEST(MarkdownReader, Links) {
    expect_cases("links", {{"[text](u)", "text"},
                           {"![alt](img.png)", "alt"},
                           {"see [x](y) and [z](w).", "see x and z."},
                           {"[](u)", ""},
                           {"[a](b)![c](d)", "ac"},
                           {"!![a](b)", "!a"},
                           {"[a]()", "a"}});
}

// A link needs ']' directly followed by '(' and then a closing ')'. The bracket text runs from the
// last '[' before the first ']', so "[[a](b)" keeps the outer '['.
TEST(MarkdownReader, BracketsThatOpenNoLink) {
    expect_cases("no link", {
                                {"![x]", "![x]"},
                                {"[a] (b)", "[a] (b)"},
                                {"[a][b]", "[a][b]"},
                                {"[a](b", "[a](b"},
                                {"[", "["},
                                {"[a]", "[a]"},
                                {"]()[", "]()["},
                                {"[x] [a](b)", "[x] a"},
                                {"[]x[a](b)", "[]xa"},
                                {"[[a](b)", "[a"},  // the bracket text runs to the first ']'
                                {"![[a](b)", "[a"}  // ... and an image's too
                            });
}

// The target ends at its first ')': "[a](f(x))" drops "[", "](f(x)" and leaves "a)".
TEST(MarkdownReader, NestingAndTargets) {
    expect_cases("nesting", {{"[a [b](c) d](e)", "a [b d](e)"}, {"[a](f(x))", "a)"}, {"[a](b)c)", "ac)"}});
}

// Rules are treated as pair markers: "______" loses one "__" pair and keeps "__", while "***" has
// no partner and stays.
TEST(MarkdownReader, ThematicBreaks) {
    expect_cases("breaks",
                 {{"a\n****\nb", "a\n\nb"}, {"______", "__"}, {"***", "***"}, {"___", "___"}, {"---", "---"}});
}

// Pairs go before links. In "[a](x__y)__z" the pair spans the ')', which leaves "[a](xy)z" and
// then "az". Headings go first, so "# **T**" gives "T".
TEST(MarkdownReader, OrderOfPasses) {
    expect_cases("order", {{"# **T**", "T"},
                           {"[**b**](u)", "b"},
                           {"[a](x__y__z)", "a"},   // the pair leaves the target before the link goes
                           {"[a](x__y)__z", "az"},  // ... and can join a ')' to the text before it
                           {"`[a](b)`", "`a`"},
                           {"\\*\\*x\\*\\*", "\\*\\*x\\*\\*"},  // a backslash protects nothing but breaks no pair
                           {"\\**x**", "\\x"},
                           {"#  [**a**](b)\r\n", "a"}});
}

// Text with no markers, including lone ']', '(' and '*', must come back byte for byte.
TEST(MarkdownReader, TextWithoutMarkersComesBackEqual) {
    const std::string text = "Plain text, with (parens) and ] brackets, ümlauts and * stars.\nSecond line.";
    EXPECT_EQ(extract(text), text);
}

// A text full of brackets that open nothing must not make pass 3 rescan its tail for every one.
TEST(MarkdownReader, ManyUnmatchedBracketsStayLinear) {
    // Each run is 1 << 20 = 1048576 bytes long. Neither input forms a link, so each must come back
    // whole.
    const std::string text = std::string(1 << 20, '[') + "]" + std::string(1 << 20, '[') + "](";
    EXPECT_EQ(extract(text), text);
    const std::string parens = std::string(1 << 20, '[') + "](" + std::string(1 << 20, '(');
    EXPECT_EQ(extract(parens), parens);
}

}  // namespace
