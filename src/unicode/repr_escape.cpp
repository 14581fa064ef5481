#include "unicode/repr_escape.h"

#include <algorithm>

#include "unicode/repr_escape_table.h"

namespace velmora::unicode {

bool repr_needs_escape(char32_t c) noexcept {
    // ASCII: only the C0 controls and DEL; U+0020 itself is written as it is.
    if (c < 0x80) return c < 0x20 || c == 0x7F;
    if (c > 0x10FFFF) return true;  // not a code point at all; never reaches here from a str

    const CodePointRange* begin = repr_escape_ranges;
    const CodePointRange* end = repr_escape_ranges + repr_escape_range_count;
    // The first range that ends at or after c is the only one that can hold it.
    const CodePointRange* range =
        std::lower_bound(begin, end, c, [](const CodePointRange& r, char32_t value) { return r.last < value; });
    return range != end && range->first <= c;
}

}  // namespace velmora::unicode
