// The engine streams over the text (no token list, sentence spans as they come, a forward cursor
// for character offsets). This test holds it to a plain, slow transcription of the chunking steps
// (a full token list, bisection over it and over the character starts) on seeded random texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "byte_to_char.h"
#include "chunker.h"
#include "span.h"
#include "strategies/sentence_spans.h"
#include "token_spans.h"
#include "unicode/sentence_break.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace velmora {
namespace {

namespace reference {

// Decodes the character at pos and reports whether it is White_Space; length receives its byte
// length, which the caller's loop adds to pos to reach the next character.
bool white_at(std::string_view text, std::size_t pos, std::size_t& length) {
    return unicode::is_white_space(unicode::decode_at(text, pos, length));
}

// Tokens are maximal runs of characters that are not White_Space, as byte spans shifted by base,
// so a substring's tokens come out in offsets of the whole text; for "a  b" the result is [0,1)
// and [3,4).
std::vector<Span> tokens(std::string_view text, std::uint64_t base = 0) {
    std::vector<Span> out;
    bool open = false;
    std::size_t start = 0;
    // open says whether a token is running at pos; a token closes at the first White_Space
    // character after it.
    for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
        const bool white = white_at(text, pos, length);
        if (white && open) out.push_back({base + start, base + pos});
        if (!white && !open) start = pos;
        open = !white;
    }
    // A token that reaches the end of the text has no White_Space to close it.
    if (open) out.push_back({base + start, base + text.size()});
    return out;
}

// Maps byte offsets to character offsets by bisection over the byte offsets at which characters
// begin.
struct CharMap {
    // True while every byte is ASCII; then byte and character offsets coincide and starts stays
    // empty. The empty text also leaves it true.
    bool absent = true;
    std::vector<std::uint64_t> starts;

    explicit CharMap(std::string_view text) {
        for (unsigned char c : text) absent = absent && c < 0x80;
        if (absent) return;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A byte of the form 10xxxxxx continues a character; every other byte begins one.
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
        }
    }
    // The number of character starts below offset is the character offset; for "é a", starts is 0,
    // 2, 3, so byte 2 maps to 1 and byte 4, the end, maps to 3.
    std::uint64_t convert(std::uint64_t offset) const {
        if (absent) return offset;
        return std::lower_bound(starts.begin(), starts.end(), offset) - starts.begin();
    }
};

// Whether the character ending just before pos is White_Space; pos must be above zero, which the
// callers keep by testing t > b and s > b first.
bool white_before(std::string_view text, std::size_t pos) {
    std::size_t length;
    return white_at(text, unicode::previous_char_start(text, pos), length);
}

// Each segment between two adjacent sentence boundaries is a sentence, unless its last token,
// after trailing White_Space is dropped, equals a listed abbreviation byte for byte; then it joins
// the next segment. If the boundaries of "Dr. Smith arrived. He left." are 0, 4, 19, 27, the
// segment [0,4) ends in "Dr." and stays pending, and [4,19) closes it as [0,19).
std::vector<Span> sentences(std::string_view text) {
    static const std::vector<std::string> abbreviations = {"Dr.",  "Mr.",  "Ms.",  "Sr.",   "Jr.",   "St.",  "vs.",
                                                           "Co.",  "No.",  "Mrs.", "etc.",  "e.g.",  "i.e.", "U.S.",
                                                           "U.K.", "Inc.", "Ltd.", "Prof.", "U.S.A."};
    const std::vector<std::uint64_t> boundaries = unicode::sentence_boundaries(text);
    std::vector<Span> out;
    bool pending = false;
    std::uint64_t open = 0;
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const std::uint64_t b = boundaries[i], c = boundaries[i + 1];
        // open keeps the start of the first segment of a pending chain, so several abbreviations
        // in a row merge into one span.
        if (!pending) open = b;
        // t is the segment's end with trailing White_Space trimmed; s then walks back to the start
        // of the last token, so [s,t) is that token, empty when the segment holds only White_Space
        // and then never an abbreviation.
        std::size_t t = c;
        while (t > b && white_before(text, t)) t = unicode::previous_char_start(text, t);
        std::size_t s = t;
        while (s > b && !white_before(text, s)) s = unicode::previous_char_start(text, s);
        const std::string last(text.substr(s, t - s));
        if (std::find(abbreviations.begin(), abbreviations.end(), last) != abbreviations.end()) {
            pending = true;
        } else {
            out.push_back({open, c});
            pending = false;
        }
    }
    // A text ending in an abbreviation still yields its pending sentence, closed at the end of the
    // text.
    if (pending) out.push_back({open, text.size()});
    return out;
}

