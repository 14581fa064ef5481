#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace velmora::html {

// The tag names that the tree builder tells apart, in alphabetical order. Every other name is
// `Tag::Other`. The MathML and SVG names are here in their lower-case token form
// ("foreignobject"), since the builder looks them up before adjusting the case.
// Laid out by hand: a group of names per line reads better than a name per line.
// clang-format off
enum class Tag : std::uint16_t {
    A, Address, AnnotationXml, Applet, Area, Article, Aside, B, Base, Basefont, Bgsound, Big,
    Blockquote, Body, Br, Button, Caption, Center, Code, Col, Colgroup, Datalist, Dd, Desc,
    Details, Dialog, Dir, Div, Dl, Dt, Em, Embed, Fieldset, Figcaption, Figure, Font, Footer,
    Foreignobject, Form, Frame, Frameset, H1, H2, H3, H4, H5, H6, Head, Header, Hgroup, Hr, Html,
    I, Iframe, Image, Img, Input, Keygen, Li, Link, Listing, Main, Malignmark, Marquee, Math, Menu,
    Meta, Mglyph, Mi, Mn, Mo, Ms, Mtext, Nav, Nobr, Noembed, Noframes, Noscript, Object, Ol,
    Optgroup, Option, P, Param, Plaintext, Pre, Rb, Rp, Rt, Rtc, Ruby, S, Script, Search, Section,
    Select, Selectedcontent, Small, Source, Span, Strike, Strong, Style, Sub, Summary, Sup, Svg,
    Table, Tbody, Td, Template, Textarea, Tfoot, Th, Thead, Title, Tr, Track, Tt, U, Ul, Var, Wbr,
    Xmp,
    Other,
};
// clang-format on

inline constexpr std::size_t known_tag_count = static_cast<std::size_t>(Tag::Other);

// A set of tags, for the tag lists that the tree construction rules name.
class TagSet {
public:
    constexpr TagSet(std::initializer_list<Tag> tags) noexcept {
        for (Tag tag : tags) words_[word(tag)] |= bit(tag);
    }
    constexpr bool contains(Tag tag) const noexcept { return (words_[word(tag)] & bit(tag)) != 0; }

private:
    static constexpr std::size_t word(Tag tag) noexcept { return static_cast<std::size_t>(tag) / 64; }
    static constexpr std::uint64_t bit(Tag tag) noexcept {
        return std::uint64_t{1} << (static_cast<std::size_t>(tag) % 64);
    }
    std::array<std::uint64_t, known_tag_count / 64 + 1> words_{};
};

// The tag for a lower-case tag name; `Tag::Other` for a name the builder does not know.
Tag lookup_tag(std::string_view name) noexcept;

// The canonical spelling of a known tag (the HTML element's name).
std::string_view tag_name(Tag tag) noexcept;

// Categories of elements that the tree construction rules name (HTML standard, 13.2.4.2/3).
namespace element_category {
inline constexpr std::uint16_t special_category = 1u << 0;
inline constexpr std::uint16_t formatting_category = 1u << 1;
// Ends "has an element in scope" (and so also list item and button scope); a select is one, so
// that the markup inside a select does not reach the elements around it.
inline constexpr std::uint16_t scope_boundary = 1u << 2;
// Additionally ends list item scope (ol, ul) or button scope (button).
inline constexpr std::uint16_t list_item_boundary = 1u << 3;
inline constexpr std::uint16_t button_boundary = 1u << 4;
// Ends table scope: html, table, template.
inline constexpr std::uint16_t table_boundary = 1u << 5;
// Popped by "generate implied end tags".
inline constexpr std::uint16_t implied_end = 1u << 6;
// Popped by "generate all implied end tags thoroughly".
inline constexpr std::uint16_t implied_end_thorough = 1u << 7;
// Decides "reset the insertion mode appropriately".
inline constexpr std::uint16_t mode_anchor = 1u << 8;
// Ends the search of a li, dd or dt start tag for an element to close: special, but not
// address, div or p.
inline constexpr std::uint16_t list_stop = 1u << 9;
}  // namespace element_category

// The categories of an HTML element with this tag.
std::uint16_t html_categories(Tag tag) noexcept;

// The categories of a MathML or SVG element: the MathML text integration points, annotation-xml
// and the SVG foreignObject, desc and title are special and end every scope but table scope.
std::uint16_t mathml_categories(Tag tag) noexcept;
std::uint16_t svg_categories(Tag tag) noexcept;

// Formatting elements are numbered 0 .. formatting_tag_count - 1; -1 for any other tag.
inline constexpr int formatting_tag_count = 14;
int formatting_index(Tag tag) noexcept;

}  // namespace velmora::html
