#pragma once

#include <string>
#include <string_view>

namespace velmora::unicode {

// The full (unconditional) Unicode lower-case mapping of every character of valid UTF-8 text,
// from UnicodeData.txt and SpecialCasing.txt of lowercase_unicode_version in unicode_version.h
// (U+212A KELVIN SIGN becomes "k").
std::string to_lower_full(std::string_view text);

}  // namespace velmora::unicode
