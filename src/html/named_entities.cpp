#include "html/named_entities.h"

#include <algorithm>

namespace velmora::html {

namespace {

// The byte of `name` at `index`, or -1 past its end, so that a name sorts before the longer
// names it is a prefix of.
int byte_at(std::string_view name, std::size_t index) noexcept {
    return index < name.size() ? static_cast<unsigned char>(name[index]) : -1;
}

}  // namespace

NamedEntityMatch match_named_entity(std::string_view text) noexcept {
    // All names in [first, last) share the first `depth` bytes of `text`; each step keeps those
    // whose next byte matches too. The sorted order puts a name that ends at `depth` first.
    const NamedEntity* first = named_entity_table;
    const NamedEntity* last = named_entity_table + named_entity_count;
    NamedEntityMatch best;
    const std::size_t limit = std::min(text.size(), longest_entity_name);
    for (std::size_t depth = 0; depth < limit; ++depth) {
        const int wanted = static_cast<unsigned char>(text[depth]);
        first = std::lower_bound(first, last, wanted, [depth](const NamedEntity& entity, int byte) {
            return byte_at(entity.name, depth) < byte;
        });
        last = std::upper_bound(first, last, wanted, [depth](int byte, const NamedEntity& entity) {
            return byte < byte_at(entity.name, depth);
        });
        if (first == last) break;
        if (first->name.size() == depth + 1) {
            best.length = depth + 1;
            best.replacement = first->replacement;
        }
    }
    return best;
}

}  // namespace velmora::html
