/*
 * Detects duplicate attribute names within one tag. For the first few attributes each new name is
 * compared with the earlier ones directly. Past linear_limit, all earlier indices are put into an
 * open-addressing table once, and every later name is probed there and then added. Slots hold
 * index plus one, so zero marks a free slot, and the table doubles before its load would pass one
 * half. Calls for one tag must pass indices 0, 1, 2 and so on in order. clear must run before the
 * next tag, or the table would still hold the previous tag's indices.
 */
#include "html/attribute_name_index.h"

#include <functional>
#include <string_view>

namespace velmora::html {

namespace {

std::size_t hash_name(const std::string& name) noexcept { return std::hash<std::string_view>{}(name); }

}  // namespace

bool AttributeNameIndex::add_if_new(const std::vector<Attribute>& attributes, std::size_t index) {
    const std::string& name = attributes[index].name;
    if (!table_in_use_) {
        // Up to index 8, the up to eight earlier names are compared directly. At index 9 the table
        // is built from attributes 0 to 8, then name 9 is probed and inserted like any later one.
        if (index <= linear_limit) {
            for (std::size_t i = 0; i < index; ++i) {
                if (attributes[i].name == name) return false;
            }
            return true;
        }
        build(attributes, index);
    }
    const std::size_t mask = slots_.size() - 1;
    // The slot count is a power of two, so the mask wraps the linear probe. The load is at most
    // one half, so a free slot always ends the search.
    for (std::size_t slot = hash_name(name) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = slots_[slot];
        if (entry == 0) break;
        if (attributes[entry - 1].name == name) return false;
    }
    insert(attributes, static_cast<std::uint32_t>(index));
    return true;
}

void AttributeNameIndex::build(const std::vector<Attribute>& attributes, std::size_t count) {
    // Sized for this tag alone, so a huge earlier tag leaves no large table to clear.
    std::size_t size = 64;
    while (size < count * 4) size *= 2;
    slots_.assign(size, 0);
    used_ = 0;
    table_in_use_ = true;
    for (std::size_t i = 0; i < count; ++i) insert(attributes, static_cast<std::uint32_t>(i));
}

void AttributeNameIndex::insert(const std::vector<Attribute>& attributes, std::uint32_t index) {
    // With 64 slots, growth happens when used_ is 32, so the 33rd entry goes into a 128-slot
    // table.
    if ((used_ + 1) * 2 > slots_.size()) {
        // Keep the load at most one half; re-inserting the earlier entries keeps growth linear.
        std::vector<std::uint32_t> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, 0);
        used_ = 0;
        for (const std::uint32_t entry : old) {
            // The re-inserts cannot trigger another growth, because the doubled table holds at
            // most half of its new size.
            if (entry != 0) insert(attributes, entry - 1);
        }
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash_name(attributes[index].name) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = index + 1;
    ++used_;
}

}  // namespace velmora::html
