#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/attribute_name_index.h"
#include "html/token.h"

namespace velmora::html {

// The states that the tree builder (or a test) can switch the tokenizer into.
enum class TokenizerState : std::uint8_t { Data, Rcdata, Rawtext, ScriptData, Plaintext, CdataSection };

// The HTML tokenizer of the WHATWG standard (section 13.2.5) over valid UTF-8 input. It applies
// the input stream preprocessing itself: a U+FEFF at the very start is dropped, CR LF and lone
// CR become LF.
//
// The input is borrowed and must outlive the tokenizer (unless it held a CR, in which case the
// tokenizer works on its own preprocessed copy). Only ASCII bytes steer the state machine; every
// other byte is carried through unchanged, so the tokenizer works on the bytes without decoding.
//
// The tokenizer stops right behind each token it hands out, so a state set between two tokens
// takes effect exactly behind the last one. Characters are handed out as one Character token per
// run; a run also ends before "<![CDATA[", so that the tree builder has seen the characters
// before the tokenizer asks whether CDATA sections are allowed.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view input);

    // Fills `token` with the next token; after EndOfFile it keeps returning EndOfFile. The
    // strings of `token` are swapped with the tokenizer's own buffers, so passing the same
    // Token every time lets both sides keep their capacity.
    void next(Token& token);

    // Called by the tree builder between tokens.
    void set_state(TokenizerState state);
    // The "appropriate end tag" test compares with the last start tag's name.
    void set_last_start_tag(std::string_view name);
    // Whether "<![CDATA[" opens a CDATA section: true while the adjusted current node is an
    // element that is not in the HTML namespace.
    void set_cdata_allowed(bool allowed);

private:
    // The states of section 13.2.5, less the character reference states: a character reference
    // emits no token of its own, so it is decoded in one go (decode_character_reference).
    enum class State : std::uint8_t {
        Data,
        Rcdata,
        Rawtext,
        ScriptData,
        Plaintext,
        TagOpen,
        EndTagOpen,
        TagName,
        RcdataLessThanSign,
        RcdataEndTagOpen,
        RcdataEndTagName,
        RawtextLessThanSign,
        RawtextEndTagOpen,
        RawtextEndTagName,
        ScriptDataLessThanSign,
        ScriptDataEndTagOpen,
        ScriptDataEndTagName,
        ScriptDataEscapeStart,
        ScriptDataEscapeStartDash,
        ScriptDataEscaped,
        ScriptDataEscapedDash,
        ScriptDataEscapedDashDash,
        ScriptDataEscapedLessThanSign,
        ScriptDataEscapedEndTagOpen,
        ScriptDataEscapedEndTagName,
        ScriptDataDoubleEscapeStart,
        ScriptDataDoubleEscaped,
        ScriptDataDoubleEscapedDash,
        ScriptDataDoubleEscapedDashDash,
        ScriptDataDoubleEscapedLessThanSign,
        ScriptDataDoubleEscapeEnd,
        BeforeAttributeName,
        AttributeName,
        AfterAttributeName,
        BeforeAttributeValue,
        AttributeValueDoubleQuoted,
        AttributeValueSingleQuoted,
        AttributeValueUnquoted,
        AfterAttributeValueQuoted,
        SelfClosingStartTag,
        BogusComment,
        MarkupDeclarationOpen,
        CommentStart,
        CommentStartDash,
        Comment,
        CommentLessThanSign,
        CommentLessThanSignBang,
        CommentLessThanSignBangDash,
        CommentLessThanSignBangDashDash,
        CommentEndDash,
        CommentEnd,
        CommentEndBang,
        DOCTYPE,
        BeforeDOCTYPEName,
        DOCTYPEName,
        AfterDOCTYPEName,
        AfterDOCTYPEPublicKeyword,
        BeforeDOCTYPEPublicIdentifier,
        DOCTYPEPublicIdentifierDoubleQuoted,
        DOCTYPEPublicIdentifierSingleQuoted,
        AfterDOCTYPEPublicIdentifier,
        BetweenDOCTYPEPublicAndSystemIdentifiers,
        AfterDOCTYPESystemKeyword,
        BeforeDOCTYPESystemIdentifier,
        DOCTYPESystemIdentifierDoubleQuoted,
        DOCTYPESystemIdentifierSingleQuoted,
        AfterDOCTYPESystemIdentifier,
        BogusDOCTYPE,
        CdataSection,
        CdataSectionBracket,
        CdataSectionEnd,
        // A token was emitted together with the end of the file: only EndOfFile follows.
        EndOfFile,
    };

    // What run() stopped for.
    enum class Ready : std::uint8_t { Nothing, Current, Characters, EndOfFile };

    void run();
    int consume() noexcept;
    int peek() const noexcept;
    void reconsume_in(State state, int c) noexcept;
    bool next_bytes_are(std::string_view expected) const noexcept;
    bool next_bytes_are_ignoring_ascii_case(std::string_view expected) const noexcept;
    void append_run(std::string& out, const bool* stops);

    void begin_tag(TokenType type);
    void begin_comment();
    void begin_doctype();
    void begin_attribute();
    void finish_attribute_name();
    Attribute& attribute() noexcept;
    bool is_appropriate_end_tag() const noexcept;
    void emit_current();
    void end_tag_name(State text_state);

    void decode_character_reference();
    bool returns_to_attribute_value() const noexcept;
    void append_decoded(std::string_view text);
    void flush_reference();

    void hand_out_characters(Token& token);
    void hand_out_current(Token& token);
    void hand_out_end_of_file(Token& token);
    void retire_attributes(std::vector<Attribute>& attributes, std::size_t keep);

    std::string preprocessed_;  // the input with CRs normalised, when it had any
    std::string_view input_;
    std::size_t pos_ = 0;
    State state_ = State::Data;
    State return_state_ = State::Data;  // where a character reference goes on
    Ready ready_ = Ready::Nothing;

    // The tag, comment or DOCTYPE being built; comments use `data`.
    Token current_;
    TokenType current_type_ = TokenType::EndOfFile;
    std::size_t attribute_count_ = 0;          // attributes of current_ in use; the rest are spares
    bool attribute_dropped_ = false;           // the attribute being read repeats an earlier name
    Attribute dropped_attribute_;              // receives the value of such an attribute
    std::vector<Attribute> spare_attributes_;  // cleared attributes kept for their capacity
    AttributeNameIndex attribute_names_;

    std::string characters_;  // the run of characters not yet handed out
    std::string temporary_buffer_;
    std::string last_start_tag_;
    std::size_t reference_start_ = 0;  // position of the '&' of the reference being decoded
    bool cdata_allowed_ = false;
};

}  // namespace velmora::html
