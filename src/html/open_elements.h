#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "html/document.h"

namespace velmora::html {

// The kinds of scope of HTML standard 13.2.4.2 that the tree builder asks about.
enum class Scope : std::uint8_t { Default, ListItem, Button, Table };

// The stack of open elements (HTML standard, 13.2.4.2), built so that no question the tree
// builder asks of it walks the stack:
// - every element is entered in a chain of the open elements with the same name, so the
//   topmost element of a name is at hand;
// - the open elements of each kind that stops a walk (the boundaries of each scope, the special
//   elements, the elements that decide the insertion mode) are kept in their stack order, so
//   "has a p element in button scope" compares the positions of two elements.
// Elements removed from the middle leave a hole in their slot, so the positions of the others do
// not move; holes are compacted away once they outnumber the elements.
class OpenElements {
public:
    // `name_id` identifies the element's name: an HTML element's name among HTML names, a
    // foreign element's lower-case name among foreign names. `categories` are its
    // element_category flags.
    void push(Node* element, std::uint32_t name_id, std::uint16_t categories);
    // Pops the current node and returns it.
    Node* pop();
    // Takes an element out of the stack wherever it is.
    void remove(Node* element);
    // Puts `replacement` (an element with the same name and categories, not special) into the
    // place of `element`.
    void replace(Node* element, Node* replacement);
    // Inserts `element` (not special) directly above `below`, the position the adoption agency
    // algorithm gives a new formatting element: right on top of its furthest block. Some
    // element between the furthest block and the formatting element must have been removed.
    void insert_above(Node* below, Node* element, std::uint32_t name_id, std::uint16_t categories);

    bool empty() const noexcept { return live_ == 0; }
    std::size_t size() const noexcept { return live_; }
    Node* current() const noexcept { return slots_.empty() ? nullptr : slots_.back(); }
    Node* bottom() const noexcept;
    // The second element from the bottom (the body element, usually), or nullptr.
    Node* second() const noexcept;
    bool contains(const Node* element) const noexcept { return slot_of(element) >= 0; }
    // The open element directly beneath `element` (closer to the html element), or nullptr.
    Node* below(const Node* element) const noexcept;
    // Whether `a` stands above `b` in the stack (both open).
    bool is_above(const Node* a, const Node* b) const noexcept { return slot_of(a) > slot_of(b); }

    // The topmost open HTML element with this name id, or nullptr.
    Node* topmost_html(std::uint32_t name_id) const noexcept;
    // The next open element beneath `element` with the same name, or nullptr.
    Node* lower_same(const Node* element) const noexcept;
    // The topmost open foreign element with this lower-case name id, or nullptr.
    Node* topmost_foreign(std::uint32_t name_id) const noexcept;
    // The topmost open element in the HTML namespace.
    Node* topmost_html_element() const noexcept;

    bool has_in_scope(std::uint32_t name_id, Scope scope) const noexcept;
    bool has_node_in_scope(const Node* element, Scope scope) const noexcept;

    // The topmost special element, the topmost element that ends the search of a li, dd or dt
    // start tag, and the topmost element that decides the insertion mode.
    Node* topmost_special() const noexcept { return top_of(special_kind); }
    Node* topmost_list_stop() const noexcept { return top_of(list_stop_kind); }
    Node* topmost_mode_anchor() const noexcept { return top_of(mode_anchor_kind); }
    // The lowest special element above `element` (the adoption agency's furthest block).
    Node* lowest_special_above(const Node* element) const noexcept;

private:
    struct Info {
        std::int32_t slot = -1;
        std::uint32_t name_id = 0;
        std::uint16_t categories = 0;
        bool foreign = false;
        Node* lower_same = nullptr;  // the next open element of the same name beneath
        Node* upper_same = nullptr;  // ... and above
        Node* html_below = nullptr;  // the nearest HTML element beneath it when it was pushed
    };

    // Kinds of elements kept in stack order, see kind_members().
    static constexpr std::size_t scope_kinds = 4;
    static constexpr std::size_t special_kind = 4;
    static constexpr std::size_t list_stop_kind = 5;
    static constexpr std::size_t mode_anchor_kind = 6;
    static constexpr std::size_t kind_count = 7;

    static bool is_kind(std::uint16_t categories, std::size_t kind) noexcept;

    // The record of an element, made on first use; records of popped elements are reused.
    Info& info(const Node* element);
    void release_info(const Node* element);
    const Info* find_info(const Node* element) const noexcept;
    std::int32_t slot_of(const Node* element) const noexcept;
    Node* top_of(std::size_t kind) const noexcept;
    std::vector<Node*>& chain_tops(bool foreign) { return foreign ? foreign_tops_ : html_tops_; }
    void link_on_top(Node* element, Info& entry);
    void unlink(Node* element, Info& entry);
    void drop_from_kinds(Node* element, std::uint16_t categories);
    void trim_holes();
    void compact();

    std::vector<Node*> slots_;  // bottom first; nullptr where an element was removed
    std::size_t live_ = 0;
    std::vector<Info> records_;
    std::vector<std::uint32_t> free_records_;
    std::vector<std::uint32_t> record_of_;  // by element index: record + 1, or 0
    std::vector<Node*> html_tops_;          // by name id: the topmost open HTML element
    std::vector<Node*> foreign_tops_;       // by name id: the topmost open foreign element
    std::array<std::vector<Node*>, kind_count> kinds_;
};

}  // namespace velmora::html
