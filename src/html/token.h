#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::html {

// Tokens of the WHATWG HTML tokenizer (HTML standard, section 13.2.5). The tokenizer reuses one
// Token object for every token, so the strings keep their capacity between tokens.
enum class TokenType : std::uint8_t { Doctype, StartTag, EndTag, Comment, Character, EndOfFile };

struct Attribute {
    std::string name;   // lower-cased for HTML; the tree builder adjusts foreign names
    std::string value;  // character references decoded
};

struct Token {
    TokenType type = TokenType::EndOfFile;

    // StartTag / EndTag: the lower-cased tag name. Doctype: the name (see has_name).
    std::string name;
    // Character: a run of characters (never empty), already decoded; may hold U+0000 as a NUL
    // byte where the input had one in a state that emits it. Comment: the comment's data.
    std::string data;

    // StartTag / EndTag. Duplicate attributes are already dropped (the first one wins).
    std::vector<Attribute> attributes;
    bool self_closing = false;

    // Doctype only.
    bool has_name = false;
    bool has_public_id = false;
    bool has_system_id = false;
    std::string public_id;
    std::string system_id;
    bool force_quirks = false;
};

}  // namespace velmora::html
