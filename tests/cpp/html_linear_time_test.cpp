// Inputs that a tree builder with a quadratic path would take minutes over: deep nesting, never
// closed elements, long runs of formatting elements, adoption agency loops, huge attribute
// lists. Each test checks only the tree it gets; the point is that it finishes. Where the tree
// itself could grow faster than the input, the node counts at two sizes show that it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "html/active_formatting_list.h"
#include "html/document.h"
#include "html/parser.h"

namespace {

using velmora::html::ActiveFormattingList;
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
    std::size_t nodes = 0;      // of every kind, the document node included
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
        ++shape.nodes;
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

// `piece` k times, each '#' in it replaced by the number of the repetition.
std::string numbered(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        for (char c : piece) {
            if (c == '#') {
                out += std::to_string(i);
            } else {
                out += c;
            }
        }
    }
    return out;
}

TEST(HtmlLinearTime, FormattingElementsClosedOffTheStackButKeptInTheList) {
    // Formatting elements that differ in their attributes (the Noah's Ark clause drops none),
    // each popped off the stack by an element's end while it stays in the list: the text behind
    // each is preceded by a re-creation of all the earlier ones, k*k/2 elements unless the list
    // is bounded.
    struct Shape {
        const char* name;
        std::function<std::string(int)> html;
    };
    const auto each = [](std::string_view prefix, std::string_view piece) {
        return [prefix, piece](int k) { return std::string(prefix) + numbered(piece, k); };
    };
    const Shape shapes[] = {
        {"</p>", each("", "<p><b id=#>x</p>")},
        {"a new p closes the p", each("", "<font color=#><p>x")},
        {"a new p closes the p, short attributes", each("", "<b #><p>x")},
        {"the end of a formatting element",
         [](int k) { return numbered("<b #>", k) + numbered("<i #>", k) + repeat("x</b>", k); }},
        {"</div>", each("", "<div><b id=#>x</div>")},
        {"</blockquote>", each("", "<blockquote><strong id=#>x</blockquote>")},
        {"a new li closes the li", each("<ul>", "<li><b id=#>x")},
        {"</li>", each("<ul>", "<li><em id=#>x</li>")},
        {"</ul>", each("", "<ul><li><s id=#>x</ul>")},
        {"a new dd closes the dd", each("<dl>", "<dd><u id=#>x")},
        {"a heading's end", each("", "<h1><i id=#>x</h1>")},
        {"a new button closes the button", each("", "<button><tt id=#>x")},
        {"a new cell clears the row", each("<table><tr>", "<b id=#><td>x</td>")},
        {"a new row clears the table", each("<table>", "<b id=#>x<tr>")},
    };
    constexpr int k = 400;
    for (const Shape& shape : shapes) {
        const std::size_t nodes = shape_of(parse_document(shape.html(k)), "").nodes;
        const std::size_t twice = shape_of(parse_document(shape.html(2 * k)), "").nodes;
        EXPECT_GT(nodes, static_cast<std::size_t>(k)) << shape.name;
        EXPECT_LE(twice, 2 * nodes + 4096) << shape.name << ": " << nodes << " nodes, then " << twice;
    }
}

// The elements of a small tree as name#id(children...), text as "text".
std::string outline(const Node* node) {
    std::string out;
    for (const Node* child = node->first_child(); child != nullptr; child = child->next_sibling()) {
        if (!out.empty()) out += ' ';
        if (child->kind() == NodeKind::Text) {
            out += '"' + std::string(child->text()) + '"';
            continue;
        }
        out += child->name();
        if (const auto* id = child->find_attribute("id")) out += "#" + std::string(id->value);
        if (child->first_child() != nullptr) out += "(" + outline(child) + ")";
    }
    return out;
}

std::string body_outline(const Document& document) {
    const Node* body = document.root().first_child()->last_child();
    return outline(body);
}

// The ids of the elements nested in the last paragraph of the body, each the first child of the
// one before: the formatting elements reopened for its text.
std::vector<std::string> reopened_in_last_paragraph(const Document& document) {
    const Node* last_p = document.root().first_child()->last_child()->last_child();
    std::vector<std::string> ids;
    for (const Node* node = last_p->first_child(); node != nullptr && node->kind() == NodeKind::Element;
         node = node->first_child())
        ids.emplace_back(node->find_attribute("id")->value);
    return ids;
}

constexpr int bound = static_cast<int>(ActiveFormattingList::max_elements_after_marker);

TEST(HtmlLinearTime, FormattingElementsReopenedInFullWithinTheBound) {
    EXPECT_EQ(body_outline(parse_document("<p><b id=0>x</p><p><b id=1>x</p><p>y")),
              R"(p(b#0("x")) p(b#0(b#1("x"))) p(b#0(b#1("y"))))");

    // Up to the bound every element is reopened; one more drops the earliest.
    for (int k : {bound - 1, bound, bound + 1}) {
        const auto ids = reopened_in_last_paragraph(parse_document(numbered("<p><b id=#>x</p>", k) + "<p>y"));
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(std::min(k, bound))) << k;
        EXPECT_EQ(ids.front(), std::to_string(k > bound ? k - bound : 0)) << k;
        EXPECT_EQ(ids.back(), std::to_string(k - 1)) << k;
    }
}

TEST(HtmlLinearTime, EachMarkerLevelHasItsOwnBound) {
    // The elements in the cell fill their own level; the ones outside the table stay in full.
    const std::string html = "<p>" + numbered("<b id=#>", bound) + "</p><table><tr><td>" +
                             numbered("<p><i id=#>x</p>", bound + 1) + "<p>z</td></table><p>y";
    const auto ids = reopened_in_last_paragraph(parse_document(html));
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(bound));
    EXPECT_EQ(ids.front(), "0");
}

}  // namespace
