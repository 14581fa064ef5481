/*
 * Keeps the stack of open elements as a vector of slots plus side indexes, and push, pop, remove,
 * replace and insert_above update all of them. There are per-name chains linked through lower_same
 * and upper_same, whose tops live in html_tops_ or foreign_tops_, and per-kind lists in kinds_
 * that are sorted by slot. Each element's Info record is found through record_of_ by
 * element_index, and records freed by pop are recycled. Queries read a chain top or a list's last
 * member, or compare two slots. Open elements change slot only in insert_above and compact, which
 * renumber their records so the slot order holds.
 */
#include "html/open_elements.h"

#include <algorithm>

#include "internal_failure.h"

namespace velmora::html {

using namespace element_category;

// Kinds 0 to 3 are the Scope values in order, so has_node_in_scope casts a Scope straight to a
// kind. List item and button scope add their own boundaries to the default ones, while table scope
// uses only its own.
bool OpenElements::is_kind(std::uint16_t categories, std::size_t kind) noexcept {
    switch (kind) {
    case 0: return (categories & scope_boundary) != 0;
    case 1: return (categories & (scope_boundary | list_item_boundary)) != 0;
    case 2: return (categories & (scope_boundary | button_boundary)) != 0;
    case 3: return (categories & table_boundary) != 0;
    case special_kind: return (categories & special_category) != 0;
    case list_stop_kind: return (categories & list_stop) != 0;
    case mode_anchor_kind: return (categories & mode_anchor) != 0;
    default: return false;
    }
}

// record_of_ holds the record index plus one, so 0 means no record. It grows to at least double
// its size: from 4 entries to 10 for index 9. Adding a record may reallocate records_, which
// invalidates Info references taken earlier.
OpenElements::Info& OpenElements::info(const Node* element) {
    const std::size_t index = element->element_index();
    if (index >= record_of_.size()) record_of_.resize(std::max(index + 1, record_of_.size() * 2), 0);
    std::uint32_t& record = record_of_[index];
    if (record == 0) {
        if (!free_records_.empty()) {
            record = free_records_.back() + 1;
            free_records_.pop_back();
            records_[record - 1] = Info();
        } else {
            records_.emplace_back();
            record = static_cast<std::uint32_t>(records_.size());
        }
    }
    return records_[record - 1];
}

// pop calls this after info has made a record; the freed index goes to free_records_ for info to
// hand out again.
void OpenElements::release_info(const Node* element) {
    std::uint32_t& record = record_of_[element->element_index()];
    free_records_.push_back(record - 1);
    record = 0;
}

const OpenElements::Info* OpenElements::find_info(const Node* element) const noexcept {
    const std::size_t index = element->element_index();
    if (index >= record_of_.size() || record_of_[index] == 0) return nullptr;
    return &records_[record_of_[index] - 1];
}

// Null pointers, non-elements, elements without a record and elements removed from the stack all
// give -1.
std::int32_t OpenElements::slot_of(const Node* element) const noexcept {
    if (element == nullptr || element->kind() != NodeKind::Element) return -1;
    const Info* entry = find_info(element);
    return entry != nullptr ? entry->slot : -1;
}

// Each kind list is in slot order, so its last member is the topmost element of that kind.
Node* OpenElements::top_of(std::size_t kind) const noexcept {
    const std::vector<Node*>& members = kinds_[kind];
    return members.empty() ? nullptr : members.back();
}

void OpenElements::link_on_top(Node* element, Info& entry) {
    std::vector<Node*>& tops = chain_tops(entry.foreign);
    if (entry.name_id >= tops.size()) tops.resize(entry.name_id + 1, nullptr);
    Node* lower = tops[entry.name_id];
    entry.lower_same = lower;
    entry.upper_same = nullptr;
    tops[entry.name_id] = element;
    if (lower != nullptr) info(lower).upper_same = element;
}

// An element with no upper neighbour is the top of its chain, so the top passes down to its lower
// neighbour.
void OpenElements::unlink(Node* element, Info& entry) {
    Node* lower = entry.lower_same;
    Node* upper = entry.upper_same;
    if (upper != nullptr) {
        info(upper).lower_same = lower;
    } else {
        chain_tops(entry.foreign)[entry.name_id] = lower;
    }
    if (lower != nullptr) info(lower).upper_same = upper;
    entry.lower_same = nullptr;
    entry.upper_same = nullptr;
    (void)element;
}

void OpenElements::drop_from_kinds(Node* element, std::uint16_t categories) {
    for (std::size_t kind = 0; kind < kind_count; ++kind) {
        if (!is_kind(categories, kind)) continue;
        std::vector<Node*>& members = kinds_[kind];
        // The element is almost always the last member: elements leave the stack from the top.
        for (std::size_t i = members.size(); i-- > 0;) {
            if (members[i] == element) {
                members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
}

// html_below records the nearest HTML element at the moment of the push, taken from the current
// node or, when that node is foreign, from topmost_html_element.
void OpenElements::push(Node* element, std::uint32_t name_id, std::uint16_t categories) {
    Node* top = current();
    Node* html_below = nullptr;
    if (top != nullptr) {
        html_below = top->element_namespace() == Namespace::Html ? top : topmost_html_element();
    }
    Info& entry = info(element);
    entry.slot = static_cast<std::int32_t>(slots_.size());
    entry.name_id = name_id;
    entry.categories = categories;
    entry.foreign = element->element_namespace() != Namespace::Html;
    entry.html_below = html_below;
    link_on_top(element, entry);
    for (std::size_t kind = 0; kind < kind_count; ++kind) {
        if (is_kind(categories, kind)) kinds_[kind].push_back(element);
    }
    slots_.push_back(element);
    ++live_;
    // Compaction runs once there are more than 64 slots and holes outnumber live elements, for
    // example 130 slots holding 64 elements.
    if (slots_.size() > 64 && slots_.size() > 2 * live_) compact();
}

Node* OpenElements::pop() {
    VELMORA_CHECK(!slots_.empty(), "pop from an empty stack of open elements");
    Node* element = slots_.back();
    Info& entry = info(element);
    unlink(element, entry);
    for (std::size_t kind = 0; kind < kind_count; ++kind) {
        // Only the last member needs checking: the popped element is topmost, so it is last in
        // every kind list it belongs to.
        if (is_kind(entry.categories, kind) && !kinds_[kind].empty() && kinds_[kind].back() == element)
            kinds_[kind].pop_back();
    }
    slots_.pop_back();
    --live_;
    // Nothing refers to an element popped from the top, so its record can serve another.
    release_info(element);
    // Dropping trailing holes keeps current() on a live element whenever the stack is not empty.
    trim_holes();
    return element;
}

void OpenElements::remove(Node* element) {
    if (element == current()) {
        pop();
        return;
    }
    Info& entry = info(element);
    if (entry.slot < 0) return;
    unlink(element, entry);
    drop_from_kinds(element, entry.categories);
    // The slot becomes a hole, so the slots of the other elements stay valid for comparisons.
    slots_[static_cast<std::size_t>(entry.slot)] = nullptr;
    entry.slot = -1;
    --live_;
}

void OpenElements::replace(Node* element, Node* replacement) {
    Info& fresh = info(replacement);  // may add a record, so taken first
    Info& old = info(element);
    // The replacement takes over the whole record, including slot, name, categories and both chain
    // neighbours, and those neighbours are then pointed at it.
    fresh = old;
    if (fresh.lower_same != nullptr) info(fresh.lower_same).upper_same = replacement;
    if (fresh.upper_same != nullptr) {
        info(fresh.upper_same).lower_same = replacement;
    } else {
        chain_tops(fresh.foreign)[fresh.name_id] = replacement;
    }
    for (std::size_t kind = 0; kind < kind_count; ++kind) {
        if (!is_kind(fresh.categories, kind)) continue;
        std::vector<Node*>& members = kinds_[kind];
        // Each kind list stays in slot order because the replacement takes exactly the slot of the
        // element it replaces.
        std::replace(members.begin(), members.end(), element, replacement);
    }
    slots_[static_cast<std::size_t>(fresh.slot)] = replacement;
    old.slot = -1;
    old.lower_same = nullptr;
    old.upper_same = nullptr;
}

void OpenElements::insert_above(Node* below, Node* element, std::uint32_t name_id, std::uint16_t categories) {
    const std::int32_t target = slot_of(below);
    VELMORA_CHECK(target >= 0, "insertion above an element that is not open");
    // Scans down from just beneath `below` for the nearest hole, which absorbs the shift.
    std::int32_t hole = target - 1;
    while (hole >= 0 && slots_[static_cast<std::size_t>(hole)] != nullptr) --hole;
    VELMORA_CHECK(hole >= 0, "no free slot beneath the furthest block");
    // Everything from the hole up to `below` moves down one slot, `element` takes the top one.
    for (std::int32_t slot = hole; slot < target; ++slot) {
        Node* moved = slots_[static_cast<std::size_t>(slot + 1)];
        slots_[static_cast<std::size_t>(slot)] = moved;
        info(moved).slot = slot;
    }
    slots_[static_cast<std::size_t>(target)] = element;

    Info& entry = info(element);
    entry.slot = target;
    entry.name_id = name_id;
    entry.categories = categories;
    entry.foreign = element->element_namespace() != Namespace::Html;
    entry.html_below = below->element_namespace() == Namespace::Html ? below : nullptr;
    std::vector<Node*>& tops = chain_tops(entry.foreign);
    if (name_id >= tops.size()) tops.resize(name_id + 1, nullptr);
    Node* upper = nullptr;
    Node* lower = tops[name_id];
    // The chain runs in slot order from its top, so walking down until an element at or beneath
    // target finds the place to splice in.
    while (lower != nullptr && slot_of(lower) > target) {
        upper = lower;
        lower = info(lower).lower_same;
    }
    entry.lower_same = lower;
    entry.upper_same = upper;
    if (lower != nullptr) info(lower).upper_same = element;
    if (upper != nullptr) {
        info(upper).lower_same = element;
    } else {
        tops[name_id] = element;
    }
    for (std::size_t kind = 0; kind < kind_count; ++kind) {
        if (!is_kind(categories, kind)) continue;
        std::vector<Node*>& members = kinds_[kind];
        // The moved elements were already renumbered, so each list is still sorted, and
        // upper_bound lands after every member at or below target.
        auto at = std::upper_bound(members.begin(), members.end(), target,
                                   [this](std::int32_t slot, const Node* member) { return slot < slot_of(member); });
        members.insert(at, element);
    }
    ++live_;
}

// Removed elements leave nullptr in their slots, so the scan skips them.
Node* OpenElements::bottom() const noexcept {
    for (Node* element : slots_) {
        if (element != nullptr) return element;
    }
    return nullptr;
}

Node* OpenElements::second() const noexcept {
    bool seen_first = false;
    for (Node* element : slots_) {
        if (element == nullptr) continue;
        if (seen_first) return element;
        seen_first = true;
    }
    return nullptr;
}

Node* OpenElements::below(const Node* element) const noexcept {
    // Walks down past holes to the nearest live slot; an element that is not on the stack gives
    // slot -1 and so nullptr.
    std::int32_t slot = slot_of(element) - 1;
    while (slot >= 0 && slots_[static_cast<std::size_t>(slot)] == nullptr) --slot;
    return slot >= 0 ? slots_[static_cast<std::size_t>(slot)] : nullptr;
}

Node* OpenElements::topmost_html(std::uint32_t name_id) const noexcept {
    return name_id < html_tops_.size() ? html_tops_[name_id] : nullptr;
}

Node* OpenElements::lower_same(const Node* element) const noexcept {
    const Info* entry = find_info(element);
    return entry != nullptr && entry->slot >= 0 ? entry->lower_same : nullptr;
}

Node* OpenElements::topmost_foreign(std::uint32_t name_id) const noexcept {
    return name_id < foreign_tops_.size() ? foreign_tops_[name_id] : nullptr;
}

Node* OpenElements::topmost_html_element() const noexcept {
    Node* top = current();
    if (top == nullptr || top->element_namespace() == Namespace::Html) return top;
    // Foreign elements remember the HTML element beneath them; if that one has left the
    // stack since, its own record leads further down.
    Node* candidate = find_info(top)->html_below;
    while (candidate != nullptr && slot_of(candidate) < 0) candidate = find_info(candidate)->html_below;
    return candidate;
}

bool OpenElements::has_in_scope(std::uint32_t name_id, Scope scope) const noexcept {
    return has_node_in_scope(topmost_html(name_id), scope);
}

// For example, with the element at slot 5 and the topmost button-scope boundary at slot 7, 5 is
// below 7, so the element is out of scope.
bool OpenElements::has_node_in_scope(const Node* element, Scope scope) const noexcept {
    const std::int32_t slot = slot_of(element);
    if (slot < 0) return false;
    const Node* boundary = top_of(static_cast<std::size_t>(scope));
    // A boundary that is the element itself does not hide it.
    return boundary == nullptr || slot >= slot_of(boundary);
}

Node* OpenElements::lowest_special_above(const Node* element) const noexcept {
    const std::vector<Node*>& specials = kinds_[special_kind];
    const std::int32_t slot = slot_of(element);
    // upper_bound gives the first special element whose slot exceeds the element's, which is the
    // lowest one above it, or nullptr when there is none.
    auto it = std::upper_bound(specials.begin(), specials.end(), slot,
                               [this](std::int32_t value, const Node* member) { return value < slot_of(member); });
    return it == specials.end() ? nullptr : *it;
}

void OpenElements::trim_holes() {
    while (!slots_.empty() && slots_.back() == nullptr) slots_.pop_back();
}

// Renumbers live elements from 0 in their existing order, so the chains and kind lists, which
// follow slot order, stay valid unchanged.
void OpenElements::compact() {
    std::size_t next = 0;
    for (Node* element : slots_) {
        if (element == nullptr) continue;
        info(element).slot = static_cast<std::int32_t>(next);
        slots_[next++] = element;
    }
    slots_.resize(next);
}

}  // namespace velmora::html
