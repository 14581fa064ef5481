#include "strategies/sentence_spans.h"

#include <cstring>

#include "token_spans.h"
#include "unicode/utf8.h"

namespace velmora {
namespace {

// The longest abbreviation, in bytes.
constexpr std::size_t longest_abbreviation = 6;

// True when the last token of the piece [start, end), which ends in a token character, is an
// abbreviation. The token is walked back only as far as an abbreviation could reach.
bool ends_with_abbreviation(std::string_view text, std::size_t start, std::size_t end) noexcept {
    const std::size_t limit = end - start > longest_abbreviation ? end - longest_abbreviation - 1 : start;
    std::size_t pos = end;
    while (pos > limit && white_space_length_before(text, pos) == 0) {
        pos = unicode::previous_char_start(text, pos);
    }
    // pos is now the token's start unless the walk stopped at the limit inside a longer token.
    if (pos != start && white_space_length_before(text, pos) == 0) return false;
    return is_abbreviation(text.substr(pos, end - pos));
}

}  // namespace

bool is_abbreviation(std::string_view token) noexcept {
    if (token.size() < 3 || token.size() > longest_abbreviation) return false;
    for (std::string_view word : ABBREVIATIONS) {
        if (word.size() == token.size() && std::memcmp(word.data(), token.data(), token.size()) == 0) return true;
    }
    return false;
}

SentenceSpans::SentenceSpans(std::string_view text) noexcept : text_(text), boundaries_(text) {}

bool SentenceSpans::next(Span& sentence) noexcept {
    if (exhausted_) return false;
    if (!started_) {
        started_ = true;
        if (!boundaries_.next(piece_start_)) {  // the empty text has no boundary at all
            exhausted_ = true;
            return false;
        }
    }
    std::uint64_t piece_end;
    while (boundaries_.next(piece_end)) {
        const std::uint64_t piece_start = piece_start_;
        piece_start_ = piece_end;
        if (!merge_pending_) open_start_ = piece_start;
        const std::size_t trimmed_end = trim_white_space_back(text_, piece_start, piece_end);
        if (trimmed_end > piece_start && ends_with_abbreviation(text_, piece_start, trimmed_end)) {
            merge_pending_ = true;
            continue;
        }
        merge_pending_ = false;
        sentence = Span{open_start_, piece_end};
        return true;
    }
    exhausted_ = true;
    if (!merge_pending_) return false;
    // A merge still pending at the end closes at the text's end.
    merge_pending_ = false;
    sentence = Span{open_start_, text_.size()};
    return true;
}

std::vector<Span> sentence_spans(std::string_view text) {
    std::vector<Span> spans;
    SentenceSpans stream(text);
    Span sentence;
    while (stream.next(sentence)) spans.push_back(sentence);
    return spans;
}

}  // namespace velmora