// Splits tokens into consecutive groups of step, each a span from its first token's start to its
// last token's end; five tokens with step 2 give groups of 2, 2 and 1, and no tokens give no
// spans.
void cut_groups(const std::vector<Span>& tokens, std::uint64_t step, std::vector<Span>& out) {
    for (std::size_t i = 0; i < tokens.size(); i += step) {
        const std::size_t last = std::min<std::size_t>(i + step, tokens.size()) - 1;
        out.push_back({tokens[i].start, tokens[last].end});
    }
}

// Counts the tokens that start before offset by bisection, which holds because tokens are ordered
// by start.
std::uint64_t starts_before(const std::vector<Span>& tokens, std::uint64_t offset) {
    return std::lower_bound(tokens.begin(), tokens.end(), offset,
                            [](const Span& token, std::uint64_t o) { return token.start < o; }) -
           tokens.begin();
}

// Returns false for the inputs that the engine must refuse.
bool chunks(std::string_view text, std::uint64_t max_tokens, std::uint64_t overlap, std::string_view strategy,
            std::vector<RawChunk>& out) {
    // A zero limit, or an overlap that leaves no new tokens per chunk, has no valid chunking.
    if (max_tokens == 0 || overlap >= max_tokens) return false;
    // step is the number of tokens each chunk adds beyond its overlap.
    const std::uint64_t step = max_tokens - overlap;
    const std::vector<Span> all = tokens(text);
    std::vector<Span> spans;
    if (strategy == "fixed") {
        cut_groups(all, step, spans);
    } else if (strategy == "sentence") {
        // Whole sentences are packed into a chunk while their tokens sum to at most step; chunk
        // and sum describe the chunk being filled while open is true.
        bool open = false;
        Span chunk;
        std::uint64_t sum = 0;
        for (const Span& sentence : sentences(text)) {
            // own holds the sentence's tokens in offsets of the whole text, because the base is
            // the sentence's start.
            const std::vector<Span> own =
                tokens(text.substr(sentence.start, sentence.end - sentence.start), sentence.start);
            // A sentence without tokens is skipped and does not stretch the open chunk's end.
            if (own.empty()) continue;
            // A sentence longer than step closes the open chunk and is cut into fixed groups of
            // its own tokens; the next sentence then starts a new chunk.
            if (own.size() > step) {
                if (open) spans.push_back(chunk);
                open = false;
                cut_groups(own, step, spans);
                continue;
            }
            // A sentence that would push the chunk past step closes it and opens the next one.
            if (open && sum + own.size() > step) {
                spans.push_back(chunk);
                open = false;
            }
            if (!open) {
                open = true;
                // A sentence chunk runs from sentence start to sentence end, so its text keeps the
                // White_Space around its sentences, unlike a fixed group, which runs from token to
                // token.
                chunk = {sentence.start, sentence.end};
                sum = 0;
            }
            sum += own.size();
            chunk.end = sentence.end;
        }
        if (open) spans.push_back(chunk);
    } else {
        return false;
    }
    // Overlap moves each chunk's start back over up to overlap tokens, but never before the start
    // the previous chunk had before any move; the copy cut keeps those starts.
    if (overlap > 0 && spans.size() >= 2) {
        const std::vector<Span> cut = spans;
        for (std::size_t i = 1; i < spans.size(); ++i) {
            const std::uint64_t m = starts_before(all, cut[i].start);
            const std::uint64_t p = starts_before(all, cut[i - 1].start);
            // m - p counts the tokens starting from the previous chunk's original start up to this
            // chunk's start. With five tokens, max_tokens 3 and overlap 1, step is 2 and the
            // groups start at tokens 0, 2 and 4; the second gets m 2, p 0, k 1 and starts at token
            // 1, the third likewise at token 3.
            const std::uint64_t k = std::min(overlap, m - p);
            // No token begins in the span before: the chunk keeps its own start.
            if (k > 0) spans[i].start = all[m - k].start;
        }
    }
    const CharMap map(text);
    out.clear();
    for (const Span& span : spans) {
        // The index is the chunk's position from zero, read before the push.
        out.push_back({std::string(text.substr(span.start, span.end - span.start)), map.convert(span.start),
                       map.convert(span.end), out.size()});
    }
    return true;
}

}  // namespace reference

