#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chunker.h"
#include "overlap.h"
#include "span.h"
#include "strategies/sentence_packing.h"

namespace velmora {
namespace {

// A chunk as the tests write it down.
struct Expected {
    std::string text;
    std::uint64_t start;
    std::uint64_t end;
};

std::vector<RawChunk> chunks_of(std::string_view text, std::uint64_t max_tokens, std::uint64_t overlap,
                                std::string_view strategy) {
    Result<std::vector<RawChunk>> result = chunk_text(text, max_tokens, overlap, strategy);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
    return result.ok() ? std::move(result).value() : std::vector<RawChunk>{};
}

void expect_chunks(std::string_view text, std::uint64_t max_tokens, std::uint64_t overlap, std::string_view strategy,
                   const std::vector<Expected>& expected) {
    SCOPED_TRACE(std::string(strategy) + " " + std::to_string(max_tokens) + "/" + std::to_string(overlap) + " \"" +
                 std::string(text) + "\"");
    const std::vector<RawChunk> chunks = chunks_of(text, max_tokens, overlap, strategy);
    ASSERT_EQ(chunks.size(), expected.size());
    EXPECT_EQ(chunks.capacity(), chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].text, expected[i].text) << "chunk " << i;
        EXPECT_EQ(chunks[i].start, expected[i].start) << "chunk " << i;
        EXPECT_EQ(chunks[i].end, expected[i].end) << "chunk " << i;
        EXPECT_EQ(chunks[i].index, i);
    }
}

struct ErrorCase {
    std::string text;
    std::uint64_t max_tokens;
    std::uint64_t overlap;
    std::string strategy;
    std::string message;
};

TEST(ChunkText, ChecksInOrder) {
    const std::string unknown_fixed = "unknown strategy 'Fixed'; supported strategies are 'fixed' and 'sentence'";
    const std::vector<ErrorCase> cases = {
        {"a b", 0, 0, "fixed", "max_tokens must be greater than 0"},
        {"a b", 0, 3, "fixed", "max_tokens must be greater than 0"},
        {"a b", 0, 0, "bogus", "max_tokens must be greater than 0"},
        {"", 0, 0, "sentence", "max_tokens must be greater than 0"},
        {"a b", 5, 5, "fixed", "overlap must be smaller than max_tokens"},
        {"a b", 5, 6, "bogus", "overlap must be smaller than max_tokens"},
        {"a b", 5, 0, "Fixed", unknown_fixed},
        {"", 5, 0, "Fixed", unknown_fixed},
        {"", 5, 0, "SENTENCE", "unknown strategy 'SENTENCE'; supported strategies are 'fixed' and 'sentence'"},
        {"a b", 5, 1, "", "unknown strategy ''; supported strategies are 'fixed' and 'sentence'"},
        {"a", 5, 0, "it's", "unknown strategy 'it's'; supported strategies are 'fixed' and 'sentence'"},
        {"a", 5, 0, std::string("fixed\0", 6),
         std::string("unknown strategy 'fixed") + '\0' + "'; supported strategies are 'fixed' and 'sentence'"},
    };
    for (const ErrorCase& c : cases) {
        const Result<std::vector<RawChunk>> result = chunk_text(c.text, c.max_tokens, c.overlap, c.strategy);
        ASSERT_FALSE(result.ok()) << c.message;
        EXPECT_EQ(result.error().kind, ErrorKind::ValueError);
        EXPECT_EQ(result.error().message, c.message);
    }
}

TEST(ChunkText, NoTokensNoChunks) {
    for (const std::string text : {"", " \t\n", "\u3000\u00A0\u2029 "}) {
        for (const char* strategy : {"fixed", "sentence"}) {
            EXPECT_TRUE(chunks_of(text, 3, 0, strategy).empty()) << strategy;
            EXPECT_TRUE(chunks_of(text, 3, 2, strategy).empty()) << strategy;
        }
    }
}

TEST(ChunkText, Fixed) {
    expect_chunks("a b c d e f g", 3, 0, "fixed", {{"a b c", 0, 5}, {"d e f", 6, 11}, {"g", 12, 13}});
    expect_chunks("  a b\n\nc  ", 2, 0, "fixed", {{"a b", 2, 5}, {"c", 7, 8}});  // no White_Space at the ends
    expect_chunks("one  two\tthree", 1, 0, "fixed", {{"one", 0, 3}, {"two", 5, 8}, {"three", 9, 14}});
    expect_chunks("é a", 1, 0, "fixed", {{"é", 0, 1}, {"a", 2, 3}});
    expect_chunks("x\u3000\U0001F600y z", 2, 0, "fixed", {{"x\u3000\U0001F600y", 0, 4}, {"z", 5, 6}});
}

