#include "unicode/sentence_break.h"

#include "unicode/utf8.h"

// Default sentence boundaries of UAX #29, rules SB1 to SB998, in one forward pass.
//
// A boundary can only come after a terminator sequence (SATerm Close* Sp* ParaSep?) or after a
// ParaSep, so the state is the previous character's property plus how far into such a sequence
// the scan is. The one rule that looks ahead, SB8, is asked at most once per terminator
// sequence, and its scan stops at the next SATerm at the latest, so no character is read by
// more than one look-ahead: the whole pass stays linear.
namespace velmora::unicode {

namespace {

using P = SentenceBreakProperty;

constexpr bool is_para_sep(P p) noexcept { return p == P::Sep || p == P::CR || p == P::LF; }
constexpr bool is_sa_term(P p) noexcept { return p == P::ATerm || p == P::STerm; }

// Property of the character at `at`; `length` receives its size in bytes.
inline P property_at(std::string_view text, std::size_t at, std::size_t& length) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        length = 1;
        return ascii_sentence_break_properties[lead];
    }
    return sentence_break_property(decode_at(text, at, length));
}

// ASCII characters that never start or end a terminator sequence: between them there is no
// boundary (SB998) unless a terminator sequence is already open.
constexpr bool is_plain_ascii(P p) noexcept { return !is_para_sep(p) && !is_sa_term(p); }

}  // namespace

SentenceBreaks::SentenceBreaks(std::string_view text) noexcept : text_(text) {}

bool SentenceBreaks::next(std::uint64_t& boundary) noexcept {
    if (finished_) return false;
    const std::size_t size = text_.size();
    if (!started_) {
        started_ = true;
        if (size == 0) {
            finished_ = true;
            return false;
        }
        // SB1. SB5 does not fold an Extend or Format at the start of the text into anything.
        std::size_t length = 0;
        take(property_at(text_, 0, length));
        position_ = length;
        boundary = 0;
        return true;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    while (position_ < size) {
        if (after_term_ == AfterTerm::none && !is_para_sep(previous_)) {
            // Fast path over plain ASCII: no boundary, only the previous property moves on.
            std::size_t at = position_;
            while (at < size && bytes[at] < 0x80 && is_plain_ascii(ascii_sentence_break_properties[bytes[at]])) {
                ++at;
            }
            if (at != position_) {
                previous_ = ascii_sentence_break_properties[bytes[at - 1]];
                position_ = at;
                if (at == size) break;
            }
        }
        const std::size_t at = position_;
        std::size_t length = 0;
        const P property = property_at(text_, at, length);
        position_ += length;
        if (breaks_before(at, property)) {
            boundary = at;
            return true;
        }
    }
    finished_ = true;
    boundary = size;  // SB2
    return true;
}

bool SentenceBreaks::breaks_before(std::size_t at, P property) noexcept {
    if (is_para_sep(previous_)) {
        if (previous_ == P::CR && property == P::LF) {  // SB3
            previous_ = P::LF;
            return false;
        }
        take(property);  // SB4; what follows a ParaSep is not folded into it (SB5)
        return true;
    }
    if (property == P::Extend || property == P::Format) return false;  // SB5
    bool boundary = false;
    if (after_term_ != AfterTerm::none) {
        if (property == P::Close && after_term_ != AfterTerm::space) {  // SB9
            after_term_ = AfterTerm::close;
            previous_ = property;
            return false;
        }
        if (property == P::Sp) {  // SB9, SB10
            after_term_ = AfterTerm::space;
            previous_ = property;
            return false;
        }
        // A ParaSep still belongs to the sequence (SB9, SB10); SB4 breaks after it.
        if (!is_para_sep(property)) boundary = !continues_after_term(at, property);  // SB11
    }
    take(property);  // SB998 where nothing above applied
    return boundary;
}

bool SentenceBreaks::continues_after_term(std::size_t at, P property) const noexcept {
    if (property == P::SContinue || is_sa_term(property)) return true;  // SB8a
    if (!term_is_aterm_) return false;
    if (after_term_ == AfterTerm::term) {
        if (property == P::Numeric) return true;                        // SB6
        if (property == P::Upper && letter_before_aterm_) return true;  // SB7
    }
    return lower_follows(at);  // SB8
}

bool SentenceBreaks::lower_follows(std::size_t at) const noexcept {
    const std::size_t size = text_.size();
    while (at < size) {
        std::size_t length = 0;
        const P property = property_at(text_, at, length);
        switch (property) {
        case P::Lower: return true;
        case P::OLetter:
        case P::Upper:
        case P::Sep:
        case P::CR:
        case P::LF:
        case P::ATerm:
        case P::STerm: return false;
        default: at += length;
        }
    }
    return false;
}

void SentenceBreaks::take(P property) noexcept {
    if (is_sa_term(property)) {
        after_term_ = AfterTerm::term;
        term_is_aterm_ = property == P::ATerm;
        letter_before_aterm_ = previous_ == P::Upper || previous_ == P::Lower;
    } else {
        after_term_ = AfterTerm::none;
    }
    previous_ = property;
}

std::vector<std::uint64_t> sentence_boundaries(std::string_view text) {
    std::vector<std::uint64_t> boundaries;
    SentenceBreaks breaks(text);
    std::uint64_t boundary = 0;
    while (breaks.next(boundary)) boundaries.push_back(boundary);
    return boundaries;
}

}  // namespace velmora::unicode