// Random texts from pieces chosen to stress the token rule, the sentence rules and the offsets.
class TextMaker {
public:
    explicit TextMaker(std::uint64_t seed) : random_(seed) {}

    // One text in eight gets up to 599 pieces, the rest up to 79; zero pieces gives the empty
    // text.
    std::string make() {
        const std::size_t pieces = pick(8) == 0 ? pick(600) : pick(80);
        std::string text;
        for (std::size_t i = 0; i < pieces; ++i) add_piece(text);
        return text;
    }

private:
    // A uniform draw from 0 to n - 1; n must be at least one.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    template <class List>
    void add_one_of(std::string& text, const List& list) {
        text += list[pick(std::size(list))];
    }

    void add_piece(std::string& text) {
        // white holds the characters the token tests expect to split tokens; other holds control,
        // format and letter characters, several of which the token tests expect to stay inside a
        // token.
        static const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                         0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                         0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
        static const char32_t other[] = {0x00,   0x01,   0x1C,   0x1D,    0x1E,   0x1F,   0x7F,   0x80,  0x81,
                                         0x84,   0x180E, 0x200B, 0x200C,  0x200D, 0x2060, 0xFEFF, 0xA9,  0xE0,
                                         0x2014, 0x201C, 0x201D, 0x20AC,  0x3001, 0x30A2, 0xE9,   0x416, 0x436,
                                         0x4E2D, 0x6587, 0x3042, 0x1F600, 0xFC,   0xDF,   0x2019};
        static const char* const punctuation[] = {".",  "!", "?", "\u3002", "\uFF01", "\uFF1F", "\u2026", ")",
                                                  "\"", "(", ",", "'",      "\u203C", "...",    "?!",     ".)"};
        // The abbreviations exactly, near misses that differ in case, a missing dot or a prefix,
        // and plain words, some with multi-byte letters.
        static const char* const words[] = {
            "Dr.",  "Mr.",   "Ms.",   "Sr.",  "Jr.",  "St.",   "vs.",    "Co.",  "No.",   "Mrs.",  "etc.", "e.g.",
            "i.e.", "U.S.",  "U.K.",  "Inc.", "Ltd.", "Prof.", "U.S.A.", "dr.",  "Dr",    "U.S",   "(Dr.", "xSt.",
            "the",  "Hello", "world", "A",    "b",    "Zeta",  "42",     "3.14", "naïve", "Ωmega", "über", "日本語"};
        switch (pick(10)) {
        case 0:
        case 1: unicode::append_utf8(text, white[pick(std::size(white))]); break;
        case 2: text += ' '; break;
        case 3: unicode::append_utf8(text, other[pick(std::size(other))]); break;
        case 4: add_one_of(text, punctuation); break;
        case 5:
        case 6: add_one_of(text, words); break;
        case 7: {  // an ASCII run long enough to cross eight-byte words
            const std::size_t length = 1 + pick(14);
            for (std::size_t i = 0; i < length; ++i) text += static_cast<char>((pick(3) == 0 ? 'A' : 'a') + pick(26));
            break;
        }
        case 8:  // sentences without tokens
            text += pick(2) == 0 ? ". \n\n\n" : "\u2029\u2029 ";
            break;
        default:
            text += ' ';
            add_one_of(text, words);
            text += ". ";
            break;
        }
    }

    std::mt19937_64 random_;
};

// Printable ASCII other than the backslash stays as it is; every other byte becomes \x and two
// lowercase hex digits, so 0xC3 is written \xc3.
std::string escaped(std::string_view text) {
    std::ostringstream out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out << c;
        } else {
            out << "\\x" << std::hex << (c >> 4) << (c & 15) << std::dec;
        }
    }
    return out.str();
}