TEST(ChunkText, FixedWithOverlap) {
    const std::vector<Expected> expected = {{"a b", 0, 3}, {"a b c d", 0, 7}, {"c d e f", 4, 11}, {"e f g", 8, 13}};
    expect_chunks("a b c d e f g", 4, 2, "fixed", expected);
    expect_chunks("a b c d e f g", 10, 8, "fixed", expected);  // step 2: an overlap beyond step acts as step
    expect_chunks("a b c", 5, 1, "fixed", {{"a b c", 0, 5}});  // one chunk: nothing to overlap
    expect_chunks("ä ö ü ß", 3, 1, "fixed", {{"ä ö", 0, 3}, {"ö ü ß", 2, 7}});
}

TEST(ChunkText, Sentence) {
    expect_chunks("One two. Three four five. Six.", 5, 0, "sentence",
                  {{"One two. Three four five. ", 0, 26}, {"Six.", 26, 30}});
    expect_chunks(
        "Hi there. One two three four five. Bye.", 2, 0, "sentence",
        {{"Hi there. ", 0, 10}, {"One two", 10, 17}, {"three four", 18, 28}, {"five.", 29, 34}, {"Bye.", 35, 39}});
    expect_chunks("Ça va. Oui.", 5, 0, "sentence", {{"Ça va. Oui.", 0, 11}});
    expect_chunks("Ça va. Oui.", 2, 0, "sentence", {{"Ça va. ", 0, 7}, {"Oui.", 7, 11}});
}

TEST(ChunkText, SentenceWithOverlap) {
    expect_chunks("One two. Three four. Five six.", 4, 2, "sentence",
                  {{"One two. ", 0, 9}, {"One two. Three four. ", 0, 21}, {"Three four. Five six.", 9, 30}});
}

// Sentences without tokens are skipped by the packing: they leave an open chunk as it is, and one
// that fits later stretches the chunk over them; between two chunks they belong to neither.
TEST(SentencePacking, SentencesWithoutTokens) {
    const std::string text = "aa bb  \t  cc dd";
    std::vector<Span> spans;
    SentencePacker packer(text, 3, spans);
    packer.add({0, 6});   // "aa bb "
    packer.add({6, 9});   // blanks only
    packer.add({9, 13});  // " cc "
    packer.add({13, 15});
    packer.finish();
    EXPECT_EQ(spans, (std::vector<Span>{{0, 13}, {13, 15}}));

    spans.clear();
    SentencePacker tight(text, 2, spans);
    tight.add({0, 6});
    tight.add({6, 9});
    tight.add({9, 13});
    tight.finish();
    EXPECT_EQ(spans, (std::vector<Span>{{0, 6}, {9, 13}}));  // the blanks between belong to neither
}

// Sentence boundaries inside a token: "A?", "B?" and "C D" are sentences of their own, but the
// whole text's tokens are "A?B?C" and "D". A chunk whose predecessor holds no token start has
// nothing of it to repeat and keeps its own start (reaching on to the next token start would
// even cross its end at "C").
TEST(ChunkText, OverlapAfterASpanWithoutTokenStart) {
    expect_chunks("A?B?C D", 2, 1, "sentence", {{"A?", 0, 2}, {"A?B?", 0, 4}, {"C", 4, 5}, {"D", 6, 7}});
    expect_chunks("A?B?C?D", 2, 1, "sentence", {{"A?", 0, 2}, {"A?B?", 0, 4}, {"C?", 4, 6}, {"D", 6, 7}});
}

TEST(Overlap, ReachesBackOverWholeTextTokens) {
    const std::string text = "a bc  d\u00A0e f";
    // Spans as a strategy might cut them.
    std::vector<Span> spans = {{0, 4}, {6, 8}, {11, 12}};
    apply_overlap(text, spans, 5);
    EXPECT_EQ(spans, (std::vector<Span>{{0, 4}, {0, 8}, {6, 12}}));
    EXPECT_EQ(overlap_start(text, 0, 6, 1), 2u);
    EXPECT_EQ(overlap_start(text, 3, 6, 3), 6u);  // "bc" begins before the previous span
    EXPECT_EQ(overlap_start(text, 2, 6, 3), 2u);
    EXPECT_EQ(overlap_start(text, 0, 11, 2), 6u);
    EXPECT_EQ(overlap_start(text, 0, 3, 1), 2u);  // a start inside "bc" reaches back to its start
    EXPECT_EQ(overlap_start(text, 0, 3, 2), 0u);
}

}  // namespace
}  // namespace velmora
