#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "html/token.h"

namespace velmora::html {

// The states that the tree builder (or a test) can switch the tokenizer into.
enum class TokenizerState : std::uint8_t { Data, RCDATA, RAWTEXT, ScriptData, PLAINTEXT, CDATASection };

// The HTML tokenizer of the WHATWG standard (section 13.2.5) over valid UTF-8 input. It applies
// the input stream preprocessing itself: a U+FEFF at the very start is dropped, CR LF and lone
// CR become LF.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view input);

    // Fills `token` with the next token; after EndOfFile it keeps returning EndOfFile.
    void next(Token& token);

    // Called by the tree builder between tokens.
    void set_state(TokenizerState state);
    // The "appropriate end tag" test compares with the last start tag's name.
    void set_last_start_tag(std::string_view name);
    // Whether "<![CDATA[" opens a CDATA section: true while the adjusted current node is an
    // element that is not in the HTML namespace.
    void set_cdata_allowed(bool allowed);

private:
    // (to be completed by the implementation)
};

}  // namespace velmora::html
