#include "byte_to_char.h"

#include <algorithm>
#include <cstring>

#include "internal_failure.h"
#include "unicode/utf8.h"

namespace velmora {

std::uint64_t count_characters(std::string_view text) noexcept {
    constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
    const char* data = text.data();
    const std::size_t n = text.size();
    std::uint64_t continuations = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        // A continuation byte is 10xxxxxx: high bit set, next bit clear. Shifting left by one moves
        // each lane's bit 6 under its bit 7; what crosses into the next lane lands in bit 0, masked off.
        // One multiply sums the lanes' bits into the top byte (std::popcount may be a library call).
        continuations += (((word & ~(word << 1) & high_bits) >> 7) * 0x0101010101010101ULL) >> 56;
    }
    for (; i < n; ++i) {
        if (!unicode::is_lead_byte(static_cast<unsigned char>(data[i]))) ++continuations;
    }
    return n - continuations;
}

ByteToChar ByteToChar::build(std::string_view text) {
    ByteToChar map;
    std::size_t pos = unicode::find_non_ascii(text);
    if (pos == text.size()) return map;
    map.absent_ = false;
    map.char_starts_.reserve(count_characters(text));
    for (std::size_t i = 0; i < pos; ++i) map.char_starts_.push_back(i);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (; pos < text.size(); ++pos) {
        if (unicode::is_lead_byte(p[pos])) map.char_starts_.push_back(pos);
    }
    return map;
}

std::uint64_t ByteToChar::char_offset(std::uint64_t byte_offset) const noexcept {
    if (absent_) return byte_offset;
    switch (char_starts_.size()) {
    case 0: return 0;
    case 1: return char_starts_[0] < byte_offset ? 1 : 0;
    default:
        return static_cast<std::uint64_t>(std::lower_bound(char_starts_.begin(), char_starts_.end(), byte_offset) -
                                          char_starts_.begin());
    }
}

std::uint64_t CharOffsetCursor::advance_to(std::uint64_t byte_offset) {
    VELMORA_CHECK(byte_offset >= byte_offset_ && byte_offset <= text_.size(),
                  "character offsets converted out of order");
    char_offset_ += count_characters(text_.substr(byte_offset_, byte_offset - byte_offset_));
    byte_offset_ = byte_offset;
    return char_offset_;
}

}  // namespace velmora
