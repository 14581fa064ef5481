#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "span.h"

namespace velmora {

// The "sentence" strategy's packing: fed the sentence spans of a text in order, it fills chunks
// with whole sentences of at most `step` tokens in all, skips sentences without tokens, and cuts a
// sentence of more than `step` tokens by itself into groups of `step` tokens. A sentence's tokens
// are those of its own text.
class SentencePacker {
public:
    SentencePacker(std::string_view text, std::uint64_t step, std::vector<Span>& out) noexcept
        : text_(text), step_(step), out_(out) {}

    void add(Span sentence);

    // Closes the open chunk, if any; call once after the last sentence.
    void finish();

private:
    void close_open_chunk();

    std::string_view text_;
    std::uint64_t step_;
    std::vector<Span>& out_;
    bool open_ = false;
    Span chunk_;
    std::uint64_t chunk_tokens_ = 0;
};

// The "sentence" strategy over the whole text, consuming its sentence spans as a stream.
std::vector<Span> sentence_strategy_spans(std::string_view text, std::uint64_t step);

}  // namespace velmora
