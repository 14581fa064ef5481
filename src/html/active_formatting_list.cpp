/*
 * Keeps the active formatting elements in a doubly linked list of recycled entries. Beside it run
 * a chain per formatting tag and one per signature, each newest last, and a table from element
 * index to entry. An element entry is linked by link_after, link_chains and map_element, and
 * remove undoes all three. Levels, one before the first marker and one per marker, count the
 * elements after each marker; push uses these counts for its cap. Removing a marker pops the last
 * level.
 */
#include "html/active_formatting_list.h"

#include <algorithm>
#include <tuple>

namespace velmora::html {
namespace {

std::uint64_t mix(std::uint64_t value) noexcept {
    // The finaliser of SplitMix64: spreads every input bit over the whole word.
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    value ^= value >> 31;
    return value;
}

std::uint64_t hash_bytes(std::string_view text) noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

auto attribute_key(const NodeAttribute* attribute) {
    return std::tie(attribute->name_space, attribute->name, attribute->value);
}

}  // namespace

// Equal tag and attributes give equal signatures whatever the attributes' order. Equal signatures
// need not mean equal elements, so push still confirms with same_tag_and_attributes, which also
// checks the namespace.
std::uint64_t ActiveFormattingList::signature_of(const Node* element, int formatting) {
    // The attributes are summed, so that their order does not matter, as in the comparison.
    std::uint64_t sum = 0;
    for (const NodeAttribute& attribute : element->attributes()) {
        sum += mix(hash_bytes(attribute.name) ^ mix(hash_bytes(attribute.value)) ^
                   static_cast<std::uint64_t>(attribute.name_space));
    }
    return mix(sum ^ (static_cast<std::uint64_t>(element->attributes().size()) << 8) ^
               static_cast<std::uint64_t>(formatting));
}

bool ActiveFormattingList::same_tag_and_attributes(const Node* a, const Node* b) {
    if (a->tag() != b->tag() || a->element_namespace() != b->element_namespace()) return false;
    const auto left = a->attributes();
    const auto right = b->attributes();
    if (left.size() != right.size()) return false;
    if (left.data() == right.data()) return true;  // a clone shares its original's attributes
    // Names are unique within one element, so each attribute has at most one partner.
    if (left.size() <= 8) {
        for (const NodeAttribute& attribute : left) {
            const bool paired = std::any_of(right.begin(), right.end(), [&](const NodeAttribute& other) {
                return attribute_key(&attribute) == attribute_key(&other);
            });
            if (!paired) return false;
        }
        return true;
    }
    // Larger sets are sorted by namespace, name and value, then compared position by position.
    std::vector<const NodeAttribute*> sorted_left;
    std::vector<const NodeAttribute*> sorted_right;
    for (const NodeAttribute& attribute : left) sorted_left.push_back(&attribute);
    for (const NodeAttribute& attribute : right) sorted_right.push_back(&attribute);
    auto by_key = [](const NodeAttribute* x, const NodeAttribute* y) { return attribute_key(x) < attribute_key(y); };
    std::sort(sorted_left.begin(), sorted_left.end(), by_key);
    std::sort(sorted_right.begin(), sorted_right.end(), by_key);
    for (std::size_t i = 0; i < sorted_left.size(); ++i) {
        if (attribute_key(sorted_left[i]) != attribute_key(sorted_right[i])) return false;
    }
    return true;
}

// A recycled entry is reset so that no stale links or flags carry over. A new one comes from the
// deque, whose growth at the end leaves earlier entries' addresses valid.
ActiveFormattingList::Entry* ActiveFormattingList::allocate() {
    Entry* entry;
    if (!free_.empty()) {
        entry = free_.back();
        free_.pop_back();
        *entry = Entry();
    } else {
        entry = &storage_.emplace_back();
    }
    return entry;
}

// Entries never leave storage_, so a released pointer still points into live memory.
void ActiveFormattingList::release(Entry* entry) { free_.push_back(entry); }

// A null position inserts at the head; the tail moves only when nothing follows the new entry.
void ActiveFormattingList::link_after(Entry* position, Entry* entry) {
    entry->previous = position;
    entry->next = position != nullptr ? position->next : head_;
    if (entry->next != nullptr) {
        entry->next->previous = entry;
    } else {
        tail_ = entry;
    }
    if (position != nullptr) {
        position->next = entry;
    } else {
        head_ = entry;
    }
}

void ActiveFormattingList::unlink_from_list(Entry* entry) {
    if (entry->previous != nullptr) {
        entry->previous->next = entry->next;
    } else {
        head_ = entry->next;
    }
    if (entry->next != nullptr) {
        entry->next->previous = entry->previous;
    } else {
        tail_ = entry->previous;
    }
    entry->previous = nullptr;
    entry->next = nullptr;
}

void ActiveFormattingList::link_chains(Entry* entry) {
    Entry*& last_tag = last_of_tag_[entry->formatting];
    entry->previous_same_tag = last_tag;
    if (last_tag != nullptr) last_tag->next_same_tag = entry;
    last_tag = entry;

    Entry*& last_signature = last_of_signature_[entry->signature];
    entry->previous_same_signature = last_signature;
    if (last_signature != nullptr) last_signature->next_same_signature = entry;
    last_signature = entry;
}

void ActiveFormattingList::unlink_chains(Entry* entry) {
    if (entry->next_same_tag != nullptr) {
        entry->next_same_tag->previous_same_tag = entry->previous_same_tag;
    } else {
        last_of_tag_[entry->formatting] = entry->previous_same_tag;
    }
    if (entry->previous_same_tag != nullptr) entry->previous_same_tag->next_same_tag = entry->next_same_tag;

    // An emptied signature chain leaves the map, so push finds only signatures that still have
    // entries, while the tag table simply holds nullptr.
    if (entry->next_same_signature != nullptr) {
        entry->next_same_signature->previous_same_signature = entry->previous_same_signature;
    } else if (entry->previous_same_signature != nullptr) {
        last_of_signature_[entry->signature] = entry->previous_same_signature;
    } else {
        last_of_signature_.erase(entry->signature);
    }
    if (entry->previous_same_signature != nullptr)
        entry->previous_same_signature->next_same_signature = entry->next_same_signature;
}

void ActiveFormattingList::map_element(const Node* element, Entry* entry) {
    const std::size_t index = element->element_index();
    // Clearing an index past the table's end needs no growth. A new index grows the table to at
    // least twice its size: size 8 and index 9 give 16, while size 4 and index 10 give 11.
    if (index >= by_element_.size()) {
        if (entry == nullptr) return;
        by_element_.resize(std::max(index + 1, by_element_.size() * 2), nullptr);
    }
    by_element_[index] = entry;
}

void ActiveFormattingList::push_marker() {
    Entry* marker = allocate();
    // The marker takes the depth of the level it opens, the same as the entries pushed after it,
    // so levels_[depth] is the level an entry counts in.
    marker->depth = markers() + 1;
    link_after(tail_, marker);
    levels_.push_back(Level{marker, 0});
}

ActiveFormattingList::Entry* ActiveFormattingList::first_element_after_marker() const noexcept {
    // Level 0 has no marker, so the search then starts at the head.
    Entry* entry = levels_.back().marker != nullptr ? levels_.back().marker->next : head_;
    while (entry != nullptr && entry->element == nullptr) entry = entry->next;  // past the bookmark
    return entry;
}

void ActiveFormattingList::push(Node* element) {
    const int formatting = formatting_index(element->tag());
    const std::uint64_t signature = signature_of(element, formatting);
    auto found = last_of_signature_.find(signature);
    if (found != last_of_signature_.end()) {
        int alike = 0;
        // The chain is walked newest first and ends at the first entry from before the last
        // marker. For example, with alike entries A1, A2 and A3 after the marker, pushing a fourth
        // counts A3 and A2, then removes A1 as the third.
        for (Entry* entry = found->second; entry != nullptr && entry->depth == markers();
             entry = entry->previous_same_signature) {
            if (!same_tag_and_attributes(entry->element, element)) continue;
            if (++alike == 3) {
                remove(entry);
                // The loop stops at once because the removed entry is released and unlinked from
                // its chains.
                break;
            }
        }
    }
    // This is checked after the clause, so an entry the clause removed can spare another from the
    // cap.
    if (levels_.back().elements >= max_elements_after_marker) remove(first_element_after_marker());
    Entry* entry = allocate();
    entry->element = element;
    entry->signature = signature;
    entry->depth = markers();
    entry->formatting = static_cast<std::int8_t>(formatting);
    link_after(tail_, entry);
    link_chains(entry);
    map_element(element, entry);
    ++levels_.back().elements;
}

ActiveFormattingList::Entry* ActiveFormattingList::last_after_marker(int formatting) const noexcept {
    Entry* entry = last_of_tag_[formatting];
    // The tag chain's last entry is the latest of its tag; if it lies before the last marker, none
    // of that tag lies after it.
    return entry != nullptr && entry->depth == markers() ? entry : nullptr;
}

ActiveFormattingList::Entry* ActiveFormattingList::entry_of(const Node* element) const noexcept {
    const std::size_t index = element->element_index();
    // An index beyond the table was never mapped to an entry.
    return index < by_element_.size() ? by_element_[index] : nullptr;
}

void ActiveFormattingList::remove(Entry* entry) {
    unlink_from_list(entry);
    if (entry->element != nullptr) {
        unlink_chains(entry);
        map_element(entry->element, nullptr);
        --levels_[entry->depth].elements;
    } else if (!entry->bookmark) {
        levels_.pop_back();
    }
    release(entry);
}

// The signature and chains remain those of the old element, which holds while the clone has the
// same tag and attributes.
void ActiveFormattingList::replace(Entry* entry, Node* clone) {
    map_element(entry->element, nullptr);
    entry->element = clone;
    map_element(clone, entry);
}

void ActiveFormattingList::clear_to_last_marker() {
    // Without any marker, the loop empties the whole list.
    while (tail_ != nullptr) {
        Entry* entry = tail_;
        const bool was_marker = entry->is_marker();
        remove(entry);
        if (was_marker) break;
    }
}

// The bookmark has no element, so it joins no chain, table slot or level count until
// fill_bookmark.
ActiveFormattingList::Entry* ActiveFormattingList::place_bookmark_after(Entry* entry) {
    Entry* bookmark = allocate();
    bookmark->bookmark = true;
    bookmark->depth = markers();
    link_after(entry, bookmark);
    return bookmark;
}

void ActiveFormattingList::move_bookmark_after(Entry* bookmark, Entry* entry) {
    unlink_from_list(bookmark);
    link_after(entry, bookmark);
}

// Unlike push, neither the Noah's Ark clause nor the cap applies, and the entry keeps the place
// the bookmark was moved to.
void ActiveFormattingList::fill_bookmark(Entry* bookmark, Node* element) {
    const int formatting = formatting_index(element->tag());
    bookmark->bookmark = false;
    bookmark->element = element;
    bookmark->formatting = static_cast<std::int8_t>(formatting);
    bookmark->signature = signature_of(element, formatting);
    bookmark->depth = markers();
    link_chains(bookmark);
    map_element(element, bookmark);
    ++levels_.back().elements;
}

}  // namespace velmora::html
