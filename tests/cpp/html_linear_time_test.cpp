// Inputs that a tree builder with a quadratic path would take minutes over: deep nesting, never
// closed elements, long runs of formatting elements, adoption agency loops, huge attribute
// lists. Each test checks only the tree it gets; the point is that it finishes.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "html/document.h"
#include "html/parser.h"

namespace {

using velmora::html::Document;
using velmora::html::Node;
using velmora::html::NodeKind;
using velmora::html::parse_document;

constexpr int nesting = 100000;

std::string repeat(std::string_view piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct TreeShape {
    std::size_t elements = 0;   // elements with the name asked for
    std::size_t max_depth = 0;  // of any node, the document node at 0
    std::size_t text_bytes = 0;
};

// Walks the whole tree without recursion (the trees here are 100000 levels deep).
TreeShape shape_of(const Document& document, std::string_view name) {
    TreeShape shape;
    std::vector<std::pair<const Node*, std::size_t>> work{{&document.root(), 0}};
    while (!work.empty()) {
        const auto [node, depth] = work.back();
        work.pop_back();
        if (depth > shape.max_depth) shape.max_depth = depth;
        if (node->kind() == NodeKind::Element && node->name() == name) ++shape.elements;
        if (node->kind() == NodeKind::Text) shape.text_bytes += node->text().size();
        for (const Node* child = node->first_child(); child != nullptr; child = child->next_sibling())
            work.emplace_back(child, depth + 1);
    }
    return shape;
}

TEST(HtmlLinearTime, DeeplyNestedDivs) {
    const Document document = parse_document(repeat("<div>", nesting) + "x");
    const TreeShape shape = shape_of(document, "div");
    EXPECT_EQ(shape.elements, static_cast<std::size_t>(nesting));
    EXPECT_EQ(shape.max_depth, static_cast<std::size_t>(nesting) + 3);  // html, body, the text
}

TEST(HtmlLinearTime, DivsInsideAButtonInsideAParagraph) {
    // Each div asks whether a p is in button scope; the p is open but the button hides it.
    const Document document = parse_document("<p><button>" + repeat("<div>", nesting));
    EXPECT_EQ(shape_of(document, "div").elements, static_cast<std::size_t>(nesting));
    EXPECT_EQ(shape_of(document, "p").elements, 1u);
}

TEST(HtmlLinearTime, UnclosedFormattingElements) {
    const Document document = parse_document(repeat("<b>", nesting) + "x");
    EXPECT_EQ(shape_of(document, "b").elements, static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, UnclosedFormattingElementsThatDifferInTheirAttributes) {
    // None is like another, so the list of active formatting elements holds all of them.
    std::string html;
    for (int i = 0; i < nesting; ++i) html += "<b id=" + std::to_string(i) + ">";
    html += "</p>x";
    const Document document = parse_document(html);
    EXPECT_EQ(shape_of(document, "b").elements, static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, FormattingElementsReopenedAfterEachParagraph) {
    // The Noah's Ark clause keeps three of the b elements that the </div> closes; the text of
    // every paragraph reopens those three.
    const Document document =
        parse_document("<div>" + repeat("<b>", nesting) + "</div>" + repeat("<p>x</p>", nesting / 10));
    EXPECT_EQ(shape_of(document, "p").elements, static_cast<std::size_t>(nesting / 10));
    EXPECT_EQ(shape_of(document, "b").elements, static_cast<std::size_t>(nesting + 3 * (nesting / 10)));
}

TEST(HtmlLinearTime, MisnestedFormattingElements) {
    const Document document = parse_document(repeat("<b><i></b></i>", nesting) + "x");
    EXPECT_EQ(shape_of(document, "b").elements, static_cast<std::size_t>(nesting));
    EXPECT_EQ(shape_of(document, "i").elements, static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, AdoptionAgencyOverBlocks) {
    // Every </b> moves the block out of the b and wraps its content in a new b.
    const Document document = parse_document(repeat("<b><div>x</b>", nesting));
    EXPECT_EQ(shape_of(document, "div").elements, static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, AdoptionAgencyWithManyElementsAboveTheFurthestBlock) {
    // The elements opened inside the furthest block stay where they are in the stack.
    std::string html = repeat("<b><span><div>", nesting / 10) + repeat("<span>", nesting);
    html += repeat("</b>", nesting / 10) + "x";
    const Document document = parse_document(html);
    EXPECT_EQ(shape_of(document, "div").elements, static_cast<std::size_t>(nesting / 10));
    EXPECT_EQ(shape_of(document, "span").elements, static_cast<std::size_t>(nesting + nesting / 10));
}

TEST(HtmlLinearTime, EndTagsThatMatchNothingUnderADeepStack) {
    const Document document =
        parse_document(repeat("<span>", nesting) + repeat("</x>", nesting) + repeat("</i>", nesting));
    EXPECT_EQ(shape_of(document, "span").elements, static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, EndTagsForAnElementHiddenBehindASpecialOne) {
    const Document document = parse_document("<x><div>" + repeat("<span>", nesting) + repeat("</x>", nesting));
    EXPECT_EQ(shape_of(document, "span").elements, static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, FormattingEndTagsThatAreOutOfScope) {
    // The a is in the list but hidden by the table: every </a> finds it and gives up.
    std::string html = "<a>";
    for (int i = 0; i < nesting; ++i) html += "<b id=" + std::to_string(i) + ">";
    html += "<table>" + repeat("</a>", nesting);
    const Document document = parse_document(html);
    EXPECT_EQ(shape_of(document, "a").elements, 1u);
    EXPECT_EQ(shape_of(document, "table").elements, 1u);
}

TEST(HtmlLinearTime, ListItemsInsideDeepBlocks) {
    const Document document = parse_document(repeat("<div>", nesting) + repeat("<li>x</li>", nesting));
    EXPECT_EQ(shape_of(document, "li").elements, static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, NestedTables) {
    const Document document = parse_document(repeat("<table><tr><td>", nesting) + "x");
    EXPECT_EQ(shape_of(document, "td").elements, static_cast<std::size_t>(nesting));
    EXPECT_EQ(shape_of(document, "tbody").elements, static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, TablesClosedInsideDeepInlineContent) {
    // Each </table> resets the insertion mode with a deep stack of spans beneath.
    const Document document = parse_document(repeat("<span>", nesting) + repeat("<table></table>", nesting));
    EXPECT_EQ(shape_of(document, "table").elements, static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, TextFosterParentedOutOfTables) {
    const Document document = parse_document("<table>" + repeat("x<tr><td>y</td></tr>", nesting));
    const TreeShape shape = shape_of(document, "tr");
    EXPECT_EQ(shape.elements, static_cast<std::size_t>(nesting));
    EXPECT_EQ(shape.text_bytes, 2u * nesting);
}

TEST(HtmlLinearTime, HugeAttributeList) {
    std::string html = "<div";
    for (int i = 0; i < nesting; ++i) html += " a" + std::to_string(i) + "=v";
    html += ">";
    const Document document = parse_document(html + html);
    const Node* body = document.root().first_child()->last_child();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->first_child()->attributes().size(), static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, ManyHtmlStartTagsAddingAttributes) {
    std::string html;
    for (int i = 0; i < nesting; ++i) html += "<html a" + std::to_string(i) + "=v>";
    const Document document = parse_document(html);
    EXPECT_EQ(document.root().first_child()->attributes().size(), static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, FormattingElementsWithHugeEqualAttributeLists) {
    std::string tag = "<b";
    for (int i = 0; i < nesting / 10; ++i) tag += " a" + std::to_string(i) + "=v";
    tag += ">";
    const Document document = parse_document(repeat(tag, 5) + "</p>x");
    EXPECT_EQ(shape_of(document, "b").elements, 5u);
}

TEST(HtmlLinearTime, DeepForeignContentWithStrayEndTags) {
    const Document document =
        parse_document("<svg><x><foreignObject><div><svg>" + repeat("<g>", nesting) + repeat("</x>", nesting));
    EXPECT_EQ(shape_of(document, "g").elements, static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, OptionsInsideDeepBlocksOfASelect) {
    const Document document = parse_document("<select><button><selectedcontent></selectedcontent></button>" +
                                             repeat("<div>", nesting) + repeat("<option>x</option>", nesting));
    EXPECT_EQ(shape_of(document, "option").elements, static_cast<std::size_t>(nesting));
}

TEST(HtmlLinearTime, DeeplyNestedTemplatesClosedByTheEndOfFile) {
    // The end of the file closes one template after another, each time reprocessed in the mode
    // of the template beneath, which may first pass the token on through other modes. That
    // reprocessing must loop: recursing once per template overflows the stack of an
    // unoptimised build.
    const std::string_view shapes[] = {
        "<template>",         "<template><div>",     "<table><template>",
        "<select><template>", "<template><tr>",      "<template><col>",
        "<template><td>",     "<template><caption>", "<template><svg><foreignObject>",
    };
    for (std::string_view shape : shapes) {
        const Document document = parse_document(repeat(shape, nesting));
        EXPECT_EQ(shape_of(document, "template").elements, static_cast<std::size_t>(nesting)) << shape;
    }
}

TEST(HtmlLinearTime, LongTextRunsInterruptedByReferences) {
    const Document document = parse_document("<p>" + repeat("a&amp;", nesting * 10));
    EXPECT_EQ(shape_of(document, "p").text_bytes, 20u * nesting);
}

}  // namespace
