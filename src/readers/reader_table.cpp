#include "readers/reader_table.h"

#include <array>

#include "readers/html_reader.h"
#include "readers/markdown_reader.h"
#include "readers/plain_text_reader.h"

namespace velmora {

namespace {

// Constant-initialised, like the table below: loading the library runs none of its code.
constinit const PlainTextReader plain_text_reader;
constinit const MarkdownReader markdown_reader;
constinit const HtmlReader html_reader;

struct ReaderRow {
    std::string_view extension;
    const Reader* reader;
};

// In the order of supported_extensions_text.
constinit const std::array<ReaderRow, 5> reader_rows = {{
    {"txt", &plain_text_reader},
    {"md", &markdown_reader},
    {"markdown", &markdown_reader},
    {"html", &html_reader},
    {"htm", &html_reader},
}};

}  // namespace

const Reader* reader_for_extension(std::string_view lowered_extension) noexcept {
    for (const ReaderRow& row : reader_rows) {
        if (row.extension == lowered_extension) return row.reader;
    }
    return nullptr;
}

}  // namespace velmora
