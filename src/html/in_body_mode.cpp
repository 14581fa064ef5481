// The "in body" insertion mode (HTML standard, 13.2.6.4.7) and the adoption agency algorithm.
#include "html/ascii_whitespace.h"
#include "html/tree_builder.h"

namespace velmora::html {

// At end of file, an open template hands the token to the template mode; otherwise parsing stops.
TreeBuilder::Step TreeBuilder::in_body(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        in_body_characters(characters_);
        characters_ = {};
        return Step::Done;
    case TokenType::Comment: insert_comment(token); return Step::Done;
    case TokenType::Doctype: return Step::Done;
    case TokenType::StartTag: return in_body_start_tag(token, tag);
    case TokenType::EndTag: return in_body_end_tag(token, tag);
    case TokenType::EndOfFile:
        if (!template_modes_.empty()) return in_template(token, tag);
        stop_parsing();
        return Step::Done;
    }
    return Step::Done;
}

// Formatting elements are reconstructed before each non-empty part. For "a\0\0b", "a" is inserted,
// the empty part between the nulls is skipped, and then "b" is inserted.
void TreeBuilder::in_body_characters(std::string_view text) {
    // U+0000 is dropped; the rest goes in, behind the reconstructed formatting elements.
    while (!text.empty()) {
        const std::size_t null = text.find('\0');
        const std::string_view part = text.substr(0, null);
        if (!part.empty()) {
            reconstruct_active_formatting_elements();
            insert_characters(part);
            // Only a part with a character other than whitespace clears frameset_ok_, so text made
            // only of whitespace still allows a later frameset.
            if (leading_whitespace(part) != part.size()) frameset_ok_ = false;
        }
        if (null == std::string_view::npos) break;
        // Skips both the part and the null after it.
        text.remove_prefix(null + 1);
    }
}

