#pragma once

// A small JSON reader for the conformance tests: enough of RFC 8259 to read test files, with
// strings decoded to UTF-8. A \u escape of a lone surrogate becomes the three-byte form that
// UTF-8 would give it if surrogates were allowed (generalised UTF-8), since test inputs use them.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "unicode/utf8.h"

namespace velmora::test::json {

struct Value {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Value> items;                            // Array
    std::vector<std::pair<std::string, Value>> members;  // Object, in file order

    bool is_null() const { return kind == Kind::Null; }
    bool is_string() const { return kind == Kind::String; }
    bool is_array() const { return kind == Kind::Array; }
    bool is_object() const { return kind == Kind::Object; }

    // The member with this key, or nullptr.
    const Value* find(std::string_view key) const {
        for (const auto& [name, value] : members) {
            if (name == key) return &value;
        }
        return nullptr;
    }
};

// Appends a code point as UTF-8; surrogates get their three-byte form, as the encoder does.
inline void append_code_point(std::string& out, std::uint32_t c) { velmora::unicode::append_utf8(out, c); }

// The four hex digits at text[at, at + 4), or -1.
inline long hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return -1;
    long value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Decodes the \uXXXX escape at text[at] (which is the backslash) into out, joining a high and a
// low surrogate escape into one character; returns the position behind what it read.
inline std::size_t decode_u_escape(std::string_view text, std::size_t at, std::string& out) {
    const long first = hex4(text, at + 2);
    if (first < 0) throw std::runtime_error("bad \\u escape");
    std::size_t end = at + 6;
    std::uint32_t code = static_cast<std::uint32_t>(first);
    if (code >= 0xD800 && code <= 0xDBFF && end + 1 < text.size() && text[end] == '\\' && text[end + 1] == 'u') {
        const long second = hex4(text, end + 2);
        if (second >= 0xDC00 && second <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(second) - 0xDC00);
            end += 6;
        }
    }
    append_code_point(out, code);
    return end;
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Value parse_document() {
        Value value = parse_value();
        skip_space();
        if (pos_ != text_.size()) fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at byte " + std::to_string(pos_));
    }

    void skip_space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    bool take(char c) {
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }

    bool take_word(std::string_view word) {
        if (text_.substr(pos_).starts_with(word)) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    Value parse_value() {
        skip_space();
        if (pos_ >= text_.size()) fail("unexpected end");
        Value value;
        const char c = text_[pos_];
        if (c == '{') {
            ++pos_;
            value.kind = Value::Kind::Object;
            if (take('}')) return value;
            do {
                skip_space();
                std::string key = parse_string();
                expect(':');
                value.members.emplace_back(std::move(key), parse_value());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++pos_;
            value.kind = Value::Kind::Array;
            if (take(']')) return value;
            do {
                value.items.push_back(parse_value());
            } while (take(','));
            expect(']');
        } else if (c == '"') {
            value.kind = Value::Kind::String;
            value.string = parse_string();
        } else if (take_word("true")) {
            value.kind = Value::Kind::Boolean;
            value.boolean = true;
        } else if (take_word("false")) {
            value.kind = Value::Kind::Boolean;
        } else if (take_word("null")) {
            value.kind = Value::Kind::Null;
        } else {
            const std::size_t start = pos_;
            while (pos_ < text_.size() &&
                   std::string_view("+-.0123456789eE").find(text_[pos_]) != std::string_view::npos) {
                ++pos_;
            }
            if (pos_ == start) fail("unexpected character");
            value.kind = Value::Kind::Number;
            value.number = std::stod(std::string(text_.substr(start, pos_ - start)));
        }
        return value;
    }

    std::string parse_string() {
        if (pos_ >= text_.size() || text_[pos_] != '"') fail("expected a string");
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) fail("unterminated string");
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c != '\\') {
                out.push_back(c);
                ++pos_;
                continue;
            }
            if (pos_ + 1 >= text_.size()) fail("unterminated escape");
            const char e = text_[pos_ + 1];
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': pos_ = decode_u_escape(text_, pos_, out); continue;
            default: fail("bad escape");
            }
            pos_ += 2;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

inline Value parse(std::string_view text) { return Parser(text).parse_document(); }

// Replaces every \uXXXX in an already decoded string by its character (the second round of
// unescaping that some conformance files ask for).
inline std::string unescape_u(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'u' && hex4(text, i + 2) >= 0) {
            i = decode_u_escape(text, i, out);
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

}  // namespace velmora::test::json
