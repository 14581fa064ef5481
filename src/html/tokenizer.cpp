/*
 * Turns the input bytes into HTML tokenizer tokens, one token for each call to next(). run() steps
 * through the states until a token or the end is ready, gathering text in characters_ and the tag,
 * comment or DOCTYPE being built in current_. next() always hands out the pending text before the
 * token that ended it. Between calls the tree builder can change the state, the last start tag and
 * whether CDATA is allowed. Handing out swaps buffers with the caller's Token and keeps unused
 * attributes as spares, so string capacity is reused from token to token.
 */
#include "html/tokenizer.h"

#include <array>
#include <utility>

#include "html/named_entities.h"
#include "html/numeric_character_reference.h"
#include "unicode/utf8.h"

namespace velmora::html {

namespace {

// consume() and peek() return bytes as 0 to 255, so -1 never collides with an input byte.
constexpr int end_of_input = -1;
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

constexpr bool is_upper_alpha(int c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower_alpha(int c) noexcept { return c >= 'a' && c <= 'z'; }
constexpr bool is_alpha(int c) noexcept { return is_upper_alpha(c) || is_lower_alpha(c); }
constexpr bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_alphanumeric(int c) noexcept { return is_alpha(c) || is_digit(c); }
// Tab, LF, FF and space: the whitespace of the tokenizer (CR is gone after preprocessing).
constexpr bool is_space(int c) noexcept { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
// Only ASCII capitals change; other bytes, including the bytes of multi-byte characters, pass
// through unchanged.
constexpr char to_lower(int c) noexcept { return static_cast<char>(is_upper_alpha(c) ? c + 0x20 : c); }

// Returns -1 for anything that is not a hex digit, which ends the digit loop of a numeric
// reference; for example 'c' gives 12.
int hex_digit_value(int c) noexcept {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes at which a state has to look; the runs between them are copied at once.
struct StopBytes {
    // The table is indexed by byte value, and append_run stops at every byte marked true.
    std::array<bool, 256> stops{};
    constexpr StopBytes(std::string_view bytes) {
        for (const char b : bytes) stops[static_cast<unsigned char>(b)] = true;
    }
};

using namespace std::string_view_literals;
// The sv literals keep their embedded NUL, where a plain string literal would end, so NUL is a
// stop byte in each of these states.
constexpr StopBytes data_stops("<&\0"sv);
constexpr StopBytes raw_text_stops("<\0"sv);
constexpr StopBytes plaintext_stops("\0"sv);
constexpr StopBytes script_escaped_stops("-<\0"sv);
constexpr StopBytes comment_stops("<-\0"sv);
constexpr StopBytes double_quoted_stops("\"&\0"sv);
constexpr StopBytes single_quoted_stops("'&\0"sv);
// Only ']' stops a CDATA section, so NUL bytes are copied into its text unchanged.
constexpr StopBytes cdata_stops("]"sv);

}  // namespace

// With no CR in the input, input_ views the caller's bytes directly, so they must outlive the
// tokenizer; otherwise input_ views the owned copy in preprocessed_.
Tokenizer::Tokenizer(std::string_view input) {
    // A leading three-byte marker is removed once, before any state sees the input.
    if (input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);
    if (input.find('\r') == std::string_view::npos) {
        input_ = input;
        return;
    }
    preprocessed_.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] != '\r') {
            preprocessed_.push_back(input[i]);
            continue;
        }
        // Each CR becomes LF, and a CR LF pair becomes one LF: "a\r\nb\rc" gives "a\nb\nc".
        preprocessed_.push_back('\n');
        if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
    }
    input_ = preprocessed_;
}

// Maps the tree builder's TokenizerState onto the internal State; this only changes where the next
// run() starts.
void Tokenizer::set_state(TokenizerState state) {
    switch (state) {
    case TokenizerState::Data: state_ = State::Data; break;
    case TokenizerState::Rcdata: state_ = State::Rcdata; break;
    case TokenizerState::Rawtext: state_ = State::Rawtext; break;
    case TokenizerState::ScriptData: state_ = State::ScriptData; break;
    case TokenizerState::Plaintext: state_ = State::Plaintext; break;
    case TokenizerState::CdataSection: state_ = State::CdataSection; break;
    }
}

// is_appropriate_end_tag compares end tag names against this name; emit_current also updates it
// for every start tag.
void Tokenizer::set_last_start_tag(std::string_view name) { last_start_tag_.assign(name); }

void Tokenizer::set_cdata_allowed(bool allowed) { cdata_allowed_ = allowed; }

// run() resumes only when nothing is queued. A token emitted by run() waits as Current while the
// text gathered before it goes out on this call. Once ready_ is EndOfFile, run() is not called
// again, and every later call yields an end-of-file token after any last text.
void Tokenizer::next(Token& token) {
    if (ready_ == Ready::Nothing || ready_ == Ready::Characters) {
        ready_ = Ready::Nothing;
        run();
    }
    // A run of characters always goes out before the token that ended it.
    if (!characters_.empty()) {
        // The token that ended the text, if any, stays queued as Current, and the following call
        // hands it out without running.
        hand_out_characters(token);
        // Characters was set only to stop run() so the text could go out. Clearing it makes the
        // next call run again from the unchanged state and position.
        if (ready_ == Ready::Characters) ready_ = Ready::Nothing;
        return;
    }
    if (ready_ == Ready::Current) {
        ready_ = Ready::Nothing;
        hand_out_current(token);
        return;
    }
    hand_out_end_of_file(token);
}

// ---- input -------------------------------------------------------------------------------

int Tokenizer::consume() noexcept {
    // Past the end it returns end_of_input without moving pos_, so repeated reads at the end stay
    // there.
    return pos_ < input_.size() ? static_cast<unsigned char>(input_[pos_++]) : end_of_input;
}

int Tokenizer::peek() const noexcept {
    return pos_ < input_.size() ? static_cast<unsigned char>(input_[pos_]) : end_of_input;
}

// The end of the file was not consumed, so only a real character steps back.
void Tokenizer::reconsume_in(State state, int c) noexcept {
    if (c != end_of_input) --pos_;
    state_ = state;
}

// A case-sensitive look-ahead that consumes nothing; the caller advances pos_ on a match.
bool Tokenizer::next_bytes_are(std::string_view expected) const noexcept {
    return input_.substr(pos_).starts_with(expected);
}

// expected must be lower-case, since only the input side is folded. A remainder shorter than
// expected fails at once.
bool Tokenizer::next_bytes_are_ignoring_ascii_case(std::string_view expected) const noexcept {
    if (input_.size() - pos_ < expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (to_lower(static_cast<unsigned char>(input_[pos_ + i])) != expected[i]) return false;
    }
    return true;
}

// Copies the bytes from the current position up to the next stop byte (or the end).
void Tokenizer::append_run(std::string& out, const bool* stops) {
    // A tight scan through the stop table replaces one trip through the state switch per byte. The
    // stop byte itself is left for the caller's consume().
    const std::size_t start = pos_;
    const std::size_t n = input_.size();
    while (pos_ < n && !stops[static_cast<unsigned char>(input_[pos_])]) ++pos_;
    out.append(input_.data() + start, pos_ - start);
}

// ---- tokens being built ------------------------------------------------------------------

void Tokenizer::begin_tag(TokenType type) {
    // Only the name, the flag and the counters are reset. The attribute vector keeps its entries,
    // which begin_attribute overwrites in place and hand_out_current trims to attribute_count_.
    current_type_ = type;
    current_.name.clear();
    current_.self_closing = false;
    attribute_count_ = 0;
    attribute_dropped_ = false;
    attribute_names_.clear();
}

void Tokenizer::begin_comment() {
    current_type_ = TokenType::Comment;
    current_.data.clear();
}

// Every DOCTYPE field is reset, because current_ may hold a caller's earlier DOCTYPE after the
// swap in hand_out_current.
void Tokenizer::begin_doctype() {
    current_type_ = TokenType::Doctype;
    current_.name.clear();
    current_.public_id.clear();
    current_.system_id.clear();
    current_.has_name = false;
    current_.has_public_id = false;
    current_.has_system_id = false;
    current_.force_quirks = false;
}

// Reuses an attribute left over from an earlier tag when there is one, for its capacity.
void Tokenizer::begin_attribute() {
    std::vector<Attribute>& attributes = current_.attributes;
    // A new slot is needed only when every entry is in use. A spare from retire_attributes is
    // preferred to a fresh one, for its buffers.
    if (attribute_count_ == attributes.size()) {
        if (spare_attributes_.empty()) {
            attributes.emplace_back();
        } else {
            attributes.push_back(std::move(spare_attributes_.back()));
            spare_attributes_.pop_back();
        }
    }
    // The name and value are cleared because a reused slot still holds an earlier attribute's
    // text.
    Attribute& attribute = attributes[attribute_count_++];
    attribute.name.clear();
    attribute.value.clear();
    attribute_dropped_ = false;
}

// On leaving the attribute name state: an attribute whose name the tag already has is dropped,
// but its value is still read (into dropped_attribute_).
void Tokenizer::finish_attribute_name() {
    if (attribute_dropped_) return;
    // add_if_new is given the slot at attribute_count_ - 1 and returns false when the tag already
    // has that name.
    if (attribute_names_.add_if_new(current_.attributes, attribute_count_ - 1)) return;
    // Giving the slot back lets the next begin_attribute overwrite it, and hand_out_current moves
    // it to the spares if nothing does. Example: for <a x=1 x=2> the tag keeps x=1, and "2" goes
    // into dropped_attribute_.
    --attribute_count_;
    attribute_dropped_ = true;
    dropped_attribute_.value.clear();
}

Attribute& Tokenizer::attribute() noexcept {
    // This is where the states write the current attribute's name and value; after a duplicate
    // name it is the scratch dropped_attribute_.
    return attribute_dropped_ ? dropped_attribute_ : current_.attributes[attribute_count_ - 1];
}

bool Tokenizer::is_appropriate_end_tag() const noexcept {
    // While last_start_tag_ is empty, no end tag counts as appropriate.
    return !last_start_tag_.empty() && current_.name == last_start_tag_;
}

void Tokenizer::emit_current() {
    // Only start tags update last_start_tag_. Setting ready_ ends the run() loop once the current
    // case finishes.
    if (current_type_ == TokenType::StartTag) last_start_tag_.assign(current_.name);
    ready_ = Ready::Current;
}

// The RCDATA, RAWTEXT, script data and script data escaped end tag name states: only an
// appropriate end tag ends the text; anything else goes back to it as characters.
void Tokenizer::end_tag_name(State text_state) {
    // Example in RCDATA after <title>: "</TITLE>" ends the text as an end tag named title.
    // "</titlex>" gives back the text "</titlex" and reads '>' again as text. temporary_buffer_
    // keeps the original case, so the text comes back as written.
    const int c = consume();
    if (is_space(c) && is_appropriate_end_tag()) {
        state_ = State::BeforeAttributeName;
    } else if (c == '/' && is_appropriate_end_tag()) {
        state_ = State::SelfClosingStartTag;
    } else if (c == '>' && is_appropriate_end_tag()) {
        state_ = State::Data;
        emit_current();
    } else if (is_alpha(c)) {
        current_.name.push_back(to_lower(c));
        temporary_buffer_.push_back(static_cast<char>(c));
    } else {
        characters_ += "</";
        characters_ += temporary_buffer_;
        reconsume_in(text_state, c);
    }
}

// ---- character references ----------------------------------------------------------------

bool Tokenizer::returns_to_attribute_value() const noexcept {
    // True when the reference began inside an attribute value, so decoded text goes to the value
    // and not to characters_.
    return return_state_ == State::AttributeValueDoubleQuoted || return_state_ == State::AttributeValueSingleQuoted ||
           return_state_ == State::AttributeValueUnquoted;
}

// The only place where a reference's result is written, so the return state alone decides where
// decoded or flushed text lands.
void Tokenizer::append_decoded(std::string_view text) {
    if (returns_to_attribute_value()) {
        attribute().value.append(text);
    } else {
        characters_.append(text);
    }
}

// "Flush code points consumed as a character reference": the reference stays as written.
void Tokenizer::flush_reference() { append_decoded(input_.substr(reference_start_, pos_ - reference_start_)); }

// The character reference states, from the one after '&' (already consumed) back to the return
// state. None of them emits a token, so they run in one go.
void Tokenizer::decode_character_reference() {
    // reference_start_ points at the '&', so a flush copies the whole reference from there to
    // pos_. state_ is set to the return state first, since every path below ends there.
    reference_start_ = pos_ - 1;
    state_ = return_state_;
    int c = peek();
    if (is_alphanumeric(c)) {
        // Named character reference state: the longest name in the table.
        const NamedEntityMatch match = match_named_entity(input_.substr(pos_));
        if (match.length == 0) {
            // Ambiguous ampersand state: the alphanumerics that follow stay as they are.
            while (is_alphanumeric(peek())) ++pos_;
            flush_reference();
            return;
        }
        // Only the matched name is consumed; any alphanumerics after a shorter match stay for the
        // return state.
        pos_ += match.length;
        const bool has_semicolon = input_[pos_ - 1] == ';';
        const int after = peek();
        // Only a name matched without ';' can be left as written, and only in an attribute value
        // before '=' or an alphanumeric. Outside attributes the same name still decodes, with the
        // following bytes left as text.
        if (!has_semicolon && returns_to_attribute_value() && (after == '=' || is_alphanumeric(after))) {
            // Historical: "&copy=..." in an attribute value is left alone.
            flush_reference();
            return;
        }
        append_decoded(match.replacement);
        return;
    }
    if (c != '#') {
        flush_reference();
        return;
    }
    // Numeric character reference state.
    ++pos_;
    int base = 10;
    c = peek();
    if (c == 'x' || c == 'X') {
        base = 16;
        ++pos_;
    }
    const std::size_t digits_start = pos_;
    std::uint32_t code = 0;
    for (;;) {
        // peek() is read again on each pass. A digit of -1, from a non-digit or end_of_input, ends
        // the run.
        const int digit = base == 16 ? hex_digit_value(peek()) : (is_digit(peek()) ? peek() - '0' : -1);
        if (digit < 0) break;
        ++pos_;
        // Example: "&#x41;" gives 4, then 4*16+1 = 65. Clamping at numeric_reference_ceiling after
        // each step keeps a long run of digits from growing past it.
        code = code * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        if (code > numeric_reference_ceiling) code = numeric_reference_ceiling;
    }
    if (pos_ == digits_start) {
        // Absence of digits: "&#" or "&#x" stays as written.
        flush_reference();
        return;
    }
    // The ';' is optional: "&#65x" decodes 65 and leaves the "x" for the return state.
    if (peek() == ';') ++pos_;
    std::string encoded;
    encoded.reserve(4);
    // numeric_reference_character picks the character for the clamped value. It is encoded as
    // UTF-8 and then appended to the value or to the text run.
    unicode::append_utf8(encoded, numeric_reference_character(code));
    append_decoded(encoded);
}

// ---- handing out ---------------------------------------------------------------------------

// Moves the attributes from index `keep` on to the spares, keeping their buffers.
void Tokenizer::retire_attributes(std::vector<Attribute>& attributes, std::size_t keep) {
    // Entries from keep onward keep their string buffers as spares for later begin_attribute
    // calls.
    for (std::size_t i = keep; i < attributes.size(); ++i) spare_attributes_.push_back(std::move(attributes[i]));
    attributes.resize(keep);
}

void Tokenizer::hand_out_characters(Token& token) {
    // A character token carries no attributes, so any that the caller's token held become spares.
    retire_attributes(token.attributes, 0);
    token.type = TokenType::Character;
    // The swap gives the caller the text and leaves characters_ with the caller's old buffer,
    // cleared but keeping its capacity.
    token.data.swap(characters_);
    characters_.clear();
    token.name.clear();
    token.self_closing = false;
}

void Tokenizer::hand_out_current(Token& token) {
    // For tags only the first attribute_count_ entries are live; later entries are leftovers of
    // earlier tags or dropped duplicates and become spares. Other kinds of token keep no
    // attributes.
    const bool is_tag = current_type_ == TokenType::StartTag || current_type_ == TokenType::EndTag;
    retire_attributes(current_.attributes, is_tag ? attribute_count_ : 0);
    // current_ may still hold fields of a caller's earlier token that this type does not use.
    if (current_type_ == TokenType::Comment) {
        current_.name.clear();
    } else {
        current_.data.clear();
    }
    if (current_type_ != TokenType::Doctype) {
        current_.public_id.clear();
        current_.system_id.clear();
        current_.has_name = current_.has_public_id = current_.has_system_id = current_.force_quirks = false;
    }
    if (!is_tag) current_.self_closing = false;
    // After the swap current_ holds the caller's earlier token. The type comes from current_type_,
    // since building a token never writes current_.type.
    std::swap(token, current_);
    token.type = current_type_;
    // current_ now holds the caller's previous token; begin_*() clears what it reuses.
    attribute_count_ = 0;
}

void Tokenizer::hand_out_end_of_file(Token& token) {
    // The caller's token is reset field by field; its buffers stay with it.
    retire_attributes(token.attributes, 0);
    token.type = TokenType::EndOfFile;
    token.name.clear();
    token.data.clear();
    token.self_closing = false;
}

// ---- the state machine -------------------------------------------------------------------

// Runs the states of section 13.2.5 until a token is ready. Each case consumes one input byte
// (or a run of bytes that the state treats alike); bytes of multi-byte characters always take
// the "anything else" branch, so handling them one at a time is the same as per character.
void Tokenizer::run() {
    // Loops until a case sets ready_; a case that only changes state_ or pos_ just goes round
    // again.
    while (ready_ == Ready::Nothing) {
        switch (state_) {
        case State::Data: {
            // Example: "ab&amp;<p>" copies "ab" in one run, then decodes the reference, then moves
            // to TagOpen at '<'.
            append_run(characters_, data_stops.stops.data());
            const int c = consume();
            if (c == '&') {
                return_state_ = State::Data;
                decode_character_reference();
            } else if (c == '<') {
                state_ = State::TagOpen;
            } else if (c == 0) {
                // Kept as U+0000: the tree builder decides what a NUL in data means.
                characters_.push_back('\0');
            } else {
                // Only end_of_input is left at this point, since the run stopped at every other
                // stop byte.
                ready_ = Ready::EndOfFile;
            }
            break;
        }
        case State::Rcdata: {
            // RCDATA uses the data stop bytes, but here a NUL becomes U+FFFD instead of staying a
            // NUL.
            append_run(characters_, data_stops.stops.data());
            const int c = consume();
            if (c == '&') {
                return_state_ = State::Rcdata;
                decode_character_reference();
            } else if (c == '<') {
                state_ = State::RcdataLessThanSign;
            } else if (c == 0) {
                characters_ += replacement_character;
            } else {
                ready_ = Ready::EndOfFile;
            }
            break;
        }
        case State::Rawtext:
        case State::ScriptData: {
            append_run(characters_, raw_text_stops.stops.data());
            const int c = consume();
            if (c == '<') {
                // One case serves both states; only the state after '<' differs.
                state_ = state_ == State::Rawtext ? State::RawtextLessThanSign : State::ScriptDataLessThanSign;
            } else if (c == 0) {
                characters_ += replacement_character;
            } else {
                ready_ = Ready::EndOfFile;
            }
            break;
        }
        case State::Plaintext: {
            append_run(characters_, plaintext_stops.stops.data());
            // Only '<' is not special here, so the run goes to a NUL or to the end.
            if (consume() == 0) {
                characters_ += replacement_character;
            } else {
                ready_ = Ready::EndOfFile;
            }
            break;
        }
        case State::TagOpen: {
            const int c = consume();
            if (c == '!') {
                state_ = State::MarkupDeclarationOpen;
            } else if (c == '/') {
                state_ = State::EndTagOpen;
            } else if (is_alpha(c)) {
                begin_tag(TokenType::StartTag);
                reconsume_in(State::TagName, c);
            } else if (c == '?') {
                begin_comment();
                // The '?' is read again, so it starts the bogus comment's data: "<?x>" gives a
                // comment "?x".
                reconsume_in(State::BogusComment, c);
            } else if (c == end_of_input) {
                // A '<' at the very end is kept as text, and the run then ends.
                characters_.push_back('<');
                ready_ = Ready::EndOfFile;
            } else {
                // When no tag follows, the '<' is text and the byte is read again in Data, so
                // "1<2" stays as written.
                characters_.push_back('<');
                reconsume_in(State::Data, c);
            }
            break;
        }
        case State::EndTagOpen: {
            const int c = consume();
            if (is_alpha(c)) {
                begin_tag(TokenType::EndTag);
                reconsume_in(State::TagName, c);
            } else if (c == '>') {
                // "</>" is dropped entirely: it gives no token and no text.
                state_ = State::Data;
            } else if (c == end_of_input) {
                characters_ += "</";
                ready_ = Ready::EndOfFile;
            } else {
                // Something like "</3>" becomes a bogus comment holding "3".
                begin_comment();
                reconsume_in(State::BogusComment, c);
            }
            break;
        }
        case State::TagName: {
            const int c = consume();
            if (is_space(c)) {
                state_ = State::BeforeAttributeName;
            } else if (c == '/') {
                state_ = State::SelfClosingStartTag;
            } else if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == 0) {
                // Only a NUL is replaced; the bytes of multi-byte characters pass through to_lower
                // unchanged.
                current_.name += replacement_character;
            } else if (c == end_of_input) {
                // A tag cut off by the end of input is dropped, since ready_ becomes EndOfFile
                // without an emit.
                ready_ = Ready::EndOfFile;
            } else {
                current_.name.push_back(to_lower(c));
            }
            break;
        }
        case State::RcdataLessThanSign:
        case State::RawtextLessThanSign: {
            const bool rcdata = state_ == State::RcdataLessThanSign;
            const int c = consume();
            if (c == '/') {
                // temporary_buffer_ collects the end tag's letters as written, so they can be
                // given back as text.
                temporary_buffer_.clear();
                state_ = rcdata ? State::RcdataEndTagOpen : State::RawtextEndTagOpen;
            } else {
                characters_.push_back('<');
                reconsume_in(rcdata ? State::Rcdata : State::Rawtext, c);
            }
            break;
        }
        case State::RcdataEndTagOpen:
        case State::RawtextEndTagOpen:
        case State::ScriptDataEndTagOpen:
        case State::ScriptDataEscapedEndTagOpen: {
            // The defaults are for RcdataEndTagOpen; the other three states replace both of them.
            State text_state = State::Rcdata;
            State name_state = State::RcdataEndTagName;
            if (state_ == State::RawtextEndTagOpen) {
                text_state = State::Rawtext;
                name_state = State::RawtextEndTagName;
            } else if (state_ == State::ScriptDataEndTagOpen) {
                text_state = State::ScriptData;
                name_state = State::ScriptDataEndTagName;
            } else if (state_ == State::ScriptDataEscapedEndTagOpen) {
                text_state = State::ScriptDataEscaped;
                name_state = State::ScriptDataEscapedEndTagName;
            }
            const int c = consume();
            if (is_alpha(c)) {
                begin_tag(TokenType::EndTag);
                reconsume_in(name_state, c);
            } else {
                // When no letter follows, "</" goes back as text in the state it came from.
                characters_ += "</";
                reconsume_in(text_state, c);
            }
            break;
        }
        case State::RcdataEndTagName: end_tag_name(State::Rcdata); break;
        case State::RawtextEndTagName: end_tag_name(State::Rawtext); break;
        case State::ScriptDataEndTagName: end_tag_name(State::ScriptData); break;
        case State::ScriptDataEscapedEndTagName: end_tag_name(State::ScriptDataEscaped); break;
        case State::ScriptDataLessThanSign: {
            const int c = consume();
            if (c == '/') {
                temporary_buffer_.clear();
                state_ = State::ScriptDataEndTagOpen;
            } else if (c == '!') {
                state_ = State::ScriptDataEscapeStart;
                // "<!" may begin an escaped "<!--" section, and both bytes are text either way.
                characters_ += "<!";
            } else {
                characters_.push_back('<');
                reconsume_in(State::ScriptData, c);
            }
            break;
        }
        case State::ScriptDataEscapeStart:
        case State::ScriptDataEscapeStartDash: {
            const int c = consume();
            if (c == '-') {
                // The second '-' of "<!--" enters the escaped state at DashDash, so a directly
                // following '>' ("<!-->") returns at once to plain script data.
                state_ = state_ == State::ScriptDataEscapeStart ? State::ScriptDataEscapeStartDash
                                                                : State::ScriptDataEscapedDashDash;
                characters_.push_back('-');
            } else {
                // On any byte other than '-', plain script data resumes, with "<!" and any dashes
                // already in the text.
                reconsume_in(State::ScriptData, c);
            }
            break;
        }
        case State::ScriptDataEscaped:
        case State::ScriptDataDoubleEscaped: {
            const bool doubly = state_ == State::ScriptDataDoubleEscaped;
            // One case serves both escaped states; they differ only in where '-' and '<' lead.
            append_run(characters_, script_escaped_stops.stops.data());
            const int c = consume();
            if (c == '-') {
                state_ = doubly ? State::ScriptDataDoubleEscapedDash : State::ScriptDataEscapedDash;
                characters_.push_back('-');
            } else if (c == '<') {
                if (doubly) {
                    state_ = State::ScriptDataDoubleEscapedLessThanSign;
                    characters_.push_back('<');
                } else {
                    // In the escaped state the '<' is held back until
                    // ScriptDataEscapedLessThanSign knows whether an end tag follows.
                    state_ = State::ScriptDataEscapedLessThanSign;
                }
            } else if (c == 0) {
                characters_ += replacement_character;
            } else {
                ready_ = Ready::EndOfFile;
            }
            break;
        }
        case State::ScriptDataEscapedDash:
        case State::ScriptDataEscapedDashDash:
        case State::ScriptDataDoubleEscapedDash:
        case State::ScriptDataDoubleEscapedDashDash: {
            // One case serves all four dash states. dash_dash adds only that a '>' returns to
            // plain script data.
            const bool doubly =
                state_ == State::ScriptDataDoubleEscapedDash || state_ == State::ScriptDataDoubleEscapedDashDash;
            const bool dash_dash =
                state_ == State::ScriptDataEscapedDashDash || state_ == State::ScriptDataDoubleEscapedDashDash;
            const State text_state = doubly ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
            const int c = consume();
            if (c == '-') {
                state_ = doubly ? State::ScriptDataDoubleEscapedDashDash : State::ScriptDataEscapedDashDash;
                characters_.push_back('-');
            } else if (c == '<') {
                if (doubly) {
                    state_ = State::ScriptDataDoubleEscapedLessThanSign;
                    characters_.push_back('<');
                } else {
                    state_ = State::ScriptDataEscapedLessThanSign;
                }
            } else if (c == '>' && dash_dash) {
                state_ = State::ScriptData;
                characters_.push_back('>');
            } else if (c == 0) {
                state_ = text_state;
                characters_ += replacement_character;
            } else if (c == end_of_input) {
                ready_ = Ready::EndOfFile;
            } else {
                state_ = text_state;
                characters_.push_back(static_cast<char>(c));
            }
            break;
        }
        case State::ScriptDataEscapedLessThanSign: {
            const int c = consume();
            if (c == '/') {
                temporary_buffer_.clear();
                state_ = State::ScriptDataEscapedEndTagOpen;
            } else if (is_alpha(c)) {
                // Any letter after '<' may begin "<script"; the letters are collected lower-cased
                // and are also kept as text.
                temporary_buffer_.clear();
                characters_.push_back('<');
                reconsume_in(State::ScriptDataDoubleEscapeStart, c);
            } else {
                characters_.push_back('<');
                reconsume_in(State::ScriptDataEscaped, c);
            }
            break;
        }
        case State::ScriptDataDoubleEscapeStart:
        case State::ScriptDataDoubleEscapeEnd: {
            // Entering and leaving the double-escaped state on a "script" tag name.
            const bool start = state_ == State::ScriptDataDoubleEscapeStart;
            const State outside = start ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
            const State inside = start ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
            const int c = consume();
            if (is_space(c) || c == '/' || c == '>') {
                // Example: inside "<!--", "<script>" enters the double-escaped state, and in there
                // "</script>" leaves it again. "<scripts>" does neither, since temporary_buffer_
                // then holds "scripts".
                state_ = temporary_buffer_ == "script" ? inside : outside;
                characters_.push_back(static_cast<char>(c));
            } else if (is_alpha(c)) {
                temporary_buffer_.push_back(to_lower(c));
                characters_.push_back(static_cast<char>(c));
            } else {
                reconsume_in(outside, c);
            }
            break;
        }
        case State::ScriptDataDoubleEscapedLessThanSign: {
            const int c = consume();
            if (c == '/') {
                temporary_buffer_.clear();
                state_ = State::ScriptDataDoubleEscapeEnd;
                // The '/' is text too; the letters after it are compared in
                // ScriptDataDoubleEscapeEnd.
                characters_.push_back('/');
            } else {
                reconsume_in(State::ScriptDataDoubleEscaped, c);
            }
            break;
        }
        case State::BeforeAttributeName: {
            const int c = consume();
            if (is_space(c)) break;
            // These bytes are left for AfterAttributeName, which handles the tag's end in one
            // place.
            if (c == '/' || c == '>' || c == end_of_input) {
                reconsume_in(State::AfterAttributeName, c);
            } else if (c == '=') {
                // An '=' before any name starts a name holding '=', so <a =x> gets an attribute
                // named "=x".
                begin_attribute();
                attribute().name.push_back('=');
                state_ = State::AttributeName;
            } else {
                begin_attribute();
                reconsume_in(State::AttributeName, c);
            }
            break;
        }
        case State::AttributeName: {
            const int c = consume();
            if (is_space(c) || c == '/' || c == '>' || c == end_of_input) {
                // finish_attribute_name runs only after the whole name is read, so the duplicate
                // check sees the full name.
                finish_attribute_name();
                reconsume_in(State::AfterAttributeName, c);
            } else if (c == '=') {
                finish_attribute_name();
                state_ = State::BeforeAttributeValue;
            } else if (c == 0) {
                attribute().name += replacement_character;
            } else {
                attribute().name.push_back(to_lower(c));
            }
            break;
        }
        case State::AfterAttributeName: {
            const int c = consume();
            if (is_space(c)) break;
            if (c == '/') {
                state_ = State::SelfClosingStartTag;
            } else if (c == '=') {
                state_ = State::BeforeAttributeValue;
            } else if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == end_of_input) {
                ready_ = Ready::EndOfFile;
            } else {
                // A new name with no '=' before it leaves the earlier attribute with an empty
                // value, as in <input disabled type=x>.
                begin_attribute();
                reconsume_in(State::AttributeName, c);
            }
            break;
        }
        case State::BeforeAttributeValue: {
            const int c = consume();
            if (is_space(c)) break;
            if (c == '"') {
                state_ = State::AttributeValueDoubleQuoted;
            } else if (c == '\'') {
                state_ = State::AttributeValueSingleQuoted;
            } else if (c == '>') {
                state_ = State::Data;
                // "<a href=>" emits the tag with an empty href value.
                emit_current();
            } else {
                reconsume_in(State::AttributeValueUnquoted, c);
            }
            break;
        }
        case State::AttributeValueDoubleQuoted:
        case State::AttributeValueSingleQuoted: {
            const bool double_quoted = state_ == State::AttributeValueDoubleQuoted;
            append_run(attribute().value,
                       double_quoted ? double_quoted_stops.stops.data() : single_quoted_stops.stops.data());
            const int c = consume();
            if (c == '&') {
                // return_state_ keeps which quote was open; it also tells append_decoded to write
                // into the value.
                return_state_ = state_;
                decode_character_reference();
            } else if (c == 0) {
                attribute().value += replacement_character;
            } else if (c == end_of_input) {
                ready_ = Ready::EndOfFile;
            } else {
                // Only the matching quote can be left at this point, since the run stopped at
                // every other stop byte.
                state_ = State::AfterAttributeValueQuoted;  // the closing quote
            }
            break;
        }
        case State::AttributeValueUnquoted: {
            const int c = consume();
            if (is_space(c)) {
                state_ = State::BeforeAttributeName;
            } else if (c == '&') {
                return_state_ = State::AttributeValueUnquoted;
                decode_character_reference();
            } else if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == 0) {
                attribute().value += replacement_character;
            } else if (c == end_of_input) {
                ready_ = Ready::EndOfFile;
            } else {
                attribute().value.push_back(static_cast<char>(c));
            }
            break;
        }
        case State::AfterAttributeValueQuoted: {
            const int c = consume();
            if (is_space(c)) {
                state_ = State::BeforeAttributeName;
            } else if (c == '/') {
                state_ = State::SelfClosingStartTag;
            } else if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == end_of_input) {
                ready_ = Ready::EndOfFile;
            } else {
                // A missing space, as in <a x="1"y="2">, does not stop parsing: the byte starts
                // the next attribute.
                reconsume_in(State::BeforeAttributeName, c);
            }
            break;
        }
        case State::SelfClosingStartTag: {
            const int c = consume();
            if (c == '>') {
                // The flag is set only when '>' follows directly; a '/' before anything else is
                // dropped and attributes go on.
                current_.self_closing = true;
                state_ = State::Data;
                emit_current();
            } else if (c == end_of_input) {
                ready_ = Ready::EndOfFile;
            } else {
                reconsume_in(State::BeforeAttributeName, c);
            }
            break;
        }
        case State::BogusComment: {
            const int c = consume();
            if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == end_of_input) {
                // A comment cut off by the end of input is still emitted. The EndOfFile state then
                // ends the run on the next call.
                state_ = State::EndOfFile;
                emit_current();
            } else if (c == 0) {
                current_.data += replacement_character;
            } else {
                current_.data.push_back(static_cast<char>(c));
            }
            break;
        }
        case State::MarkupDeclarationOpen: {
            if (next_bytes_are("--")) {
                pos_ += 2;
                begin_comment();
                state_ = State::CommentStart;
            } else if (next_bytes_are_ignoring_ascii_case("doctype")) {
                pos_ += 7;
                state_ = State::DOCTYPE;
            } else if (next_bytes_are("[CDATA[")) {
                if (!characters_.empty()) {
                    // Hand out the characters first; cdata_allowed_ may change meanwhile.
                    ready_ = Ready::Characters;
                    break;
                }
                pos_ += 7;
                // Example: when CDATA is not allowed, "<![CDATA[x]]>" becomes a comment
                // "[CDATA[x]]".
                if (cdata_allowed_) {
                    state_ = State::CdataSection;
                } else {
                    begin_comment();
                    current_.data = "[CDATA[";
                    state_ = State::BogusComment;
                }
            } else {
                // Anything else after "<!", such as "<!x>", is a bogus comment whose data starts
                // at the byte after the '!', here "x".
                begin_comment();
                state_ = State::BogusComment;
            }
            break;
        }
        case State::CommentStart: {
            const int c = consume();
            if (c == '-') {
                state_ = State::CommentStartDash;
            } else if (c == '>') {
                // "<!-->" is an empty comment, and "<!--->" below is one too.
                state_ = State::Data;
                emit_current();
            } else {
                reconsume_in(State::Comment, c);
            }
            break;
        }
        case State::CommentStartDash: {
            const int c = consume();
            if (c == '-') {
                state_ = State::CommentEnd;
            } else if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == end_of_input) {
                state_ = State::EndOfFile;
                emit_current();
            } else {
                // A single '-' that did not end the comment is data after all.
                current_.data.push_back('-');
                reconsume_in(State::Comment, c);
            }
            break;
        }
        case State::Comment: {
            // The run stops at '<' and '-', the only bytes that can begin a nested "<!--" or the
            // comment's end.
            append_run(current_.data, comment_stops.stops.data());
            const int c = consume();
            if (c == '<') {
                // The '<' is data; the states after it only watch for a nested "<!--".
                current_.data.push_back('<');
                state_ = State::CommentLessThanSign;
            } else if (c == '-') {
                state_ = State::CommentEndDash;
            } else if (c == 0) {
                current_.data += replacement_character;
            } else {
                state_ = State::EndOfFile;
                emit_current();
            }
            break;
        }
        case State::CommentLessThanSign: {
            const int c = consume();
            if (c == '!') {
                current_.data.push_back('!');
                state_ = State::CommentLessThanSignBang;
            } else if (c == '<') {
                current_.data.push_back('<');
            } else {
                reconsume_in(State::Comment, c);
            }
            break;
        }
        case State::CommentLessThanSignBang: {
            const int c = consume();
            if (c == '-') {
                state_ = State::CommentLessThanSignBangDash;
            } else {
                reconsume_in(State::Comment, c);
            }
            break;
        }
        case State::CommentLessThanSignBangDash: {
            const int c = consume();
            if (c == '-') {
                state_ = State::CommentLessThanSignBangDashDash;
            } else {
                reconsume_in(State::CommentEndDash, c);
            }
            break;
        }
        case State::CommentLessThanSignBangDashDash: {
            // "<!--" nested in a comment is only a parse error.
            reconsume_in(State::CommentEnd, consume());
            break;
        }
        case State::CommentEndDash: {
            const int c = consume();
            if (c == '-') {
                state_ = State::CommentEnd;
            } else if (c == end_of_input) {
                state_ = State::EndOfFile;
                emit_current();
            } else {
                current_.data.push_back('-');
                reconsume_in(State::Comment, c);
            }
            break;
        }
        case State::CommentEnd: {
            const int c = consume();
            if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == '!') {
                state_ = State::CommentEndBang;
            } else if (c == '-') {
                // In "<!--a--->" the third dash is data, which gives a comment "a-".
                current_.data.push_back('-');
            } else if (c == end_of_input) {
                state_ = State::EndOfFile;
                emit_current();
            } else {
                // "--" followed by any other byte is data, so "<!--a--b-->" gives "a--b".
                current_.data += "--";
                reconsume_in(State::Comment, c);
            }
            break;
        }
        case State::CommentEndBang: {
            const int c = consume();
            if (c == '-') {
                // "--!" is data when the comment goes on, so "<!--a--!b-->" gives "a--!b".
                current_.data += "--!";
                state_ = State::CommentEndDash;
            } else if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == end_of_input) {
                state_ = State::EndOfFile;
                emit_current();
            } else {
                current_.data += "--!";
                reconsume_in(State::Comment, c);
            }
            break;
        }
        case State::DOCTYPE: {
            const int c = consume();
            if (is_space(c)) {
                state_ = State::BeforeDOCTYPEName;
            } else if (c == end_of_input) {
                // begin_doctype is called here because BeforeDOCTYPEName, which normally calls it,
                // is never reached on this path.
                begin_doctype();
                current_.force_quirks = true;
                state_ = State::EndOfFile;
                emit_current();
            } else {
                reconsume_in(State::BeforeDOCTYPEName, c);
            }
            break;
        }
        case State::BeforeDOCTYPEName: {
            const int c = consume();
            if (is_space(c)) break;
            // Every other path from here emits or fills a DOCTYPE, so a fresh one is begun before
            // the checks.
            begin_doctype();
            if (c == '>') {
                current_.force_quirks = true;
                state_ = State::Data;
                emit_current();
            } else if (c == end_of_input) {
                current_.force_quirks = true;
                state_ = State::EndOfFile;
                emit_current();
            } else {
                current_.has_name = true;
                if (c == 0) {
                    current_.name += replacement_character;
                } else {
                    current_.name.push_back(to_lower(c));
                }
                state_ = State::DOCTYPEName;
            }
            break;
        }
        case State::DOCTYPEName: {
            const int c = consume();
            if (is_space(c)) {
                state_ = State::AfterDOCTYPEName;
            } else if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == 0) {
                current_.name += replacement_character;
            } else if (c == end_of_input) {
                current_.force_quirks = true;
                state_ = State::EndOfFile;
                emit_current();
            } else {
                current_.name.push_back(to_lower(c));
            }
            break;
        }
        case State::AfterDOCTYPEName: {
            const int c = consume();
            if (is_space(c)) break;
            if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == end_of_input) {
                current_.force_quirks = true;
                state_ = State::EndOfFile;
                emit_current();
            } else {
                // This steps back so the keyword check can include the byte just read, which is
                // not end_of_input here.
                --pos_;
                if (next_bytes_are_ignoring_ascii_case("public")) {
                    pos_ += 6;
                    state_ = State::AfterDOCTYPEPublicKeyword;
                } else if (next_bytes_are_ignoring_ascii_case("system")) {
                    pos_ += 6;
                    state_ = State::AfterDOCTYPESystemKeyword;
                } else {
                    // Any other word after the name forces quirks and skips everything up to '>'.
                    current_.force_quirks = true;
                    state_ = State::BogusDOCTYPE;
                }
            }
            break;
        }
        case State::AfterDOCTYPEPublicKeyword:
        case State::BeforeDOCTYPEPublicIdentifier:
        case State::AfterDOCTYPESystemKeyword:
        case State::BeforeDOCTYPESystemIdentifier: {
            // The keyword states differ from the "before" states only in that whitespace
            // leads on to the "before" state (and its absence is a parse error).
            const bool is_public =
                state_ == State::AfterDOCTYPEPublicKeyword || state_ == State::BeforeDOCTYPEPublicIdentifier;
            const bool after_keyword =
                state_ == State::AfterDOCTYPEPublicKeyword || state_ == State::AfterDOCTYPESystemKeyword;
            const int c = consume();
            if (is_space(c)) {
                if (after_keyword) {
                    // In a "before" state, whitespace is simply skipped.
                    state_ = is_public ? State::BeforeDOCTYPEPublicIdentifier : State::BeforeDOCTYPESystemIdentifier;
                }
            } else if (c == '"' || c == '\'') {
                if (is_public) {
                    // An identifier is present once a quote opens it, even if it stays empty:
                    // PUBLIC "" gives has_public_id with an empty public_id.
                    current_.has_public_id = true;
                    current_.public_id.clear();
                    state_ = c == '"' ? State::DOCTYPEPublicIdentifierDoubleQuoted
                                      : State::DOCTYPEPublicIdentifierSingleQuoted;
                } else {
                    current_.has_system_id = true;
                    current_.system_id.clear();
                    state_ = c == '"' ? State::DOCTYPESystemIdentifierDoubleQuoted
                                      : State::DOCTYPESystemIdentifierSingleQuoted;
                }
            } else if (c == '>') {
                current_.force_quirks = true;
                state_ = State::Data;
                emit_current();
            } else if (c == end_of_input) {
                current_.force_quirks = true;
                state_ = State::EndOfFile;
                emit_current();
            } else {
                current_.force_quirks = true;
                reconsume_in(State::BogusDOCTYPE, c);
            }
            break;
        }
        case State::DOCTYPEPublicIdentifierDoubleQuoted:
        case State::DOCTYPEPublicIdentifierSingleQuoted:
        case State::DOCTYPESystemIdentifierDoubleQuoted:
        case State::DOCTYPESystemIdentifierSingleQuoted: {
            const bool is_public = state_ == State::DOCTYPEPublicIdentifierDoubleQuoted ||
                                   state_ == State::DOCTYPEPublicIdentifierSingleQuoted;
            const int quote = state_ == State::DOCTYPEPublicIdentifierDoubleQuoted ||
                                      state_ == State::DOCTYPESystemIdentifierDoubleQuoted
                                  ? '"'
                                  : '\'';
            std::string& identifier = is_public ? current_.public_id : current_.system_id;
            const int c = consume();
            if (c == quote) {
                state_ = is_public ? State::AfterDOCTYPEPublicIdentifier : State::AfterDOCTYPESystemIdentifier;
            } else if (c == 0) {
                identifier += replacement_character;
            } else if (c == '>') {
                // A '>' inside the quotes ends the DOCTYPE early, with quirks forced.
                current_.force_quirks = true;
                state_ = State::Data;
                emit_current();
            } else if (c == end_of_input) {
                current_.force_quirks = true;
                state_ = State::EndOfFile;
                emit_current();
            } else {
                identifier.push_back(static_cast<char>(c));
            }
            break;
        }
        case State::AfterDOCTYPEPublicIdentifier:
        case State::BetweenDOCTYPEPublicAndSystemIdentifiers: {
            // Both go on alike; only the parse errors differ.
            const int c = consume();
            if (is_space(c)) {
                // A system identifier may follow the public one with or without whitespace between
                // them.
                state_ = State::BetweenDOCTYPEPublicAndSystemIdentifiers;
            } else if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == '"' || c == '\'') {
                current_.has_system_id = true;
                current_.system_id.clear();
                state_ =
                    c == '"' ? State::DOCTYPESystemIdentifierDoubleQuoted : State::DOCTYPESystemIdentifierSingleQuoted;
            } else if (c == end_of_input) {
                current_.force_quirks = true;
                state_ = State::EndOfFile;
                emit_current();
            } else {
                current_.force_quirks = true;
                reconsume_in(State::BogusDOCTYPE, c);
            }
            break;
        }
        case State::AfterDOCTYPESystemIdentifier: {
            const int c = consume();
            if (is_space(c)) break;
            if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == end_of_input) {
                current_.force_quirks = true;
                state_ = State::EndOfFile;
                emit_current();
            } else {
                // Only a parse error: unlike the other DOCTYPE errors it keeps the mode.
                reconsume_in(State::BogusDOCTYPE, c);
            }
            break;
        }
        case State::BogusDOCTYPE: {
            const int c = consume();
            // Every byte up to '>' is skipped without changing the token.
            if (c == '>') {
                state_ = State::Data;
                emit_current();
            } else if (c == end_of_input) {
                state_ = State::EndOfFile;
                emit_current();
            }
            break;
        }
        case State::CdataSection: {
            append_run(characters_, cdata_stops.stops.data());
            // Apart from ']', only end_of_input can be left here, and it ends the run with the
            // collected text.
            if (consume() == ']') {
                state_ = State::CdataSectionBracket;
            } else {
                ready_ = Ready::EndOfFile;
            }
            break;
        }
        case State::CdataSectionBracket: {
            const int c = consume();
            if (c == ']') {
                state_ = State::CdataSectionEnd;
            } else {
                // A single ']' is text, so "a]b" stays as written.
                characters_.push_back(']');
                reconsume_in(State::CdataSection, c);
            }
            break;
        }
        case State::CdataSectionEnd: {
            const int c = consume();
            if (c == ']') {
                // In "]]]>" the first ']' is text and the last two end the section.
                characters_.push_back(']');
            } else if (c == '>') {
                // The section ends without a token; its text stays in characters_ and runs on into
                // the data that follows.
                state_ = State::Data;
            } else {
                characters_ += "]]";
                reconsume_in(State::CdataSection, c);
            }
            break;
        }
        // Reached after a token emitted at the end of input has gone out; from then on next()
        // yields only end-of-file tokens.
        case State::EndOfFile: ready_ = Ready::EndOfFile; break;
        }
    }
}

}  // namespace velmora::html