TreeBuilder::Step TreeBuilder::in_body_start_tag(Token& token, Tag tag) {
    // Start tags that belong in the head are handled by in_head even here.
    if (head_element_tags.contains(tag)) return in_head(token, tag);
    switch (tag) {
    case Tag::Html:
        // A second html start tag only adds the attributes the root lacks, and is ignored inside a
        // template.
        if (!template_open()) add_missing_attributes(open_.bottom(), token);
        return Step::Done;
    case Tag::Body: {
        // The body is taken to be the second element on the stack; when that is not an HTML body,
        // or a template is open, the tag is ignored.
        Node* body = open_.second();
        if (body == nullptr || !body->is_html(Tag::Body) || template_open()) return Step::Done;
        frameset_ok_ = false;
        add_missing_attributes(body, token);
        return Step::Done;
    }
    case Tag::Frameset: {
        Node* body = open_.second();
        // A frameset replaces the body only while frameset_ok_ still holds.
        if (body == nullptr || !body->is_html(Tag::Body) || !frameset_ok_) return Step::Done;
        // The body leaves the document, the stack is popped down to the html element, and the
        // frameset is then inserted in its place.
        document_.detach(body);
        while (current() != open_.bottom()) pop();
        insert_html_element(token);
        mode_ = Mode::InFrameset;
        return Step::Done;
    }
    case Tag::Address:
    case Tag::Article:
    case Tag::Aside:
    case Tag::Blockquote:
    case Tag::Center:
    case Tag::Details:
    case Tag::Dialog:
    case Tag::Dir:
    case Tag::Div:
    case Tag::Dl:
    case Tag::Fieldset:
    case Tag::Figcaption:
    case Tag::Figure:
    case Tag::Footer:
    case Tag::Header:
    case Tag::Hgroup:
    case Tag::Main:
    case Tag::Menu:
    case Tag::Nav:
    case Tag::Ol:
    case Tag::P:
    case Tag::Search:
    case Tag::Section:
    case Tag::Summary:
    case Tag::Ul:
        // Each of these elements first closes a p in button scope, so "<p>a<div>" makes the div a
        // sibling of the p.
        if (in_scope(Tag::P, Scope::Button)) close_p_element();
        insert_html_element(token);
        return Step::Done;
    case Tag::H1:
    case Tag::H2:
    case Tag::H3:
    case Tag::H4:
    case Tag::H5:
    case Tag::H6: {
        if (in_scope(Tag::P, Scope::Button)) close_p_element();
        // A heading directly inside another heading closes it, so "<h1><h2>" gives two sibling
        // headings.
        if (current_is_one_of(heading_tags)) pop();
        insert_html_element(token);
        return Step::Done;
    }
    case Tag::Pre:
    case Tag::Listing:
        if (in_scope(Tag::P, Scope::Button)) close_p_element();
        insert_html_element(token);
        // This flag makes the newline right after the start tag get skipped.
        ignore_next_newline_ = true;
        frameset_ok_ = false;
        return Step::Done;
    case Tag::Form: {
        // Outside templates, a second form is ignored while form_ is set; inside a template the
        // form is inserted but does not become form_.
        if (form_ != nullptr && !template_open()) return Step::Done;
        if (in_scope(Tag::P, Scope::Button)) close_p_element();
        Node* form = insert_html_element(token);
        if (!template_open()) form_ = form;
        return Step::Done;
    }
    case Tag::Li:
    case Tag::Dd:
    case Tag::Dt: {
        frameset_ok_ = false;
        // The nearest open li (or dd/dt) closes unless a special element other than address,
        // div and p stands above it.
        const Node* stop = open_.topmost_list_stop();
        if (stop != nullptr) {
            Tag close = Tag::Other;
            // close stays Other when the stop element does not match, so a li start tag that meets
            // an open dd leaves the dd open.
            if (tag == Tag::Li && stop->is_html(Tag::Li)) close = Tag::Li;
            if (tag != Tag::Li && stop->is_html(Tag::Dd)) close = Tag::Dd;
            if (tag != Tag::Li && stop->is_html(Tag::Dt)) close = Tag::Dt;
            if (close != Tag::Other) {
                // Closes the elements that have implied end tags, except the one being closed, and
                // then pops through that one.
                generate_implied_end_tags(close);
                pop_until(close);
            }
        }
        if (in_scope(Tag::P, Scope::Button)) close_p_element();
        insert_html_element(token);
        return Step::Done;
    }
    case Tag::Plaintext:
        if (in_scope(Tag::P, Scope::Button)) close_p_element();
        insert_html_element(token);
        // The tokenizer switches to plaintext, so the input that follows is read as text.
        tokenizer_.set_state(TokenizerState::Plaintext);
        return Step::Done;
    case Tag::Button:
        // A button inside an open button closes the open one first.
        if (in_scope(Tag::Button)) {
            generate_implied_end_tags();
            pop_until(Tag::Button);
        }
        reconstruct_active_formatting_elements();
        insert_html_element(token);
        frameset_ok_ = false;
        return Step::Done;
    case Tag::A: {
        if (ActiveFormattingList::Entry* entry = formatting_.last_after_marker(formatting_index(Tag::A))) {
            Node* previous = entry->element;
            adoption_agency(Tag::A);
            // The adoption agency can leave the old a in the list or on the stack, for example
            // when it is out of scope; these two steps remove whatever remains.
            if (ActiveFormattingList::Entry* left = formatting_.entry_of(previous)) formatting_.remove(left);
            if (open_.contains(previous)) remove_from_stack(previous);
        }
        reconstruct_active_formatting_elements();
        // The new element is pushed onto the active formatting list so that it can be
        // reconstructed later.
        formatting_.push(insert_html_element(token));
        return Step::Done;
    }
    case Tag::B:
    case Tag::Big:
    case Tag::Code:
    case Tag::Em:
    case Tag::Font:
    case Tag::I:
    case Tag::S:
    case Tag::Small:
    case Tag::Strike:
    case Tag::Strong:
    case Tag::Tt:
    case Tag::U:
        reconstruct_active_formatting_elements();
        formatting_.push(insert_html_element(token));
        return Step::Done;
    case Tag::Nobr:
        reconstruct_active_formatting_elements();
        if (in_scope(Tag::Nobr)) {
            // With no nobr after the last marker, the open nobr is closed like an end tag would.
            if (!adoption_agency(Tag::Nobr)) any_other_end_tag(token, tag);
            reconstruct_active_formatting_elements();
        }
        formatting_.push(insert_html_element(token));
        return Step::Done;
    case Tag::Applet:
    case Tag::Marquee:
    case Tag::Object:
        reconstruct_active_formatting_elements();
        insert_html_element(token);
        // The marker stops formatting elements opened outside from being reconstructed inside
        // these elements, and their end tag clears it.
        formatting_.push_marker();
        frameset_ok_ = false;
        return Step::Done;
    case Tag::Table:
        // Outside quirks mode a table closes an open p; in quirks mode the table goes inside the
        // p.
        if (document_.quirks_mode() != QuirksMode::Quirks && in_scope(Tag::P, Scope::Button)) close_p_element();
        insert_html_element(token);
        frameset_ok_ = false;
        mode_ = Mode::InTable;
        return Step::Done;
    case Tag::Area:
    case Tag::Br:
    case Tag::Embed:
    case Tag::Img:
    case Tag::Keygen:
    case Tag::Wbr:
        reconstruct_active_formatting_elements();
        insert_html_element(token);
        // Void elements are popped at once, so nothing is ever inserted into them.
        pop();
        frameset_ok_ = false;
        return Step::Done;
    case Tag::Input: {
        // An input closes an open select.
        if (in_scope(Tag::Select)) pop_until(Tag::Select);
        reconstruct_active_formatting_elements();
        const Node* input = insert_html_element(token);
        pop();
        const NodeAttribute* type = input->find_attribute("type");
        // A type of "hidden", in any case, keeps frameset_ok_; any other type, or no type, clears
        // it.
        if (type == nullptr || !equals_ignoring_ascii_case(type->value, "hidden")) frameset_ok_ = false;
        return Step::Done;
    }
    case Tag::Param:
    case Tag::Source:
    case Tag::Track:
        insert_html_element(token);
        pop();
        return Step::Done;
    case Tag::Hr:
        if (in_scope(Tag::P, Scope::Button)) close_p_element();
        if (in_scope(Tag::Select)) generate_implied_end_tags();
        insert_html_element(token);
        pop();
        frameset_ok_ = false;
        return Step::Done;
    // The token is renamed to img and returned for reprocessing, so it is handled as an img start
    // tag.
    case Tag::Image: token.name = "img"; return Step::Reprocess;
    case Tag::Textarea:
        // The textarea content is read as RCDATA up to its end tag.
        parse_raw_text(token, TokenizerState::Rcdata);
        ignore_next_newline_ = true;
        frameset_ok_ = false;
        return Step::Done;
    case Tag::Xmp:
        if (in_scope(Tag::P, Scope::Button)) close_p_element();
        reconstruct_active_formatting_elements();
        frameset_ok_ = false;
        parse_raw_text(token, TokenizerState::Rawtext);
        return Step::Done;
    case Tag::Iframe:
        frameset_ok_ = false;
        parse_raw_text(token, TokenizerState::Rawtext);
        return Step::Done;
    case Tag::Noembed:
    case Tag::Noscript:  // the scripting flag is enabled
        parse_raw_text(token, TokenizerState::Rawtext);
        return Step::Done;
    case Tag::Select:
        if (in_scope(Tag::Select)) {
            // A select start tag inside a select closes it.
            pop_until(Tag::Select);
            return Step::Done;
        }
        reconstruct_active_formatting_elements();
        insert_html_element(token);
        frameset_ok_ = false;
        return Step::Done;
    case Tag::Option:
        if (in_scope(Tag::Select)) {
            // Inside a select, elements with implied end tags are closed, but an optgroup stays
            // open so that the option can go inside it.
            generate_implied_end_tags(Tag::Optgroup);
        } else if (current_is(Tag::Option)) {
            // Outside a select, an option that is the current node is closed, so two options
            // become siblings.
            pop();
        }
        reconstruct_active_formatting_elements();
        insert_html_element(token);
        return Step::Done;
    case Tag::Optgroup:
        if (in_scope(Tag::Select)) {
            generate_implied_end_tags();
        } else if (current_is(Tag::Option)) {
            pop();
        }
        reconstruct_active_formatting_elements();
        insert_html_element(token);
        return Step::Done;
    case Tag::Rb:
    case Tag::Rtc:
        if (in_scope(Tag::Ruby)) generate_implied_end_tags();
        insert_html_element(token);
        return Step::Done;
    case Tag::Rp:
    case Tag::Rt:
        // Everything with an implied end tag is closed except an rtc, so rp and rt can sit inside
        // an rtc.
        if (in_scope(Tag::Ruby)) generate_implied_end_tags(Tag::Rtc);
        insert_html_element(token);
        return Step::Done;
    case Tag::Math:
    case Tag::Svg:
        reconstruct_active_formatting_elements();
        // Math and svg start foreign content in their own namespace, and a self-closing tag is
        // popped at once.
        insert_foreign_element(token, tag == Tag::Math ? Namespace::MathMl : Namespace::Svg);
        if (token.self_closing) pop();
        return Step::Done;
    case Tag::Caption:
    case Tag::Col:
    case Tag::Colgroup:
    case Tag::Frame:
    case Tag::Head:
    case Tag::Tbody:
    case Tag::Td:
    case Tag::Tfoot:
    case Tag::Th:
    case Tag::Thead:
    // These table and frame start tags are ignored in body.
    case Tag::Tr: return Step::Done;
    default:
        reconstruct_active_formatting_elements();
        insert_html_element(token);
        return Step::Done;
    }
}

