#pragma once

#include <string_view>

#include "readers/reader.h"

namespace velmora {

// Reduces HTML to plain text: script blocks and then style blocks are removed from the raw text
// (strip_element), the rest is parsed as a whole document by the WHATWG algorithm with scripting
// enabled, and the texts of the root element's text nodes are joined in tree order, untrimmed,
// with one space between neighbours. The result is always a new text.
class HtmlReader final : public Reader {
public:
    ExtractedText extract(std::string_view text) const override;
};

}  // namespace velmora
