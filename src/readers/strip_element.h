#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The byte position of the first occurrence of `needle` in `haystack` when bytes 'A'..'Z' count
// as 'a'..'z' (every other byte, 0x80 and up included, only as itself); none for an empty needle
// or one longer than the haystack.
std::optional<std::uint64_t> find_ignore_ascii_case(std::string_view haystack, std::string_view needle) noexcept;

// The text less every block of the element `tag_name`, found by a plain search of the raw text:
// a block runs from "<tag_name" (any letter case, whatever follows it) to the first "</tag_name>"
// behind it, or to the end of the text if there is none. A closing pattern before any opening
// one stays. The result is never longer than the text.
std::string strip_element(std::string_view text, std::string_view tag_name);

}  // namespace velmora
