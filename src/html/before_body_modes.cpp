// The insertion modes from the start of the document to the body (HTML standard, 13.2.6.4.1 to
// 13.2.6.4.6): "initial", "before html", "before head", "in head" and "after head".

#include "html/tree_builder.h"

#include "html/ascii_whitespace.h"
#include "html/quirks_mode.h"

namespace velmora::html {

namespace {

// End tags that the modes before the body treat like any other token rather than ignore.
constexpr TagSet end_tags_before_head_takes{Tag::Head, Tag::Body, Tag::Html, Tag::Br};
// Head is absent from this set. in_head handles the head end tag itself, and after_head ignores
// it.
constexpr TagSet end_tags_in_head_takes{Tag::Body, Tag::Html, Tag::Br};

}  // namespace

// Leading whitespace is dropped and comments go to the document node.
TreeBuilder::Step TreeBuilder::initial(Token& token, Tag) {
    switch (token.type) {
    case TokenType::Character:
        take_leading_whitespace();  // ignored
        if (characters_.empty()) return Step::Done;
        break;
    case TokenType::Comment: insert_comment_into(&document_.root(), token); return Step::Done;
    case TokenType::Doctype: {
        // A doctype token without a name gives a doctype node with an empty name. The identifiers
        // are passed as they are.
        Node* doctype = document_.create_doctype(token.has_name ? token.name : std::string_view{}, token.public_id,
                                                 token.system_id);
        document_.append_child(&document_.root(), doctype);
        document_.set_quirks_mode(quirks_mode_for_doctype(token));
        mode_ = Mode::BeforeHtml;
        return Step::Done;
    }
    default: break;
    }
    // Any other token before a doctype sets quirks mode, then it is handled again in BeforeHtml.
    document_.set_quirks_mode(QuirksMode::Quirks);
    return reprocess_in(Mode::BeforeHtml);
}

TreeBuilder::Step TreeBuilder::before_html(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        take_leading_whitespace();  // ignored
        if (characters_.empty()) return Step::Done;
        break;
    case TokenType::Doctype: return Step::Done;
    case TokenType::Comment: insert_comment_into(&document_.root(), token); return Step::Done;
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
        // End tags other than head, body, html and br are ignored. Those four create the implied
        // html element like content does.
        if (!end_tags_before_head_takes.contains(tag)) return Step::Done;
        break;
    default: break;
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
    case TokenType::Doctype: return Step::Done;
    case TokenType::Comment: insert_comment(token); return Step::Done;
    case TokenType::StartTag:
        if (tag == Tag::Html) return in_body(token, tag);
        if (tag == Tag::Head) {
            // head_ is kept so that after_head can push the head element back when head content
            // arrives late.
            head_ = insert_html_element(token);
            mode_ = Mode::InHead;
            return Step::Done;
        }
        break;
    case TokenType::EndTag:
        if (!end_tags_before_head_takes.contains(tag)) return Step::Done;
        break;
    default: break;
    }
    // An implied head is remembered in head_ just like an explicit one.
    head_ = insert_html_element_named(Tag::Head);
    return reprocess_in(Mode::InHead);
}

TreeBuilder::Step TreeBuilder::in_head(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        // Leading whitespace is inserted as text. Any other text breaks out, closes the head and
        // is handled in after head.
        insert_leading_whitespace();
        if (characters_.empty()) return Step::Done;
        break;
    case TokenType::Doctype: return Step::Done;
    case TokenType::Comment: insert_comment(token); return Step::Done;
    case TokenType::StartTag:
        switch (tag) {
        case Tag::Html: return in_body(token, tag);
        case Tag::Base:
        case Tag::Basefont:
        case Tag::Bgsound:
        case Tag::Link:
        case Tag::Meta:
            insert_html_element(token);
            // These elements are popped as soon as they are inserted, so they take no children.
            pop();
            return Step::Done;
        case Tag::Title: parse_raw_text(token, TokenizerState::Rcdata); return Step::Done;
        case Tag::Noscript:  // the scripting flag is enabled
        case Tag::Noframes:
        case Tag::Style: parse_raw_text(token, TokenizerState::Rawtext); return Step::Done;
        case Tag::Script: parse_raw_text(token, TokenizerState::ScriptData); return Step::Done;
        case Tag::Template:
            insert_html_element(token);
            // The marker is the point that clear_to_last_marker goes back to when this template's
            // end tag arrives.
            formatting_.push_marker();
            frameset_ok_ = false;
            mode_ = Mode::InTemplate;
            // The mode is set both as current and on template_modes_. The end tag pops that entry
            // and lets appropriate_mode choose what comes next.
            template_modes_.push_back(Mode::InTemplate);
            return Step::Done;
        case Tag::Head: return Step::Done;
        default: break;
        }
        break;
    case TokenType::EndTag:
        if (tag == Tag::Head) {
            pop();
            mode_ = Mode::AfterHead;
            return Step::Done;
        }
        if (tag == Tag::Template) {
            // A template end tag with no template open is ignored.
            if (!template_open()) return Step::Done;
            generate_all_implied_end_tags_thoroughly();
            pop_until(Tag::Template);
            formatting_.clear_to_last_marker();
            template_modes_.pop_back();
            mode_ = appropriate_mode();
            return Step::Done;
        }
        // End tags other than head, template, body, html and br are ignored.
        if (!end_tags_in_head_takes.contains(tag)) return Step::Done;
        break;
    default: break;
    }
    // Anything else pops the current node and is reprocessed in after head.
    pop();  // the head element
    return reprocess_in(Mode::AfterHead);
}

TreeBuilder::Step TreeBuilder::after_head(Token& token, Tag tag) {
    switch (token.type) {
    case TokenType::Character:
        insert_leading_whitespace();
        if (characters_.empty()) return Step::Done;
        break;
    case TokenType::Doctype: return Step::Done;
    case TokenType::Comment: insert_comment(token); return Step::Done;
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
        if (head_element_tags.contains(tag)) {
            // Elements of the head that come late still go into the head.
            push(head_);
            const Step step = in_head(token, tag);
            remove_from_stack(head_);
            return step;
        }
        if (tag == Tag::Head) return Step::Done;
        break;
    case TokenType::EndTag:
        // A template end tag goes straight to the head rules, which close any open template.
        if (tag == Tag::Template) return in_head(token, tag);
        if (!end_tags_in_head_takes.contains(tag)) return Step::Done;
        break;
    default: break;
    }
    // Any other token gets an implied body and is handled again in body.
    insert_html_element_named(Tag::Body);
    return reprocess_in(Mode::InBody);
}

}  // namespace velmora::html
