/*
 * Checks velmora::file_name_of, which takes the last piece of a path between '/' separators, and
 * extension_of, which takes what follows the last dot of a name. Both tests loop over a table of
 * inputs and expected std::optional views, and each failure prints its input.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "readers/file_name.h"

namespace {

using velmora::extension_of;
using velmora::file_name_of;

// A named empty optional lets table rows with no result use the same braced form as rows that have
// one.
constexpr std::optional<std::string_view> none = std::nullopt;

TEST(FileName, LastPieceBetweenSlashes) {
    struct Case {
        std::string_view path;
        std::optional<std::string_view> name;
    };
    // Trailing slashes and '.' pieces are skipped to reach a name, while a final '..', an empty
    // path, or slashes and dots alone give none; "..." counts as an ordinary name.
    const Case cases[] = {
        {"notes.txt", "notes.txt"},
        {"docs/notes.txt", "notes.txt"},
        {"/abs/dir//notes.txt", "notes.txt"},
        {"docs/a.md/", "a.md"},
        {"docs/a.md/.", "a.md"},
        {"docs/a.md/./", "a.md"},
        {"docs/a.md//.//.", "a.md"},
        {"a\\b.txt", "a\\b.txt"},  // '/' is the only separator
        {"docs/..", none},
        {"docs/../", none},
        {"..", none},
        {"", none},
        {"/", none},
        {"///", none},
        {".", none},
        {"./", none},
        {"./.", none},
        {"...", "..."},
        {"../x.md", "x.md"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_name_of(c.path), c.name) << "path \"" << c.path << "\"";
    }
}

TEST(FileName, ExtensionBehindTheLastDot) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> extension;
    };
    // In "..txt" the last dot sits at index 1, so it gives "txt", while ".txt" has its only dot at
    // index 0 and gives none.
    const Case cases[] = {
        {"notes.TXT", "TXT"},
        {"archive.tar.md", "md"},
        {"..txt", "txt"},  // the last '.' is not the first byte
        {"notes.", ""},    // an empty extension is one
        {"...", ""},
        {"README", none},
        {".txt", none},  // a leading '.' begins no extension
        {".bashrc", none},
        {"a.b.", ""},
        {"x.\xFF\xFE", "\xFF\xFE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extension_of(c.name), c.extension) << "name \"" << c.name << "\"";
    }
}

}  // namespace
