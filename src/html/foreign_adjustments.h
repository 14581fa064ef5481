#pragma once

#include <string_view>

#include "html/document.h"

namespace velmora::html {

// The case adjustments of foreign content (HTML standard, 13.2.6.3 "adjust SVG attributes",
// "adjust MathML attributes", "adjust foreign attributes" and the SVG tag name table of
// 13.2.6.5). The tokenizer lower-cases every name; these tables give back the mixed case of SVG
// and MathML names. The results are static strings.

// The SVG element name for a lower-case tag name ("foreignobject" -> "foreignObject"), or an
// empty view when the name stays as it is.
std::string_view adjust_svg_tag_name(std::string_view name) noexcept;

// The SVG attribute name for a lower-case attribute name ("viewbox" -> "viewBox"), or empty.
std::string_view adjust_svg_attribute_name(std::string_view name) noexcept;

// The MathML attribute name ("definitionurl" -> "definitionURL"), or empty.
std::string_view adjust_mathml_attribute_name(std::string_view name) noexcept;

// The namespaced form of "xlink:href", "xml:lang", "xmlns", "xmlns:xlink" and the like: sets
// the local name and namespace of `attribute` and returns true, or returns false for any other
// name.
bool adjust_foreign_attribute(NodeAttribute& attribute) noexcept;

}  // namespace velmora::html
