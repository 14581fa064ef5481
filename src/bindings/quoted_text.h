#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Appends the quoted form of a UTF-8 text, as the repr of Chunk shows it: in double quotes, with
// \0 \t \n \r \" \\ for those characters, \u{hex} for characters that would otherwise be invisible
// or confusing (Grapheme_Extend, controls, format, surrogate, private-use, unassigned, line and
// paragraph separators, and spaces other than U+0020), and every other character as it is.
void append_quoted(std::string& out, std::string_view text);

}  // namespace velmora
