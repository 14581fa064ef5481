// chunk_text with fuzzed max_tokens, overlap and strategy on valid UTF-8, against a plain
// transcription of the strategies and the overlap step over a token list of the whole text.
// Every result must hold: texts equal the source slices named by the character offsets, ends
// ascend, no chunk holds more than max_tokens tokens; errors are exactly the three messages.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "byte_to_char.h"
#include "chunker.h"
#include "fuzz_support.h"
#include "strategies/sentence_spans.h"
#include "token_spans.h"

namespace {

using fuzz::TokenSpan;

// Half-open byte range [start, end) in the text, from a token's or sentence's first byte to the
// last one's end byte; it is compared directly with the chunk's byte bounds from char_start.
struct Range {
    std::uint64_t start;
    std::uint64_t end;
};

// Cuts the tokens into consecutive groups of `step` tokens, with a shorter last group, and appends
// each group's byte span. The min keeps `i + step` from overflowing when step is near UINT64_MAX.
// Example: 5 tokens with step 2 give groups {0,1}, {2,3} and {4}.
void cut_groups(const std::vector<TokenSpan>& tokens, std::uint64_t step, std::vector<Range>& out) {
    for (std::size_t i = 0; i < tokens.size(); i += std::min<std::uint64_t>(step, tokens.size() - i)) {
        const std::size_t last = i + std::min<std::uint64_t>(step, tokens.size() - i) - 1;
        out.push_back({tokens[i].start, tokens[last].end});
    }
}

// Packs whole sentences greedily while their token total stays at most `step`. Sentences without
// tokens are skipped. A sentence with more than `step` tokens first closes the open chunk, then is
// cut like the fixed strategy. Example: step 4 and sentences of 3, 1 and 2 tokens give chunks of
// 3+1 and 2.
std::vector<Range> sentence_ranges(std::string_view text, std::uint64_t step) {
    std::vector<Range> out;
    bool open = false;
    Range chunk{};
    std::uint64_t sum = 0;
    for (const auto& sentence : velmora::sentence_spans(text)) {
        const auto tokens = fuzz::token_spans_of(text, sentence.start, sentence.end);
        const std::uint64_t count = tokens.size();
        if (count == 0) continue;
        if (count > step) {
            if (open) out.push_back(chunk);
            open = false;
            cut_groups(tokens, step, out);
            continue;
        }
        if (open && sum + count > step) {
            out.push_back(chunk);
            open = false;
        }
        if (!open) {
            open = true;
            chunk = {sentence.start, sentence.end};
            sum = 0;
        }
        sum += count;
        chunk.end = sentence.end;
    }
    if (open) out.push_back(chunk);
    return out;
}

// Returns the number of tokens starting before `offset`, which is also the index of the first
// token starting at or after it. lower_bound needs the tokens sorted by start.
std::uint64_t starts_before(const std::vector<TokenSpan>& tokens, std::uint64_t offset) {
    return std::lower_bound(tokens.begin(), tokens.end(), offset,
                            [](const TokenSpan& t, std::uint64_t o) { return t.start < o; }) -
           tokens.begin();
}

// Three of eight picks give "fixed" and two give "sentence". The rest must be refused: a random
// string (unless it happens to be a valid name), a case variant and the empty name.
std::string pick_strategy(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return input.ConsumeRandomLengthString(12);
    case 1: return "Fixed";
    case 2: return "";
    case 3:
    case 4: return "sentence";
    default: return "fixed";
    }
}

