#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "span.h"
#include "strategies/sentence_spans.h"

namespace velmora {
namespace {

struct SentenceCase {
    std::string text;
    std::vector<Span> spans;
};

TEST(SentenceSpans, Cases) {
    const std::vector<SentenceCase> cases = {
        {"", {}},
        {"Hello world", {{0, 11}}},
        {"   ", {{0, 3}}},  // White_Space only: an empty last token never joins
        {"\n\n", {{0, 1}, {1, 2}}},
        {"Dr. Smith arrived. He left.", {{0, 19}, {19, 27}}},
        {"See Dr. St. John today. Bye.", {{0, 24}, {24, 28}}},  // a chain of two joins
        {"It was fine. Call Dr.", {{0, 13}, {13, 21}}},         // pending merge closes at the end
        {"Mr.\nSmith", {{0, 9}}},                               // the line feed is trimmed first
        {"Ask dr. Smith.", {{0, 8}, {8, 14}}},                  // case-sensitive
        {"Call (Dr. Smith) now.", {{0, 10}, {10, 21}}},         // "(Dr." is not "Dr."
        {"A?B?C", {{0, 2}, {2, 4}, {4, 5}}},                    // boundaries inside one token
        {"Ça va. Oui.", {{0, 8}, {8, 12}}},                     // byte offsets
        {"Mr.\u00A0Smith went. Ok.", {{0, 17}, {17, 20}}},      // a no-break space still joins
        {"Prof. X. U.S.A. Y. Done.", {{0, 9}, {9, 19}, {19, 24}}},
        {"xU.S.A. Go. Ok.", {{0, 8}, {8, 12}, {12, 15}}},  // a longer token ending like one
        {"éDr. Go.", {{0, 6}, {6, 9}}},                    // a multi-byte character in front
        {"Wait, Dr. ", {{0, 10}}},
    };
    for (const SentenceCase& c : cases) {
        EXPECT_EQ(sentence_spans(c.text), c.spans) << c.text;
    }
}

TEST(SentenceSpans, StreamEndsOnceAndStaysEnded) {
    SentenceSpans stream("One. Two.");
    Span sentence;
    ASSERT_TRUE(stream.next(sentence));
    EXPECT_EQ(sentence, (Span{0, 5}));
    ASSERT_TRUE(stream.next(sentence));
    EXPECT_EQ(sentence, (Span{5, 9}));
    EXPECT_FALSE(stream.next(sentence));
    EXPECT_FALSE(stream.next(sentence));
}

TEST(Abbreviations, ExactBytesOnly) {
    EXPECT_EQ(ABBREVIATIONS.size(), 19u);
    for (std::string_view word : ABBREVIATIONS) EXPECT_TRUE(is_abbreviation(word)) << word;
    for (std::string_view word : {"", "Dr", "dr.", "DR.", "MR.", "mrs.", "Etc.", "E.g.", "US.", "U.S.A", "Prof",
                                  "U.S.A.X", "(Dr.", "Dr.)", "St.,", "No.."}) {
        EXPECT_FALSE(is_abbreviation(word)) << word;
    }
}

}  // namespace
}  // namespace velmora
