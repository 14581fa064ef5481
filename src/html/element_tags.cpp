/*
 * Classifies tag names. lookup_tag maps a name to its Tag through a hash table built at compile
 * time over tag_names, and tag_name maps a Tag back to its name. html_categories,
 * mathml_categories and svg_categories return element_category bit flags for a tag. The HTML flags
 * come from one constexpr table indexed by the Tag value, so tag_names and that table follow the
 * Tag enumeration's order. Tag::Other lies outside both and gives an empty name and no flags.
 * formatting_index numbers the fourteen formatting tags from 0 to 13.
 */
#include "html/element_tags.h"

#include <algorithm>
#include <array>

namespace velmora::html {
namespace {

// In the order and layout of the Tag enumeration.
// clang-format off
constexpr std::array<std::string_view, known_tag_count> tag_names = {
    "a", "address", "annotation-xml", "applet", "area", "article", "aside", "b", "base",
    "basefont", "bgsound", "big", "blockquote", "body", "br", "button", "caption", "center",
    "code", "col", "colgroup", "datalist", "dd", "desc", "details", "dialog", "dir", "div", "dl",
    "dt", "em", "embed", "fieldset", "figcaption", "figure", "font", "footer", "foreignobject",
    "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup",
    "hr", "html", "i", "iframe", "image", "img", "input", "keygen", "li", "link", "listing",
    "main", "malignmark", "marquee", "math", "menu", "meta", "mglyph", "mi", "mn", "mo", "ms",
    "mtext", "nav", "nobr", "noembed", "noframes", "noscript", "object", "ol", "optgroup",
    "option", "p", "param", "plaintext", "pre", "rb", "rp", "rt", "rtc", "ruby", "s", "script",
    "search", "section", "select", "selectedcontent", "small", "source", "span", "strike",
    "strong", "style", "sub", "summary", "sup", "svg", "table", "tbody", "td", "template",
    "textarea", "tfoot", "th", "thead", "title", "tr", "track", "tt", "u", "ul", "var", "wbr",
    "xmp",
};
// clang-format on

static_assert(std::is_sorted(tag_names.begin(), tag_names.end()), "the names are in the order of the Tag enumeration");

using namespace element_category;

constexpr std::array<std::uint16_t, known_tag_count> make_html_categories() {
    std::array<std::uint16_t, known_tag_count> flags{};
    auto add = [&flags](std::initializer_list<Tag> tags, std::uint16_t flag) {
        // Flags are ORed, so a tag can collect several categories. Td, for example, gets special,
        // scope boundary, implied_end_thorough and mode_anchor.
        for (Tag tag : tags) flags[static_cast<std::size_t>(tag)] |= flag;
    };
    // The special category of HTML elements (HTML standard, 13.2.4.2).
    add({Tag::Address, Tag::Applet,     Tag::Area,     Tag::Article,    Tag::Aside,     Tag::Base,     Tag::Basefont,
         Tag::Bgsound, Tag::Blockquote, Tag::Body,     Tag::Br,         Tag::Button,    Tag::Caption,  Tag::Center,
         Tag::Col,     Tag::Colgroup,   Tag::Dd,       Tag::Details,    Tag::Dir,       Tag::Div,      Tag::Dl,
         Tag::Dt,      Tag::Embed,      Tag::Fieldset, Tag::Figcaption, Tag::Figure,    Tag::Footer,   Tag::Form,
         Tag::Frame,   Tag::Frameset,   Tag::H1,       Tag::H2,         Tag::H3,        Tag::H4,       Tag::H5,
         Tag::H6,      Tag::Head,       Tag::Header,   Tag::Hgroup,     Tag::Hr,        Tag::Html,     Tag::Iframe,
         Tag::Img,     Tag::Input,      Tag::Keygen,   Tag::Li,         Tag::Link,      Tag::Listing,  Tag::Main,
         Tag::Marquee, Tag::Menu,       Tag::Meta,     Tag::Nav,        Tag::Noembed,   Tag::Noframes, Tag::Noscript,
         Tag::Object,  Tag::Ol,         Tag::P,        Tag::Param,      Tag::Plaintext, Tag::Pre,      Tag::Script,
         Tag::Search,  Tag::Section,    Tag::Select,   Tag::Source,     Tag::Style,     Tag::Summary,  Tag::Table,
         Tag::Tbody,   Tag::Td,         Tag::Template, Tag::Textarea,   Tag::Tfoot,     Tag::Th,       Tag::Thead,
         Tag::Title,   Tag::Tr,         Tag::Track,    Tag::Ul,         Tag::Wbr,       Tag::Xmp},
        special_category);
    // The same fourteen tags that formatting_index numbers.
    add({Tag::A, Tag::B, Tag::Big, Tag::Code, Tag::Em, Tag::Font, Tag::I, Tag::Nobr, Tag::S, Tag::Small, Tag::Strike,
         Tag::Strong, Tag::Tt, Tag::U},
        formatting_category);
    // A select is a boundary too, so that nothing inside it reaches the elements around it.
    add({Tag::Applet, Tag::Caption, Tag::Html, Tag::Table, Tag::Td, Tag::Th, Tag::Marquee, Tag::Object, Tag::Select,
         Tag::Template},
        scope_boundary);
    add({Tag::Ol, Tag::Ul}, list_item_boundary);
    add({Tag::Button}, button_boundary);
    add({Tag::Html, Tag::Table, Tag::Template}, table_boundary);
    add({Tag::Dd, Tag::Dt, Tag::Li, Tag::Optgroup, Tag::Option, Tag::P, Tag::Rb, Tag::Rp, Tag::Rt, Tag::Rtc},
        implied_end | implied_end_thorough);
    add({Tag::Caption, Tag::Colgroup, Tag::Tbody, Tag::Td, Tag::Tfoot, Tag::Th, Tag::Thead, Tag::Tr},
        implied_end_thorough);
    add({Tag::Td, Tag::Th, Tag::Tr, Tag::Tbody, Tag::Thead, Tag::Tfoot, Tag::Caption, Tag::Colgroup, Tag::Table,
         Tag::Template, Tag::Head, Tag::Body, Tag::Frameset, Tag::Html},
        mode_anchor);
    // list_stop is derived rather than listed: it goes to every special tag except address, div
    // and p.
    for (std::size_t i = 0; i < known_tag_count; ++i) {
        const Tag tag = static_cast<Tag>(i);
        if ((flags[i] & special_category) && tag != Tag::Address && tag != Tag::Div && tag != Tag::P)
            flags[i] |= list_stop;
    }
    return flags;
}

// Computed at compile time, so a lookup is one array read.
constexpr std::array<std::uint16_t, known_tag_count> html_category_table = make_html_categories();

// A foreign element that is special ends the same scopes as the HTML boundaries do, except
// table scope; none of them is a formatting element or closes implicitly.
constexpr std::uint16_t foreign_boundary = special_category | scope_boundary | list_stop;

// Tag lookup by an open-addressing hash table built at compile time: one probe and one
// comparison for most names, where a search of the sorted names takes seven.
constexpr std::size_t hash_slots = 512;

constexpr std::size_t name_hash(std::string_view name) noexcept {
    // The hash starts from the length, folds in each byte with factor 31 and is masked to the 512
    // slots.
    std::size_t hash = name.size();
    for (char c : name) hash = hash * 31 + static_cast<unsigned char>(c);
    return hash & (hash_slots - 1);
}

constexpr std::array<std::uint8_t, hash_slots> make_hash_table() {
    std::array<std::uint8_t, hash_slots> slots{};  // tag + 1, 0 for a free slot
    for (std::size_t i = 0; i < known_tag_count; ++i) {
        std::size_t slot = name_hash(tag_names[i]);
        while (slots[slot] != 0) slot = (slot + 1) & (hash_slots - 1);
        slots[slot] = static_cast<std::uint8_t>(i + 1);
    }
    return slots;
}

// Entries are the tag plus one, so every tag fits in a byte with 0 left to mark a free slot.
static_assert(known_tag_count < 255, "the hash table stores tags in bytes");
constexpr std::array<std::uint8_t, hash_slots> hash_table = make_hash_table();

}  // namespace

Tag lookup_tag(std::string_view name) noexcept {
    // Names that are empty or longer than 15 characters are rejected before hashing.
    if (name.empty() || name.size() > 15) return Tag::Other;  // "selectedcontent" is the longest
    for (std::size_t slot = name_hash(name);; slot = (slot + 1) & (hash_slots - 1)) {
        const std::uint8_t entry = hash_table[slot];
        if (entry == 0) return Tag::Other;
        // The comparison is exact, so only the lower-case spellings in tag_names match. "Div"
        // gives Tag::Other. Reaching a free slot ends the probe with Tag::Other.
        if (tag_names[entry - 1u] == name) return static_cast<Tag>(entry - 1u);
    }
}

std::string_view tag_name(Tag tag) noexcept {
    if (tag == Tag::Other) return {};
    // Tag::Other has no entry in tag_names, so it was answered before this index.
    return tag_names[static_cast<std::size_t>(tag)];
}

std::uint16_t html_categories(Tag tag) noexcept {
    if (tag == Tag::Other) return 0;
    // Unknown names get no categories at all.
    return html_category_table[static_cast<std::size_t>(tag)];
}

std::uint16_t mathml_categories(Tag tag) noexcept {
    switch (tag) {
    case Tag::Mi:
    case Tag::Mo:
    case Tag::Mn:
    case Tag::Ms:
    case Tag::Mtext:
    // Only these six MathML tags get foreign_boundary. Every other MathML element gets no flags.
    case Tag::AnnotationXml: return foreign_boundary;
    default: return 0;
    }
}

std::uint16_t svg_categories(Tag tag) noexcept {
    switch (tag) {
    case Tag::Foreignobject:
    case Tag::Desc:
    // Only these three SVG tags get foreign_boundary. Every other SVG element gets no flags.
    case Tag::Title: return foreign_boundary;
    default: return 0;
    }
}

int formatting_index(Tag tag) noexcept {
    switch (tag) {
    case Tag::A: return 0;
    case Tag::B: return 1;
    case Tag::Big: return 2;
    case Tag::Code: return 3;
    case Tag::Em: return 4;
    case Tag::Font: return 5;
    case Tag::I: return 6;
    case Tag::Nobr: return 7;
    case Tag::S: return 8;
    case Tag::Small: return 9;
    case Tag::Strike: return 10;
    case Tag::Strong: return 11;
    case Tag::Tt: return 12;
    case Tag::U: return 13;
    // Any tag outside the formatting set gives -1.
    default: return -1;
    }
}

}  // namespace velmora::html
