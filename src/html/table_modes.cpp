// The table insertion modes (HTML standard, 13.2.6.4.9 to 13.2.6.4.15).
#include "html/ascii_whitespace.h"
#include "html/tree_builder.h"

namespace velmora::html {
namespace {

// The parts of a table below the table element, whose start tags end a caption or a cell.
constexpr TagSet table_part_tags{Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Td,
                                 Tag::Tfoot,   Tag::Th,  Tag::Thead,    Tag::Tr};
// On their end tags, in_table_body closes the open section; in_row also needs an open tr for them.
constexpr TagSet table_section_tags{Tag::Tbody, Tag::Tfoot, Tag::Thead};
// Both td and th are handled as the one kind of cell by each table mode.
constexpr TagSet cell_tags{Tag::Td, Tag::Th};
// Start tags that end a table section (and, with tr, a row).
constexpr TagSet table_section_ending_tags{Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Tfoot, Tag::Thead};
// These are the section-ending tags plus tr. In InRow any of them closes the row and is then
// reprocessed in InTableBody.
constexpr TagSet row_ending_tags{Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Tr};
// The end tags that each mode ignores.
constexpr TagSet end_tags_ignored_in_table{Tag::Body, Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Html, Tag::Tbody,
                                           Tag::Td,   Tag::Tfoot,   Tag::Th,  Tag::Thead,    Tag::Tr};
// Caption is not in this set, because in_caption handles its end tag before this set is checked.
constexpr TagSet end_tags_ignored_in_caption{Tag::Body, Tag::Col,   Tag::Colgroup, Tag::Html,  Tag::Tbody,
                                             Tag::Td,   Tag::Tfoot, Tag::Th,       Tag::Thead, Tag::Tr};
// Tbody, tfoot and thead are not in this set, because in_table_body closes the section on their
// end tags first.
constexpr TagSet end_tags_ignored_in_table_body{Tag::Body, Tag::Caption, Tag::Col, Tag::Colgroup,
                                                Tag::Html, Tag::Td,      Tag::Th,  Tag::Tr};
// Tbody, tfoot, thead and tr are not in this set, because in_row handles their end tags before
// this check.
constexpr TagSet end_tags_ignored_in_row{Tag::Body, Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Html, Tag::Td, Tag::Th};
// The cell and cell-ending end tags are not in this set, because in_cell handles them before this
// set is checked.
constexpr TagSet end_tags_ignored_in_cell{Tag::Body, Tag::Caption, Tag::Col, Tag::Colgroup, Tag::Html};
// End tags that close the cell and go on to the row.
constexpr TagSet cell_ending_end_tags{Tag::Table, Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Tr};
// Current nodes under which character tokens are collected as table text.
constexpr TagSet table_text_parents{Tag::Table, Tag::Tbody, Tag::Template, Tag::Tfoot, Tag::Thead, Tag::Tr};

// Template and Html in each of these sets stop the pop loops at a template or at the bottom of the
// stack of open elements.
constexpr TagSet table_context{Tag::Table, Tag::Template, Tag::Html};
// Popping until a section, a template or html leaves the section as the current node when one is
// open.
constexpr TagSet table_body_context{Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Template, Tag::Html};
// Popping until a tr, a template or html leaves the row as the current node when one is open.
constexpr TagSet table_row_context{Tag::Tr, Tag::Template, Tag::Html};

}  // namespace

// Removes whatever is still open between the table and an incoming caption, colgroup, section or
// row.
void TreeBuilder::clear_stack_to_table_context() {
    while (!current_is_one_of(table_context)) pop();
}

void TreeBuilder::clear_stack_to_table_body_context() {
    while (!current_is_one_of(table_body_context)) pop();
}

void TreeBuilder::clear_stack_to_table_row_context() {
    while (!current_is_one_of(table_row_context)) pop();
}

TreeBuilder::Step TreeBuilder::in_table(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        // Text is collected only under these parents; anywhere else it takes the anything-else
        // path with foster parenting.
        if (current_is_one_of(table_text_parents)) {
            pending_table_text_.clear();
            pending_table_text_has_non_space_ = false;
            // original_mode_ lets in_table_text go back to the mode that handed it the text. That
            // can be InTableBody or InRow as well as InTable, since those modes fall back to
            // in_table.
            original_mode_ = mode_;
            return reprocess_in(Mode::InTableText);
        }
        break;
    case TokenType::Comment: insert_comment(token); return Step::Done;
    case TokenType::Doctype: return Step::Done;
    case TokenType::StartTag:
        switch (tag) {
        case Tag::Caption:
            clear_stack_to_table_context();
            // The marker keeps formatting elements opened inside the caption from being
            // reconstructed outside it; in_caption clears back to it.
            formatting_.push_marker();
            insert_html_element(token);
            mode_ = Mode::InCaption;
            return Step::Done;
        case Tag::Colgroup:
            clear_stack_to_table_context();
            insert_html_element(token);
            mode_ = Mode::InColumnGroup;
            return Step::Done;
        case Tag::Col:
            clear_stack_to_table_context();
            // Example: "<table><col>" builds table > colgroup > col, with the col tag reprocessed
            // in InColumnGroup under the implied colgroup.
            insert_html_element_named(Tag::Colgroup);
            return reprocess_in(Mode::InColumnGroup);
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead:
            clear_stack_to_table_context();
            insert_html_element(token);
            mode_ = Mode::InTableBody;
            return Step::Done;
        case Tag::Td:
        case Tag::Th:
        case Tag::Tr:
            clear_stack_to_table_context();
            // Example: "<table><tr>" gets an implied tbody, and the tr is then reprocessed by
            // in_table_body.
            insert_html_element_named(Tag::Tbody);
            return reprocess_in(Mode::InTableBody);
        case Tag::Table:
            // A nested table start tag closes the open table and is reprocessed, so
            // "<table><table>" gives two sibling tables. Without a table in table scope it is
            // ignored.
            if (!in_scope(Tag::Table, Scope::Table)) return Step::Done;
            pop_until(Tag::Table);
            return reprocess_in(appropriate_mode());
        case Tag::Style:
        case Tag::Script:
        case Tag::Template: return in_head(token, tag);
        case Tag::Input: {
            bool hidden = false;
            for (const Attribute& attribute : token.attributes) {
                // The comparison ignores ASCII case, so type=HIDDEN counts. Duplicate type
                // attributes are already dropped by the tokenizer.
                if (attribute.name == "type") hidden = equals_ignoring_ascii_case(attribute.value, "hidden");
            }
            // A visible input is not special here and is foster-parented like other content.
            if (!hidden) break;
            insert_html_element(token);
            pop();
            return Step::Done;
        }
        case Tag::Form:
            // The form is ignored inside a template or while form_ is already set. Otherwise it is
            // inserted and popped at once, so it stays empty, and form_ keeps it.
            if (template_open() || form_ != nullptr) return Step::Done;
            form_ = insert_html_element(token);
            pop();
            return Step::Done;
        default: break;
        }
        break;
    case TokenType::EndTag:
        if (tag == Tag::Table) {
            if (!in_scope(Tag::Table, Scope::Table)) return Step::Done;
            pop_until(Tag::Table);
            // appropriate_mode picks the next mode from the stack as it stands after the pop.
            mode_ = appropriate_mode();
            return Step::Done;
        }
        if (end_tags_ignored_in_table.contains(tag)) return Step::Done;
        if (tag == Tag::Template) return in_head(token, tag);
        break;
    case TokenType::EndOfFile: return in_body(token, tag);
    }
    return in_table_anything_else(token, tag);
}

