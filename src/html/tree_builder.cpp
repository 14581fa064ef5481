#include "html/tree_builder.h"

#include "html/ascii_whitespace.h"
#include "html/quirks_mode.h"

namespace velmora::html {
namespace {

// End tags that the modes before the body treat like any other token rather than ignore.
constexpr TagSet kEndTagsBeforeHeadTakes{Tag::Head, Tag::Body, Tag::Html, Tag::Br};
constexpr TagSet kEndTagsInHeadTakes{Tag::Body, Tag::Html, Tag::Br};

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

// The tree construction dispatcher (HTML standard, 13.2.6). A rule that reprocesses the token
// returns Step::Reprocess and the token goes round this loop again: reprocessing by a call
// would nest once per step, and some steps repeat once per open element (the end of the file
// closes every open template in turn).
void TreeBuilder::dispatch(Token& token) {
    const bool is_tag = token.type == TokenType::StartTag || token.type == TokenType::EndTag;
    if (token.type == TokenType::Character) characters_ = token.data;
    Step step = Step::Done;
    do {
        // Looked up on every round: a rule may rename the tag before it reprocesses it.
        const Tag tag = is_tag ? lookup_tag(token.name) : Tag::Other;
        step = uses_html_rules(token, tag) ? process_in_mode(mode_, token, tag) : foreign_content(token, tag);
    } while (step == Step::Reprocess);
}

bool TreeBuilder::uses_html_rules(const Token& token, Tag tag) const {
    const Node* node = current();
    if (node == nullptr || node->element_namespace() == Namespace::Html) return true;
    const bool characters = token.type == TokenType::Character;
    const bool start = token.type == TokenType::StartTag;
    if (is_mathml_text_integration_point(node)) {
        if (characters) return true;
        if (start && tag != Tag::Mglyph && tag != Tag::Malignmark) return true;
    }
    if (start && node->element_namespace() == Namespace::MathMl && node->tag() == Tag::AnnotationXml &&
        tag == Tag::Svg)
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
    return Step::Done;
}

std::string_view TreeBuilder::take_leading_whitespace() {
    const std::string_view spaces = characters_.substr(0, leading_whitespace(characters_));
    characters_.remove_prefix(spaces.size());
    return spaces;
}

void TreeBuilder::insert_leading_whitespace() {
    const std::string_view spaces = take_leading_whitespace();
    if (!spaces.empty()) insert_characters(spaces);
}

TreeBuilder::Step TreeBuilder::initial(Token& token, Tag) {
    switch (token.type) {
    case TokenType::Character:
        take_leading_whitespace();  // ignored
        if (characters_.empty()) return Step::Done;
        break;
    case TokenType::Comment:
        insert_comment_into(&document_.root(), token);
        return Step::Done;
    case TokenType::Doctype: {
        Node* doctype = document_.create_doctype(token.has_name ? token.name : std::string_view{},
                                                 token.public_id, token.system_id);
        document_.append_child(&document_.root(), doctype);
        document_.set_quirks_mode(quirks_mode_for_doctype(token));
        mode_ = Mode::BeforeHtml;
        return Step::Done;
    }
    default:
        break;
    }
    document_.set_quirks_mode(QuirksMode::Quirks);
    return reprocess_in(Mode::BeforeHtml);
}

TreeBuilder::Step TreeBuilder::before_html(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        take_leading_whitespace();  // ignored
        if (characters_.empty()) return Step::Done;
        break;
    case TokenType::Doctype:
        return Step::Done;
    case TokenType::Comment:
        insert_comment_into(&document_.root(), token);
        return Step::Done;
    case TokenType::StartTag:
        if (tag == Tag::Html) {
            Node* html = create_element(token, Namespace::Html);
            document_.append_child(&document_.root(), html);
            push(html);
            mode_ = Mode::BeforeHead;
            return Step::Done;
        }
        break;
    case TokenType::EndTag:
        if (!kEndTagsBeforeHeadTakes.contains(tag)) return Step::Done;
        break;
    default:
        break;
    }
    Node* html = create_element_named(Tag::Html);
    document_.append_child(&document_.root(), html);
    push(html);
    return reprocess_in(Mode::BeforeHead);
}

TreeBuilder::Step TreeBuilder::before_head(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        take_leading_whitespace();  // ignored
        if (characters_.empty()) return Step::Done;
        break;
    case TokenType::Doctype:
        return Step::Done;
    case TokenType::Comment:
        insert_comment(token);
        return Step::Done;
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        if (tag == Tag::Head) {
            head_ = insert_html_element(token);
            mode_ = Mode::InHead;
            return Step::Done;
        }
        break;
    case TokenType::EndTag:
        if (!kEndTagsBeforeHeadTakes.contains(tag)) return Step::Done;
        break;
    default:
        break;
    }
    head_ = insert_html_element_named(Tag::Head);
    return reprocess_in(Mode::InHead);
}

