// The insertion modes after the body and of framesets (HTML standard, 13.2.6.4.19 to 13.2.6.4.23):
// "after body", "in frameset", "after frameset", "after after body", "after after frameset".

#include "html/tree_builder.h"

#include "html/ascii_whitespace.h"

namespace velmora::html {

// Comments go to the element at the bottom of open_ rather than the current node. A doctype is
// dropped. An html start tag is handled by the body rules without leaving this mode. An html end
// tag moves on to AfterAfterBody. Every token that breaks out of the switch goes back to the body
// mode and is handled again there.
TreeBuilder::Step TreeBuilder::after_body(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        // Leading whitespace is handled by the body rules. If text is left behind it, that text
        // breaks out and is reprocessed in body, which ends this mode.
        leading_whitespace_in_body();
        if (characters_.empty()) return Step::Done;
        break;
    // The bottom of the stack is used, so the comment lands after everything already inside that
    // element, whatever is current.
    case TokenType::Comment: insert_comment_into(open_.bottom(), token); return Step::Done;
    case TokenType::Doctype: return Step::Done;
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        break;
    case TokenType::EndTag:
        if (tag == Tag::Html) {
            mode_ = Mode::AfterAfterBody;
            return Step::Done;
        }
        break;
    // End of file stops parsing here instead of going back to the body mode.
    case TokenType::EndOfFile: stop_parsing(); return Step::Done;
    }
    return reprocess_in(Mode::InBody);
}

// Whitespace is kept, everything else is dropped.
void TreeBuilder::frameset_characters(bool in_body_rules) {
    // Each pass hands the leading whitespace run to the chosen helper, then drops the run of other
    // characters behind it. For "a b", the first pass drops "a", the second keeps " " and drops
    // "b", and the loop ends when characters_ is empty.
    while (!characters_.empty()) {
        // Only after_after_frameset passes true and uses the body rules for whitespace; the two
        // frameset modes insert it directly.
        if (in_body_rules) {
            leading_whitespace_in_body();
        } else {
            insert_leading_whitespace();
        }
        characters_.remove_prefix(leading_non_whitespace(characters_));
    }
}

TreeBuilder::Step TreeBuilder::in_frameset(Token& token, Tag tag) {
    switch (token.type) {
    // Text is never reprocessed from here: whitespace is kept and everything else is dropped.
    case TokenType::Character: frameset_characters(false); return Step::Done;
    case TokenType::Comment: insert_comment(token); return Step::Done;
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        if (tag == Tag::Noframes) return in_head(token, tag);
        // A frameset start tag stays open as the new current node, so framesets can nest.
        if (tag == Tag::Frameset) {
            insert_html_element(token);
        } else if (tag == Tag::Frame) {
            // A frame is popped as soon as it is inserted, so it never stays open and takes no
            // children.
            insert_html_element(token);
            pop();
        }
        // Start tags other than html, noframes, frameset and frame are ignored.
        return Step::Done;
    case TokenType::EndTag:
        if (tag == Tag::Frameset) {
            // A frameset end tag is ignored when the current node is the bottom of the stack.
            if (current() == open_.bottom()) return Step::Done;
            pop();
            // While an enclosing frameset is still current, the mode stays InFrameset. Only
            // closing the outermost one moves on to AfterFrameset.
            if (!current_is(Tag::Frameset)) mode_ = Mode::AfterFrameset;
        }
        return Step::Done;
    case TokenType::EndOfFile: stop_parsing(); return Step::Done;
    // Doctypes and any other token types are ignored.
    default: return Step::Done;
    }
}

TreeBuilder::Step TreeBuilder::after_frameset(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character: frameset_characters(false); return Step::Done;
    case TokenType::Comment: insert_comment(token); return Step::Done;
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        if (tag == Tag::Noframes) return in_head(token, tag);
        return Step::Done;
    case TokenType::EndTag:
        // Only the html end tag changes the mode; every other end tag is ignored.
        if (tag == Tag::Html) mode_ = Mode::AfterAfterFrameset;
        return Step::Done;
    case TokenType::EndOfFile: stop_parsing(); return Step::Done;
    default: return Step::Done;
    }
}

// Unlike after_body, comments go to the document node, after the html element, and a doctype goes
// to the body rules.
TreeBuilder::Step TreeBuilder::after_after_body(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        leading_whitespace_in_body();
        if (characters_.empty()) return Step::Done;
        break;
    case TokenType::Comment: insert_comment_into(&document_.root(), token); return Step::Done;
    case TokenType::Doctype: return in_body(token, tag);
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        break;
    case TokenType::EndOfFile: stop_parsing(); return Step::Done;
    // End tags, html included, break out here and are reprocessed in body.
    default: break;
    }
    return reprocess_in(Mode::InBody);
}

TreeBuilder::Step TreeBuilder::after_after_frameset(Token& token, Tag tag) {
    switch (token.type) {
    // Whitespace follows the body rules here. Other text is dropped rather than reprocessed.
    case TokenType::Character: frameset_characters(true); return Step::Done;
    case TokenType::Comment: insert_comment_into(&document_.root(), token); return Step::Done;
    case TokenType::Doctype: return in_body(token, tag);
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        if (tag == Tag::Noframes) return in_head(token, tag);
        return Step::Done;
    case TokenType::EndOfFile: stop_parsing(); return Step::Done;
    // End tags and any other tokens are ignored, so nothing after this point reopens the body.
    default: return Step::Done;
    }
}

}  // namespace velmora::html
