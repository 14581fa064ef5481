#include "html/tree_builder.h"

#include "html/ascii_whitespace.h"
#include "html/quirks_mode.h"

namespace velmora::html {
namespace {

bool is_end(const Token& token, std::initializer_list<std::string_view> names) {
    if (token.type != TokenType::EndTag) return false;
    for (std::string_view name : names) {
        if (token.name == name) return true;
    }
    return false;
}

}  // namespace

TreeBuilder::TreeBuilder(Document& document, Tokenizer& tokenizer)
    : document_(document), tokenizer_(tokenizer) {}

void TreeBuilder::run() {
    Token token;
    while (!stopped_) {
        const Node* adjusted_current = current();
        tokenizer_.set_cdata_allowed(adjusted_current != nullptr &&
                                     adjusted_current->element_namespace() != Namespace::Html);
        tokenizer_.next(token);
        if (ignore_next_newline_) {
            // A newline right behind <pre>, <listing> or <textarea> is not content.
            ignore_next_newline_ = false;
            if (token.type == TokenType::Character && token.data.front() == '\n') {
                if (token.data.size() == 1) continue;
                token.data.erase(0, 1);
            }
        }
        dispatch(token);
        if (token.type == TokenType::EndOfFile) break;
    }
    if (!stopped_) stop_parsing();
}

// The tree construction dispatcher (HTML standard, 13.2.6).
bool TreeBuilder::uses_html_rules(const Token* token) const {
    const Node* node = current();
    if (node == nullptr || node->element_namespace() == Namespace::Html) return true;
    const bool characters = token == nullptr;
    const bool start = !characters && token->type == TokenType::StartTag;
    if (is_mathml_text_integration_point(node)) {
        if (characters) return true;
        if (start && token->name != "mglyph" && token->name != "malignmark") return true;
    }
    if (start && node->element_namespace() == Namespace::MathMl &&
        node->tag() == Tag::AnnotationXml && token->name == "svg")
        return true;
    if (is_html_integration_point(node) && (characters || start)) return true;
    return !characters && token->type == TokenType::EndOfFile;
}

// A rule that reprocesses the token only asks for it (reprocess()), and the token goes round
// this loop again: reprocessing by a call would nest once per step, and some steps repeat once
// per open element (the end of the file closes every open template in turn).
void TreeBuilder::dispatch(Token& token) {
    do {
        reprocess_ = false;
        if (token.type == TokenType::Character) {
            process_characters(token.data);
        } else if (uses_html_rules(&token)) {
            process_in_mode(mode_, token);
        } else {
            foreign_content(token);
        }
    } while (reprocess_);
}

void TreeBuilder::process_characters(std::string_view text) {
    while (!text.empty()) {
        if (!uses_html_rules(nullptr)) {
            foreign_characters(text);
            return;
        }
        text = characters_in_mode(mode_, text);
    }
}

void TreeBuilder::process_in_mode(Mode mode, Token& token) {
    if (token.type == TokenType::Character) {
        const std::string_view rest = characters_in_mode(mode, token.data);
        if (!rest.empty()) process_characters(rest);
        return;
    }
    switch (mode) {
    case Mode::Initial: initial(token); break;
    case Mode::BeforeHtml: before_html(token); break;
    case Mode::BeforeHead: before_head(token); break;
    case Mode::InHead: in_head(token); break;
    case Mode::AfterHead: after_head(token); break;
    case Mode::InBody: in_body(token); break;
    case Mode::Text: text(token); break;
    case Mode::InTable: in_table(token); break;
    case Mode::InTableText: in_table_text(token); break;
    case Mode::InCaption: in_caption(token); break;
    case Mode::InColumnGroup: in_column_group(token); break;
    case Mode::InTableBody: in_table_body(token); break;
    case Mode::InRow: in_row(token); break;
    case Mode::InCell: in_cell(token); break;
    case Mode::InTemplate: in_template(token); break;
    case Mode::AfterBody: after_body(token); break;
    case Mode::InFrameset: in_frameset(token); break;
    case Mode::AfterFrameset: after_frameset(token); break;
    case Mode::AfterAfterBody: after_after_body(token); break;
    case Mode::AfterAfterFrameset: after_after_frameset(token); break;
    }
}

// Character tokens by insertion mode. A run of characters is handled in pieces: each call deals
// with a leading part of the run and returns the rest, to be processed in the (possibly new)
// insertion mode.
std::string_view TreeBuilder::characters_in_mode(Mode mode, std::string_view text) {
    switch (mode) {
    case Mode::Initial: {
        text.remove_prefix(leading_whitespace(text));
        if (!text.empty()) {
            document_.set_quirks_mode(QuirksMode::Quirks);
            mode_ = Mode::BeforeHtml;
        }
        return text;
    }
    case Mode::BeforeHtml: {
        text.remove_prefix(leading_whitespace(text));
        if (!text.empty()) {
            Node* html = create_element_named(Tag::Html);
            document_.append_child(&document_.root(), html);
            push(html);
            mode_ = Mode::BeforeHead;
        }
        return text;
    }
    case Mode::BeforeHead: {
        text.remove_prefix(leading_whitespace(text));
        if (!text.empty()) {
            head_ = insert_html_element_named(Tag::Head);
            mode_ = Mode::InHead;
        }
        return text;
    }
    case Mode::InHead:
    case Mode::AfterHead: {
        const std::size_t spaces = leading_whitespace(text);
        if (spaces != 0) insert_characters(text.substr(0, spaces));
        text.remove_prefix(spaces);
        if (!text.empty()) {
            if (mode == Mode::InHead) {
                pop();  // the head element
                mode_ = Mode::AfterHead;
            } else {
                insert_html_element_named(Tag::Body);
                mode_ = Mode::InBody;
            }
        }
        return text;
    }
    case Mode::InBody:
    case Mode::InCaption:
    case Mode::InCell:
    case Mode::InTemplate:
        in_body_characters(text);
        return {};
    case Mode::Text:
        insert_characters(text);
        return {};
    case Mode::InTable:
    case Mode::InTableBody:
    case Mode::InRow: {
        const Node* node = current();
        if (node->is_html(Tag::Table) || node->is_html(Tag::Tbody) || node->is_html(Tag::Template) ||
            node->is_html(Tag::Tfoot) || node->is_html(Tag::Thead) || node->is_html(Tag::Tr)) {
            pending_table_text_.clear();
            pending_table_text_has_non_space_ = false;
            original_mode_ = mode_;
            mode_ = Mode::InTableText;
            return text;
        }
        foster_parenting_ = true;
        in_body_characters(text);
        foster_parenting_ = false;
        return {};
    }
    case Mode::InTableText: {
        for (char c : text) {
            if (c == '\0') continue;
            if (!is_ascii_whitespace(c)) pending_table_text_has_non_space_ = true;
            pending_table_text_.push_back(c);
        }
        return {};
    }
    case Mode::InColumnGroup: {
        const std::size_t spaces = leading_whitespace(text);
        if (spaces != 0) insert_characters(text.substr(0, spaces));
        text.remove_prefix(spaces);
        if (text.empty()) return text;
        if (!current_is(Tag::Colgroup)) {
            text.remove_prefix(leading_non_whitespace(text));  // ignored
            return text;
        }
        pop();
        mode_ = Mode::InTable;
        return text;
    }
    case Mode::AfterBody:
    case Mode::AfterAfterBody: {
        const std::size_t spaces = leading_whitespace(text);
        if (spaces != 0) in_body_characters(text.substr(0, spaces));
        text.remove_prefix(spaces);
        if (!text.empty()) mode_ = Mode::InBody;
        return text;
    }
    case Mode::InFrameset:
    case Mode::AfterFrameset:
    case Mode::AfterAfterFrameset: {
        // Whitespace is kept, everything else is dropped.
        while (!text.empty()) {
            const std::size_t spaces = leading_whitespace(text);
            if (spaces != 0) {
                if (mode == Mode::AfterAfterFrameset) {
                    in_body_characters(text.substr(0, spaces));
                } else {
                    insert_characters(text.substr(0, spaces));
                }
            }
            text.remove_prefix(spaces);
            text.remove_prefix(leading_non_whitespace(text));
        }
        return {};
    }
    }
    return {};
}

void TreeBuilder::initial(Token& token) {
    if (token.type == TokenType::Comment) {
        insert_comment_into(&document_.root(), token);
        return;
    }
    if (token.type == TokenType::Doctype) {
        Node* doctype = document_.create_doctype(token.has_name ? token.name : std::string_view{},
                                                 token.public_id, token.system_id);
        document_.append_child(&document_.root(), doctype);
        document_.set_quirks_mode(quirks_mode_for_doctype(token));
        mode_ = Mode::BeforeHtml;
        return;
    }
    document_.set_quirks_mode(QuirksMode::Quirks);
    mode_ = Mode::BeforeHtml;
    reprocess();
}

void TreeBuilder::before_html(Token& token) {
    switch (token.type) {
    case TokenType::Doctype:
        return;
    case TokenType::Comment:
        insert_comment_into(&document_.root(), token);
        return;
    case TokenType::StartTag:
        if (token.name == "html") {
            Node* html = create_element(token, Namespace::Html);
            document_.append_child(&document_.root(), html);
            push(html);
            mode_ = Mode::BeforeHead;
            return;
        }
        break;
    case TokenType::EndTag:
        if (!is_end(token, {"head", "body", "html", "br"})) return;
        break;
    default:
        break;
    }
    Node* html = create_element_named(Tag::Html);
    document_.append_child(&document_.root(), html);
    push(html);
    mode_ = Mode::BeforeHead;
    reprocess();
}

void TreeBuilder::before_head(Token& token) {
    switch (token.type) {
    case TokenType::Doctype:
        return;
    case TokenType::Comment:
        insert_comment(token);
        return;
    case TokenType::StartTag:
        if (token.name == "html") {
            in_body(token);
            return;
        }
        if (token.name == "head") {
            head_ = insert_html_element(token);
            mode_ = Mode::InHead;
            return;
        }
        break;
    case TokenType::EndTag:
        if (!is_end(token, {"head", "body", "html", "br"})) return;
        break;
    default:
        break;
    }
    head_ = insert_html_element_named(Tag::Head);
    mode_ = Mode::InHead;
    reprocess();
}

void TreeBuilder::in_head(Token& token) {
    switch (token.type) {
    case TokenType::Doctype:
        return;
    case TokenType::Comment:
        insert_comment(token);
        return;
    case TokenType::StartTag: {
        const Tag tag = lookup_tag(token.name);
        switch (tag) {
        case Tag::Html:
            in_body(token);
            return;
        case Tag::Base:
        case Tag::Basefont:
        case Tag::Bgsound:
        case Tag::Link:
        case Tag::Meta:
            insert_html_element(token);
            pop();
            return;
        case Tag::Title:
            parse_raw_text(token, TokenizerState::RCDATA);
            return;
        case Tag::Noscript:  // the scripting flag is enabled
        case Tag::Noframes:
        case Tag::Style:
            parse_raw_text(token, TokenizerState::RAWTEXT);
            return;
        case Tag::Script:
            parse_raw_text(token, TokenizerState::ScriptData);
            return;
        case Tag::Template:
            insert_html_element(token);
            formatting_.push_marker();
            frameset_ok_ = false;
            mode_ = Mode::InTemplate;
            template_modes_.push_back(Mode::InTemplate);
            return;
        case Tag::Head:
            return;
        default:
            break;
        }
        break;
    }
    case TokenType::EndTag: {
        const Tag tag = lookup_tag(token.name);
        if (tag == Tag::Head) {
            pop();
            mode_ = Mode::AfterHead;
            return;
        }
        if (tag == Tag::Template) {
            if (!template_open()) return;
            generate_all_implied_end_tags_thoroughly();
            pop_until(Tag::Template);
            formatting_.clear_to_last_marker();
            template_modes_.pop_back();
            reset_insertion_mode();
            return;
        }
        if (tag != Tag::Body && tag != Tag::Html && tag != Tag::Br) return;
        break;
    }
    default:
        break;
    }
    pop();  // the head element
    mode_ = Mode::AfterHead;
    reprocess();
}

void TreeBuilder::after_head(Token& token) {
    switch (token.type) {
    case TokenType::Doctype:
        return;
    case TokenType::Comment:
        insert_comment(token);
        return;
    case TokenType::StartTag: {
        const Tag tag = lookup_tag(token.name);
        switch (tag) {
        case Tag::Html:
            in_body(token);
            return;
        case Tag::Body:
            insert_html_element(token);
            frameset_ok_ = false;
            mode_ = Mode::InBody;
            return;
        case Tag::Frameset:
            insert_html_element(token);
            mode_ = Mode::InFrameset;
            return;
        case Tag::Base:
        case Tag::Basefont:
        case Tag::Bgsound:
        case Tag::Link:
        case Tag::Meta:
        case Tag::Noframes:
        case Tag::Script:
        case Tag::Style:
        case Tag::Template:
        case Tag::Title:
            // Elements of the head that come late still go into the head.
            push(head_);
            in_head(token);
            remove_from_stack(head_);
            return;
        case Tag::Head:
            return;
        default:
            break;
        }
        break;
    }
    case TokenType::EndTag:
        if (token.name == "template") {
            in_head(token);
            return;
        }
        if (!is_end(token, {"body", "html", "br"})) return;
        break;
    default:
        break;
    }
    insert_html_element_named(Tag::Body);
    mode_ = Mode::InBody;
    reprocess();
}

void TreeBuilder::text(Token& token) {
    if (token.type == TokenType::EndOfFile) {
        pop();
        mode_ = original_mode_;
        reprocess();
        return;
    }
    if (token.type == TokenType::EndTag) {
        pop();
        mode_ = original_mode_;
    }
}

void TreeBuilder::in_template(Token& token) {
    switch (token.type) {
    case TokenType::Doctype:
    case TokenType::Comment:
        in_body(token);
        return;
    case TokenType::StartTag: {
        const Tag tag = lookup_tag(token.name);
        Mode next = Mode::InBody;
        switch (tag) {
        case Tag::Base:
        case Tag::Basefont:
        case Tag::Bgsound:
        case Tag::Link:
        case Tag::Meta:
        case Tag::Noframes:
        case Tag::Script:
        case Tag::Style:
        case Tag::Template:
        case Tag::Title:
            in_head(token);
            return;
        case Tag::Caption:
        case Tag::Colgroup:
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Thead:
            next = Mode::InTable;
            break;
        case Tag::Col:
            next = Mode::InColumnGroup;
            break;
        case Tag::Tr:
            next = Mode::InTableBody;
            break;
        case Tag::Td:
        case Tag::Th:
            next = Mode::InRow;
            break;
        default:
            break;
        }
        template_modes_.back() = next;
        mode_ = next;
        reprocess();
        return;
    }
    case TokenType::EndTag:
        if (token.name == "template") in_head(token);
        return;
    case TokenType::EndOfFile:
        if (!template_open()) {
            stop_parsing();
            return;
        }
        pop_until(Tag::Template);
        formatting_.clear_to_last_marker();
        template_modes_.pop_back();
        reset_insertion_mode();
        reprocess();
        return;
    default:
        return;
    }
}

void TreeBuilder::after_body(Token& token) {
    switch (token.type) {
    case TokenType::Comment:
        insert_comment_into(open_.bottom(), token);
        return;
    case TokenType::Doctype:
        return;
    case TokenType::StartTag:
        if (token.name == "html") {
            in_body(token);
            return;
        }
        break;
    case TokenType::EndTag:
        if (token.name == "html") {
            mode_ = Mode::AfterAfterBody;
            return;
        }
        break;
    case TokenType::EndOfFile:
        stop_parsing();
        return;
    default:
        break;
    }
    mode_ = Mode::InBody;
    reprocess();
}

void TreeBuilder::in_frameset(Token& token) {
    switch (token.type) {
    case TokenType::Comment:
        insert_comment(token);
        return;
    case TokenType::StartTag: {
        const Tag tag = lookup_tag(token.name);
        if (tag == Tag::Html) {
            in_body(token);
        } else if (tag == Tag::Frameset) {
            insert_html_element(token);
        } else if (tag == Tag::Frame) {
            insert_html_element(token);
            pop();
        } else if (tag == Tag::Noframes) {
            in_head(token);
        }
        return;
    }
    case TokenType::EndTag:
        if (token.name == "frameset") {
            if (current() == open_.bottom()) return;
            pop();
            if (!current_is(Tag::Frameset)) mode_ = Mode::AfterFrameset;
        }
        return;
    case TokenType::EndOfFile:
        stop_parsing();
        return;
    default:
        return;
    }
}

void TreeBuilder::after_frameset(Token& token) {
    switch (token.type) {
    case TokenType::Comment:
        insert_comment(token);
        return;
    case TokenType::StartTag:
        if (token.name == "html") {
            in_body(token);
        } else if (token.name == "noframes") {
            in_head(token);
        }
        return;
    case TokenType::EndTag:
        if (token.name == "html") mode_ = Mode::AfterAfterFrameset;
        return;
    case TokenType::EndOfFile:
        stop_parsing();
        return;
    default:
        return;
    }
}

void TreeBuilder::after_after_body(Token& token) {
    switch (token.type) {
    case TokenType::Comment:
        insert_comment_into(&document_.root(), token);
        return;
    case TokenType::Doctype:
        in_body(token);
        return;
    case TokenType::StartTag:
        if (token.name == "html") {
            in_body(token);
            return;
        }
        break;
    case TokenType::EndOfFile:
        stop_parsing();
        return;
    default:
        break;
    }
    mode_ = Mode::InBody;
    reprocess();
}

void TreeBuilder::after_after_frameset(Token& token) {
    switch (token.type) {
    case TokenType::Comment:
        insert_comment_into(&document_.root(), token);
        return;
    case TokenType::Doctype:
        in_body(token);
        return;
    case TokenType::StartTag:
        if (token.name == "html") {
            in_body(token);
        } else if (token.name == "noframes") {
            in_head(token);
        }
        return;
    case TokenType::EndOfFile:
        stop_parsing();
        return;
    default:
        return;
    }
}

}  // namespace velmora::html
