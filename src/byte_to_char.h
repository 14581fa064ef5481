#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Conversion of byte offsets into one UTF-8 text to character offsets, the positions of a Python str.
namespace velmora {

// Number of characters (lead bytes) of valid UTF-8 text, counted eight bytes at a time.
std::uint64_t count_characters(std::string_view text) noexcept;

// The map from byte offsets to character offsets of one text. It is absent for an all-ASCII text,
// where both offsets are equal; otherwise it lists the byte offset of every character's first byte.
class ByteToChar {
public:
    static ByteToChar build(std::string_view text);

    bool is_absent() const noexcept { return absent_; }
    const std::vector<std::uint64_t>& char_starts() const noexcept { return char_starts_; }

    // The number of characters that begin before `byte_offset` (a character boundary or the
    // text's length): a lower-bound bisection over the character starts.
    std::uint64_t char_offset(std::uint64_t byte_offset) const noexcept;

private:
    bool absent_ = true;
    std::vector<std::uint64_t> char_starts_;
};

// Converts a non-decreasing sequence of byte offsets into one text to character offsets by counting
// the characters between consecutive offsets: the same results as ByteToChar::char_offset, with no
// map. Offsets handed to it must never go back.
class CharOffsetCursor {
public:
    explicit CharOffsetCursor(std::string_view text) noexcept : text_(text) {}

    std::uint64_t advance_to(std::uint64_t byte_offset);

private:
    std::string_view text_;
    std::uint64_t byte_offset_ = 0;
    std::uint64_t char_offset_ = 0;
};

}  // namespace velmora
