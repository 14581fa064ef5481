#include "overlap.h"

#include "internal_failure.h"
#include "token_spans.h"
#include "unicode/utf8.h"

namespace velmora {

std::uint64_t overlap_start(std::string_view text, std::uint64_t floor, std::uint64_t start,
                            std::uint64_t overlap) noexcept {
    // Walks back from start one token at a time, so the cost is that of the tokens reached back
    // over, never more than the previous span.
    std::size_t pos = start;
    std::uint64_t result = start;
    for (std::uint64_t found = 0; found < overlap;) {
        pos = trim_white_space_back(text, floor, pos);
        if (pos == floor) break;
        // Back over the token's characters to its start, or to floor.
        while (pos > floor && white_space_length_before(text, pos) == 0) {
            pos = unicode::previous_char_start(text, pos);
        }
        // At floor, the token counts only if it begins there (it may begin before the previous span).
        if (pos == floor && pos != 0 && white_space_length_before(text, pos) == 0) break;
        result = pos;
        ++found;
    }
    // When no token begins between floor and start (a sentence boundary inside a token can leave a
    // span in which none begins), there is nothing of the previous span to repeat: the span keeps
    // its own start. Moving it to the next token start instead could cross its own end.
    return result;
}

void apply_overlap(std::string_view text, std::vector<Span>& spans, std::uint64_t overlap) {
    if (overlap == 0 || spans.size() < 2) return;
    std::uint64_t previous_start = spans[0].start;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const std::uint64_t strategy_start = spans[i].start;
        VELMORA_CHECK(previous_start < strategy_start, "strategy spans out of order");
        spans[i].start = overlap_start(text, previous_start, strategy_start, overlap);
        previous_start = strategy_start;
    }
}

}  // namespace velmora