// Values below 16 give any 64-bit value; 16 to 23 give UINT64_MAX down to UINT64_MAX-7; the rest
// give 0 to 11. Example: kind 18 gives UINT64_MAX-2 and kind 30 gives 6.
std::uint64_t pick_count(FuzzedDataProvider& input) {
    const auto kind = input.ConsumeIntegral<std::uint8_t>();
    if (kind < 16) return input.ConsumeIntegral<std::uint64_t>();  // anything, UINT64_MAX included
    if (kind < 24) return UINT64_MAX - (kind - 16);
    return kind % 12;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::uint64_t max_tokens = pick_count(input);
    std::uint64_t overlap = pick_count(input);
    // Equal values are always refused, so half of those cases are moved to the largest accepted
    // overlap, max_tokens-1. With max_tokens 0 the overlap stays 0 and the call still fails.
    if (overlap == max_tokens && input.ConsumeBool()) overlap = max_tokens == 0 ? 0 : max_tokens - 1;
    const std::string strategy = pick_strategy(input);
    const std::string raw = input.ConsumeRemainingBytesAsString();
    const std::string text = fuzz::make_valid_utf8(raw);

    auto result = velmora::chunk_text(text, max_tokens, overlap, strategy);
    // The checks run in the engine's order: max_tokens, then overlap, then strategy. Example:
    // max_tokens 0 with strategy "bogus" must report max_tokens.
    if (max_tokens == 0 || overlap >= max_tokens || (strategy != "fixed" && strategy != "sentence")) {
        FUZZ_CHECK(!result.ok(), "bad arguments (%llu, %llu, '%s') were accepted", (unsigned long long)max_tokens,
                   (unsigned long long)overlap, strategy.c_str());
        const auto& error = result.error();
        std::string expected = max_tokens == 0         ? "max_tokens must be greater than 0"
                               : overlap >= max_tokens ? "overlap must be smaller than max_tokens"
                                                       : "unknown strategy '" + strategy +
                                                             "'; supported strategies are 'fixed' and 'sentence'";
        FUZZ_CHECK(error.kind == velmora::ErrorKind::ValueError && error.message == expected, "error '%s'",
                   error.message.c_str());
        return 0;
    }
    FUZZ_CHECK(result.ok(), "valid arguments failed: %s", result.error().message.c_str());
    const std::vector<velmora::RawChunk>& chunks = result.value();

    // Character offsets back to bytes, counted here without the engine's help.
    std::vector<std::uint64_t> char_start;
    // char_start[c] is the byte offset of character c. The final push adds text.size(), so a chunk
    // end equal to the character count still maps to a byte. Example: "aé" gives {0, 1, 3}.
    for (std::uint64_t pos = 0; pos < text.size(); ++pos) {
        if (fuzz::is_char_boundary(text, pos)) char_start.push_back(pos);
    }
    char_start.push_back(text.size());
    const auto map = velmora::ByteToChar::build(text);
    // The map may be absent only when every byte is its own character, which means the text is all
    // ASCII.
    FUZZ_CHECK(map.is_absent() == (fuzz::count_chars(text) == text.size()), "ByteToChar absent for non-ASCII");
    for (std::uint64_t c = 0; c < char_start.size(); ++c) {
        FUZZ_CHECK(map.char_offset(char_start[c]) == c, "char_offset(%llu) is not %llu",
                   (unsigned long long)char_start[c], (unsigned long long)c);
    }

    // At least 1, because overlap < max_tokens. Example: max_tokens 5 with overlap 2 gives step 3.
    // Each chunk then has 3 tokens of its own plus up to 2 carried over from the chunk before.
    const std::uint64_t step = max_tokens - overlap;
    const auto tokens = fuzz::token_spans_of(text, 0, text.size());
    // The token lists are compared first, so a tokenizer difference is reported before any chunk
    // difference that it would cause.
    const auto engine_tokens = velmora::token_spans(text);
    FUZZ_CHECK(engine_tokens.size() == tokens.size(), "token_spans found %zu tokens, not %zu", engine_tokens.size(),
               tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        FUZZ_CHECK(engine_tokens[i].start == tokens[i].start && engine_tokens[i].end == tokens[i].end,
                   "token %zu differs", i);
    }

    std::vector<Range> strategy_ranges;
    if (strategy == "fixed") {
        cut_groups(tokens, step, strategy_ranges);
    } else {
        strategy_ranges = sentence_ranges(text, step);
    }
    FUZZ_CHECK(chunks.size() == strategy_ranges.size(), "%zu chunks, the reference has %zu", chunks.size(),
               strategy_ranges.size());

    std::uint64_t previous_end = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const auto& chunk = chunks[i];
        FUZZ_CHECK(chunk.index == i, "chunk %zu has index %llu", i, (unsigned long long)chunk.index);
        // `chunk.end < char_start.size()` keeps both char_start lookups below in range.
        FUZZ_CHECK(chunk.start < chunk.end && chunk.end < char_start.size(), "chunk %zu offsets %llu..%llu", i,
                   (unsigned long long)chunk.start, (unsigned long long)chunk.end);
        const std::uint64_t byte_start = char_start[chunk.start];
        const std::uint64_t byte_end = char_start[chunk.end];
        FUZZ_CHECK(chunk.text == std::string_view(text).substr(byte_start, byte_end - byte_start),
                   "chunk %zu text is not the slice of its offsets", i);
        FUZZ_CHECK(i == 0 || chunk.end > previous_end, "chunk %zu does not end after chunk %zu", i, i - 1);
        previous_end = chunk.end;
        // Each chunk must carry at least one token and never more than max_tokens, overlap
        // included.
        const std::uint64_t count = fuzz::count_tokens(chunk.text);
        FUZZ_CHECK(count >= 1 && count <= max_tokens, "chunk %zu holds %llu tokens (max %llu)", i,
                   (unsigned long long)count, (unsigned long long)max_tokens);

        // The strategy's span, then the overlap step on the strategy spans alone.
        const Range& range = strategy_ranges[i];
        FUZZ_CHECK(byte_end == range.end, "chunk %zu ends at byte %llu, not %llu", i, (unsigned long long)byte_end,
                   (unsigned long long)range.end);
        std::uint64_t expected_start = range.start;
        if (overlap > 0 && i > 0) {
            // m is the index of this span's first token. m - p counts the tokens starting inside
            // the previous strategy span before this one. Example: overlap 2, p 3 and m 6 give k
            // 2, so the chunk starts at token 4.
            const std::uint64_t m = starts_before(tokens, range.start);
            const std::uint64_t p = starts_before(tokens, strategy_ranges[i - 1].start);
            const std::uint64_t k = std::min(overlap, m - p);
            if (k > 0) {
                expected_start = tokens[m - k].start;
            } else {
                // No token begins in the previous span before this one: the start is free within
                // [previous strategy start, own end).
                FUZZ_CHECK(byte_start >= strategy_ranges[i - 1].start && byte_start < range.end,
                           "chunk %zu starts at byte %llu outside its bounds", i, (unsigned long long)byte_start);
                // The engine's own start is taken here, so the equality check below passes; only
                // the bounds above constrain it.
                expected_start = byte_start;
            }
        }
        FUZZ_CHECK(byte_start == expected_start, "chunk %zu starts at byte %llu, not %llu", i,
                   (unsigned long long)byte_start, (unsigned long long)expected_start);
        if (strategy == "fixed") {
            // m - p is the previous group's size, at most step, so at most min(overlap, step)
            // tokens carry over. Example: max_tokens 5 with overlap 4 gives step 1 and a bound of
            // 2.
            FUZZ_CHECK(count <= std::min(overlap, step) + step, "fixed chunk %zu too long", i);
        }
    }
    return 0;
}
