#pragma once

#include <string>
#include <string_view>

#include "readers/reader.h"

namespace velmora {

// Reduces Markdown to plain text in three passes, always in this order: lines and heading
// markers, then "**" pairs and "__" pairs, then links and images. Nothing else of Markdown is
// touched, code included, and a backslash escapes nothing. The result is always a new text.
class MarkdownReader final : public Reader {
public:
    ExtractedText extract(std::string_view text) const override;
};

// One line without its ATX heading marker: a run of 1 to 6 '#' after the leading whitespace is
// dropped together with the whitespace on both sides of it. Any other line (no '#', seven or
// more, or a line that is all whitespace) comes back whole. The result views part of `line`.
std::string_view strip_heading_marker(std::string_view line);

// Pass 1: the lines (split at LF, a CR directly before it dropped too) each through
// strip_heading_marker, joined with single LFs and none after the last line.
std::string join_lines_without_heading_markers(std::string_view text);

// Pass 2: pairs of a two-byte ASCII marker removed, left to right, keeping what stands between
// the two markers of a pair; an opening marker without a partner stays with the rest.
std::string strip_paired_marker(std::string_view text, std::string_view marker);

// Pass 3: "[text](target)" becomes "text", and "![text](target)" too; a '[' that opens no such
// link stays as an ordinary character.
std::string strip_links(std::string_view text);

}  // namespace velmora
