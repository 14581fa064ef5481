#pragma once

#include <string>
#include <string_view>

namespace velmora::unicode {

// Strict UTF-8 validation (no surrogates, no overlongs, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

// The bytes read as UTF-8 with each maximal ill-formed subsequence replaced by one U+FFFD
// (the Unicode Standard's substitution of maximal subparts).
std::string replace_ill_formed_utf8(std::string_view bytes);

}  // namespace velmora::unicode
