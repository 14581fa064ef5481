#include "overlap.h"

#include "internal_failure.h"
#include "token_spans.h"

namespace velmora {

std::uint64_t overlap_start(std::string_view text, std::uint64_t floor, std::uint64_t start,
                            std::uint64_t overlap) noexcept {
    if (overlap == 0) return start;
    // Looking back costs the bytes of the tokens reached back over, never more than the span before.
    // When no token begins between floor and start (a sentence boundary inside a token can leave a
    // span in which none begins), there is nothing of the previous span to repeat: the span keeps
    // its own start, which the search reports then. Moving it on to the next token start instead
    // could cross its own end.
    return find_token_starts_back(text, floor, start, overlap).position;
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
