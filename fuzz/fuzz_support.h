#pragma once

// Helpers shared by the fuzz targets: a failing check that names what broke, and UTF-8 handling
// written independently of src/unicode so that it can serve as an oracle.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// A property that must hold for every input: on violation print the message and abort, which
// libFuzzer reports as a crash and saves the input.
#define FUZZ_CHECK(condition, ...)                                                               \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                                   \
            std::fprintf(stderr, "\n");                                                          \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)

namespace fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Decodes one strictly well-formed UTF-8 sequence at `pos` by computing its code point and
// rejecting overlongs, surrogates and values above U+10FFFF. Returns its length, 0 if ill-formed.
inline std::size_t decode_strict(std::string_view bytes, std::size_t pos, char32_t& code_point) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
    const unsigned char lead = b(0);
    std::size_t length;
    char32_t value;
    char32_t minimum;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > bytes.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (b(i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    code_point = value;
    return length;
}

inline bool valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        char32_t c;
        const std::size_t length = decode_strict(bytes, pos, c);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The input made valid: well-formed sequences kept, every other byte becomes U+FFFD. Text
// functions require valid UTF-8, so this is what the text targets feed them.
inline std::string make_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        char32_t c;
        const std::size_t length = decode_strict(bytes, pos, c);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++pos;
        } else {
            out.append(bytes.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

inline bool is_char_boundary(std::string_view text, std::uint64_t offset) {
    return offset == text.size() || (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

inline std::uint64_t count_chars(std::string_view text) {
    std::uint64_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The 25 code points of White_Space, listed as the Unicode data file does.
inline bool is_white_space(char32_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2000:
    case 0x2001:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return false;
    }
}

// Tokens of valid UTF-8 text by the plain definition: split at White_Space, drop empty pieces.
inline std::uint64_t count_tokens(std::string_view text) {
    std::uint64_t tokens = 0;
    bool in_token = false;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c;
        const std::size_t length = decode_strict(text, pos, c);
        if (length == 0) std::abort();  // callers pass valid text only
        const bool white = is_white_space(c);
        if (!white && !in_token) ++tokens;
        in_token = !white;
        pos += length;
    }
    return tokens;
}

struct TokenSpan {
    std::uint64_t start;
    std::uint64_t end;
};

// The tokens of text[from, to) in offsets of the whole text; the character before `from` does not
// count, so a token may begin right at `from` although the text's own token began earlier.
inline std::vector<TokenSpan> token_spans_of(std::string_view text, std::uint64_t from, std::uint64_t to) {
    std::vector<TokenSpan> out;
    bool in_token = false;
    for (std::uint64_t pos = from; pos < to;) {
        char32_t c;
        const std::size_t length = decode_strict(text, pos, c);
        if (length == 0) std::abort();
        const bool white = is_white_space(c);
        if (!white && !in_token) out.push_back({pos, to});
        if (white && in_token) out.back().end = pos;
        in_token = !white;
        pos += length;
    }
    return out;
}

}  // namespace fuzz