TreeBuilder::Step TreeBuilder::in_head(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        insert_leading_whitespace();
        if (characters_.empty()) return Step::Done;
        break;
    case TokenType::Doctype:
        return Step::Done;
    case TokenType::Comment:
        insert_comment(token);
        return Step::Done;
    case TokenType::StartTag:
        switch (tag) {
        case Tag::Html:
            return in_body(token, tag);
        case Tag::Base:
        case Tag::Basefont:
        case Tag::Bgsound:
        case Tag::Link:
        case Tag::Meta:
            insert_html_element(token);
            pop();
            return Step::Done;
        case Tag::Title:
            parse_raw_text(token, TokenizerState::RCDATA);
            return Step::Done;
        case Tag::Noscript:  // the scripting flag is enabled
        case Tag::Noframes:
        case Tag::Style:
            parse_raw_text(token, TokenizerState::RAWTEXT);
            return Step::Done;
        case Tag::Script:
            parse_raw_text(token, TokenizerState::ScriptData);
            return Step::Done;
        case Tag::Template:
            insert_html_element(token);
            formatting_.push_marker();
            frameset_ok_ = false;
            mode_ = Mode::InTemplate;
            template_modes_.push_back(Mode::InTemplate);
            return Step::Done;
        case Tag::Head:
            return Step::Done;
        default:
            break;
        }
        break;
    case TokenType::EndTag:
        if (tag == Tag::Head) {
            pop();
            mode_ = Mode::AfterHead;
            return Step::Done;
        }
        if (tag == Tag::Template) {
            if (!template_open()) return Step::Done;
            generate_all_implied_end_tags_thoroughly();
            pop_until(Tag::Template);
            formatting_.clear_to_last_marker();
            template_modes_.pop_back();
            mode_ = appropriate_mode();
            return Step::Done;
        }
        if (!kEndTagsInHeadTakes.contains(tag)) return Step::Done;
        break;
    default:
        break;
    }
    pop();  // the head element
    return reprocess_in(Mode::AfterHead);
}

TreeBuilder::Step TreeBuilder::after_head(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        insert_leading_whitespace();
        if (characters_.empty()) return Step::Done;
        break;
    case TokenType::Doctype:
        return Step::Done;
    case TokenType::Comment:
        insert_comment(token);
        return Step::Done;
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        if (tag == Tag::Body) {
            insert_html_element(token);
            frameset_ok_ = false;
            mode_ = Mode::InBody;
            return Step::Done;
        }
        if (tag == Tag::Frameset) {
            insert_html_element(token);
            mode_ = Mode::InFrameset;
            return Step::Done;
        }
        if (kHeadElementTags.contains(tag)) {
            // Elements of the head that come late still go into the head.
            push(head_);
            const Step step = in_head(token, tag);
            remove_from_stack(head_);
            return step;
        }
        if (tag == Tag::Head) return Step::Done;
        break;
    case TokenType::EndTag:
        if (tag == Tag::Template) return in_head(token, tag);
        if (!kEndTagsInHeadTakes.contains(tag)) return Step::Done;
        break;
    default:
        break;
    }
    insert_html_element_named(Tag::Body);
    return reprocess_in(Mode::InBody);
}

TreeBuilder::Step TreeBuilder::text(Token& token, Tag) {
    switch (token.type) {
    case TokenType::Character:
        insert_characters(characters_);
        characters_ = {};
        return Step::Done;
    case TokenType::EndOfFile:
        pop();
        return reprocess_in(original_mode_);
    case TokenType::EndTag:
        pop();
        mode_ = original_mode_;
        return Step::Done;
    default:
        return Step::Done;
    }
}

