#include "strategies/token_groups.h"

#include "internal_failure.h"
#include "token_spans.h"

namespace velmora {

void cut_token_groups(std::string_view text, Span range, std::uint64_t step, std::vector<Span>& out) {
    VELMORA_CHECK(step > 0 && range.start <= range.end && range.end <= text.size(), "bad token group cut");
    // The range's end bounds the scan; its start counts as the beginning of a text.
    const std::string_view own = text.substr(0, range.end);
    TokenStartSearch first = find_token_starts(own, range.start, true, 1);
    if (first.found == 0) return;
    std::size_t group_start = first.position;
    for (;;) {
        // The token at group_start is the group's first; the step-th start after it begins the next group.
        const TokenStartSearch next = find_token_starts(own, group_start, false, step);
        if (next.found < step) {
            out.push_back({group_start, trim_white_space_back(own, group_start, own.size())});
            return;
        }
        out.push_back({group_start, trim_white_space_back(own, group_start, next.position)});
        group_start = next.position;
    }
}

std::vector<Span> fixed_spans(std::string_view text, std::uint64_t step) {
    std::vector<Span> spans;
    cut_token_groups(text, Span{0, text.size()}, step, spans);
    return spans;
}

}  // namespace velmora
