#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "html/element_tags.h"
#include "html/node_arena.h"

namespace velmora::html {

enum class NodeKind : std::uint8_t { Document, Element, Text, Comment, Doctype, DocumentFragment };

// The namespace of an element.
enum class Namespace : std::uint8_t { Html, Svg, MathMl };

// The namespace of an attribute: none for almost all; the foreign attributes of SVG and MathML
// elements ("xlink:href", "xml:lang", "xmlns", ...) get theirs from the attribute adjustment.
enum class AttributeNamespace : std::uint8_t { None, XLink, Xml, Xmlns };

struct NodeAttribute {
    std::string_view name;  // the local name ("href" of "xlink:href")
    std::string_view value;
    AttributeNamespace name_space = AttributeNamespace::None;
};

// The document's mode as its doctype sets it (HTML standard, 13.2.6.4.1).
enum class QuirksMode : std::uint8_t { NoQuirks, LimitedQuirks, Quirks };

// One node of a parsed document. Nodes live in their document's arena; the tree is read through
// const pointers, and only the Document changes it.
class Node {
public:
    NodeKind kind() const noexcept { return kind_; }

    const Node* parent() const noexcept { return parent_; }
    const Node* first_child() const noexcept { return first_child_; }
    const Node* last_child() const noexcept { return last_child_; }
    const Node* next_sibling() const noexcept { return next_sibling_; }
    const Node* previous_sibling() const noexcept { return previous_sibling_; }
    Node* parent() noexcept { return parent_; }
    Node* first_child() noexcept { return first_child_; }
    Node* last_child() noexcept { return last_child_; }
    Node* next_sibling() noexcept { return next_sibling_; }
    Node* previous_sibling() noexcept { return previous_sibling_; }

    // A Text node's data or a Comment's data, UTF-8; empty for other kinds.
    std::string_view text() const noexcept {
        return kind_ == NodeKind::Text || kind_ == NodeKind::Comment ? data() : std::string_view{};
    }

    // An element's local name (SVG names in their adjusted case, "foreignObject") or a
    // doctype's name; empty for other kinds.
    std::string_view name() const noexcept {
        return kind_ == NodeKind::Element || kind_ == NodeKind::Doctype ? data() : std::string_view{};
    }

    // For elements: the namespace and the tag as the tree builder classifies the name (the
    // lower-case token name for foreign elements; Tag::Other for names it does not know).
    Namespace element_namespace() const noexcept { return namespace_; }
    Tag tag() const noexcept { return tag_; }
    bool is_html(Tag tag) const noexcept {
        return kind_ == NodeKind::Element && namespace_ == Namespace::Html && tag_ == tag;
    }
    bool is_html_one_of(const TagSet& tags) const noexcept {
        return kind_ == NodeKind::Element && namespace_ == Namespace::Html && tags.contains(tag_);
    }

    // An element's attributes in the order of its start tag (attributes that a later html or
    // body start tag added come last).
    std::span<const NodeAttribute> attributes() const noexcept {
        if (kind_ != NodeKind::Element) return {};
        return {attributes_, attribute_count_};
    }
    // The value of the attribute in no namespace with this name, or nullptr.
    const NodeAttribute* find_attribute(std::string_view name) const noexcept;

    // A doctype's public and system identifiers; empty when missing.
    std::string_view public_id() const noexcept;
    std::string_view system_id() const noexcept;

    // Elements are numbered from 0 in the order of their creation, for tables on the side.
    std::uint32_t element_index() const noexcept { return index_; }

private:
    friend class Document;

    std::string_view data() const noexcept { return {data_, size_}; }

    NodeKind kind_ = NodeKind::Document;
    Namespace namespace_ = Namespace::Html;
    Tag tag_ = Tag::Other;
    std::uint32_t index_ = 0;
    std::uint32_t attribute_count_ = 0;
    std::uint32_t attribute_capacity_ = 0;
    Node* parent_ = nullptr;
    Node* first_child_ = nullptr;
    Node* last_child_ = nullptr;
    Node* next_sibling_ = nullptr;
    Node* previous_sibling_ = nullptr;
    // Text and comment data, element and doctype names.
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // Element attributes; a doctype keeps its public and system identifiers here.
    NodeAttribute* attributes_ = nullptr;
};

// The node that follows `node` in tree order (a node before its children, the children in
// order) within the subtree of `root`, or nullptr behind its last node. Walks without recursion,
// however deep the tree.
const Node* next_in_tree_order(const Node* node, const Node* root) noexcept;

// A parsed document: the document node and everything below it, in one arena. Movable; the
// nodes keep their addresses when the document moves.
class Document {
public:
    Document();
    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document() = default;

    // The document node.
    const Node& root() const noexcept { return *root_; }
    Node& root() noexcept { return *root_; }

    QuirksMode quirks_mode() const noexcept { return quirks_mode_; }
    void set_quirks_mode(QuirksMode mode) noexcept { quirks_mode_ = mode; }

    // --- Building, for the tree builder ---

    // A copy of `text` that lives as long as the document.
    std::string_view store(std::string_view text) { return arena_.copy(text); }
    // Room for `count` attributes; the caller fills them in before creating the element.
    NodeAttribute* allocate_attributes(std::size_t count);

    // New detached nodes. An element's name and attributes must live as long as the document
    // (stored here, or static); several elements may share them.
    Node* create_element(Namespace name_space, Tag tag, std::string_view name, std::span<NodeAttribute> attributes);
    Node* create_text(std::string_view data);
    Node* create_comment(std::string_view data);
    Node* create_doctype(std::string_view name, std::string_view public_id, std::string_view system_id);
    Node* create_fragment();

    // Tree edits. The child must not have a parent.
    void append_child(Node* parent, Node* child) noexcept;
    void insert_before(Node* parent, Node* child, Node* reference) noexcept;
    void detach(Node* node) noexcept;
    // Moves every child of `from`, in order, behind the children of `to`.
    void move_children(Node* from, Node* to) noexcept;
    // Drops every child of `node` (they stay in the arena, unreachable).
    void remove_children(Node* node) noexcept;

    // Appends to a Text node's data.
    void append_text(Node* text, std::string_view data);
    // Appends an attribute to an element (the html and body start tags add some later).
    void add_attribute(Node* element, const NodeAttribute& attribute);

    std::uint32_t element_count() const noexcept { return element_count_; }

private:
    Node* new_node(NodeKind kind);

    NodeArena arena_;
    Node* root_ = nullptr;
    std::uint32_t element_count_ = 0;
    QuirksMode quirks_mode_ = QuirksMode::NoQuirks;
};

}  // namespace velmora::html
