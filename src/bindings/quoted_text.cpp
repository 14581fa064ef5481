#include "bindings/quoted_text.h"

#include <cstddef>

#include "unicode/repr_escape.h"
#include "unicode/utf8.h"

namespace velmora {
namespace {

void append_hex_escape(std::string& out, char32_t c) {
    constexpr char hex_digits[] = "0123456789abcdef";
    char digits[8];
    int count = 0;
    do {
        digits[count++] = hex_digits[c & 0xF];
        c >>= 4;
    } while (c != 0);
    out += "\\u{";
    while (count > 0) out.push_back(digits[--count]);
    out.push_back('}');
}

// The short escape of a character, or null when it has none.
const char* short_escape(char32_t c) noexcept {
    switch (c) {
    case 0x00: return "\\0";
    case 0x09: return "\\t";
    case 0x0A: return "\\n";
    case 0x0D: return "\\r";
    case 0x22: return "\\\"";
    case 0x5C: return "\\\\";
    default: return nullptr;
    }
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
    // Reserves enough for the case with no escapes: the text plus two quotes.
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    std::size_t run_start = 0;  // first byte of the run of characters written as they are
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = 1;
        const char32_t c = unicode::decode_at(text, pos, length);
        const char* escape = short_escape(c);
        if (escape == nullptr && !unicode::repr_needs_escape(c)) {
            pos += length;
            continue;
        }
        // Flushes the pending plain run before writing the escape.
        out.append(text, run_start, pos - run_start);
        if (escape != nullptr) {
            out += escape;
        } else {
            append_hex_escape(out, c);
        }
        pos += length;
        run_start = pos;
    }
    // Flushes the last run, which is the whole text when nothing needed escaping.
    out.append(text, run_start, pos - run_start);
    out.push_back('"');
}

}  // namespace velmora
