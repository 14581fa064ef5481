// The tree-construction tests of html5lib: every test of a whole document that holds with the
// scripting flag enabled is parsed, and the tree, printed in the tests' format, must match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "html/document.h"
#include "html/parser.h"

namespace {

using velmora::html::AttributeNamespace;
using velmora::html::Namespace;
using velmora::html::Node;
using velmora::html::NodeAttribute;
using velmora::html::NodeKind;
using velmora::html::Tag;

const std::filesystem::path data_dir = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests" / "data";

// Binary mode keeps every byte as written, including carriage returns. A file that cannot be
// opened gives an empty string rather than an error, so a missing file reads as having no lines.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits on '\n' alone, so a '\r' stays at the end of its line. Blank lines in the middle are kept
// as empty strings, and a final newline adds no empty last line: "a\n\nb\n" gives {"a", "", "b"},
// and "" gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// One html5lib case. data is the input with its lines joined by '\n'. document is the expected
// dump, with every line ending in '\n'. The flags record the #document-fragment and #script-off
// sections.
struct TreeTest {
    std::string id;  // file:line of its #data
    std::string data;
    std::string document;
    bool fragment = false;
    bool script_off = false;
};

// The format is described in tree-construction/README.md. A test runs from its "#data" line to
// the next one; the document dump ends with the blank line that separates the tests.
std::vector<TreeTest> read_tests(const std::filesystem::path& path) {
    // The scan skips lines until a "#data" line, reads the input up to "#errors", then walks the
    // sections up to the next "#data".
    const std::vector<std::string> lines = split_lines(read_file(path));
    std::vector<TreeTest> tests;
    std::size_t i = 0;
    while (i < lines.size()) {
        if (lines[i] != "#data") {
            ++i;
            continue;
        }
        TreeTest test;
        // The id is the file name plus the 1-based line number of "#data", such as "tests1.dat:1".
        // The known-failure list must use exactly this form.
        test.id = path.filename().string() + ":" + std::to_string(i + 1);
        ++i;
        std::vector<std::string> data;
        while (i < lines.size() && lines[i] != "#errors") data.push_back(lines[i++]);
        // Newlines go only between the lines, so the input never ends in a newline that the test
        // file did not put inside it.
        for (std::size_t k = 0; k < data.size(); ++k) {
            if (k != 0) test.data += '\n';
            test.data += data[k];
        }
        std::string section;
        std::vector<std::string> document;
        for (; i < lines.size() && lines[i] != "#data"; ++i) {
            const std::string& line = lines[i];
            // A line counts as a section header only if it is exactly one of these names. The dump
            // lines under #document start with "| ", and the later lines of a multi-line text node
            // are kept as part of the document.
            if (!line.empty() && line[0] == '#' && line.rfind("| ", 0) != 0 &&
                (line == "#errors" || line == "#new-errors" || line == "#document-fragment" || line == "#script-off" ||
                 line == "#script-on" || line == "#document")) {
                section = line;
                if (line == "#document-fragment") test.fragment = true;
                if (line == "#script-off") test.script_off = true;
                continue;
            }
            // Only lines after "#document" are kept; #errors and #new-errors content is ignored.
            if (section == "#document") document.push_back(line);
        }
        while (!document.empty() && document.back().empty()) document.pop_back();
        // Each kept line gets a '\n' so the string compares directly with print_document, which
        // ends every line the same way. The blank separator lines were dropped just above.
        for (const std::string& line : document) test.document += line + "\n";
        tests.push_back(std::move(test));
    }
    return tests;
}

// Attributes in a foreign namespace print with the namespace word and a space, such as "xlink
// href", as the test format writes them. Sorting later uses these printed names.
std::string attribute_name(const NodeAttribute& attribute) {
    switch (attribute.name_space) {
    case AttributeNamespace::XLink: return "xlink " + std::string(attribute.name);
    case AttributeNamespace::Xml: return "xml " + std::string(attribute.name);
    case AttributeNamespace::Xmlns: return "xmlns " + std::string(attribute.name);
    case AttributeNamespace::None: break;
    }
    return std::string(attribute.name);
}

// Declared ahead because print_children and print_node call each other.
void print_node(const Node* node, int depth, std::string& out);

void print_children(const Node* parent, int depth, std::string& out) {
    for (const Node* child = parent->first_child(); child != nullptr; child = child->next_sibling())
        print_node(child, depth, out);
}

// Each line is "| " plus two spaces per level of depth. A <p> at depth 2 prints as "|     <p>".
void print_line(int depth, const std::string& text, std::string& out) {
    out += "| ";
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += text;
    out += '\n';
}

void print_node(const Node* node, int depth, std::string& out) {
    switch (node->kind()) {
    case NodeKind::Element: {
        std::string prefix;
        // HTML elements get no prefix; only SVG and MathML elements are marked.
        if (node->element_namespace() == Namespace::Svg) prefix = "svg ";
        if (node->element_namespace() == Namespace::MathMl) prefix = "math ";
        print_line(depth, "<" + prefix + std::string(node->name()) + ">", out);
        std::vector<std::pair<std::string, std::string>> attributes;
        for (const NodeAttribute& attribute : node->attributes())
            attributes.emplace_back(attribute_name(attribute), std::string(attribute.value));
        // The format lists attributes in sorted order, so the order in which the parser stored
        // them does not matter. Ties on the name are broken by the value.
        std::sort(attributes.begin(), attributes.end());
        for (const auto& [name, value] : attributes) print_line(depth + 1, name + "=\"" + value + "\"", out);
        // A template's contents are the DocumentFragment held as its first child. They print as a
        // "content" line one level deeper, with the fragment's children two levels deeper. For a
        // template at depth 2, "content" is at 3 and its children at 4. Any later children print
        // as ordinary children.
        if (node->is_html(Tag::Template) && node->first_child() != nullptr &&
            node->first_child()->kind() == NodeKind::DocumentFragment) {
            print_line(depth + 1, "content", out);
            print_children(node->first_child(), depth + 2, out);
            for (const Node* child = node->first_child()->next_sibling(); child != nullptr;
                 child = child->next_sibling())
                print_node(child, depth + 1, out);
            return;
        }
        print_children(node, depth + 1, out);
        return;
    }
    // Text is printed unescaped. A text node that holds newlines spans several dump lines, which
    // is why read_tests keeps non-header lines under #document.
    case NodeKind::Text: print_line(depth, "\"" + std::string(node->text()) + "\"", out); return;
    case NodeKind::Comment: print_line(depth, "<!-- " + std::string(node->text()) + " -->", out); return;
    case NodeKind::Doctype: {
        std::string text = "<!DOCTYPE " + std::string(node->name());
        // Both ids print, each quoted, as soon as either one is non-empty. With a public id "p"
        // and an empty system id this gives "<!DOCTYPE html \"p\" \"\">".
        if (!node->public_id().empty() || !node->system_id().empty()) {
            text += " \"" + std::string(node->public_id()) + "\" \"" + std::string(node->system_id()) + "\"";
        }
        print_line(depth, text + ">", out);
        return;
    }
    // This branch prints a fragment's own header line; template contents never reach it because
    // they are handled above.
    case NodeKind::DocumentFragment:
        print_line(depth, "#document-fragment", out);
        print_children(node, depth + 1, out);
        return;
    // The document node prints nothing itself, so its children start at depth 0.
    case NodeKind::Document: print_children(node, depth, out); return;
    }
}

std::string print_document(const velmora::html::Document& document) {
    std::string out;
    print_children(&document.root(), 0, out);
    return out;
}

// Lines that start with '#' are comments and blank lines are skipped. Every other line is a test
// id in the form built by read_tests. A missing list file yields an empty set.
std::set<std::string> read_known_failures() {
    std::set<std::string> ids;
    for (const std::string& line :
         split_lines(read_file(data_dir / "html5lib-known-failures" / "tree-construction.txt"))) {
        if (!line.empty() && line[0] != '#') ids.insert(line);
    }
    return ids;
}

// Keeps a failure message on one line. A newline becomes "\n", and any other byte below 0x20
// becomes \x with two hex digits, so a tab becomes "\x09". Bytes from 0x80 up pass through
// unchanged because the comparison is unsigned.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\x";
            out += "0123456789abcdef"[(c >> 4) & 0xf];
            out += "0123456789abcdef"[c & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

TEST(Html5libTreeConstruction, EveryDocumentTestBuildsTheExpectedTree) {
    const std::set<std::string> known_failures = read_known_failures();
    // With VELMORA_TREE_DETAILS set, failing cases also show both trees.
    const bool details = std::getenv("VELMORA_TREE_DETAILS") != nullptr;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir / "html5lib-tests" / "tree-construction")) {
        if (entry.path().extension() == ".dat") files.push_back(entry.path());
    }
    // Sorting keeps the run order and the failure messages the same from run to run.
    std::sort(files.begin(), files.end());
    // An empty or missing data folder fails here instead of passing with zero tests run.
    ASSERT_FALSE(files.empty());

