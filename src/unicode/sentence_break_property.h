#pragma once

#include <cstdint>

namespace velmora::unicode {

// Values of the Unicode Sentence_Break property (UAX #29), named by their short aliases.
// The numbers are fixed: the generated lookup tables store them and check them at compile time.
enum class SentenceBreakProperty : std::uint8_t {
    Other = 0,
    CR = 1,
    LF = 2,
    Extend = 3,
    Sep = 4,
    Format = 5,
    Sp = 6,
    Lower = 7,
    Upper = 8,
    OLetter = 9,
    Numeric = 10,
    ATerm = 11,
    SContinue = 12,
    STerm = 13,
    Close = 14,
};

// Sentence_Break of every ASCII character, for the byte-at-a-time fast path.
extern const SentenceBreakProperty ascii_sentence_break_properties[128];

// Sentence_Break of any code point (the Unicode data of sentence_break_unicode_version in
// unicode_version.h); Other beyond U+10FFFF.
SentenceBreakProperty sentence_break_property(char32_t c) noexcept;

}  // namespace velmora::unicode
