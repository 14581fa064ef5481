/*
 * Maps the lower-case names from the tokenizer back to their mixed-case SVG and MathML spellings,
 * and splits namespaced attribute names into a local name and a namespace. The two SVG tables are
 * sorted by their lower-case key, which is checked at compile time, and one shared template
 * searches them by binary search. The MathML case is a single comparison, and the namespaced
 * attributes are a linear scan over eleven rows. Each returned view points into a string literal,
 * and an empty view means the name is left as it is.
 */
#include "html/foreign_adjustments.h"

#include <algorithm>
#include <array>

namespace velmora::html {
namespace {

// One row of a case table: the lower-case key that the lookup matches, and the spelling that
// replaces it.
struct Adjustment {
    std::string_view lower;
    std::string_view adjusted;
};

// Orders rows by key alone, which is the order that both is_sorted checks and lower_bound rely on.
constexpr bool by_lower(const Adjustment& a, const Adjustment& b) { return a.lower < b.lower; }

// Rows are kept in byte order of the lower-case key; a row added out of order makes the
// static_assert below fail instead of being missed by the binary search.
constexpr std::array<Adjustment, 37> svg_tag_names = {{
    {"altglyph", "altGlyph"},
    {"altglyphdef", "altGlyphDef"},
    {"altglyphitem", "altGlyphItem"},
    {"animatecolor", "animateColor"},
    {"animatemotion", "animateMotion"},
    {"animatetransform", "animateTransform"},
    {"clippath", "clipPath"},
    {"feblend", "feBlend"},
    {"fecolormatrix", "feColorMatrix"},
    {"fecomponenttransfer", "feComponentTransfer"},
    {"fecomposite", "feComposite"},
    {"feconvolvematrix", "feConvolveMatrix"},
    {"fediffuselighting", "feDiffuseLighting"},
    {"fedisplacementmap", "feDisplacementMap"},
    {"fedistantlight", "feDistantLight"},
    {"fedropshadow", "feDropShadow"},
    {"feflood", "feFlood"},
    {"fefunca", "feFuncA"},
    {"fefuncb", "feFuncB"},
    {"fefuncg", "feFuncG"},
    {"fefuncr", "feFuncR"},
    {"fegaussianblur", "feGaussianBlur"},
    {"feimage", "feImage"},
    {"femerge", "feMerge"},
    {"femergenode", "feMergeNode"},
    {"femorphology", "feMorphology"},
    {"feoffset", "feOffset"},
    {"fepointlight", "fePointLight"},
    {"fespecularlighting", "feSpecularLighting"},
    {"fespotlight", "feSpotLight"},
    {"fetile", "feTile"},
    {"feturbulence", "feTurbulence"},
    {"foreignobject", "foreignObject"},
    {"glyphref", "glyphRef"},
    {"lineargradient", "linearGradient"},
    {"radialgradient", "radialGradient"},
    {"textpath", "textPath"},
}};

// Kept in the same key order as the tag table, for the same binary search.
constexpr std::array<Adjustment, 58> svg_attribute_names = {{
    {"attributename", "attributeName"},
    {"attributetype", "attributeType"},
    {"basefrequency", "baseFrequency"},
    {"baseprofile", "baseProfile"},
    {"calcmode", "calcMode"},
    {"clippathunits", "clipPathUnits"},
    {"diffuseconstant", "diffuseConstant"},
    {"edgemode", "edgeMode"},
    {"filterunits", "filterUnits"},
    {"glyphref", "glyphRef"},
    {"gradienttransform", "gradientTransform"},
    {"gradientunits", "gradientUnits"},
    {"kernelmatrix", "kernelMatrix"},
    {"kernelunitlength", "kernelUnitLength"},
    {"keypoints", "keyPoints"},
    {"keysplines", "keySplines"},
    {"keytimes", "keyTimes"},
    {"lengthadjust", "lengthAdjust"},
    {"limitingconeangle", "limitingConeAngle"},
    {"markerheight", "markerHeight"},
    {"markerunits", "markerUnits"},
    {"markerwidth", "markerWidth"},
    {"maskcontentunits", "maskContentUnits"},
    {"maskunits", "maskUnits"},
    {"numoctaves", "numOctaves"},
    {"pathlength", "pathLength"},
    {"patterncontentunits", "patternContentUnits"},
    {"patterntransform", "patternTransform"},
    {"patternunits", "patternUnits"},
    {"pointsatx", "pointsAtX"},
    {"pointsaty", "pointsAtY"},
    {"pointsatz", "pointsAtZ"},
    {"preservealpha", "preserveAlpha"},
    {"preserveaspectratio", "preserveAspectRatio"},
    {"primitiveunits", "primitiveUnits"},
    {"refx", "refX"},
    {"refy", "refY"},
    {"repeatcount", "repeatCount"},
    {"repeatdur", "repeatDur"},
    {"requiredextensions", "requiredExtensions"},
    {"requiredfeatures", "requiredFeatures"},
    {"specularconstant", "specularConstant"},
    {"specularexponent", "specularExponent"},
    {"spreadmethod", "spreadMethod"},
    {"startoffset", "startOffset"},
    {"stddeviation", "stdDeviation"},
    {"stitchtiles", "stitchTiles"},
    {"surfacescale", "surfaceScale"},
    {"systemlanguage", "systemLanguage"},
    {"tablevalues", "tableValues"},
    {"targetx", "targetX"},
    {"targety", "targetY"},
    {"textlength", "textLength"},
    {"viewbox", "viewBox"},
    {"viewtarget", "viewTarget"},
    {"xchannelselector", "xChannelSelector"},
    {"ychannelselector", "yChannelSelector"},
    {"zoomandpan", "zoomAndPan"},
}};

// find() assumes sorted tables, and these checks turn an unsorted edit into a build error.
static_assert(std::is_sorted(svg_tag_names.begin(), svg_tag_names.end(), by_lower));
static_assert(std::is_sorted(svg_attribute_names.begin(), svg_attribute_names.end(), by_lower));

template <std::size_t N>
std::string_view find(const std::array<Adjustment, N>& table, std::string_view name) noexcept {
    // lower_bound gives the first row whose key is not less than the name; "viewbox" lands on its
    // own row, while "viewboxx" lands on "viewtarget" and fails the equality test below.
    const auto* it = std::lower_bound(table.begin(), table.end(), Adjustment{name, {}}, by_lower);
    // An absent name returns the empty view, which callers read as "keep the name unchanged".
    if (it == table.end() || it->lower != name) return {};
    return it->adjusted;
}

// A namespaced attribute: the full name as the tokenizer gives it, the local name it becomes, and
// its namespace.
struct ForeignAttribute {
    std::string_view qualified;
    std::string_view local;
    AttributeNamespace name_space;
};

// Scanned linearly, so the row order does not matter here.
constexpr std::array<ForeignAttribute, 11> foreign_attributes = {{
    {"xlink:actuate", "actuate", AttributeNamespace::XLink},
    {"xlink:arcrole", "arcrole", AttributeNamespace::XLink},
    {"xlink:href", "href", AttributeNamespace::XLink},
    {"xlink:role", "role", AttributeNamespace::XLink},
    {"xlink:show", "show", AttributeNamespace::XLink},
    {"xlink:title", "title", AttributeNamespace::XLink},
    {"xlink:type", "type", AttributeNamespace::XLink},
    {"xml:lang", "lang", AttributeNamespace::Xml},
    {"xml:space", "space", AttributeNamespace::Xml},
    {"xmlns", "xmlns", AttributeNamespace::Xmlns},
    {"xmlns:xlink", "xlink", AttributeNamespace::Xmlns},
}};

}  // namespace

std::string_view adjust_svg_tag_name(std::string_view name) noexcept { return find(svg_tag_names, name); }

std::string_view adjust_svg_attribute_name(std::string_view name) noexcept { return find(svg_attribute_names, name); }

// Only one MathML attribute needs its case adjusted, so a single comparison stands in for a table.
std::string_view adjust_mathml_attribute_name(std::string_view name) noexcept {
    return name == "definitionurl" ? std::string_view("definitionURL") : std::string_view{};
}

bool adjust_foreign_attribute(NodeAttribute& attribute) noexcept {
    // A quick filter: every qualified name in the table starts with 'x' and is at least five
    // characters long ("xmlns"), so any other name skips the scan.
    if (attribute.name.size() < 5 || attribute.name[0] != 'x') return false;
    for (const ForeignAttribute& foreign : foreign_attributes) {
        if (foreign.qualified == attribute.name) {
            // Only the name and namespace change, and only on a match. For "xlink:href" the name
            // becomes "href" and the namespace XLink.
            attribute.name = foreign.local;
            attribute.name_space = foreign.name_space;
            return true;
        }
    }
    return false;
}

}  // namespace velmora::html
