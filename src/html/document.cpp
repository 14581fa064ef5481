/*
 * Builds and edits the node tree. The Document allocates every Node, attribute array and copied
 * string from its NodeArena, and no node is freed on its own. The tree edits only relink parent,
 * child and sibling pointers. Element names and attribute arrays are kept by pointer, while text,
 * comment and doctype strings are copied into the arena. A text node grows through the arena's
 * reserve. An attribute array that fills up is replaced by a larger one, and the old one stays
 * unused in the arena.
 */
#include "html/document.h"

#include <cstring>
#include <new>
#include <utility>

namespace velmora::html {

const NodeAttribute* Node::find_attribute(std::string_view name) const noexcept {
    for (const NodeAttribute& attribute : attributes()) {
        // Only attributes in no namespace match, so a foreign "xlink:href", kept with the local
        // name "href", is not found by "href". The first match wins.
        if (attribute.name_space == AttributeNamespace::None && attribute.name == name) return &attribute;
    }
    return nullptr;
}

std::string_view Node::public_id() const noexcept {
    // create_doctype always allocates these two entries, so the indices are valid for a doctype.
    return kind_ == NodeKind::Doctype ? attributes_[0].value : std::string_view{};
}

std::string_view Node::system_id() const noexcept {
    return kind_ == NodeKind::Doctype ? attributes_[1].value : std::string_view{};
}

// Pre-order walk. It returns the first child if there is one. Otherwise it climbs until an
// ancestor, or the node itself, has a next sibling, and it never climbs past root. Take root with
// children a (holding a1) and b: from a1 it climbs to a and returns b. From b it climbs to root
// and returns nullptr.
const Node* next_in_tree_order(const Node* node, const Node* root) noexcept {
    if (node->first_child() != nullptr) return node->first_child();
    while (node != root) {
        if (node->next_sibling() != nullptr) return node->next_sibling();
        node = node->parent();
    }
    return nullptr;
}

Document::Document() { root_ = new_node(NodeKind::Document); }

// The source is left with a null root and zero elements. The nodes move along with the arena.
Document::Document(Document&& other) noexcept
    : arena_(std::move(other.arena_)),
      root_(std::exchange(other.root_, nullptr)),
      element_count_(std::exchange(other.element_count_, 0)),
      quirks_mode_(other.quirks_mode_) {}

Document& Document::operator=(Document&& other) noexcept {
    if (this != &other) {
        arena_ = std::move(other.arena_);
        root_ = std::exchange(other.root_, nullptr);
        element_count_ = std::exchange(other.element_count_, 0);
        quirks_mode_ = other.quirks_mode_;
    }
    return *this;
}

Node* Document::new_node(NodeKind kind) {
    // The node is built in arena memory with placement new and is never deleted on its own.
    Node* node = new (arena_.allocate(sizeof(Node), alignof(Node))) Node();
    node->kind_ = kind;
    return node;
}

NodeAttribute* Document::allocate_attributes(std::size_t count) {
    // Zero attributes give a null pointer, which create_element pairs with a count of zero.
    if (count == 0) return nullptr;
    auto* attributes =
        static_cast<NodeAttribute*>(arena_.allocate(count * sizeof(NodeAttribute), alignof(NodeAttribute)));
    for (std::size_t i = 0; i < count; ++i) new (attributes + i) NodeAttribute();
    return attributes;
}

Node* Document::create_element(Namespace name_space, Tag tag, std::string_view name,
                               std::span<NodeAttribute> attributes) {
    Node* node = new_node(NodeKind::Element);
    node->namespace_ = name_space;
    node->tag_ = tag;
    // Post-increment, so the first element gets index 0 and element_count_ ends as the number of
    // elements created.
    node->index_ = element_count_++;
    // The name is referenced, not copied, which is why it must outlive the document.
    node->data_ = const_cast<char*>(name.data());
    node->size_ = name.size();
    node->attributes_ = attributes.data();
    node->attribute_count_ = static_cast<std::uint32_t>(attributes.size());
    // Capacity equals the count, so the first add_attribute on such an element replaces the array.
    node->attribute_capacity_ = node->attribute_count_;
    return node;
}

Node* Document::create_text(std::string_view data) {
    Node* node = new_node(NodeKind::Text);
    // The text goes through append_text, so empty data leaves data_ null and the size zero.
    append_text(node, data);
    return node;
}

Node* Document::create_comment(std::string_view data) {
    Node* node = new_node(NodeKind::Comment);
    const std::string_view stored = arena_.copy(data);
    node->data_ = const_cast<char*>(stored.data());
    node->size_ = stored.size();
    return node;
}

Node* Document::create_doctype(std::string_view name, std::string_view public_id, std::string_view system_id) {
    Node* node = new_node(NodeKind::Doctype);
    const std::string_view stored = arena_.copy(name);
    node->data_ = const_cast<char*>(stored.data());
    node->size_ = stored.size();
    node->attributes_ = allocate_attributes(2);
    node->attributes_[0].value = arena_.copy(public_id);
    node->attributes_[1].value = arena_.copy(system_id);
    return node;
}

Node* Document::create_fragment() { return new_node(NodeKind::DocumentFragment); }

void Document::append_child(Node* parent, Node* child) noexcept {
    child->parent_ = parent;
    // The child's old links are overwritten, not unlinked, so it must be detached first.
    child->previous_sibling_ = parent->last_child_;
    child->next_sibling_ = nullptr;
    if (parent->last_child_ != nullptr) {
        parent->last_child_->next_sibling_ = child;
    } else {
        parent->first_child_ = child;
    }
    parent->last_child_ = child;
}

void Document::insert_before(Node* parent, Node* child, Node* reference) noexcept {
    // A null reference means appending at the end.
    if (reference == nullptr) {
        append_child(parent, child);
        return;
    }
    child->parent_ = parent;
    child->next_sibling_ = reference;
    child->previous_sibling_ = reference->previous_sibling_;
    if (reference->previous_sibling_ != nullptr) {
        reference->previous_sibling_->next_sibling_ = child;
    } else {
        parent->first_child_ = child;
    }
    // last_child_ never changes here, because the reference node stays after the new child.
    reference->previous_sibling_ = child;
}

void Document::detach(Node* node) noexcept {
    Node* parent = node->parent_;
    // A node without a parent is left as it is.
    if (parent == nullptr) return;
    if (node->previous_sibling_ != nullptr) {
        node->previous_sibling_->next_sibling_ = node->next_sibling_;
    } else {
        parent->first_child_ = node->next_sibling_;
    }
    if (node->next_sibling_ != nullptr) {
        node->next_sibling_->previous_sibling_ = node->previous_sibling_;
    } else {
        parent->last_child_ = node->previous_sibling_;
    }
    node->parent_ = nullptr;
    node->previous_sibling_ = nullptr;
    node->next_sibling_ = nullptr;
}

void Document::move_children(Node* from, Node* to) noexcept {
    Node* first = from->first_child_;
    if (first == nullptr) return;
    // Each moved child is re-parented, then the whole sibling chain is spliced onto the end of
    // `to` in one step.
    for (Node* child = first; child != nullptr; child = child->next_sibling_) child->parent_ = to;
    first->previous_sibling_ = to->last_child_;
    if (to->last_child_ != nullptr) {
        to->last_child_->next_sibling_ = first;
    } else {
        to->first_child_ = first;
    }
    to->last_child_ = from->last_child_;
    from->first_child_ = nullptr;
    from->last_child_ = nullptr;
}

void Document::remove_children(Node* node) noexcept {
    // Only the parent links are cleared. The dropped children keep their sibling links among
    // themselves.
    for (Node* child = node->first_child_; child != nullptr; child = child->next_sibling_) child->parent_ = nullptr;
    node->first_child_ = nullptr;
    node->last_child_ = nullptr;
}

void Document::append_text(Node* text, std::string_view data) {
    if (data.empty()) return;
    // data_ becomes the buffer that reserve returns, which must hold size_ plus the new bytes. The
    // new data is then copied in behind the existing text.
    text->data_ = arena_.reserve(text->data_, text->size_, text->capacity_, text->size_ + data.size());
    std::memcpy(text->data_ + text->size_, data.data(), data.size());
    text->size_ += data.size();
}

void Document::add_attribute(Node* element, const NodeAttribute& attribute) {
    if (element->attribute_count_ == element->attribute_capacity_) {
        // Capacity goes to 4 when below 4, otherwise it doubles. An element created with 3
        // attributes grows to 4, one with 5 grows to 10.
        const std::uint32_t grown = element->attribute_capacity_ < 4 ? 4 : element->attribute_capacity_ * 2;
        NodeAttribute* moved = allocate_attributes(grown);
        // The existing attributes are copied into the new array. The old array is left in the
        // arena.
        for (std::uint32_t i = 0; i < element->attribute_count_; ++i) moved[i] = element->attributes_[i];
        element->attributes_ = moved;
        element->attribute_capacity_ = grown;
    }
    element->attributes_[element->attribute_count_++] = attribute;
}

}  // namespace velmora::html