    int run = 0;
    int failed = 0;
    int unexpected = 0;
    std::set<std::string> seen;
    for (const auto& file : files) {
        for (const TreeTest& test : read_tests(file)) {
            // Fragment cases and script-off cases are skipped, since parse_document builds whole
            // documents with scripting on. Their ids never enter seen.
            if (test.fragment || test.script_off) continue;
            ++run;
            seen.insert(test.id);
            const std::string got = print_document(velmora::html::parse_document(test.data));
            const bool passed = got == test.document;
            const bool listed = known_failures.count(test.id) != 0;
            if (!passed) ++failed;
            // A result is unexpected when a test fails without being listed, or passes while
            // listed as a known failure. A listed failure and an unlisted pass are both fine.
            if (passed == listed) {
                ++unexpected;
                ADD_FAILURE() << test.id
                              << (passed ? " passes but is listed as a known failure"
                                         : " fails: " + escaped(test.data));
                if (details && !passed) std::cout << "--- expected\n" << test.document << "--- got\n" << got;
            }
        }
    }
    // An id that was never run is reported as a stale entry. This includes ids of skipped fragment
    // or script-off cases.
    for (const std::string& id : known_failures) {
        if (seen.count(id) == 0) {
            ++unexpected;
            ADD_FAILURE() << id << " is listed as a known failure but is no such test";
        }
    }
    std::cout << run << " tree-construction tests, " << (run - failed) << " pass, " << failed << " fail ("
              << known_failures.size() << " known)\n";
    EXPECT_EQ(unexpected, 0) << "tree-construction cases that disagree with the known-failure list";
}

}  // namespace

