// The rules for parsing tokens in foreign content (HTML standard, 13.2.6.5).
#include <string>

#include "html/ascii_whitespace.h"
#include "html/tree_builder.h"

namespace velmora::html {

// The namespace test comes first, so an HTML element with one of these tags is never counted.
bool TreeBuilder::is_mathml_text_integration_point(const Node* element) const {
    if (element->element_namespace() != Namespace::MathMl) return false;
    switch (element->tag()) {
    case Tag::Mi:
    case Tag::Mo:
    case Tag::Mn:
    case Tag::Ms:
    case Tag::Mtext: return true;
    default: return false;
    }
}

// An annotation-xml counts only when its flag in html_integration_points_ is set at its element
// index, and an index past the end of the vector counts as false. The SVG foreignObject, desc and
// title always count.
bool TreeBuilder::is_html_integration_point(const Node* element) const {
    if (element->element_namespace() == Namespace::MathMl) {
        const std::size_t index = element->element_index();
        return element->tag() == Tag::AnnotationXml && index < html_integration_points_.size() &&
               html_integration_points_[index];
    }
    if (element->element_namespace() == Namespace::Svg) {
        return element->tag() == Tag::Foreignobject || element->tag() == Tag::Desc || element->tag() == Tag::Title;
    }
    return false;
}

// Decides whether an HTML start tag inside foreign content closes the foreign elements and goes to
// the current insertion mode. A font tag does so only when it has a color, face or size attribute;
// without them it stays a foreign element.
bool TreeBuilder::breaks_out_of_foreign_content(const Token& token, Tag tag) {
    switch (tag) {
    case Tag::B:
    case Tag::Big:
    case Tag::Blockquote:
    case Tag::Body:
    case Tag::Br:
    case Tag::Center:
    case Tag::Code:
    case Tag::Dd:
    case Tag::Div:
    case Tag::Dl:
    case Tag::Dt:
    case Tag::Em:
    case Tag::Embed:
    case Tag::H1:
    case Tag::H2:
    case Tag::H3:
    case Tag::H4:
    case Tag::H5:
    case Tag::H6:
    case Tag::Head:
    case Tag::Hr:
    case Tag::I:
    case Tag::Img:
    case Tag::Li:
    case Tag::Listing:
    case Tag::Menu:
    case Tag::Meta:
    case Tag::Nobr:
    case Tag::Ol:
    case Tag::P:
    case Tag::Pre:
    case Tag::Ruby:
    case Tag::S:
    case Tag::Small:
    case Tag::Span:
    case Tag::Strong:
    case Tag::Strike:
    case Tag::Sub:
    case Tag::Sup:
    case Tag::Table:
    case Tag::Tt:
    case Tag::U:
    case Tag::Ul:
    case Tag::Var: return true;
    case Tag::Font:
        for (const Attribute& attribute : token.attributes) {
            if (attribute.name == "color" || attribute.name == "face" || attribute.name == "size") return true;
        }
        return false;
    default: return false;
    }
}

// The loop has no stop of its own, so an HTML element or an integration point must lie below the
// foreign elements on the stack.
void TreeBuilder::pop_to_html_content() {
    while (true) {
        const Node* node = current();
        if (node->element_namespace() == Namespace::Html || is_mathml_text_integration_point(node) ||
            is_html_integration_point(node))
            return;
        pop();
    }
}

// Unlike in body, a U+0000 here is kept as U+FFFD rather than dropped, and only characters other
// than whitespace clear frameset_ok_.
void TreeBuilder::foreign_characters(std::string_view text) {
    bool any_visible = false;
    // Fast path: text without nulls goes in as it is, and it counts as visible when its leading
    // whitespace does not cover all of it.
    if (text.find('\0') == std::string_view::npos) {
        insert_characters(text);
        any_visible = leading_whitespace(text) != text.size();
    } else {
        std::string replaced;
        // Each null grows by two bytes (one byte becomes a three-byte UTF-8 sequence), so the 16
        // spare bytes cover up to eight nulls before the string reallocates.
        replaced.reserve(text.size() + 16);
        for (char c : text) {
            if (c == '\0') {
                replaced += "\xEF\xBF\xBD";  // U+FFFD
                continue;
            }
            if (!is_ascii_whitespace(c)) any_visible = true;
            replaced.push_back(c);
        }
        insert_characters(replaced);
    }
    if (any_visible) frameset_ok_ = false;
}

TreeBuilder::Step TreeBuilder::foreign_content(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        // The text is taken from characters_, which is emptied afterwards so that no text is
        // inserted twice.
        foreign_characters(characters_);
        characters_ = {};
        return Step::Done;
    case TokenType::Comment: insert_comment(token); return Step::Done;
    case TokenType::Doctype: return Step::Done;
    case TokenType::StartTag:
        if (breaks_out_of_foreign_content(token, tag)) {
            // The foreign elements are popped, and the same token then goes through the current
            // insertion mode as HTML.
            pop_to_html_content();
            return process_in_mode(mode_, token, tag);
        }
        // A foreign start tag takes the namespace of the current node, so an element inside svg
        // stays SVG.
        insert_foreign_element(token, current()->element_namespace());
        if (token.self_closing) pop();
        return Step::Done;
    case TokenType::EndTag: {
        // The end tags br and p also leave foreign content, in the same way as the breaking start
        // tags above.
        if (tag == Tag::Br || tag == Tag::P) {
            pop_to_html_content();
            return process_in_mode(mode_, token, tag);
        }
        const Node* node = current();
        // A script end tag closes an SVG script only when that script is the current node.
        if (tag == Tag::Script && node->element_namespace() == Namespace::Svg && node->tag() == Tag::Script) {
            pop();
            return Step::Done;
        }
        // The walk down the stack for an element of this name (compared in lower case) ends at
        // the first HTML element, whose insertion mode then takes the token.
        const Node* named = open_.topmost_foreign(name_id(tag, token.name));
        const Node* html = open_.topmost_html_element();
        // The named foreign element is popped through only when it lies above every HTML element
        // on the stack; otherwise the current mode processes the end tag.
        if (named != nullptr && (html == nullptr || open_.is_above(named, html))) {
            pop_until_node(named);
            return Step::Done;
        }
        return process_in_mode(mode_, token, tag);
    }
    case TokenType::EndOfFile: return Step::Done;
    }
    return Step::Done;
}

}  // namespace velmora::html