TreeBuilder::Step TreeBuilder::in_template(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
    case TokenType::Doctype:
    case TokenType::Comment:
        return in_body(token, tag);
    case TokenType::StartTag: {
        if (kHeadElementTags.contains(tag)) return in_head(token, tag);
        Mode next = Mode::InBody;
        switch (tag) {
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
        pop_until(Tag::Template);
        formatting_.clear_to_last_marker();
        template_modes_.pop_back();
        return reprocess_in(appropriate_mode());
    }
    return Step::Done;
}

TreeBuilder::Step TreeBuilder::after_body(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character: {
        const std::string_view spaces = take_leading_whitespace();
        if (!spaces.empty()) in_body_characters(spaces);
        if (characters_.empty()) return Step::Done;
        break;
    }
    case TokenType::Comment:
        insert_comment_into(open_.bottom(), token);
        return Step::Done;
    case TokenType::Doctype:
        return Step::Done;
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        break;
    case TokenType::EndTag:
        if (tag == Tag::Html) {
            mode_ = Mode::AfterAfterBody;
            return Step::Done;
        }
        break;
    case TokenType::EndOfFile:
        stop_parsing();
        return Step::Done;
    }
    return reprocess_in(Mode::InBody);
}

// Whitespace is kept, everything else is dropped.
void TreeBuilder::frameset_characters(bool in_body_rules) {
    while (!characters_.empty()) {
        const std::string_view spaces = take_leading_whitespace();
        if (!spaces.empty()) {
            if (in_body_rules) {
                in_body_characters(spaces);
            } else {
                insert_characters(spaces);
            }
        }
        characters_.remove_prefix(leading_non_whitespace(characters_));
    }
}

TreeBuilder::Step TreeBuilder::in_frameset(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        frameset_characters(false);
        return Step::Done;
    case TokenType::Comment:
        insert_comment(token);
        return Step::Done;
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        if (tag == Tag::Noframes) return in_head(token, tag);
        if (tag == Tag::Frameset) {
            insert_html_element(token);
        } else if (tag == Tag::Frame) {
            insert_html_element(token);
            pop();
        }
        return Step::Done;
    case TokenType::EndTag:
        if (tag == Tag::Frameset) {
            if (current() == open_.bottom()) return Step::Done;
            pop();
            if (!current_is(Tag::Frameset)) mode_ = Mode::AfterFrameset;
        }
        return Step::Done;
    case TokenType::EndOfFile:
        stop_parsing();
        return Step::Done;
    default:
        return Step::Done;
    }
}

TreeBuilder::Step TreeBuilder::after_frameset(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        frameset_characters(false);
        return Step::Done;
    case TokenType::Comment:
        insert_comment(token);
        return Step::Done;
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        if (tag == Tag::Noframes) return in_head(token, tag);
        return Step::Done;
    case TokenType::EndTag:
        if (tag == Tag::Html) mode_ = Mode::AfterAfterFrameset;
        return Step::Done;
    case TokenType::EndOfFile:
        stop_parsing();
        return Step::Done;
    default:
        return Step::Done;
    }
}

TreeBuilder::Step TreeBuilder::after_after_body(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character: {
        const std::string_view spaces = take_leading_whitespace();
        if (!spaces.empty()) in_body_characters(spaces);
        if (characters_.empty()) return Step::Done;
        break;
    }
    case TokenType::Comment:
        insert_comment_into(&document_.root(), token);
        return Step::Done;
    case TokenType::Doctype:
        return in_body(token, tag);
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        break;
    case TokenType::EndOfFile:
        stop_parsing();
        return Step::Done;
    default:
        break;
    }
    return reprocess_in(Mode::InBody);
}

TreeBuilder::Step TreeBuilder::after_after_frameset(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        frameset_characters(true);
        return Step::Done;
    case TokenType::Comment:
        insert_comment_into(&document_.root(), token);
        return Step::Done;
    case TokenType::Doctype:
        return in_body(token, tag);
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        if (tag == Tag::Noframes) return in_head(token, tag);
        return Step::Done;
    case TokenType::EndOfFile:
        stop_parsing();
        return Step::Done;
    default:
        return Step::Done;
    }
}

}  // namespace velmora::html
