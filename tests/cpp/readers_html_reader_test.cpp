/*
 * Tests velmora::HtmlReader::extract over tables of HTML and the text expected from it. Every
 * result must be owned, and its text is the document's text nodes joined by single spaces, without
 * trimming. The groups cover text joining, markup that gives no text, script and style blocks cut
 * out textually before parsing, and parser rules such as raw-text noscript and line-end folding. A
 * failure prints the case label and its input.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "readers/html_reader.h"

namespace {

// The label names the case in failure output; html is the input; expected is the whole extracted
// text.
struct Case {
    std::string_view what;
    std::string_view html;
    std::string_view expected;
};

// One reader serves every case in the list, so a case can fail only through its own input, not
// through leftover reader state.
void expect_cases(std::initializer_list<Case> cases) {
    const velmora::HtmlReader reader;
    for (const Case& c : cases) {
        const velmora::ExtractedText result = reader.extract(c.html);
        EXPECT_TRUE(result.is_owned()) << c.what;
        EXPECT_EQ(result.text(), c.expected) << c.what << ": \"" << c.html << "\"";
    }
}

// At a seam the pieces keep their own spaces: "<p>a </p><p>b</p>" gives the piece "a ", the
// joining space and "b", which makes "a  b". A comment or element boundary splits a piece, but
// character references do not.
TEST(HtmlReader, TextNodesJoinedUntrimmedWithSingleSpaces) {
    expect_cases({{"empty text", "", ""},
                  {"tags only", "<html><head></head><body></body></html>", ""},
                  {"one piece", "<p>hello world</p>", "hello world"},
                  {"whitespace nodes between elements", "<body>\n<p>a</p>\n</body>", "\n a \n"},
                  {"only whitespace", "<p> </p>", " "},
                  {"two spaces at a seam", "<p>a </p><p>b</p>", "a  b"},
                  {"element boundaries split pieces", "<p>a<b>b</b>c</p>", "a b c"},
                  {"a comment splits a piece", "<p>a<!--x-->b</p>", "a b"},
                  {"references stay in one piece", "<p>a&amp;b&lt;c&#x263A;</p>", "a&b<c\xE2\x98\xBA"},
                  {"title before body", "<title>T</title><p>x</p>", "T x"},
                  {"text behind the end tags", "<p>a</p></body></html>b", "a b"},
                  {"a stray less-than sign", "a < b", "a < b"},
                  {"non-ASCII text", "<p>\xC3\xA9t\xC3\xA9</p><p>\xE6\x97\xA5</p>", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"}});
}

TEST(HtmlReader, MarkupThatGivesNoText) {
    expect_cases(
        {{"doctype, comments, attribute values",
          "<!DOCTYPE html><!--c--><html lang=en><body><img alt=\"A\" title=\"T\"><a href=\"u\">L</a></body></html>",
          "L"},
         {"comment before the root", "<!--c--><p>x</p><!--d-->", "x"}});
}

// Blocks are cut from the raw text before parsing, so an opening inside an attribute value or a
// comment still starts a block. In "script pass first", the script pass removes
// "<script>t</style>u</script>" and leaves "a<style>sv</style>w"; the style pass then removes
// "<style>sv</style>" and leaves "aw".
TEST(HtmlReader, ScriptAndStyleBlocksGoBeforeParsing) {
    expect_cases({
        {"script and style", "<p>a</p><script>var x = '<p>no</p>';</script><style>p {}</style><p>b</p>", "a b"},
        {"letter case ignored", "<p>a</p><SCRIPT>x</ScRiPt><p>b</p>", "a b"},
        {"name matched as a prefix", "<p>a</p><scripts>x</script><p>b</p>", "a b"},
        {"escaped tags are text", "&lt;script&gt;x&lt;/script&gt;", "<script>x</script>"},
        {"blank before the closing '>'", "a<script>x</script >b</script>c", "ac"},
        {"never closed", "<p>a</p><style>b<p>c</p>", "a"},
        {"opening inside an attribute value", "a<img alt=\"<style>\">b</style>c", "a"},
        {"opening inside a comment", "<p>x</p><!-- <script> -->y</script><p>z</p>", "x"},
        {"inside textarea text", "a<textarea>b<script>c</script>d</textarea>", "a bd"},
        // The script pass takes "</style>" with its block; the style pass then runs to the next one.
        {"script pass first", "a<style>s<script>t</style>u</script>v</style>w", "aw"},
        {"script pass first, style unclosed after it", "a<style>s<script>t</style>u</script>v", "a"},
        {"lone closing pattern", "a</script>b", "ab"}  // an ignored end tag splits nothing
    });
}

// Carriage returns become line feeds, and U+FEFF is dropped only at the start of the text the
// parser sees, which can be after blocks were stripped.
TEST(HtmlReader, ParserRulesThatShapeTheText) {
    expect_cases({{"noscript in the head is raw text", "<noscript><p>x</p></noscript>", "<p>x</p>"},
                  {"noscript in the body is raw text", "<body><noscript><b>x</b></noscript>y", "<b>x</b> y"},
                  {"template contents", "<template>t</template>", "t"},
                  {"template contents in the body", "<body><template><p>x</p></template>y", "x y"},
                  {"CR LF and lone CR", "<p>a\r\nb\rc</p>", "a\nb\nc"},
                  {"U+FEFF at the very start", "\xEF\xBB\xBF<p>x</p>", "x"},
                  {"U+FEFF at the start after stripping", "<script></script>\xEF\xBB\xBFx", "x"},
                  {"U+FEFF elsewhere", "<p>\xEF\xBB\xBFx</p>", "\xEF\xBB\xBFx"}});
}

}  // namespace
