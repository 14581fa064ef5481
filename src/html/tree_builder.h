#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "html/active_formatting_list.h"
#include "html/document.h"
#include "html/open_elements.h"
#include "html/token.h"
#include "html/tokenizer.h"

namespace velmora::html {

// The tree construction stage of the WHATWG HTML parser (HTML standard, 13.2.6) for a whole
// document with the scripting flag enabled. It pulls tokens from the tokenizer, tells the
// tokenizer about the state switches that elements imply, and builds the tree in the document.
// Parse errors are recovered from as the standard prescribes and not recorded.
class TreeBuilder {
public:
    TreeBuilder(Document& document, Tokenizer& tokenizer);

    // Runs the parse to the end of the input.
    void run();

private:
    enum class Mode : std::uint8_t {
        Initial,
        BeforeHtml,
        BeforeHead,
        InHead,
        AfterHead,
        InBody,
        Text,
        InTable,
        InTableText,
        InCaption,
        InColumnGroup,
        InTableBody,
        InRow,
        InCell,
        InTemplate,
        AfterBody,
        InFrameset,
        AfterFrameset,
        AfterAfterBody,
        AfterAfterFrameset,
    };

    // Where a node goes: into `parent`, before `before` (at the end when nullptr).
    struct InsertionPlace {
        Node* parent = nullptr;
        Node* before = nullptr;
    };

    // The select elements whose options the parser tracks for their selectedcontent element.
    struct SelectState {
        Node* selected = nullptr;         // the option whose selectedness is true
        Node* selectedcontent = nullptr;  // the first selectedcontent element inside
        bool single = true;               // no multiple attribute and a display size of 1
        bool multiple = false;
    };

    // What a rule leaves to the dispatcher once it is done with a token: nothing, or the token
    // to be processed again in the insertion mode then current (see reprocess_in).
    enum class [[nodiscard]] Step : bool { Done, Reprocess };

    // --- Dispatch (tree_builder.cpp) ---
    // Every rule of an insertion mode takes the token and its tag (Tag::Other for tokens other
    // than tags). A character token is taken in pieces: a rule consumes a leading part of
    // characters_ and reprocesses the token for the rest.
    void dispatch(Token& token);
    bool uses_html_rules(const Token& token, Tag tag) const;
    Step process_in_mode(Mode mode, Token& token, Tag tag);
    Step reprocess_in(Mode mode) {
        mode_ = mode;
        return Step::Reprocess;
    }
    // Takes the leading ASCII whitespace of characters_ and returns it, inserts it, or processes
    // it by the in body rules.
    std::string_view take_leading_whitespace();
    void insert_leading_whitespace();
    void leading_whitespace_in_body();

    // The start tags that the modes of the body and after the head hand to the in head rules.
    static constexpr TagSet head_element_tags{Tag::Base,     Tag::Basefont, Tag::Bgsound, Tag::Link,     Tag::Meta,
                                              Tag::Noframes, Tag::Script,   Tag::Style,   Tag::Template, Tag::Title};

    static constexpr TagSet heading_tags{Tag::H1, Tag::H2, Tag::H3, Tag::H4, Tag::H5, Tag::H6};

    // --- Up to the body (before_body_modes.cpp) ---
    Step initial(Token& token, Tag tag);
    Step before_html(Token& token, Tag tag);
    Step before_head(Token& token, Tag tag);
    Step in_head(Token& token, Tag tag);
    Step after_head(Token& token, Tag tag);

    // --- Text and template contents (text_and_template_modes.cpp) ---
    Step text(Token& token, Tag tag);
    Step in_template(Token& token, Tag tag);

    // --- After the body, and framesets (after_body_modes.cpp) ---
    Step after_body(Token& token, Tag tag);
    Step in_frameset(Token& token, Tag tag);
    Step after_frameset(Token& token, Tag tag);
    Step after_after_body(Token& token, Tag tag);
    Step after_after_frameset(Token& token, Tag tag);
    void frameset_characters(bool in_body_rules);

    // --- In body (in_body_mode.cpp) ---
    Step in_body(Token& token, Tag tag);
    Step in_body_start_tag(Token& token, Tag tag);
    Step in_body_end_tag(Token& token, Tag tag);
    void in_body_characters(std::string_view text);
    void any_other_end_tag(const Token& token, Tag tag);
    // Returns false when the token is to be handled as "any other end tag".
    bool adoption_agency(Tag subject);

