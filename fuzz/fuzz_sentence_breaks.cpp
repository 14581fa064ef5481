// The UAX #29 sentence-boundary scanner on valid UTF-8: boundaries ascend strictly from 0 to the
// text's length on character boundaries, and each one stands where the rules allow a break.

#include <vector>

#include "fuzz_support.h"
#include "unicode/sentence_break.h"
#include "unicode/sentence_break_property.h"

namespace {

using P = velmora::unicode::SentenceBreakProperty;

struct Character {
    std::size_t start;
    P property;
};

std::vector<Character> characters_of(std::string_view text) {
    std::vector<Character> out;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c;
        const std::size_t length = fuzz::decode_strict(text, pos, c);
        out.push_back({pos, velmora::unicode::sentence_break_property(c)});
        pos += length;
    }
    return out;
}

bool is_para_sep(P p) { return p == P::Sep || p == P::CR || p == P::LF; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::make_valid_utf8(fuzz::as_text(data, size));
    const std::vector<std::uint64_t> boundaries = velmora::unicode::sentence_boundaries(text);
    if (text.empty()) {
        FUZZ_CHECK(boundaries.empty(), "the empty text has %zu boundaries", boundaries.size());
        return 0;
    }
    FUZZ_CHECK(boundaries.size() >= 2 && boundaries.front() == 0 && boundaries.back() == text.size(),
               "boundaries do not run from 0 to %zu", text.size());

    const std::vector<Character> chars = characters_of(text);
    std::size_t ci = 0;  // index of the character that begins at the boundary
    for (std::size_t i = 1; i < boundaries.size(); ++i) {
        const std::uint64_t b = boundaries[i];
        FUZZ_CHECK(b > boundaries[i - 1], "boundary %zu (%llu) does not ascend", i, (unsigned long long)b);
        FUZZ_CHECK(fuzz::is_char_boundary(text, b), "boundary %llu inside a character", (unsigned long long)b);
        if (b == text.size()) continue;
        while (chars[ci].start < b) ++ci;
        const P before = chars[ci - 1].property;
        const P after = chars[ci].property;
        // SB3: never between CR and LF. SB4: always after a ParaSep, so SB5 cannot hold there.
        FUZZ_CHECK(!(before == P::CR && after == P::LF), "boundary between CR and LF at %llu", (unsigned long long)b);
        if (is_para_sep(before)) continue;
        // SB5: Extend and Format stay with what precedes them.
        FUZZ_CHECK(after != P::Extend && after != P::Format, "boundary before Extend/Format at %llu",
                   (unsigned long long)b);
        // SB11 is the only other rule that breaks: the boundary follows SATerm Close* Sp*, each
        // possibly carrying Extend and Format.
        std::size_t k = ci;
        while (k > 0) {
            const P p = chars[k - 1].property;
            if (p != P::Extend && p != P::Format && p != P::Close && p != P::Sp) break;
            --k;
        }
        FUZZ_CHECK(k > 0 && (chars[k - 1].property == P::ATerm || chars[k - 1].property == P::STerm),
                   "boundary at %llu follows no terminator", (unsigned long long)b);
    }
    // Every ParaSep that is not the CR of a CR LF ends a sentence (SB4).
    std::size_t bi = 0;
    for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
        if (!is_para_sep(chars[i].property)) continue;
        if (chars[i].property == P::CR && chars[i + 1].property == P::LF) continue;
        const std::uint64_t expected = chars[i + 1].start;
        while (bi < boundaries.size() && boundaries[bi] < expected) ++bi;
        FUZZ_CHECK(bi < boundaries.size() && boundaries[bi] == expected, "no boundary after the ParaSep at %zu",
                   chars[i].start);
    }
    return 0;
}
