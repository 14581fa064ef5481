/*
 * Builds a Document by running a TreeBuilder that pulls its tokens from a Tokenizer over the
 * input.
 */
#include "html/parser.h"

#include "html/tokenizer.h"
#include "html/tree_builder.h"

namespace velmora::html {

Document parse_document(std::string_view utf8) {
    Document document;
    Tokenizer tokenizer(utf8);
    TreeBuilder builder(document, tokenizer);
    builder.run();
    return document;
}

}  // namespace velmora::html