bool same_chunks(const std::vector<RawChunk>& a, const std::vector<RawChunk>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].text != b[i].text || a[i].start != b[i].start || a[i].end != b[i].end || a[i].index != b[i].index)
            return false;
    }
    return true;
}

std::string describe(const std::vector<RawChunk>& chunks) {
    std::ostringstream out;
    // The character offsets of each chunk, as half-open ranges.
    for (const RawChunk& c : chunks) out << " [" << c.start << "," << c.end << ")";
    return out.str();
}

constexpr int text_count = 4000;
// Only the first this many failures get a message; every failure is still counted.
constexpr int reported_failures = 20;

TEST(Equivalence, TokensSentencesAndOffsets) {
    // A fixed seed draws the same texts on every run, so a reported text index can be reproduced.
    TextMaker maker(0x5EED0001);
    int failures = 0;
    for (int i = 0; i < text_count; ++i) {
        const std::string text = maker.make();
        std::string what;
        // The checks run in order and only the first difference found for a text is reported.
        if (token_spans(text) != reference::tokens(text))
            what = "token spans";
        else if (count_tokens(text) != reference::tokens(text).size())
            what = "token count";
        else if (sentence_spans(text) != reference::sentences(text))
            what = "sentence spans";
        else {
            const ByteToChar map = ByteToChar::build(text);
            const reference::CharMap expected(text);
            if (map.is_absent() != expected.absent || map.char_starts() != expected.starts) what = "byte-to-char map";
            // The cursor is only ever moved forward, since the loop visits offsets in increasing
            // order.
            CharOffsetCursor cursor(text);
            for (std::uint64_t offset = 0; offset <= text.size() && what.empty(); ++offset) {
                // Only character boundaries are checked: each lead byte and the end of the text.
                if (offset < text.size() && !unicode::is_lead_byte(static_cast<unsigned char>(text[offset]))) continue;
                if (map.char_offset(offset) != expected.convert(offset) ||
                    cursor.advance_to(offset) != expected.convert(offset)) {
                    what = "character offset " + std::to_string(offset);
                }
            }
        }
        if (!what.empty() && ++failures <= reported_failures) {
            ADD_FAILURE() << "text " << i << ": " << what << " differ for \"" << escaped(text) << "\"";
        }
    }
    EXPECT_EQ(failures, 0) << failures << " of " << text_count << " texts differ";
}

TEST(Equivalence, ChunkText) {
    struct Limits {
        std::uint64_t max_tokens, overlap;
    };
    // Every pair here is valid, so a failure means an engine error or different chunks; {1000,
    // 999} gives a step of one token.
    const std::vector<Limits> limits = {{1, 0},  {2, 0},  {2, 1},  {3, 0},   {3, 1},     {3, 2},
                                        {4, 2},  {5, 0},  {5, 3},  {7, 1},   {7, 6},     {10, 0},
                                        {10, 8}, {16, 4}, {64, 0}, {64, 63}, {1000, 999}};
    TextMaker maker(0x5EED0002);
    int failures = 0, cases = 0;
    for (int i = 0; i < text_count; ++i) {
        const std::string text = maker.make();
        for (const char* strategy : {"fixed", "sentence"}) {
            for (const Limits& l : limits) {
                ++cases;
                std::vector<RawChunk> expected;
                const bool valid = reference::chunks(text, l.max_tokens, l.overlap, strategy, expected);
                const Result<std::vector<RawChunk>> got = chunk_text(text, l.max_tokens, l.overlap, strategy);
                // A case passes only when the reference accepts it, the engine succeeds and every
                // chunk's text, offsets and index agree.
                if (valid && got.ok() && same_chunks(got.value(), expected)) continue;
                if (++failures > reported_failures) continue;
                ADD_FAILURE() << "text " << i << ", " << strategy << " " << l.max_tokens << "/" << l.overlap << ": \""
                              << escaped(text) << "\"\n  expected" << describe(expected) << "\n  got     "
                              << (got.ok() ? describe(got.value()) : "error " + got.error().message);
            }
        }
    }
    EXPECT_EQ(failures, 0) << failures << " of " << cases << " cases differ";
}

}  // namespace
}  // namespace velmora
