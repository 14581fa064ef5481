/*
 * Writes a lower-cased copy of valid UTF-8 text: ASCII runs are folded byte by byte, and each
 * other character is looked up first among the runs, which map it to one character by adding a
 * delta, then among the expansions, which give several characters, and is copied unchanged when
 * neither holds it.
 */
#include "unicode/lowercase.h"

#include <algorithm>

#include "unicode/lowercase_table.h"
#include "unicode/utf8.h"

namespace velmora::unicode {

namespace {

constexpr char ascii_lower(char b) noexcept { return (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : b; }

// Appends the lower-case form of one non-ASCII character.
void append_lower(std::string& out, char32_t c) {
    const LowercaseRun* runs_end = lowercase_runs + lowercase_run_count;
    // The first run ending at or after c is the only one that can hold it; c belongs only at a
    // stride step, so a run from 0x100 with stride 2 holds 0x102 but not 0x101.
    const LowercaseRun* run = std::lower_bound(lowercase_runs, runs_end, c,
                                               [](const LowercaseRun& r, char32_t value) { return r.last < value; });
    if (run != runs_end && run->first <= c && (c - run->first) % run->stride == 0) {
        // The delta may be negative, so the sum is taken in signed 64-bit.
        append_utf8(out, static_cast<char32_t>(static_cast<std::int64_t>(c) + run->delta));
        return;
    }
    const LowercaseExpansion* expansions_end = lowercase_expansions + lowercase_expansion_count;
    const LowercaseExpansion* expansion =
        std::lower_bound(lowercase_expansions, expansions_end, c,
                         [](const LowercaseExpansion& e, char32_t value) { return e.code < value; });
    if (expansion != expansions_end && expansion->code == c) {
        for (std::size_t i = 0; i < expansion->length; ++i) append_utf8(out, expansion->characters[i]);
        return;
    }
    append_utf8(out, c);
}

}  // namespace

std::string to_lower_full(std::string_view text) {
    std::string out;
    // Only a first guess at the size: expansions can make the output longer than the input.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Runs of ASCII, the usual case for file extensions, are folded byte by byte.
        const std::size_t ascii_end = find_non_ascii(text, pos);
        for (; pos < ascii_end; ++pos) out.push_back(ascii_lower(text[pos]));
        if (pos == text.size()) break;
        std::size_t length = 0;
        const char32_t c = decode_at(text, pos, length);
        append_lower(out, c);
        pos += length;
    }
    return out;
}

}  // namespace velmora::unicode
