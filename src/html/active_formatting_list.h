#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "html/document.h"

namespace velmora::html {

// The list of active formatting elements (HTML standard, 13.2.4.3) as a linked list, so that
// entries leave and enter its middle in constant time. Two more chains make the questions of the
// tree builder cheap however long the list grows: the entries of each formatting tag ("the last
// a element after the last marker"), and the entries of each signature of tag and attributes
// (the Noah's Ark clause compares an element only with the entries that look alike).
class ActiveFormattingList {
public:
    struct Entry {
        Node* element = nullptr;  // nullptr for a marker, and for the adoption agency's bookmark
        Entry* previous = nullptr;
        Entry* next = nullptr;
        Entry* previous_same_tag = nullptr;
        Entry* next_same_tag = nullptr;
        Entry* previous_same_signature = nullptr;
        Entry* next_same_signature = nullptr;
        std::uint64_t signature = 0;
        std::uint32_t depth = 0;  // the number of markers before it
        std::int8_t formatting = -1;
        bool bookmark = false;

        bool is_marker() const noexcept { return element == nullptr && !bookmark; }
    };

    Entry* last() const noexcept { return tail_; }
    bool empty() const noexcept { return tail_ == nullptr; }

    // The most elements the list holds after its last marker. The standard sets no limit, and
    // "reconstruct the active formatting elements" re-creates every one of them that has left the
    // stack: k formatting elements that differ in their attributes (so the Noah's Ark clause keeps
    // them all), each closed off the stack by a </p>, a block's end or a new list item, make the
    // text behind each of them re-create all the earlier ones, k*k/2 elements in all. Capped, one
    // reconstruction re-creates at most this many, and the tree grows linearly with the input.
    // The html5lib tree-construction cases reach 5 and ordinary pages 3.
    static constexpr std::uint32_t max_elements_after_marker = 16;

    void push_marker();
    // Pushes a formatting element, after dropping the earliest of three entries just like it
    // after the last marker (the Noah's Ark clause), and then, as that clause does, the earliest
    // element after the last marker when max_elements_after_marker are there.
    void push(Node* element);
    // The last entry for an element of this formatting tag after the last marker, or nullptr.
    Entry* last_after_marker(int formatting) const noexcept;
    // The entry of an element, or nullptr when the element is not in the list.
    Entry* entry_of(const Node* element) const noexcept;
    void remove(Entry* entry);
    // The entry now stands for `clone`, a copy of its element.
    void replace(Entry* entry, Node* clone);
    // Removes the entries up to and including the last marker.
    void clear_to_last_marker();

    // The adoption agency algorithm's bookmark: a placeholder entry that can be moved and finally
    // turned into the entry of the new element.
    Entry* place_bookmark_after(Entry* entry);
    void move_bookmark_after(Entry* bookmark, Entry* entry);
    void fill_bookmark(Entry* bookmark, Node* element);

private:
    Entry* allocate();
    void release(Entry* entry);
    void link_after(Entry* position, Entry* entry);
    void unlink_from_list(Entry* entry);
    void link_chains(Entry* entry);
    void unlink_chains(Entry* entry);
    void map_element(const Node* element, Entry* entry);
    std::uint32_t markers() const noexcept { return static_cast<std::uint32_t>(levels_.size() - 1); }
    Entry* first_element_after_marker() const noexcept;
    static std::uint64_t signature_of(const Node* element, int formatting);
    static bool same_tag_and_attributes(const Node* a, const Node* b);

    std::deque<Entry> storage_;
    std::vector<Entry*> free_;
    Entry* head_ = nullptr;
    Entry* tail_ = nullptr;
    // One level for the entries before the first marker and one for those after each marker.
    struct Level {
        Entry* marker = nullptr;
        std::uint32_t elements = 0;
    };
    std::vector<Level> levels_ = std::vector<Level>(1);
    Entry* last_of_tag_[formatting_tag_count] = {};
    std::unordered_map<std::uint64_t, Entry*> last_of_signature_;
    std::vector<Entry*> by_element_;  // by element index
};

}  // namespace velmora::html
