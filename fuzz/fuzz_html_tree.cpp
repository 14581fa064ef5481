// The HTML parser (tokenizer and tree builder) on valid UTF-8. The tree must be well formed:
// parent, child and sibling links agree, no node is reached twice, the document node is the only
// root and has exactly one element child, doctypes hang only under the document, every template
// element holds its contents in a document fragment as its first child, and all text is valid
// UTF-8. The text nodes under the root element, joined as the HTML reader joins them, are
// produced without failure.

#include <string>
#include <unordered_set>

#include "fuzz_support.h"
#include "html/parser.h"

namespace {

using velmora::html::Namespace;
using velmora::html::Node;
using velmora::html::NodeKind;
using velmora::html::Tag;

void check_children(const Node& node, std::unordered_set<const Node*>& seen, std::size_t depth) {
    FUZZ_CHECK(depth < 100000, "the tree is deeper than any input allows");
    const Node* previous = nullptr;
    for (const Node* child = node.first_child(); child != nullptr; child = child->next_sibling()) {
        FUZZ_CHECK(seen.insert(child).second, "a node is reached twice");
        FUZZ_CHECK(child->parent() == &node, "a child's parent link is wrong");
        FUZZ_CHECK(child->previous_sibling() == previous, "a previous-sibling link is wrong");
        FUZZ_CHECK(child->kind() != NodeKind::Document, "a document node below the root");
        FUZZ_CHECK(child->kind() != NodeKind::Doctype || node.kind() == NodeKind::Document,
                   "a doctype below an element");
        FUZZ_CHECK(
            child->kind() != NodeKind::DocumentFragment || (node.is_html(Tag::Template) && child == node.first_child()),
            "a document fragment that is not a template's first child");
        if (child->kind() == NodeKind::Text || child->kind() == NodeKind::Comment) {
            FUZZ_CHECK(fuzz::valid_utf8(child->text()), "text or comment data is not valid UTF-8");
            FUZZ_CHECK(child->first_child() == nullptr, "a text or comment node has children");
        }
        if (child->kind() == NodeKind::Element) {
            FUZZ_CHECK(!child->name().empty() && fuzz::valid_utf8(child->name()), "a bad element name");
            for (const auto& attribute : child->attributes()) {
                FUZZ_CHECK(fuzz::valid_utf8(attribute.name) && fuzz::valid_utf8(attribute.value),
                           "an attribute is not valid UTF-8");
            }
            if (child->is_html(Tag::Template)) {
                const Node* contents = child->first_child();
                FUZZ_CHECK(contents != nullptr && contents->kind() == NodeKind::DocumentFragment,
                           "a template without its contents fragment");
            }
        }
        check_children(*child, seen, depth + 1);
        previous = child;
    }
    FUZZ_CHECK(node.last_child() == previous, "the last-child link is wrong");
}

// Text nodes of a subtree in tree order, joined with single spaces, as the HTML reader does.
void join_texts(const Node& node, std::string& out, bool& first) {
    for (const Node* child = node.first_child(); child != nullptr; child = child->next_sibling()) {
        if (child->kind() == NodeKind::Text) {
            if (!first) out += ' ';
            first = false;
            out += child->text();
        }
        join_texts(*child, out, first);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::make_valid_utf8(fuzz::as_text(data, size));
    const velmora::html::Document document = velmora::html::parse_document(text);
    const Node& root = document.root();
    FUZZ_CHECK(root.kind() == NodeKind::Document && root.parent() == nullptr, "the root is not the document");
    FUZZ_CHECK(root.next_sibling() == nullptr && root.previous_sibling() == nullptr, "the root has siblings");

    std::unordered_set<const Node*> seen{&root};
    check_children(root, seen, 0);

    const Node* root_element = nullptr;
    std::size_t elements = 0;
    for (const Node* child = root.first_child(); child != nullptr; child = child->next_sibling()) {
        if (child->kind() == NodeKind::Element) {
            ++elements;
            if (root_element == nullptr) root_element = child;
        }
        FUZZ_CHECK(child->kind() != NodeKind::Text, "text directly under the document");
    }
    FUZZ_CHECK(elements == 1 && root_element->is_html(Tag::Html), "the document has %zu element children", elements);

    std::string joined;
    bool first = true;
    join_texts(*root_element, joined, first);
    FUZZ_CHECK(fuzz::valid_utf8(joined), "the joined text is not valid UTF-8");
    return 0;
}
