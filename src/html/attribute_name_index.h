#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "html/token.h"

namespace velmora::html {

// Finds duplicate attribute names within one tag in time linear in the number of attributes: a
// few attributes are compared directly, a tag with many gets an open-addressing hash table of
// indices into its attribute list (indices, not views, because the list may reallocate).
class AttributeNameIndex {
public:
    // Forgets the previous tag. Costs nothing unless that tag needed the table.
    void clear() noexcept {
        table_in_use_ = false;
        used_ = 0;
    }

    // Whether attributes[index].name differs from the names of attributes[0, index), which must
    // all have been added before; if it does, it is remembered for the next calls.
    bool add_if_new(const std::vector<Attribute>& attributes, std::size_t index);

private:
    // Up to this many earlier attributes a linear comparison is cheaper than hashing.
    static constexpr std::size_t linear_limit = 8;

    void build(const std::vector<Attribute>& attributes, std::size_t count);
    void insert(const std::vector<Attribute>& attributes, std::uint32_t index);

    std::vector<std::uint32_t> slots_;  // index + 1 of an attribute, 0 for a free slot
    std::size_t used_ = 0;
    bool table_in_use_ = false;
};

}  // namespace velmora::html
