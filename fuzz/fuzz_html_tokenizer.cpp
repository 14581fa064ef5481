// The HTML tokenizer on valid UTF-8, steered between tokens the way a tree builder steers it
// (content states, the last start tag, CDATA allowed or not). It must end with EndOfFile after a
// bounded number of tokens, and every token must be well formed: valid UTF-8 everywhere, tag names
// lower-cased and not empty, no empty run of characters, no repeated attribute name.

#include <fuzzer/FuzzedDataProvider.h>

#include <set>
#include <string>

#include "fuzz_support.h"
#include "html/tokenizer.h"

namespace {

using velmora::html::TokenizerState;
using velmora::html::TokenType;

constexpr TokenizerState states[] = {TokenizerState::Data,      TokenizerState::Rcdata,
                                     TokenizerState::Rawtext,   TokenizerState::ScriptData,
                                     TokenizerState::Plaintext, TokenizerState::CdataSection};
constexpr const char* tag_names[] = {"", "title", "textarea", "style", "script", "xmp", "plaintext", "a"};

bool has_upper_ascii(std::string_view s) {
    for (const char c : s) {
        if (c >= 'A' && c <= 'Z') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Steering comes from the end of the input, so that plain markup seeds begin with their markup.
    const std::uint8_t steering = input.ConsumeIntegral<std::uint8_t>();
    const std::uint32_t switches = input.ConsumeIntegral<std::uint32_t>();
    const std::string text = fuzz::make_valid_utf8(input.ConsumeRemainingBytesAsString());

    velmora::html::Tokenizer tokenizer(text);
    tokenizer.set_last_start_tag(tag_names[(steering >> 3) % 8]);
    tokenizer.set_cdata_allowed(steering & 1);
    if (steering & 2) tokenizer.set_state(states[(steering >> 2) % 6]);

    velmora::html::Token token;
    const std::size_t limit = 2 * text.size() + 8;
    std::size_t count = 0;
    for (;; ++count) {
        FUZZ_CHECK(count <= limit, "more than %zu tokens from %zu bytes", limit, text.size());
        tokenizer.next(token);
        if (token.type == TokenType::EndOfFile) break;
        switch (token.type) {
        case TokenType::Character:
            FUZZ_CHECK(!token.data.empty(), "an empty run of characters");
            FUZZ_CHECK(fuzz::valid_utf8(token.data), "characters are not valid UTF-8");
            break;
        case TokenType::Comment: FUZZ_CHECK(fuzz::valid_utf8(token.data), "a comment is not valid UTF-8"); break;
        case TokenType::StartTag:
        case TokenType::EndTag: {
            FUZZ_CHECK(!token.name.empty() && fuzz::valid_utf8(token.name) && !has_upper_ascii(token.name),
                       "bad tag name of %zu bytes", token.name.size());
            std::set<std::string> names;
            for (const auto& attribute : token.attributes) {
                FUZZ_CHECK(fuzz::valid_utf8(attribute.name) && fuzz::valid_utf8(attribute.value),
                           "an attribute is not valid UTF-8");
                FUZZ_CHECK(!has_upper_ascii(attribute.name), "attribute name not lower-cased");
                FUZZ_CHECK(names.insert(attribute.name).second, "attribute '%s' repeated", attribute.name.c_str());
            }
            break;
        }
        case TokenType::Doctype:
            FUZZ_CHECK(
                fuzz::valid_utf8(token.name) && fuzz::valid_utf8(token.public_id) && fuzz::valid_utf8(token.system_id),
                "a DOCTYPE is not valid UTF-8");
            FUZZ_CHECK(!has_upper_ascii(token.name), "DOCTYPE name not lower-cased");
            break;
        case TokenType::EndOfFile: break;
        }
        // Between tokens, switch the state now and then, as the tree builder does after a start tag.
        if ((switches >> (count % 32)) & 1 && count % 3 == 0) {
            if (token.type == TokenType::StartTag) tokenizer.set_last_start_tag(token.name);
            tokenizer.set_state(states[(count + steering) % 6]);
            tokenizer.set_cdata_allowed(((count + switches) & 4) != 0);
        }
    }
    for (int i = 0; i < 3; ++i) {
        tokenizer.next(token);
        FUZZ_CHECK(token.type == TokenType::EndOfFile, "a token after EndOfFile");
    }
    return 0;
}
