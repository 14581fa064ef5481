#pragma once

namespace velmora::unicode {

// True when the repr of a Chunk writes `c` as a \u{...} escape: Grapheme_Extend, or General_Category
// Cc, Cf, Cs, Co, Cn, Zl, Zp, or Zs other than U+0020 (the Unicode data of
// repr_escape_unicode_version in unicode_version.h).
bool repr_needs_escape(char32_t c) noexcept;

}  // namespace velmora::unicode
