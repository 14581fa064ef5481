/*
 * Drives tree construction one token at a time. run first tells the tokenizer whether CDATA
 * sections are allowed, based on the current node, then takes the next token, drops the newline
 * that follows certain start tags, and hands the token to dispatch. dispatch chooses, on each
 * round, between the insertion-mode rules and the foreign content rules, and repeats while a rule
 * asks for reprocessing. A character token is consumed through characters_, a view of the token's
 * text that rules shorten from the front, for example with the leading-whitespace helpers.
 */
#include "html/tree_builder.h"

#include "html/ascii_whitespace.h"

namespace velmora::html {
TreeBuilder::TreeBuilder(Document& document, Tokenizer& tokenizer) : document_(document), tokenizer_(tokenizer) {}

void TreeBuilder::run() {
    Token token;
    while (!stopped_) {
        const Node* adjusted_current = current();
        // This is set before every next() call because the tokenizer checks the flag only on
        // reaching "<![CDATA[", which begins right behind the previous token, so the flag must
        // reflect the stack as left by that token.
        tokenizer_.set_cdata_allowed(adjusted_current != nullptr &&
                                     adjusted_current->element_namespace() != Namespace::Html);
        tokenizer_.next(token);
        if (ignore_next_newline_) {
            // A newline right behind <pre>, <listing> or <textarea> is not content.
            ignore_next_newline_ = false;
            // Only the very next token is checked. If it is not a Character token or does not
            // start with LF, the flag is simply dropped. A run that is exactly one LF is skipped
            // and never dispatched.
            if (token.type == TokenType::Character && token.data.front() == '\n') {
                if (token.data.size() == 1) continue;
                token.data.erase(0, 1);
            }
        }
        dispatch(token);
        // The EndOfFile token is dispatched once, and the loop ends here even when no rule stopped
        // parsing.
        if (token.type == TokenType::EndOfFile) break;
    }
    // This runs only when no rule set stopped_ during dispatch, so a parse that is already stopped
    // is not stopped a second time.
    if (!stopped_) stop_parsing();
}

// The tree construction dispatcher (HTML standard, 13.2.6). A rule that reprocesses the token
// returns Step::Reprocess and the token goes round this loop again: reprocessing by a call
// would nest once per step, and some steps repeat once per open element (the end of the file
// closes every open template in turn).
void TreeBuilder::dispatch(Token& token) {
    const bool is_tag = token.type == TokenType::StartTag || token.type == TokenType::EndTag;
    // characters_ views the token's own string, so it stays valid only while token.data is left
    // unchanged during this dispatch. Successive rounds take leading parts of it.
    if (token.type == TokenType::Character) characters_ = token.data;
    Step step = Step::Done;
    do {
        // Looked up on every round: a rule may rename the tag before it reprocesses it.
        const Tag tag = is_tag ? lookup_tag(token.name) : Tag::Other;
        // The tree choice is recomputed on every round because a rule that reprocesses may have
        // popped elements, which changes the current node's namespace.
        step = uses_html_rules(token, tag) ? process_in_mode(mode_, token, tag) : foreign_content(token, tag);
    } while (step == Step::Reprocess);
}

// The conditions are checked in order: an empty stack or an HTML current node; a MathML text
// integration point with characters or a start tag other than mglyph or malignmark; an svg start
// tag under MathML annotation-xml; an HTML integration point with characters or a start tag; and
// the end of the file. Everything else goes to foreign content.
bool TreeBuilder::uses_html_rules(const Token& token, Tag tag) const {
    const Node* node = current();
    if (node == nullptr || node->element_namespace() == Namespace::Html) return true;
    const bool characters = token.type == TokenType::Character;
    const bool start = token.type == TokenType::StartTag;
    if (is_mathml_text_integration_point(node)) {
        if (characters) return true;
        if (start && tag != Tag::Mglyph && tag != Tag::Malignmark) return true;
    }
    if (start && node->element_namespace() == Namespace::MathMl && node->tag() == Tag::AnnotationXml && tag == Tag::Svg)
        return true;
    if (is_html_integration_point(node) && (characters || start)) return true;
    return token.type == TokenType::EndOfFile;
}

TreeBuilder::Step TreeBuilder::process_in_mode(Mode mode, Token& token, Tag tag) {
    switch (mode) {
    case Mode::Initial: return initial(token, tag);
    case Mode::BeforeHtml: return before_html(token, tag);
    case Mode::BeforeHead: return before_head(token, tag);
    case Mode::InHead: return in_head(token, tag);
    case Mode::AfterHead: return after_head(token, tag);
    case Mode::InBody: return in_body(token, tag);
    case Mode::Text: return text(token, tag);
    case Mode::InTable: return in_table(token, tag);
    case Mode::InTableText: return in_table_text(token, tag);
    case Mode::InCaption: return in_caption(token, tag);
    case Mode::InColumnGroup: return in_column_group(token, tag);
    case Mode::InTableBody: return in_table_body(token, tag);
    case Mode::InRow: return in_row(token, tag);
    case Mode::InCell: return in_cell(token, tag);
    case Mode::InTemplate: return in_template(token, tag);
    case Mode::AfterBody: return after_body(token, tag);
    case Mode::InFrameset: return in_frameset(token, tag);
    case Mode::AfterFrameset: return after_frameset(token, tag);
    case Mode::AfterAfterBody: return after_after_body(token, tag);
    case Mode::AfterAfterFrameset: return after_after_frameset(token, tag);
    }
    // This is reached only for a Mode value outside the listed enumerators.
    return Step::Done;
}

// leading_whitespace counts the ASCII whitespace bytes at the front. For example, for " \n x" the
// count is 3, those three bytes are returned, and characters_ becomes "x". The returned view still
// points into the token's string.
std::string_view TreeBuilder::take_leading_whitespace() {
    const std::string_view spaces = characters_.substr(0, leading_whitespace(characters_));
    characters_.remove_prefix(spaces.size());
    return spaces;
}

void TreeBuilder::insert_leading_whitespace() {
    const std::string_view spaces = take_leading_whitespace();
    if (!spaces.empty()) insert_characters(spaces);
}

void TreeBuilder::leading_whitespace_in_body() {
    const std::string_view spaces = take_leading_whitespace();
    if (!spaces.empty()) in_body_characters(spaces);
}

}  // namespace velmora::html
