#include "readers/strip_element.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

constexpr unsigned char fold_ascii(unsigned char byte) noexcept {
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 0x20) : byte;
}

// True when `a` and `b` (both `length` bytes) agree under ASCII case folding.
bool equal_ignore_ascii_case(const char* a, const char* b, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i) {
        if (fold_ascii(static_cast<unsigned char>(a[i])) != fold_ascii(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The first position in [from, end) that holds `byte`, or `end`.
const char* find_byte(const char* from, const char* end, unsigned char byte) noexcept {
    if (from >= end) return end;
    const void* hit = std::memchr(from, byte, static_cast<std::size_t>(end - from));
    return hit ? static_cast<const char*>(hit) : end;
}

}  // namespace

std::optional<std::uint64_t> find_ignore_ascii_case(std::string_view haystack, std::string_view needle) noexcept {
    if (needle.empty() || needle.size() > haystack.size()) return std::nullopt;
    // Candidates are the positions whose first byte matches the needle's in either letter case;
    // memchr finds them, and only there is the whole needle compared. For a letter the two cases
    // are searched separately and the nearer hit taken, each search resuming where it stopped.
    const char* const begin = haystack.data();
    const char* const last_start = begin + (haystack.size() - needle.size()) + 1;  // one past
    const unsigned char lower = fold_ascii(static_cast<unsigned char>(needle[0]));
    const bool letter = lower >= 'a' && lower <= 'z';
    const unsigned char upper = letter ? static_cast<unsigned char>(lower - 0x20) : lower;
    const char* next_lower = find_byte(begin, last_start, lower);
    const char* next_upper = letter ? find_byte(begin, last_start, upper) : last_start;
    while (true) {
        const char* candidate = std::min(next_lower, next_upper);
        if (candidate == last_start) return std::nullopt;
        if (equal_ignore_ascii_case(candidate + 1, needle.data() + 1, needle.size() - 1)) {
            return static_cast<std::uint64_t>(candidate - begin);
        }
        if (candidate == next_lower) next_lower = find_byte(candidate + 1, last_start, lower);
        if (letter && candidate == next_upper) next_upper = find_byte(candidate + 1, last_start, upper);
    }
}

std::string strip_element(std::string_view text, std::string_view tag_name) {
    std::string opening = "<";
    opening.append(tag_name);
    std::string closing = "</";
    closing.append(tag_name).append(">");
    std::string out;
    out.reserve(text.size());
    std::size_t scan = 0;
    while (true) {
        const auto open = find_ignore_ascii_case(text.substr(scan), opening);
        if (!open) {
            out.append(text.substr(scan));
            break;
        }
        const std::size_t block_start = scan + static_cast<std::size_t>(*open);
        out.append(text.substr(scan, block_start - scan));
        // Blocks do not nest: the first closing pattern behind the opening '<' ends the block.
        const auto close = find_ignore_ascii_case(text.substr(block_start), closing);
        if (!close) break;  // an unclosed block takes the rest of the text with it
        scan = block_start + static_cast<std::size_t>(*close) + closing.size();
    }
    return out;
}

}  // namespace velmora
