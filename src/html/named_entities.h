#pragma once

#include <cstddef>
#include <string_view>

namespace velmora::html {

// One named character reference of the HTML standard: its name without the leading '&' (with
// the final ';' where the name has one) and the characters it stands for, as UTF-8.
struct NamedEntity {
    std::string_view name;
    std::string_view replacement;
};

inline constexpr std::size_t named_entity_count = 2231;
// The longest name ("CounterClockwiseContourIntegral;") bounds how far a lookup reads ahead.
inline constexpr std::size_t longest_entity_name = 32;

// The whole table, sorted by the bytes of the names (named_entities_table.cpp, generated).
extern const NamedEntity named_entity_table[named_entity_count];

struct NamedEntityMatch {
    std::size_t length = 0;        // bytes of `text` that the name covers; 0 when none matches
    std::string_view replacement;  // valid when length > 0
};

// The longest name in the table that is a prefix of `text` (text starts just after the '&').
// Reads at most longest_entity_name bytes of `text`.
NamedEntityMatch match_named_entity(std::string_view text) noexcept;

}  // namespace velmora::html
