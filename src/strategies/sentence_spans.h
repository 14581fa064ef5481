#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "span.h"
#include "unicode/sentence_break.h"

namespace velmora {

// Words after which no sentence ends. Exact bytes, case-sensitive, each ending in a full stop.
inline constexpr std::array<std::string_view, 19> ABBREVIATIONS = {
    "Dr.",    "Mr.",  "Ms.",  "Sr.",  "Jr.",  "St.",  "vs.",  "Co.",  "No.",  //
    "Mrs.",   "etc.", "e.g.", "i.e.", "U.S.", "U.K.", "Inc.", "Ltd.",         //
    "Prof.",                                                                  //
    "U.S.A.",
};

// True when `token` is byte for byte one of the ABBREVIATIONS.
bool is_abbreviation(std::string_view token) noexcept;

// The sentences of one text as a stream of byte spans that tile it: the pieces between consecutive
// UAX #29 sentence boundaries, where a piece whose last token (after trailing White_Space is
// trimmed) is an abbreviation is joined with the pieces after it. One pass over the boundaries,
// constant memory. The text must outlive the stream.
class SentenceSpans {
public:
    explicit SentenceSpans(std::string_view text) noexcept;

    // Stores the next sentence in `sentence` and returns true; returns false once exhausted.
    bool next(Span& sentence) noexcept;

private:
    std::string_view text_;
    unicode::SentenceBreaks boundaries_;
    std::uint64_t piece_start_ = 0;
    std::uint64_t open_start_ = 0;
    bool merge_pending_ = false;
    bool started_ = false;
    bool exhausted_ = false;
};

// All sentence spans of the text at once; empty for the empty text.
std::vector<Span> sentence_spans(std::string_view text);

}  // namespace velmora
