/*
 * Packs consecutive sentences into chunks of at most step tokens. SentenceSpans yields each
 * sentence, and SentencePacker extends one open chunk until the next sentence would overflow it,
 * then pushes that chunk. A sentence of more than step tokens is cut into token groups on its own.
 * finish must come last to emit the open chunk.
 */
#include "strategies/sentence_packing.h"

#include "internal_failure.h"
#include "strategies/sentence_spans.h"
#include "strategies/token_groups.h"
#include "token_spans.h"

namespace velmora {

void SentencePacker::add(Span sentence) {
    VELMORA_CHECK(sentence.start <= sentence.end && sentence.end <= text_.size(), "sentence outside its text");
    // Counting stops one past step: beyond that only "too long" matters.
    const std::uint64_t limit = step_ == UINT64_MAX ? step_ : step_ + 1;
    const std::uint64_t tokens = count_tokens(text_.substr(sentence.start, sentence.end - sentence.start), limit);
    if (tokens == 0) return;  // an open chunk keeps its end and may stretch over this sentence later
    if (tokens > step_) {
        close_open_chunk();
        cut_token_groups(text_, sentence, step_, out_);
        return;
    }
    // With step 10 and 7 tokens already in the chunk, a 4-token sentence exceeds the 3 left, so
    // the chunk closes and the sentence opens a new one.
    if (open_ && tokens > step_ - chunk_tokens_) close_open_chunk();
    if (!open_) {
        open_ = true;
        chunk_ = Span{sentence.start, sentence.end};
        chunk_tokens_ = 0;
    }
    chunk_tokens_ += tokens;
    chunk_.end = sentence.end;
}

void SentencePacker::finish() { close_open_chunk(); }

void SentencePacker::close_open_chunk() {
    if (!open_) return;
    out_.push_back(chunk_);
    open_ = false;
}

std::vector<Span> sentence_strategy_spans(std::string_view text, std::uint64_t step) {
    std::vector<Span> spans;
    SentencePacker packer(text, step, spans);
    SentenceSpans sentences(text);
    Span sentence;
    while (sentences.next(sentence)) packer.add(sentence);
    packer.finish();
    return spans;
}

}  // namespace velmora
