/*
 * Cuts a text into chunk records. Once the arguments pass their check, the chosen strategy builds
 * spans with a step of max_tokens minus overlap, and apply_overlap adjusts them by the overlap.
 * make_records then copies each span's bytes and turns its byte offsets into character offsets.
 * The only failed Result comes from the argument check.
 */
#include "chunker.h"

#include <string>

#include "byte_to_char.h"
#include "overlap.h"
#include "span.h"
#include "strategies/sentence_packing.h"
#include "strategies/token_groups.h"
#include "unicode/utf8.h"

namespace velmora {
namespace {

std::vector<RawChunk> make_records(std::string_view text, const std::vector<Span>& spans) {
    std::vector<RawChunk> records;
    records.reserve(spans.size());
    // Starts and ends each ascend, so two forward cursors convert them without a map.
    const bool ascii = unicode::is_ascii(text);
    CharOffsetCursor starts(text);
    // A single cursor would fail its order check whenever a span starts before the previous span's
    // end.
    CharOffsetCursor ends(text);
    for (const Span& span : spans) {
        RawChunk& record = records.emplace_back();
        record.text.assign(text.data() + span.start, span.end - span.start);
        record.start = ascii ? span.start : starts.advance_to(span.start);
        record.end = ascii ? span.end : ends.advance_to(span.end);
        // The index is the record's position in the returned list, counting from 0.
        record.index = records.size() - 1;
    }
    return records;
}

}  // namespace

std::optional<PendingError> check_chunking_arguments(std::uint64_t max_tokens, std::uint64_t overlap,
                                                     std::string_view strategy) {
    if (max_tokens == 0) return value_error("max_tokens must be greater than 0");
    if (overlap >= max_tokens) return value_error("overlap must be smaller than max_tokens");
    if (strategy != "fixed" && strategy != "sentence") {
        return value_error("unknown strategy '" + std::string(strategy) +
                           "'; supported strategies are 'fixed' and 'sentence'");
    }
    return std::nullopt;
}

Result<std::vector<RawChunk>> chunk_text(std::string_view text, std::uint64_t max_tokens, std::uint64_t overlap,
                                         std::string_view strategy) {
    if (auto invalid = check_chunking_arguments(max_tokens, overlap, strategy)) return std::move(*invalid);
    // This cannot wrap, since the check guarantees overlap < max_tokens; for example, 100 and 20
    // give a step of 80.
    const std::uint64_t step = max_tokens - overlap;
    // Past the check, any strategy other than "fixed" is "sentence".
    std::vector<Span> spans = strategy == "fixed" ? fixed_spans(text, step) : sentence_strategy_spans(text, step);
    apply_overlap(text, spans, overlap);
    return make_records(text, spans);
}

}  // namespace velmora