    // --- Tables (table_modes.cpp) ---
    Step in_table(Token& token, Tag tag);
    Step in_table_anything_else(Token& token, Tag tag);
    Step in_table_text(Token& token, Tag tag);
    Step in_caption(Token& token, Tag tag);
    Step in_column_group(Token& token, Tag tag);
    Step in_table_body(Token& token, Tag tag);
    Step in_row(Token& token, Tag tag);
    Step in_cell(Token& token, Tag tag);
    void flush_pending_table_text();
    void clear_stack_to_table_context();
    void clear_stack_to_table_body_context();
    void clear_stack_to_table_row_context();
    void close_cell();

    // --- Foreign content (foreign_content.cpp) ---
    Step foreign_content(Token& token, Tag tag);
    void foreign_characters(std::string_view text);
    static bool breaks_out_of_foreign_content(const Token& token, Tag tag);
    bool is_mathml_text_integration_point(const Node* element) const;
    bool is_html_integration_point(const Node* element) const;
    void pop_to_html_content();

    // --- Elements and insertion (tree_builder_insertion.cpp) ---
    InsertionPlace appropriate_place(Node* override_target = nullptr) const;
    void insert_at(const InsertionPlace& place, Node* node);
    void insert_characters(std::string_view text);
    void insert_comment(const Token& token);
    void insert_comment_into(Node* parent, const Token& token);
    Node* create_element(const Token& token, Namespace name_space);
    Node* create_element_named(Tag tag);
    Node* clone_element(const Node* original);
    Node* insert_html_element(const Token& token);
    Node* insert_html_element_named(Tag tag);
    Node* insert_foreign_element(const Token& token, Namespace name_space);
    void insert_element_and_push(Node* element, const InsertionPlace& place);
    void push(Node* element);
    void parse_raw_text(const Token& token, TokenizerState state);
    std::uint32_t intern_name(std::string_view lower_name);
    std::uint32_t name_id(Tag tag, std::string_view lower_name) const;
    static std::uint16_t categories_of(const Node* element);
    void add_missing_attributes(Node* element, const Token& token);

    // --- The stack and the list (tree_builder_stack.cpp) ---
    Node* current() const { return open_.current(); }
    bool current_is(Tag tag) const;
    bool current_is_one_of(const TagSet& tags) const;
    bool in_scope(Tag tag, Scope scope = Scope::Default) const;
    bool template_open() const;
    Node* pop();
    void remove_from_stack(Node* element);
    void pop_until(Tag tag);
    void pop_until_node(const Node* element);
    void pop_until_heading();
    void generate_implied_end_tags(Tag except = Tag::Other);
    void generate_all_implied_end_tags_thoroughly();
    void close_p_element();
    void reconstruct_active_formatting_elements();
    // The mode that "reset the insertion mode appropriately" picks.
    Mode appropriate_mode() const;
    void stop_parsing();
    void element_popped(Node* element);
    void note_inserted_element(Node* element);
    Node* select_of_new_element() const;
    Node* select_of_new_option() const;
    void clone_option_into_selectedcontent(const Node* option, Node* selectedcontent);

    Document& document_;
    Tokenizer& tokenizer_;
    OpenElements open_;
    ActiveFormattingList formatting_;
    Mode mode_ = Mode::Initial;
    Mode original_mode_ = Mode::Initial;
    std::vector<Mode> template_modes_;
    Node* head_ = nullptr;
    Node* form_ = nullptr;
    bool frameset_ok_ = true;
    bool foster_parenting_ = false;
    bool ignore_next_newline_ = false;
    bool stopped_ = false;
    // The characters of the current character token that no rule has taken yet.
    std::string_view characters_;

    std::string pending_table_text_;
    bool pending_table_text_has_non_space_ = false;

    // Names of unknown elements, numbered from known_tag_count on.
    std::unordered_map<std::string_view, std::uint32_t> name_ids_;
    std::vector<std::string_view> interned_names_;
    std::vector<std::uint32_t> element_name_ids_;  // by element index
    std::vector<bool> html_integration_points_;    // annotation-xml elements, by index
    // The attribute names of the html and body elements, once later tags add attributes.
    std::unordered_map<const Node*, std::unordered_set<std::string_view>> attribute_names_;
    std::unordered_map<const Node*, SelectState> selects_;
    std::unordered_map<const Node*, Node*> option_selects_;  // option -> its select
};

}  // namespace velmora::html
