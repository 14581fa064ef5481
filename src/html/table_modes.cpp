// The table insertion modes (HTML standard, 13.2.6.4.9 to 13.2.6.4.15).
#include "html/ascii_whitespace.h"
#include "html/tree_builder.h"

namespace velmora::html {
namespace {

bool is_one_of(Tag tag, std::initializer_list<Tag> tags) {
    for (Tag candidate : tags) {
        if (candidate == tag) return true;
    }
    return false;
}

}  // namespace

void TreeBuilder::clear_stack_to_table_context() {
    while (!current_is(Tag::Table) && !current_is(Tag::Template) && !current_is(Tag::Html)) pop();
}

void TreeBuilder::clear_stack_to_table_body_context() {
    while (!current_is(Tag::Tbody) && !current_is(Tag::Tfoot) && !current_is(Tag::Thead) &&
           !current_is(Tag::Template) && !current_is(Tag::Html))
        pop();
}

void TreeBuilder::clear_stack_to_table_row_context() {
    while (!current_is(Tag::Tr) && !current_is(Tag::Template) && !current_is(Tag::Html)) pop();
}

void TreeBuilder::in_table(Token& token) {
    switch (token.type) {
    case TokenType::Comment:
        insert_comment(token);
        return;
    case TokenType::Doctype:
        return;
    case TokenType::StartTag: {
        const Tag tag = lookup_tag(token.name);
        switch (tag) {
        case Tag::Caption:
            clear_stack_to_table_context();
            formatting_.push_marker();
            insert_html_element(token);
            mode_ = Mode::InCaption;
            return;
        case Tag::Colgroup:
            clear_stack_to_table_context();
            insert_html_element(token);
            mode_ = Mode::InColumnGroup;
            return;
        case Tag::Col:
            clear_stack_to_table_context();
            insert_html_element_named(Tag::Colgroup);
            mode_ = Mode::InColumnGroup;
            reprocess();
            return;
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead:
            clear_stack_to_table_context();
            insert_html_element(token);
            mode_ = Mode::InTableBody;
            return;
        case Tag::Td:
        case Tag::Th:
        case Tag::Tr:
            clear_stack_to_table_context();
            insert_html_element_named(Tag::Tbody);
            mode_ = Mode::InTableBody;
            reprocess();
            return;
        case Tag::Table:
            if (!in_scope(Tag::Table, Scope::Table)) return;
            pop_until(Tag::Table);
            reset_insertion_mode();
            reprocess();
            return;
        case Tag::Style:
        case Tag::Script:
        case Tag::Template:
            in_head(token);
            return;
        case Tag::Input: {
            bool hidden = false;
            for (const Attribute& attribute : token.attributes) {
                if (attribute.name == "type") hidden = equals_ignoring_ascii_case(attribute.value, "hidden");
            }
            if (!hidden) break;
            insert_html_element(token);
            pop();
            return;
        }
        case Tag::Form:
            if (template_open() || form_ != nullptr) return;
            form_ = insert_html_element(token);
            pop();
            return;
        default:
            break;
        }
        break;
    }
    case TokenType::EndTag: {
        const Tag tag = lookup_tag(token.name);
        if (tag == Tag::Table) {
            if (!in_scope(Tag::Table, Scope::Table)) return;
            pop_until(Tag::Table);
            reset_insertion_mode();
            return;
        }
        if (is_one_of(tag, {Tag::Body, Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Html, Tag::Tbody,
                            Tag::Td, Tag::Tfoot, Tag::Th, Tag::Thead, Tag::Tr}))
            return;
        if (tag == Tag::Template) {
            in_head(token);
            return;
        }
        break;
    }
    case TokenType::EndOfFile:
        in_body(token);
        return;
    default:
        break;
    }
    in_table_anything_else(token);
}

void TreeBuilder::in_table_anything_else(Token& token) {
    // Content that has no place in a table goes in front of it.
    foster_parenting_ = true;
    in_body(token);
    foster_parenting_ = false;
}

void TreeBuilder::flush_pending_table_text() {
    if (pending_table_text_has_non_space_) {
        foster_parenting_ = true;
        in_body_characters(pending_table_text_);
        foster_parenting_ = false;
    } else if (!pending_table_text_.empty()) {
        insert_characters(pending_table_text_);
    }
    pending_table_text_.clear();
    pending_table_text_has_non_space_ = false;
}

void TreeBuilder::in_table_text(Token& /*token*/) {
    flush_pending_table_text();
    mode_ = original_mode_;
    reprocess();
}

void TreeBuilder::in_caption(Token& token) {
    const Tag tag = lookup_tag(token.name);
    const bool start = token.type == TokenType::StartTag;
    const bool end = token.type == TokenType::EndTag;
    const bool closes_caption =
        (end && tag == Tag::Caption) ||
        (start && is_one_of(tag, {Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Td,
                                  Tag::Tfoot, Tag::Th, Tag::Thead, Tag::Tr})) ||
        (end && tag == Tag::Table);
    if (closes_caption) {
        if (!in_scope(Tag::Caption, Scope::Table)) return;
        generate_implied_end_tags();
        pop_until(Tag::Caption);
        formatting_.clear_to_last_marker();
        mode_ = Mode::InTable;
        if (!(end && tag == Tag::Caption)) reprocess();
        return;
    }
    if (end && is_one_of(tag, {Tag::Body, Tag::Col, Tag::Colgroup, Tag::Html, Tag::Tbody, Tag::Td,
                               Tag::Tfoot, Tag::Th, Tag::Thead, Tag::Tr}))
        return;
    in_body(token);
}

void TreeBuilder::in_column_group(Token& token) {
    switch (token.type) {
    case TokenType::Comment:
        insert_comment(token);
        return;
    case TokenType::Doctype:
        return;
    case TokenType::StartTag: {
        const Tag tag = lookup_tag(token.name);
        if (tag == Tag::Html) {
            in_body(token);
            return;
        }
        if (tag == Tag::Col) {
            insert_html_element(token);
            pop();
            return;
        }
        if (tag == Tag::Template) {
            in_head(token);
            return;
        }
        break;
    }
    case TokenType::EndTag: {
        const Tag tag = lookup_tag(token.name);
        if (tag == Tag::Colgroup) {
            if (!current_is(Tag::Colgroup)) return;
            pop();
            mode_ = Mode::InTable;
            return;
        }
        if (tag == Tag::Col) return;
        if (tag == Tag::Template) {
            in_head(token);
            return;
        }
        break;
    }
    case TokenType::EndOfFile:
        in_body(token);
        return;
    default:
        break;
    }
    if (!current_is(Tag::Colgroup)) return;
    pop();
    mode_ = Mode::InTable;
    reprocess();
}

void TreeBuilder::in_table_body(Token& token) {
    const Tag tag = lookup_tag(token.name);
    const bool start = token.type == TokenType::StartTag;
    const bool end = token.type == TokenType::EndTag;
    if (start && tag == Tag::Tr) {
        clear_stack_to_table_body_context();
        insert_html_element(token);
        mode_ = Mode::InRow;
        return;
    }
    if (start && (tag == Tag::Th || tag == Tag::Td)) {
        clear_stack_to_table_body_context();
        insert_html_element_named(Tag::Tr);
        mode_ = Mode::InRow;
        reprocess();
        return;
    }
    if (end && is_one_of(tag, {Tag::Tbody, Tag::Tfoot, Tag::Thead})) {
        if (!in_scope(tag, Scope::Table)) return;
        clear_stack_to_table_body_context();
        pop();
        mode_ = Mode::InTable;
        return;
    }
    if ((start && is_one_of(tag, {Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Tfoot,
                                  Tag::Thead})) ||
        (end && tag == Tag::Table)) {
        if (!in_scope(Tag::Tbody, Scope::Table) && !in_scope(Tag::Thead, Scope::Table) &&
            !in_scope(Tag::Tfoot, Scope::Table))
            return;
        clear_stack_to_table_body_context();
        pop();
        mode_ = Mode::InTable;
        reprocess();
        return;
    }
    if (end && is_one_of(tag, {Tag::Body, Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Html, Tag::Td,
                               Tag::Th, Tag::Tr}))
        return;
    in_table(token);
}

void TreeBuilder::in_row(Token& token) {
    const Tag tag = lookup_tag(token.name);
    const bool start = token.type == TokenType::StartTag;
    const bool end = token.type == TokenType::EndTag;
    if (start && (tag == Tag::Th || tag == Tag::Td)) {
        clear_stack_to_table_row_context();
        insert_html_element(token);
        mode_ = Mode::InCell;
        formatting_.push_marker();
        return;
    }
    if (end && tag == Tag::Tr) {
        if (!in_scope(Tag::Tr, Scope::Table)) return;
        clear_stack_to_table_row_context();
        pop();
        mode_ = Mode::InTableBody;
        return;
    }
    if ((start && is_one_of(tag, {Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Tfoot,
                                  Tag::Thead, Tag::Tr})) ||
        (end && tag == Tag::Table)) {
        if (!in_scope(Tag::Tr, Scope::Table)) return;
        clear_stack_to_table_row_context();
        pop();
        mode_ = Mode::InTableBody;
        reprocess();
        return;
    }
    if (end && is_one_of(tag, {Tag::Tbody, Tag::Tfoot, Tag::Thead})) {
        if (!in_scope(tag, Scope::Table) || !in_scope(Tag::Tr, Scope::Table)) return;
        clear_stack_to_table_row_context();
        pop();
        mode_ = Mode::InTableBody;
        reprocess();
        return;
    }
    if (end && is_one_of(tag, {Tag::Body, Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Html, Tag::Td,
                               Tag::Th}))
        return;
    in_table(token);
}

void TreeBuilder::close_cell() {
    generate_implied_end_tags();
    while (true) {
        const Node* popped = pop();
        if (popped->is_html(Tag::Td) || popped->is_html(Tag::Th)) break;
    }
    formatting_.clear_to_last_marker();
    mode_ = Mode::InRow;
}

void TreeBuilder::in_cell(Token& token) {
    const Tag tag = lookup_tag(token.name);
    const bool start = token.type == TokenType::StartTag;
    const bool end = token.type == TokenType::EndTag;
    if (end && (tag == Tag::Td || tag == Tag::Th)) {
        if (!in_scope(tag, Scope::Table)) return;
        generate_implied_end_tags();
        pop_until(tag);
        formatting_.clear_to_last_marker();
        mode_ = Mode::InRow;
        return;
    }
    if (start && is_one_of(tag, {Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Td,
                                 Tag::Tfoot, Tag::Th, Tag::Thead, Tag::Tr})) {
        if (!in_scope(Tag::Td, Scope::Table) && !in_scope(Tag::Th, Scope::Table)) return;
        close_cell();
        reprocess();
        return;
    }
    if (end && is_one_of(tag, {Tag::Body, Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Html})) return;
    if (end && is_one_of(tag, {Tag::Table, Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Tr})) {
        if (!in_scope(tag, Scope::Table)) return;
        close_cell();
        reprocess();
        return;
    }
    in_body(token);
}

}  // namespace velmora::html