TreeBuilder::Step TreeBuilder::in_table_anything_else(Token& token, Tag tag) {
    // Content that has no place in a table goes in front of it.
    foster_parenting_ = true;
    // Setting the flag only around this one in_body call limits foster parenting to this token.
    const Step step = in_body(token, tag);
    foster_parenting_ = false;
    return step;
}

void TreeBuilder::flush_pending_table_text() {
    // Example: "<table>x<tr>" moves the x in front of the table, while "<table> <tr>" keeps the
    // space inside it.
    if (pending_table_text_has_non_space_) {
        foster_parenting_ = true;
        in_body_characters(pending_table_text_);
        foster_parenting_ = false;
    } else if (!pending_table_text_.empty()) {
        // Whitespace-only text goes in at the normal place, inside the table.
        insert_characters(pending_table_text_);
    }
    pending_table_text_.clear();
    pending_table_text_has_non_space_ = false;
}

TreeBuilder::Step TreeBuilder::in_table_text(Token& token, Tag) {
    if (token.type == TokenType::Character) {
        for (char c : characters_) {
            // NUL characters are dropped from table text and do not set the non-space flag.
            if (c == '\0') continue;
            if (!is_ascii_whitespace(c)) pending_table_text_has_non_space_ = true;
            pending_table_text_.push_back(c);
        }
        characters_ = {};
        return Step::Done;
    }
    flush_pending_table_text();
    // The token that ended the text, such as a tr start tag, is reprocessed in the saving mode
    // after the text has been placed.
    return reprocess_in(original_mode_);
}

