/*
 * Checks the white-space predicate against the whole code point range. Also exercises the UTF-8
 * helpers: finding the first non-ASCII byte, encoding then decoding characters of one to four
 * bytes, and stepping back to the start of the last character.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "unicode/utf8.h"
#include "unicode/white_space.h"

using velmora::unicode::is_white_space;

TEST(WhiteSpace, ExactlyTheTwentyFiveCodePoints) {
    const std::set<char32_t> expected = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                         0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                         0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    std::set<char32_t> found;
    // Every value from 0 to 0x10FFFF is tried, surrogates included, so the set comparison catches
    // an extra match anywhere as well as a missing one.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (is_white_space(c)) found.insert(c);
    }
    EXPECT_EQ(found, expected);
}

TEST(Utf8, FindNonAsciiAtEveryPositionOfAWord) {
    for (std::size_t length = 0; length < 40; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            std::string text(length, 'a');
            // When at equals length nothing is replaced, so for all-ASCII text find_non_ascii must
            // return the text's size.
            if (at < length) text[at] = '\xC3';
            EXPECT_EQ(velmora::unicode::find_non_ascii(text), at) << length << " " << at;
        }
    }
}

TEST(Utf8, DecodesEveryLength) {
    std::string text;
    for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) velmora::unicode::append_utf8(text, c);
    std::size_t pos = 0, length = 0;
    std::u32string decoded;
    while (pos < text.size()) {
        decoded.push_back(velmora::unicode::decode_at(text, pos, length));
        // decode_at sets length to the byte count of the character it decoded, so adding it
        // reaches the next start; the four characters take 1+2+3+4 = 10 bytes.
        pos += length;
    }
    EXPECT_EQ(decoded, U"a\u00E9\u20AC\U0001F600");
    // U+1F600 is four bytes long, so stepping back from the end of the 10-byte text lands on
    // offset 6.
    EXPECT_EQ(velmora::unicode::previous_char_start(text, text.size()), text.size() - 4);
}
