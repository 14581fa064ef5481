// sentence_spans on valid UTF-8: the spans tile the text, each ends at a boundary of the UAX #29
// service, and two pieces are joined exactly when the first one's last token is an abbreviation.

#include <vector>

#include "fuzz_support.h"
#include "span.h"
#include "strategies/sentence_spans.h"
#include "unicode/sentence_break.h"

namespace {

// The last token of text[from, to) after its trailing White_Space, or empty.
std::string_view last_token(std::string_view text, std::uint64_t from, std::uint64_t to) {
    const auto tokens = fuzz::token_spans_of(text, from, to);
    if (tokens.empty()) return {};
    return text.substr(tokens.back().start, tokens.back().end - tokens.back().start);
}

bool is_listed_abbreviation(std::string_view token) {
    static constexpr std::string_view words[] = {"Dr.",  "Mr.",  "Ms.",  "Sr.",   "Jr.",   "St.",  "vs.",
                                                 "Co.",  "No.",  "Mrs.", "etc.",  "e.g.",  "i.e.", "U.S.",
                                                 "U.K.", "Inc.", "Ltd.", "Prof.", "U.S.A."};
    for (const auto word : words) {
        if (token == word) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::make_valid_utf8(fuzz::as_text(data, size));
    const std::vector<velmora::Span> spans = velmora::sentence_spans(text);
    const std::vector<std::uint64_t> boundaries = velmora::unicode::sentence_boundaries(text);

    // The reference: walk the service's pieces and join after every abbreviation.
    std::vector<velmora::Span> expected;
    std::uint64_t open_start = 0;
    bool pending = false;
    for (std::size_t i = 1; i < boundaries.size(); ++i) {
        if (!pending) open_start = boundaries[i - 1];
        pending = is_listed_abbreviation(last_token(text, boundaries[i - 1], boundaries[i]));
        if (!pending) expected.push_back({open_start, boundaries[i]});
    }
    if (pending) expected.push_back({open_start, text.size()});

    FUZZ_CHECK(spans == expected, "%zu spans where the reference has %zu", spans.size(), expected.size());
    std::uint64_t at = 0;
    for (const auto& span : spans) {
        FUZZ_CHECK(span.start == at && span.end > span.start, "spans do not tile the text at %llu",
                   (unsigned long long)at);
        at = span.end;
    }
    FUZZ_CHECK(at == text.size(), "spans end at %llu of %zu", (unsigned long long)at, text.size());

    for (const auto token : {"Dr.", "U.S.A.", "etc", "e.g.", "Prof", ""}) {
        FUZZ_CHECK(velmora::is_abbreviation(token) == is_listed_abbreviation(token), "is_abbreviation(%s)", token);
    }
    FUZZ_CHECK(velmora::is_abbreviation(last_token(text, 0, text.size())) ==
                   is_listed_abbreviation(last_token(text, 0, text.size())),
               "is_abbreviation of the last token");
    return 0;
}