TreeBuilder::Step TreeBuilder::in_caption(Token& token, Tag tag) {
    const bool start = token.type == TokenType::StartTag;
    const bool end = token.type == TokenType::EndTag;
    const bool closes_caption =
        (end && (tag == Tag::Caption || tag == Tag::Table)) || (start && table_part_tags.contains(tag));
    if (closes_caption) {
        // With no caption in table scope, such as for a stray caption end tag, the token is
        // ignored.
        if (!in_scope(Tag::Caption, Scope::Table)) return Step::Done;
        generate_implied_end_tags();
        pop_until(Tag::Caption);
        formatting_.clear_to_last_marker();
        if (end && tag == Tag::Caption) {
            mode_ = Mode::InTable;
            return Step::Done;
        }
        return reprocess_in(Mode::InTable);
    }
    if (end && end_tags_ignored_in_caption.contains(tag)) return Step::Done;
    return in_body(token, tag);
}

TreeBuilder::Step TreeBuilder::in_column_group(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        // Leading whitespace is inserted first; characters_ keeps only what follows it.
        insert_leading_whitespace();
        if (characters_.empty()) return Step::Done;
        if (!current_is(Tag::Colgroup)) {
            // Ignored, up to the next whitespace.
            characters_.remove_prefix(leading_non_whitespace(characters_));
            return characters_.empty() ? Step::Done : Step::Reprocess;
        }
        break;
    case TokenType::Comment: insert_comment(token); return Step::Done;
    case TokenType::Doctype: return Step::Done;
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        if (tag == Tag::Col) {
            // A col is void, so it is inserted and popped at once and the mode stays
            // InColumnGroup.
            insert_html_element(token);
            pop();
            return Step::Done;
        }
        if (tag == Tag::Template) return in_head(token, tag);
        break;
    case TokenType::EndTag:
        if (tag == Tag::Colgroup) {
            // With a template as the current node there is no colgroup to close, so the end tag is
            // ignored.
            if (!current_is(Tag::Colgroup)) return Step::Done;
            pop();
            mode_ = Mode::InTable;
            return Step::Done;
        }
        if (tag == Tag::Col) return Step::Done;
        if (tag == Tag::Template) return in_head(token, tag);
        break;
    case TokenType::EndOfFile: return in_body(token, tag);
    }
    // Anything else closes the colgroup and is reprocessed in InTable; when the current node is
    // not the colgroup, the token is ignored instead.
    if (!current_is(Tag::Colgroup)) return Step::Done;
    pop();
    return reprocess_in(Mode::InTable);
}

TreeBuilder::Step TreeBuilder::in_table_body(Token& token, Tag tag) {
    const bool start = token.type == TokenType::StartTag;
    const bool end = token.type == TokenType::EndTag;
    if (start && tag == Tag::Tr) {
        clear_stack_to_table_body_context();
        insert_html_element(token);
        mode_ = Mode::InRow;
        return Step::Done;
    }
    if (start && cell_tags.contains(tag)) {
        clear_stack_to_table_body_context();
        // A stray cell in a section gets an implied row: "<tbody><td>" gives tbody > tr > td.
        insert_html_element_named(Tag::Tr);
        return reprocess_in(Mode::InRow);
    }
    if (end && table_section_tags.contains(tag)) {
        if (!in_scope(tag, Scope::Table)) return Step::Done;
        clear_stack_to_table_body_context();
        pop();
        mode_ = Mode::InTable;
        return Step::Done;
    }
    if ((start && table_section_ending_tags.contains(tag)) || (end && tag == Tag::Table)) {
        // Any one open section in table scope is enough. Clearing to the body context makes that
        // section the current node, so the pop closes it.
        if (!in_scope(Tag::Tbody, Scope::Table) && !in_scope(Tag::Thead, Scope::Table) &&
            !in_scope(Tag::Tfoot, Scope::Table))
            return Step::Done;
        clear_stack_to_table_body_context();
        pop();
        return reprocess_in(Mode::InTable);
    }
    if (end && end_tags_ignored_in_table_body.contains(tag)) return Step::Done;
    // Everything else gets the InTable rules, with mode_ still InTableBody.
    return in_table(token, tag);
}