TreeBuilder::Step TreeBuilder::in_body_end_tag(Token& token, Tag tag) {
    switch (tag) {
    case Tag::Template: return in_head(token, tag);
    case Tag::Body:
        // This only switches the mode; the body stays on the stack.
        if (in_scope(Tag::Body)) mode_ = Mode::AfterBody;
        return Step::Done;
    case Tag::Html:
        if (!in_scope(Tag::Body)) return Step::Done;
        // Treated like a body end tag, and then the same token is processed again in after body.
        return reprocess_in(Mode::AfterBody);
    case Tag::Address:
    case Tag::Article:
    case Tag::Aside:
    case Tag::Blockquote:
    case Tag::Button:
    case Tag::Center:
    case Tag::Details:
    case Tag::Dialog:
    case Tag::Dir:
    case Tag::Div:
    case Tag::Dl:
    case Tag::Fieldset:
    case Tag::Figcaption:
    case Tag::Figure:
    case Tag::Footer:
    case Tag::Header:
    case Tag::Hgroup:
    case Tag::Listing:
    case Tag::Main:
    case Tag::Menu:
    case Tag::Nav:
    case Tag::Ol:
    case Tag::Pre:
    case Tag::Search:
    case Tag::Section:
    case Tag::Select:
    case Tag::Summary:
    case Tag::Ul:
        // Ignored unless an element of that name is in scope; otherwise every element above it is
        // popped with it.
        if (!in_scope(tag)) return Step::Done;
        generate_implied_end_tags();
        pop_until(tag);
        return Step::Done;
    case Tag::Form:
        // Outside templates, form_ is cleared in every case, and the form leaves the stack without
        // the elements above it being popped.
        if (!template_open()) {
            Node* form = form_;
            form_ = nullptr;
            if (form == nullptr || !open_.has_node_in_scope(form, Scope::Default)) return Step::Done;
            generate_implied_end_tags();
            remove_from_stack(form);
            return Step::Done;
        }
        if (!in_scope(Tag::Form)) return Step::Done;
        generate_implied_end_tags();
        pop_until(Tag::Form);
        return Step::Done;
    case Tag::P:
        // With no open p, an empty one is created for close_p_element to close, so a lone "</p>"
        // gives "<p></p>".
        if (!in_scope(Tag::P, Scope::Button)) insert_html_element_named(Tag::P);
        close_p_element();
        return Step::Done;
    case Tag::Li:
        // Uses list item scope, so an ol or ul between them hides an outer li.
        if (!in_scope(Tag::Li, Scope::ListItem)) return Step::Done;
        generate_implied_end_tags(Tag::Li);
        pop_until(Tag::Li);
        return Step::Done;
    case Tag::Dd:
    case Tag::Dt:
        if (!in_scope(tag)) return Step::Done;
        generate_implied_end_tags(tag);
        pop_until(tag);
        return Step::Done;
    case Tag::H1:
    case Tag::H2:
    case Tag::H3:
    case Tag::H4:
    case Tag::H5:
    case Tag::H6:
        // Any open heading closes on any heading end tag, so "<h1>x</h2>" closes the h1.
        if (!in_scope(Tag::H1) && !in_scope(Tag::H2) && !in_scope(Tag::H3) && !in_scope(Tag::H4) &&
            !in_scope(Tag::H5) && !in_scope(Tag::H6))
            return Step::Done;
        generate_implied_end_tags();
        pop_until_heading();
        return Step::Done;
    case Tag::A:
    case Tag::B:
    case Tag::Big:
    case Tag::Code:
    case Tag::Em:
    case Tag::Font:
    case Tag::I:
    case Tag::Nobr:
    case Tag::S:
    case Tag::Small:
    case Tag::Strike:
    case Tag::Strong:
    case Tag::Tt:
    case Tag::U:
        // When the adoption agency finds no entry, the tag is handled as an ordinary end tag.
        if (!adoption_agency(tag)) any_other_end_tag(token, tag);
        return Step::Done;
    case Tag::Applet:
    case Tag::Marquee:
    case Tag::Object:
        if (!in_scope(tag)) return Step::Done;
        generate_implied_end_tags();
        pop_until(tag);
        // Removes the marker that the start tag pushed, together with the formatting entries after
        // it.
        formatting_.clear_to_last_marker();
        return Step::Done;
    case Tag::Br:
        // Taken for a <br> start tag, without attributes.
        reconstruct_active_formatting_elements();
        insert_html_element_named(Tag::Br);
        pop();
        frameset_ok_ = false;
        return Step::Done;
    default: any_other_end_tag(token, tag); return Step::Done;
    }
}

