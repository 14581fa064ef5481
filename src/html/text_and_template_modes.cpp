// The "text" and "in template" insertion modes (HTML standard, 13.2.6.4.8 and 13.2.6.4.18).

#include "html/tree_builder.h"

#include "html/ascii_whitespace.h"

namespace velmora::html {

// Inserts each character run unchanged, without the NUL or whitespace handling of other modes. Any
// end tag pops the current node and returns to original_mode_.
TreeBuilder::Step TreeBuilder::text(Token& token, Tag) {
    switch (token.type) {
    case TokenType::Character:
        insert_characters(characters_);
        characters_ = {};
        return Step::Done;
    // At end of input the unclosed element is popped and the end-of-file token is reprocessed in
    // the mode from before the text.
    case TokenType::EndOfFile: pop(); return reprocess_in(original_mode_);
    case TokenType::EndTag:
        pop();
        mode_ = original_mode_;
        return Step::Done;
    default: return Step::Done;
    }
}

TreeBuilder::Step TreeBuilder::in_template(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
    case TokenType::Doctype:
    case TokenType::Comment: return in_body(token, tag);
    case TokenType::StartTag: {
        // Head elements such as script or style keep the InHead rules without changing the
        // template's mode.
        if (head_element_tags.contains(tag)) return in_head(token, tag);
        Mode next = Mode::InBody;
        switch (tag) {
        case Tag::Caption:
        case Tag::Colgroup:
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead: next = Mode::InTable; break;
        case Tag::Col: next = Mode::InColumnGroup; break;
        case Tag::Tr: next = Mode::InTableBody; break;
        case Tag::Td:
        case Tag::Th: next = Mode::InRow; break;
        default: break;
        }
        // The first other start tag fixes the template's mode by replacing the top of
        // template_modes_: "<template><tr>" switches it to InTableBody.
        template_modes_.back() = next;
        return reprocess_in(next);
    }
    case TokenType::EndTag:
        if (tag == Tag::Template) return in_head(token, tag);
        return Step::Done;
    case TokenType::EndOfFile:
        if (!template_open()) {
            stop_parsing();
            return Step::Done;
        }
        // An open template is closed together with its markers and its mode, and the end-of-file
        // token runs again until no template is left.
        pop_until(Tag::Template);
        formatting_.clear_to_last_marker();
        template_modes_.pop_back();
        return reprocess_in(appropriate_mode());
    }
    return Step::Done;
}

}  // namespace velmora::html
