#include "readers/chunk_file.h"

#include <string>

#include "chunker.h"
#include "readers/file_name.h"
#include "readers/read_whole_file.h"
#include "readers/reader_table.h"
#include "unicode/lowercase.h"
#include "unicode/utf8_validate.h"

namespace velmora {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The path as messages show it: the caller's bytes, each ill-formed UTF-8 subsequence as U+FFFD.
std::string displayed(std::string_view path) { return unicode::replace_ill_formed_utf8(path); }

// The reader that the path's extension selects, or the ValueError that says why there is none.
Result<const Reader*> select_reader(std::string_view path) {
    const auto name = file_name_of(path);
    const auto extension = name ? extension_of(*name) : std::nullopt;
    if (!extension || !unicode::is_valid_utf8(*extension)) {
        return value_error("file '" + displayed(path) + "' has no recognizable extension");
    }
    // Full Unicode lower-casing, so that for one "MAR\u212ADOWN" (KELVIN SIGN) selects Markdown.
    if (const Reader* reader = reader_for_extension(unicode::to_lower_full(*extension))) return reader;
    std::string message = "unsupported file extension '.";
    message.append(*extension)
        .append("' for '")
        .append(displayed(path))
        .append("'; supported: ")
        .append(supported_extensions_text);
    return value_error(std::move(message));
}

}  // namespace

Result<std::vector<RawChunk>> chunk_file(std::string_view path, std::uint64_t max_tokens, std::uint64_t overlap,
                                         std::string_view strategy) {
    auto reader = select_reader(path);
    if (!reader) return std::move(reader).error();

    auto content = read_whole_file(path);
    if (!content) {
        PendingError error = std::move(content).error();
        error.message = "failed to read '" + displayed(path) + "': " + error.message;
        return error;
    }
    std::string_view text = content.value().bytes();
    // Only one mark goes: a second one is the text's first character. The view moves past it;
    // nothing is copied.
    if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());

    const ExtractedText extracted = reader.value()->extract(text);
    return chunk_text(extracted.text(), max_tokens, overlap, strategy);
}

}  // namespace velmora
