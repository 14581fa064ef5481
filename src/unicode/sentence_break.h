#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "unicode/sentence_break_property.h"

namespace velmora::unicode {

// Default sentence boundaries of UAX #29 (the Sentence_Break data of
// sentence_break_unicode_version in unicode_version.h, no tailoring) over
// valid UTF-8 text, produced in ascending order as byte offsets: 0, every boundary inside the
// text, then the text's length. An empty text has no boundaries at all.
class SentenceBreaks {
public:
    explicit SentenceBreaks(std::string_view text) noexcept;

    // Stores the next boundary in `boundary` and returns true; returns false once exhausted.
    bool next(std::uint64_t& boundary) noexcept;

private:
    // How the text just before the scan position ends, as far as rules SB6 to SB11 care.
    enum class AfterTerm : std::uint8_t {
        none,   // not in a terminator sequence
        term,   // ATerm or STerm
        close,  // ATerm or STerm, then one or more Close
        space,  // ATerm or STerm, then Close*, then one or more Sp
    };

    // Decides whether a boundary lies before the character at `at` (whose property is
    // `property`) and takes that character into the state.
    bool breaks_before(std::size_t at, SentenceBreakProperty property) noexcept;
    // After a terminator sequence: whether SB6, SB7, SB8 or SB8a keep the sentence going at `at`.
    bool continues_after_term(std::size_t at, SentenceBreakProperty property) const noexcept;
    // SB8's look-ahead: whether Lower comes before any OLetter, Upper, ParaSep or SATerm.
    bool lower_follows(std::size_t at) const noexcept;
    void take(SentenceBreakProperty property) noexcept;

    std::string_view text_;
    std::size_t position_ = 0;  // the next character to look at
    bool started_ = false;
    bool finished_ = false;
    // The previous character, with any Extend and Format after it folded into it (SB5).
    SentenceBreakProperty previous_ = SentenceBreakProperty::Other;
    AfterTerm after_term_ = AfterTerm::none;
    bool term_is_aterm_ = false;        // the open terminator is ATerm, not STerm
    bool letter_before_aterm_ = false;  // Upper or Lower came just before that ATerm (SB7)
};

// All boundaries at once, for tests and tools.
std::vector<std::uint64_t> sentence_boundaries(std::string_view text);

}  // namespace velmora::unicode