// What the HTML reader relies on beyond the tree's shape.
namespace {

// Cases beyond the html5lib files, in their format.
TEST(HtmlParseDocument, BuildsTheseTrees) {
    struct Case {
        const char* input;
        const char* tree;
    };
    // Each expected tree is in the same dump format as the html5lib files, so print_document
    // output compares directly against it.
    const Case cases[] = {
        // A </p> or </br> that breaks out of foreign content at an integration point is handled
        // by the insertion mode there (once: it must not go back to the foreign rules).
        {"<math><mi></p>x",
         "| <html>\n|   <head>\n|   <body>\n|     <math math>\n|       <math mi>\n"
         "|         <p>\n|         \"x\"\n"},
        {"<svg><desc></br>y",
         "| <html>\n|   <head>\n|   <body>\n|     <svg svg>\n|       <svg desc>\n"
         "|         <br>\n|         \"y\"\n"},
        // A select ends every scope, so a block inside it does not close the paragraph around.
        {"<p>a<select><div>b</div></select>c",
         "| <html>\n|   <head>\n|   <body>\n|     <p>\n|       \"a\"\n|       <select>\n"
         "|         <div>\n|           \"b\"\n|       \"c\"\n"},
        // The selected option's copy is taken before the selectedcontent's children go.
        {"<select><button><selectedcontent></selectedcontent></button><option>A<button><selectedcontent>",
         "| <html>\n|   <head>\n|   <body>\n|     <select>\n|       <button>\n"
         "|         <selectedcontent>\n|           \"A\"\n|           <button>\n"
         "|             <selectedcontent>\n|       <option>\n|         \"A\"\n"
         "|         <button>\n|           <selectedcontent>\n"},
        // Template contents are a tree of their own: an option there belongs to no select
        // outside, and a selectedcontent there to none either (text "A", "X Y", "A A B").
        {"<select><button><selectedcontent></button><template><option>A",
         "| <html>\n|   <head>\n|   <body>\n|     <select>\n|       <button>\n"
         "|         <selectedcontent>\n|       <template>\n|         content\n"
         "|           <option>\n|             \"A\"\n"},
        {"<select><template><selectedcontent>X</template><option>Y",
         "| <html>\n|   <head>\n|   <body>\n|     <select>\n|       <template>\n"
         "|         content\n|           <selectedcontent>\n|             \"X\"\n"
         "|       <option>\n|         \"Y\"\n"},
        {"<select><button><selectedcontent></button><option>A</option><template><option selected>B</template>",
         "| <html>\n|   <head>\n|   <body>\n|     <select>\n|       <button>\n"
         "|         <selectedcontent>\n|           \"A\"\n|       <option>\n|         \"A\"\n"
         "|       <template>\n|         content\n|           <option>\n"
         "|             selected=\"\"\n|             \"B\"\n"},
        // ... while a select inside the contents keeps its own (text "A A").
        {"<select><template><select><button><selectedcontent></button><option>A",
         "| <html>\n|   <head>\n|   <body>\n|     <select>\n|       <template>\n"
         "|         content\n|           <select>\n|             <button>\n"
         "|               <selectedcontent>\n|                 \"A\"\n|             <option>\n"
         "|               \"A\"\n"},
        // The scripting flag is enabled: noscript holds raw text.
        {"<noscript><b>x</b></noscript>", "| <html>\n|   <head>\n|     <noscript>\n|       \"<b>x</b>\"\n|   <body>\n"},
    };
    for (const Case& test : cases) {
        // The input is attached to a mismatch so the failing case can be told apart.
        EXPECT_EQ(print_document(velmora::html::parse_document(test.input)), test.tree) << test.input;
    }
}

TEST(HtmlParseDocument, TemplateContentsAreAFragmentThatIsTheTemplatesFirstChild) {
    const velmora::html::Document document = velmora::html::parse_document("<template>a<b>c</b></template>");
    // The path is root, then html, then head. A template that comes before any body content is
    // placed in head.
    const Node* head = document.root().first_child()->first_child();
    const Node* template_element = head->first_child();
    ASSERT_TRUE(template_element->is_html(Tag::Template));
    const Node* contents = template_element->first_child();
    ASSERT_EQ(contents->kind(), NodeKind::DocumentFragment);
    // The fragment is the template's only child, so the contents do not also appear as ordinary
    // children.
    EXPECT_EQ(contents->next_sibling(), nullptr);
    EXPECT_EQ(contents->first_child()->text(), "a");
}

TEST(HtmlParseDocument, DocumentNodeChildrenKeepTheirKindsAndTheDocumentMoves) {
    velmora::html::Document document = velmora::html::parse_document("<!-- c --><!DOCTYPE html><p>x&amp;y\r\nz");
    // The checks below read only the moved-to document, so the nodes must stay reachable after the
    // move.
    const velmora::html::Document moved = std::move(document);
    const Node* child = moved.root().first_child();
    ASSERT_EQ(child->kind(), NodeKind::Comment);
    ASSERT_EQ(child->next_sibling()->kind(), NodeKind::Doctype);
    const Node* html = child->next_sibling()->next_sibling();
    ASSERT_EQ(html->kind(), NodeKind::Element);
    EXPECT_EQ(html->next_sibling(), nullptr);
    // The html element's last child is body, and body's first child is the p.
    const Node* p = html->last_child()->first_child();
    EXPECT_EQ(p->first_child()->text(), "x&y\nz");  // one text node, references decoded
    // A comment before "<!DOCTYPE html>" does not change the mode from no-quirks.
    EXPECT_EQ(moved.quirks_mode(), velmora::html::QuirksMode::NoQuirks);
}

TEST(HtmlParseDocument, TreeOrderVisitsTheTextOfTheHeadTemplatesAndBody) {
    const velmora::html::Document document =
        velmora::html::parse_document("<title>t</title><p>a<b>b</b>c<!--x--><template>d</template>e");
    const Node* html = document.root().first_child();
    std::string texts;
    // The walk is bounded by html and goes into template contents, so "d" is visited. The comment
    // "x" is not a text node and adds nothing.
    for (const Node* node = html; node != nullptr; node = velmora::html::next_in_tree_order(node, html)) {
        if (node->kind() == NodeKind::Text) texts += std::string(node->text()) + "|";
    }
    EXPECT_EQ(texts, "t|a|b|c|d|e|");
    // Within a subtree the walk ends at the subtree's last node.
    const Node* b = html->last_child()->first_child()->first_child()->next_sibling();
    ASSERT_TRUE(b->is_html(Tag::B));
    // Past b's only child the walk has left b's subtree, so it stops with null instead of going on
    // to "c".
    EXPECT_EQ(velmora::html::next_in_tree_order(b->first_child(), b), nullptr);
}

TEST(HtmlParseDocument, ParsesOnSeveralThreadsAtOnceAgree) {
    std::string html;
    for (int i = 0; i < 200; ++i)
        html += "<table><tr><td><b>x<p>y</b><svg><g><foreignObject><i>z</table><select><option>o";
    // The expected dump comes from one parse on the main thread, before any other thread starts.
    const std::string expected = print_document(velmora::html::parse_document(html));
    // Each thread writes only its own slot, and the input is only read, so no lock is needed.
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::string& result : results) {
        threads.emplace_back([&html, &result] {
            // Five rounds per thread make it more likely that parses overlap in time.
            for (int round = 0; round < 5; ++round) result = print_document(velmora::html::parse_document(html));
        });
    }
    // All threads are joined before their results are compared, so every slot holds a finished
    // dump.
    for (std::thread& thread : threads) thread.join();
    for (const std::string& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
