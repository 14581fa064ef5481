/*
 * Tests chunk_file, which reads a file, chooses a text extractor by its extension and splits the
 * extracted text into chunks using chunk_text's parameters. Each test runs in a fresh temporary
 * directory that is also the current directory. extracted() reads a whole file as at most one
 * chunk of a huge token budget. error() expects a failure of a given ErrorKind and returns its
 * message, which the tests compare exactly with the strings built by the helper functions.
 * Together the tests pin the order of checks: extension first, then the read, then the chunking
 * parameters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "chunker.h"
#include "readers/chunk_file.h"

namespace {

using velmora::chunk_file;
using velmora::ErrorKind;
using velmora::RawChunk;

// Every unsupported-extension message ends with this list, in this order.
constexpr std::string_view supported = ".txt, .md, .markdown, .html, .htm";

// Each test works in a directory of its own, which is also the current directory, so that the
// paths in the messages stay short and relative ones are exercised.
class ChunkFile : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the new
        // directory's path.
        std::string pattern = testing::TempDir() + "velmora_chunk_file_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir_ = pattern;
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        // The previous directory is kept so that TearDown can return to it before removing this
        // one.
        previous_dir_ = cwd;
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(::chdir(previous_dir_.c_str()), 0);
        // Removes the directory and everything the test wrote in it, after the test has left it.
        EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }

    static void write(const std::string& path, std::string_view bytes) {
        // Binary mode with an explicit size writes the bytes exactly as given, including NUL bytes
        // and bytes that are not UTF-8.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // The whole extracted text, as one chunk of a large token budget gives it back.
    static std::string extracted(std::string_view path) {
        // A budget of 1000000 tokens with no overlap keeps any test file in one chunk. An empty
        // text gives no chunk, which is returned as an empty string.
        auto result = chunk_file(path, 1000000, 0, "fixed");
        EXPECT_TRUE(result.ok()) << path << ": " << (result.ok() ? "" : result.error().message);
        if (!result.ok()) return "<error>";
        EXPECT_LE(result.value().size(), 1u) << path;
        return result.value().empty() ? std::string() : result.value()[0].text;
    }

    static std::string error(std::string_view path, ErrorKind kind, std::uint64_t max_tokens = 10,
                             std::uint64_t overlap = 0, std::string_view strategy = "fixed") {
        auto result = chunk_file(path, max_tokens, overlap, strategy);
        EXPECT_FALSE(result.ok()) << path;
        if (result.ok()) return "<no error>";
        // Only the kind is checked here; the message is returned so that the caller can compare it
        // exactly.
        EXPECT_EQ(result.error().kind, kind) << path << ": " << result.error().message;
        return result.error().message;
    }

    std::string dir_;
    std::string previous_dir_;
};

std::string no_extension(std::string_view shown) {
    return "file '" + std::string(shown) + "' has no recognizable extension";
}

std::string unsupported(std::string_view extension, std::string_view shown) {
    // The extension is passed without its dot, and the message adds the dot back.
    return "unsupported file extension '." + std::string(extension) + "' for '" + std::string(shown) +
           "'; supported: " + std::string(supported);
}

std::string read_failure(std::string_view shown, std::string_view reason) {
    return "failed to read '" + std::string(shown) + "': " + std::string(reason);
}

std::string os_text(int error_number) {
    // Builds the platform's strerror text followed by the error number in parentheses.
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

TEST_F(ChunkFile, ExtensionSelectsTheReaderWithoutRegardToCase) {
    const std::string markdown = "# Title\n**b**";
    const std::string html = "<p>x</p>";
    struct Case {
        std::string name;
        std::string content;
        std::string expected;
    };
    // Matching ignores case and uses only the part after the last dot: archive.tar.md is Markdown,
    // and page.html.txt is plain text that keeps its tags. The name ..txt still has the extension
    // txt.
    const Case cases[] = {
        {"notes.txt", markdown, markdown},
        {"notes.TXT", markdown, markdown},
        {"notes.Txt", markdown, markdown},
        {"README.MarkDown", markdown, "Title\nb"},
        {"readme.md", markdown, "Title\nb"},
        {"archive.tar.md", markdown, "Title\nb"},
        {"..txt", markdown, markdown},
        {"page.HTM", html, "x"},
        {"page.html", html, "x"},
        {"page.html.txt", html, html},
        {"doc.mar\xE2\x84\xAA"
         "down",
         markdown, "Title\nb"},                    // U+212A KELVIN SIGN lower-cases to k
        {"\xFF\xFEstem.txt", markdown, markdown},  // only the extension must be UTF-8
    };
    for (const Case& c : cases) {
        write(c.name, c.content);
        EXPECT_EQ(extracted(c.name), c.expected) << c.name;
    }
}

TEST_F(ChunkFile, PathsWithoutARecognizableExtension) {
    struct Case {
        std::string path;
        std::string shown;
    };
    // A leading dot on its own does not start an extension, so .txt and .bashrc have none. Paths
    // that end in a separator, in '.' or in '..' have no file name to take one from, and that
    // includes docs.md/..
    const Case cases[] = {
        {"README", "README"},
        {".txt", ".txt"},
        {".bashrc", ".bashrc"},
        {"", ""},
        {"/", "/"},
        {".", "."},
        {"./", "./"},
        {"docs/..", "docs/.."},
        {"docs.md/..", "docs.md/.."},
        {"x.m\xFF", "x.m\xEF\xBF\xBD"},                            // extension not UTF-8
        {"a\xF0\x9F/b.\xE2\x82", "a\xEF\xBF\xBD/b.\xEF\xBF\xBD"},  // each maximal part one U+FFFD
        {"x.\xC0\xAF", "x.\xEF\xBF\xBD\xEF\xBF\xBD"},              // C0 begins no sequence: two
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error(c.path, ErrorKind::ValueError), no_extension(c.shown)) << c.path;
    }
}

TEST_F(ChunkFile, UnsupportedExtensionsAreReportedBeforeAnythingElse) {
    write("doc.PDF", "exists");
    // As written, not lower-cased; the file need not exist, and bad numbers or strategy wait.
    EXPECT_EQ(error("doc.PDF", ErrorKind::ValueError), unsupported("PDF", "doc.PDF"));
    EXPECT_EQ(error("missing.PDF", ErrorKind::ValueError), unsupported("PDF", "missing.PDF"));
    EXPECT_EQ(error("missing.PDF", ErrorKind::ValueError, 0), unsupported("PDF", "missing.PDF"));
    EXPECT_EQ(error("missing.PDF", ErrorKind::ValueError, 5, 9, "nope"), unsupported("PDF", "missing.PDF"));
    // Without an extension, the no-extension message still comes before the zero-budget error.
    EXPECT_EQ(error("missing", ErrorKind::ValueError, 0), no_extension("missing"));
    // A trailing dot gives an empty extension, which is reported as unsupported rather than as
    // missing.
    EXPECT_EQ(error("notes.", ErrorKind::ValueError), unsupported("", "notes."));
    EXPECT_EQ(error("...", ErrorKind::ValueError), unsupported("", "..."));
    EXPECT_EQ(error("a.mark", ErrorKind::ValueError), unsupported("mark", "a.mark"));
    // The whole part after the dot is compared, so bytes following txt make the extension
    // unsupported.
    EXPECT_EQ(error("a.txt\xC3\xA9", ErrorKind::ValueError), unsupported("txt\xC3\xA9", "a.txt\xC3\xA9"));
    // A stem that is not UTF-8 does not affect the check; only the shown path has those bytes
    // replaced.
    EXPECT_EQ(error("\xFF.pdf", ErrorKind::ValueError), unsupported("pdf", "\xEF\xBF\xBD.pdf"));
}

TEST_F(ChunkFile, ReadFailures) {
    EXPECT_EQ(error("missing.txt", ErrorKind::OSError), read_failure("missing.txt", os_text(ENOENT)));
    // Spells out the message literally, which pins the strerror wording and the number as well as
    // the format.
    EXPECT_EQ(error("missing.txt", ErrorKind::OSError),
              read_failure("missing.txt", "No such file or directory (os error 2)"));
    // A read error wins over the numbers and the strategy, which are looked at only later.
    EXPECT_EQ(error("missing.md", ErrorKind::OSError, 0, 0, "nope"), read_failure("missing.md", os_text(ENOENT)));
    // Read errors show the path with the same replacement of bytes that are not UTF-8.
    EXPECT_EQ(error("\xFFmissing.txt", ErrorKind::OSError), read_failure("\xEF\xBF\xBDmissing.txt", os_text(ENOENT)));

    // A directory with a supported extension passes the extension check and fails only when it is
    // read, with EISDIR, also when written with a trailing slash or with /. appended.
    ASSERT_EQ(::mkdir("dir.md", 0700), 0);
    EXPECT_EQ(error("dir.md", ErrorKind::OSError), read_failure("dir.md", os_text(EISDIR)));
    EXPECT_EQ(error("dir.md/", ErrorKind::OSError), read_failure("dir.md/", os_text(EISDIR)));
    EXPECT_EQ(error("dir.md/.", ErrorKind::OSError), read_failure("dir.md/.", os_text(EISDIR)));
    write("a.md", "x");
    // A trailing slash after a regular file gives ENOTDIR.
    EXPECT_EQ(error("a.md/", ErrorKind::OSError), read_failure("a.md/", os_text(ENOTDIR)));

    // The embedded NUL survives in std::string and reaches chunk_file; the extension after the
    // last dot is txt, and the shown path keeps the NUL.
    const std::string nul_path = std::string("a.md") + '\0' + ".txt";
    EXPECT_EQ(error(nul_path, ErrorKind::OSError),
              read_failure(std::string("a.md") + '\0' + ".txt", "file name contained an unexpected NUL byte"));

    // The explicit length of 6 keeps the NUL bytes. The file opens, but its content is not valid
    // UTF-8, so the read is reported as an OSError.
    write("utf16.txt", std::string("\xFF\xFEh\0i\0", 6));
    EXPECT_EQ(error("utf16.txt", ErrorKind::OSError), read_failure("utf16.txt", "stream did not contain valid UTF-8"));
}

TEST_F(ChunkFile, ChunkTextChecksComeAfterTheRead) {
    write("ok.txt", "one two three");
    for (auto [max_tokens, overlap, strategy] :
         {std::tuple<std::uint64_t, std::uint64_t, std::string_view>{0, 0, "fixed"}, {3, 3, "fixed"}, {3, 0, "nope"}}) {
        // The expected error comes from chunk_text on the same text, so chunk_file must pass its
        // parameters on unchanged and report the same kind and message. The cases are a zero
        // budget, an overlap equal to the budget, and an unknown strategy.
        const auto expected = velmora::chunk_text("one two three", max_tokens, overlap, strategy);
        ASSERT_FALSE(expected.ok());
        EXPECT_EQ(error("ok.txt", expected.error().kind, max_tokens, overlap, strategy), expected.error().message);
    }
}

TEST_F(ChunkFile, OneLeadingByteOrderMarkIsDropped) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string name, content, expected;
    };
    // Only one leading mark is removed, so with two the second stays as text. A file holding only
    // the mark gives empty text for every reader.
    const Case cases[] = {
        {"none.txt", "text", "text"},
        {"one.txt", bom + "text", "text"},
        {"two.txt", bom + bom + "text", bom + "text"},
        {"only.txt", bom, ""},
        {"empty.txt", "", ""},
        {"only.md", bom, ""},
        {"heading.md", bom + "# T", "T"},
        {"only.html", bom, ""},
    };
    for (const Case& c : cases) {
        write(c.name, c.content);
        EXPECT_EQ(extracted(c.name), c.expected) << c.name;
    }
    // An empty text yields no chunks at all, here under the sentence strategy.
    auto empty = chunk_file("only.txt", 5, 0, "sentence");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().empty());
    // The kept mark is one character of the text: offsets count it.
    auto second = chunk_file("two.txt", 5, 0, "fixed");
    ASSERT_TRUE(second.ok());
    ASSERT_EQ(second.value().size(), 1u);
    // The kept mark plus text is 5 characters, so an end of 5 shows that offsets count characters,
    // not the mark's three bytes.
    EXPECT_EQ(second.value()[0].start, 0u);
    EXPECT_EQ(second.value()[0].end, 5u);
}

TEST_F(ChunkFile, PlainTextKeepsItsLineEndsAndOffsetsCountThem) {
    write("crlf.txt", "a b\r\nc d\r\n");
    // A budget of 2 puts a b and c d in separate chunks. CR and LF stay in the text, so the second
    // chunk starts at 5 (a, space, b, CR, LF) and ends at 8.
    auto result = chunk_file("crlf.txt", 2, 0, "fixed");
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_EQ(result.value().size(), 2u);
    EXPECT_EQ(result.value()[0].text, "a b");
    EXPECT_EQ(result.value()[1].text, "c d");
    EXPECT_EQ(result.value()[1].start, 5u);
    EXPECT_EQ(result.value()[1].end, 8u);
    EXPECT_EQ(result.value()[1].index, 1u);
}

// Offsets of a Markdown file refer to the extracted text, which is shorter than the file.
TEST_F(ChunkFile, OffsetsReferToTheExtractedText) {
    // Extraction drops the heading mark, the emphasis and the link target, and turns each CRLF
    // into LF.
    write("doc.md", "# Head\r\n\r\n**x** [y](z) \xC3\xA9\r\n");
    auto result = chunk_file("doc.md", 2, 0, "fixed");
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_EQ(result.value().size(), 2u);
    EXPECT_EQ(result.value()[0].text, "Head\n\nx");
    EXPECT_EQ(result.value()[1].text, "y \xC3\xA9");
    // In the extracted text, y sits at character 8, and the two-byte final character counts as
    // one, so the chunk ends at 11.
    EXPECT_EQ(result.value()[1].start, 8u);
    EXPECT_EQ(result.value()[1].end, 11u);
}

TEST_F(ChunkFile, AbsolutePathsReadTheSameFile) {
    write("abs.txt", "abs");
    // Absolute paths, including ones with // and /./, read the same file that was written under a
    // relative name.
    EXPECT_EQ(extracted(dir_ + "/abs.txt"), "abs");
    EXPECT_EQ(extracted(dir_ + "//./abs.txt"), "abs");
}

}  // namespace