void TreeBuilder::any_other_end_tag(const Token& token, Tag tag) {
    Node* node = open_.topmost_html(name_id(tag, token.name));
    if (node == nullptr) return;
    // The walk down the stack stops at the first special element that is not the one named.
    const Node* special = open_.topmost_special();
    if (special != nullptr && open_.is_above(special, node)) return;
    generate_implied_end_tags(tag);
    pop_until_node(node);
}

// The adoption agency algorithm (HTML standard, 13.2.6.4.7). The walks that the standard
// describes over the stack and the list are replaced by the lookups of OpenElements and
// ActiveFormattingList; the inner loop visits only the elements between the formatting element
// and its furthest block, and each of them beyond the third leaves the stack for good.
bool TreeBuilder::adoption_agency(Tag subject) {
    const int formatting = formatting_index(subject);
    // Quick exit: a current node that matches the subject but has no active entry is simply
    // popped.
    if (current()->is_html(subject) && formatting_.entry_of(current()) == nullptr) {
        pop();
        return true;
    }
    // At most eight outer rounds. It returns false only when no entry for the subject exists after
    // the last marker, which callers take as "any other end tag".
    for (int outer = 0; outer < 8; ++outer) {
        ActiveFormattingList::Entry* formatting_entry = formatting_.last_after_marker(formatting);
        if (formatting_entry == nullptr) return false;
        Node* formatting_element = formatting_entry->element;
        // An entry whose element has already left the stack is dropped.
        if (!open_.contains(formatting_element)) {
            formatting_.remove(formatting_entry);
            return true;
        }
        // Out of scope, the token is ignored, and returning true stops the caller from handling it
        // a second time.
        if (!open_.has_node_in_scope(formatting_element, Scope::Default)) return true;
        // The furthest block is the special element closest above the formatting element on the
        // stack.
        Node* furthest_block = open_.lowest_special_above(formatting_element);
        // With no special element above it, the formatting element and everything above it are
        // popped, as in "<b>x</b>".
        if (furthest_block == nullptr) {
            pop_until_node(formatting_element);
            formatting_.remove(formatting_entry);
            return true;
        }
        Node* common_ancestor = open_.below(formatting_element);
        // The bookmark marks where the entry for the replacement element will go in the list.
        ActiveFormattingList::Entry* bookmark = formatting_.place_bookmark_after(formatting_entry);
        Node* last_node = furthest_block;
        Node* next = open_.below(furthest_block);
        for (int inner = 1;; ++inner) {
            Node* node = next;
            if (node == formatting_element) break;
            next = open_.below(node);
            ActiveFormattingList::Entry* entry = formatting_.entry_of(node);
            // After the third inner step, a formatting node loses its entry and is then removed
            // from the stack like any node without one.
            if (inner > 3 && entry != nullptr) {
                formatting_.remove(entry);
                entry = nullptr;
            }
            if (entry == nullptr) {
                remove_from_stack(node);
                continue;
            }
            // A node still in the list is cloned; the clone takes its place in both the list and
            // the stack, and last_node moves under it.
            Node* clone = clone_element(node);
            formatting_.replace(entry, clone);
            open_.replace(node, clone);
            // The bookmark follows the first node that is cloned, so the replacement entry lands
            // after it.
            if (last_node == furthest_block) formatting_.move_bookmark_after(bookmark, entry);
            document_.detach(last_node);
            document_.append_child(clone, last_node);
            last_node = clone;
        }
        document_.detach(last_node);
        insert_at(appropriate_place(common_ancestor), last_node);
        // For "<b>1<p>2</b>3", the furthest block is the p and the common ancestor is the body.
        // The p moves out of the b, a new b takes the p's children, and the result is
        // "<b>1</b><p><b>2</b>3</p>".
        Node* replacement = clone_element(formatting_element);
        document_.move_children(furthest_block, replacement);
        document_.append_child(furthest_block, replacement);
        formatting_.remove(formatting_entry);
        formatting_.fill_bookmark(bookmark, replacement);
        remove_from_stack(formatting_element);
        // The replacement goes onto the stack directly above the furthest block, with its own name
        // id and categories.
        open_.insert_above(furthest_block, replacement, element_name_ids_[replacement->element_index()],
                           categories_of(replacement));
    }
    return true;
}

}  // namespace velmora::html