TreeBuilder::Step TreeBuilder::in_row(Token& token, Tag tag) {
    const bool start = token.type == TokenType::StartTag;
    const bool end = token.type == TokenType::EndTag;
    if (start && cell_tags.contains(tag)) {
        clear_stack_to_table_row_context();
        insert_html_element(token);
        mode_ = Mode::InCell;
        // The marker is pushed after the cell is inserted and is cleared again when the cell
        // closes.
        formatting_.push_marker();
        return Step::Done;
    }
    if (end && tag == Tag::Tr) {
        if (!in_scope(Tag::Tr, Scope::Table)) return Step::Done;
        clear_stack_to_table_row_context();
        pop();
        mode_ = Mode::InTableBody;
        return Step::Done;
    }
    if ((start && row_ending_tags.contains(tag)) || (end && tag == Tag::Table)) {
        // A stray tr end tag or row-ending tag is ignored when no row is in table scope.
        if (!in_scope(Tag::Tr, Scope::Table)) return Step::Done;
        clear_stack_to_table_row_context();
        pop();
        return reprocess_in(Mode::InTableBody);
    }
    if (end && table_section_tags.contains(tag)) {
        // A section end tag closes the row only when both that section and a tr are in table
        // scope.
        if (!in_scope(tag, Scope::Table) || !in_scope(Tag::Tr, Scope::Table)) return Step::Done;
        clear_stack_to_table_row_context();
        pop();
        return reprocess_in(Mode::InTableBody);
    }
    if (end && end_tags_ignored_in_row.contains(tag)) return Step::Done;
    return in_table(token, tag);
}

// Callers first check that a td or th is in table scope. The loop pops everything up to and
// including the nearest cell, then drops the cell's formatting entries back to its marker.
void TreeBuilder::close_cell() {
    generate_implied_end_tags();
    while (true) {
        const Node* popped = pop();
        if (popped->is_html_one_of(cell_tags)) break;
    }
    formatting_.clear_to_last_marker();
}

TreeBuilder::Step TreeBuilder::in_cell(Token& token, Tag tag) {
    const bool start = token.type == TokenType::StartTag;
    const bool end = token.type == TokenType::EndTag;
    if (end && cell_tags.contains(tag)) {
        // A cell end tag for a kind of cell that is not open, such as a th end tag inside a td, is
        // ignored.
        if (!in_scope(tag, Scope::Table)) return Step::Done;
        generate_implied_end_tags();
        pop_until(tag);
        formatting_.clear_to_last_marker();
        mode_ = Mode::InRow;
        return Step::Done;
    }
    if (start && table_part_tags.contains(tag)) {
        // A table part starting inside a cell closes the open cell, and the tag is then
        // reprocessed in InRow.
        if (!in_scope(Tag::Td, Scope::Table) && !in_scope(Tag::Th, Scope::Table)) return Step::Done;
        close_cell();
        return reprocess_in(Mode::InRow);
    }
    if (end && end_tags_ignored_in_cell.contains(tag)) return Step::Done;
    // Example: a tr end tag inside a td closes the cell and is reprocessed in InRow, which then
    // closes the row.
    if (end && cell_ending_end_tags.contains(tag)) {
        if (!in_scope(tag, Scope::Table)) return Step::Done;
        close_cell();
        return reprocess_in(Mode::InRow);
    }
    return in_body(token, tag);
}

}  // namespace velmora::html
