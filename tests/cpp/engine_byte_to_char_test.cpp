/*
 * Tests ByteToChar, which turns UTF-8 byte offsets into character offsets, and checks
 * CharOffsetCursor and count_characters against it. The map is absent for ASCII and empty text,
 * where a byte offset already is a character offset.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "byte_to_char.h"
#include "internal_failure.h"

namespace velmora {
namespace {

TEST(ByteToChar, AbsentForAsciiAndEmptyText) {
    for (const std::string text : {"", "plain ascii text that spans more than one word"}) {
        const ByteToChar map = ByteToChar::build(text);
        EXPECT_TRUE(map.is_absent());
        // Offsets run up to and including the text's length.
        for (std::uint64_t offset = 0; offset <= text.size(); ++offset) EXPECT_EQ(map.char_offset(offset), offset);
    }
}

TEST(ByteToChar, AccentedWords) {
    // é and ö take two bytes each: 13 bytes, 11 characters. Byte 6 is the space, the sixth
    // character, so offset 5; the end maps to the count.
    const std::string text = "héllo wörld";
    ASSERT_EQ(text.size(), 13u);
    const ByteToChar map = ByteToChar::build(text);
    ASSERT_FALSE(map.is_absent());
    EXPECT_EQ(map.char_starts(), (std::vector<std::uint64_t>{0, 1, 3, 4, 5, 6, 7, 8, 10, 11, 12}));
    EXPECT_EQ(map.char_offset(0), 0u);
    EXPECT_EQ(map.char_offset(6), 5u);
    EXPECT_EQ(map.char_offset(7), 6u);
    EXPECT_EQ(map.char_offset(13), 11u);
}

TEST(ByteToChar, SingleCharacterMap) {
    const ByteToChar map = ByteToChar::build("é");
    EXPECT_EQ(map.char_starts(), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(map.char_offset(0), 0u);
    // The end of one two-byte character is character offset 1.
    EXPECT_EQ(map.char_offset(2), 1u);
}

TEST(ByteToChar, FourByteCharacterIsOneCharacter) {
    const std::string text = "a\U0001F600b";
    const ByteToChar map = ByteToChar::build(text);
    // The emoji fills bytes 1 to 4, so 'b' at byte 5 is character 2.
    EXPECT_EQ(map.char_offset(1), 1u);
    EXPECT_EQ(map.char_offset(5), 2u);
    EXPECT_EQ(map.char_offset(6), 3u);
}

// The cursor and the character count scan eight bytes at a time: check them against the map at
// every offset and alignment.
TEST(CharOffsetCursor, MatchesTheMapEverywhere) {
    const std::string body = "aé中\U0001F600 Жж x\u3000yz\u00A0ü";
    // Padding of 0 to 8 bytes shifts the body through every position within an eight-byte word;
    // strides above 1 make the cursor skip characters.
    for (std::size_t pad = 0; pad < 9; ++pad) {
        const std::string text = std::string(pad, 'p') + body + body;
        const ByteToChar map = ByteToChar::build(text);
        EXPECT_EQ(count_characters(text), map.char_starts().size());
        std::vector<std::uint64_t> boundaries(map.char_starts());
        boundaries.push_back(text.size());
        for (std::size_t stride = 1; stride < 5; ++stride) {
            CharOffsetCursor cursor(text);
            for (std::size_t i = 0; i < boundaries.size(); i += stride) {
                ASSERT_EQ(cursor.advance_to(boundaries[i]), map.char_offset(boundaries[i])) << pad << " " << i;
            }
            EXPECT_EQ(cursor.advance_to(text.size()), map.char_starts().size());
        }
    }
}

TEST(CharOffsetCursor, RefusesToGoBack) {
    CharOffsetCursor cursor("abc");
    cursor.advance_to(2);
    // Asking again for the same offset is allowed; only moving back fails.
    EXPECT_EQ(cursor.advance_to(2), 2u);
    EXPECT_THROW(cursor.advance_to(1), InternalFailure);
}

}  // namespace
}  // namespace velmora
