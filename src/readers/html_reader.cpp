#include "readers/html_reader.h"

#include <cstddef>
#include <string>
#include <vector>

#include "html/document.h"
#include "html/parser.h"
#include "internal_failure.h"
#include "readers/strip_element.h"

namespace velmora {

namespace {

// The first child of the document node that is an element. The parsing algorithm creates an
// html element for every input, so it is always there; a doctype or comments may come first.
const html::Node* root_element(const html::Document& document) noexcept {
    for (const html::Node* child = document.root().first_child(); child; child = child->next_sibling()) {
        if (child->kind() == html::NodeKind::Element) return child;
    }
    return nullptr;
}

// The texts of the text nodes below `root` in tree order, as views into the document.
std::vector<std::string_view> text_pieces(const html::Node& root) {
    std::vector<std::string_view> pieces;
    for (const html::Node* node = &root; node; node = html::next_in_tree_order(node, &root)) {
        if (node->kind() == html::NodeKind::Text) pieces.push_back(node->text());
    }
    return pieces;
}

// The pieces with one space between each two, allocated once at its exact length.
std::string join_with_spaces(const std::vector<std::string_view>& pieces) {
    if (pieces.empty()) return {};
    std::size_t length = pieces.size() - 1;
    for (std::string_view piece : pieces) length += piece.size();
    std::string joined;
    joined.reserve(length);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) joined.push_back(' ');
        joined.append(pieces[i]);
    }
    return joined;
}

}  // namespace

ExtractedText HtmlReader::extract(std::string_view text) const {
    // Blocks are cut from the raw text, before parsing: script first, so the style pass sees only
    // what the script pass left.
    std::string stripped = strip_element(text, "script");
    stripped = strip_element(stripped, "style");
    const html::Document document = html::parse_document(stripped);
    const html::Node* root = root_element(document);
    VELMORA_CHECK(root != nullptr, "a parsed document has a root element");
    return ExtractedText::owned(join_with_spaces(text_pieces(*root)));
}

}  // namespace velmora
