// The whole per-file pipeline, chunk_file, on fuzzed bytes. The first input byte chooses the file
// name's extension (or, with its high bits set, a fuzzed path under a directory that does not
// exist), the second one max_tokens, overlap and the strategy; the rest is written to a temporary
// file. The result must be exactly that of chunk_text on the reader's output, or exactly the error
// that the failure rules give: extension, then read (invalid UTF-8), then chunk_text's own.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "chunker.h"
#include "fuzz_support.h"
#include "readers/chunk_file.h"
#include "readers/html_reader.h"
#include "readers/markdown_reader.h"
#include "unicode/lowercase.h"
#include "unicode/utf8_validate.h"

namespace {

constexpr std::string_view extensions[] = {"txt",
                                           "md",
                                           "markdown",
                                           "html",
                                           "htm",
                                           "TXT",
                                           "Md",
                                           "HTM",
                                           "pdf",
                                           "",
                                           "tar.md",
                                           "MAR\xE2\x84\xAA"
                                           "DOWN"};
constexpr std::string_view supported = ".txt, .md, .markdown, .html, .htm";
constexpr std::string_view missing_directory = "/nonexistent-velmora-fuzz/";

std::string file_path(const std::string& directory, std::string_view extension) {
    return directory + "/f" + (extension.empty() ? "" : ".") + std::string(extension);
}

// A directory of the process's own for the file, removed again when the fuzzer exits.
const std::string& scratch_directory() {
    static const std::string directory = [] {
        char name[] = "/tmp/velmora-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        return std::string(name);
    }();
    static const bool cleanup_registered = [] {
        std::atexit([] {
            for (const auto extension : extensions) unlink(file_path(directory, extension).c_str());
            rmdir(directory.c_str());
        });
        return true;
    }();
    (void)cleanup_registered;
    return directory;
}

void write_file(const std::string& path, std::string_view content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

// The extension of a path by the file-name rules, written out plainly: pieces between '/', empty
// and "." pieces dropped, ".." or nothing left meaning no name, the bytes behind the last '.' that
// is not the name's first byte.
bool extension_of(std::string_view path, std::string_view& extension) {
    std::string_view name;
    bool have_name = false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view piece = path.substr(start, end - start);
        if (!piece.empty() && piece != ".") {
            name = piece;
            have_name = true;
        }
        start = end + 1;
    }
    if (!have_name || name == "..") return false;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    extension = name.substr(dot + 1);
    return true;
}

// The error that the extension rules give for `path`, or "" when a reader is selected.
std::string extension_error(std::string_view path, std::string& lowered) {
    const std::string shown = velmora::unicode::replace_ill_formed_utf8(path);
    std::string_view extension;
    if (!extension_of(path, extension) || !fuzz::valid_utf8(extension)) {
        return "file '" + shown + "' has no recognizable extension";
    }
    lowered = velmora::unicode::to_lower_full(extension);
    if (lowered == "txt" || lowered == "md" || lowered == "markdown" || lowered == "html" || lowered == "htm") {
        return "";
    }
    return "unsupported file extension '." + std::string(extension) + "' for '" + shown +
           "'; supported: " + std::string(supported);
}

void check_same_chunks(const std::vector<velmora::RawChunk>& got, const std::vector<velmora::RawChunk>& expected) {
    FUZZ_CHECK(got.size() == expected.size(), "%zu chunks, chunk_text on the reader's text gives %zu", got.size(),
               expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        FUZZ_CHECK(got[i].text == expected[i].text && got[i].start == expected[i].start &&
                       got[i].end == expected[i].end && got[i].index == expected[i].index,
                   "chunk %zu differs", i);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t kind = data[0];
    const std::uint8_t parameters = data[1];
    const std::string_view rest = fuzz::as_text(data + 2, size - 2);
    const std::uint64_t max_tokens = parameters & 7;
    const std::uint64_t overlap = (parameters >> 3) & 3;
    const std::string_view strategies[] = {"fixed", "fixed", "sentence", "bogus"};
    const std::string_view strategy = strategies[(parameters >> 5) & 3];

    std::string path;
    const bool path_mode = kind >= 0xF0;
    if (path_mode) {
        path = std::string(missing_directory) + std::string(rest);
    } else {
        const std::string_view extension = extensions[kind % std::size(extensions)];
        path = file_path(scratch_directory(), extension);
        write_file(path, rest);
    }

    auto result = velmora::chunk_file(path, max_tokens, overlap, strategy);
    std::string lowered;
    const std::string bad_extension = extension_error(path, lowered);
    if (!bad_extension.empty()) {
        FUZZ_CHECK(!result.ok() && result.error().kind == velmora::ErrorKind::ValueError &&
                       result.error().message == bad_extension,
                   "expected '%s'", bad_extension.c_str());
        return 0;
    }
    const std::string read_failure = "failed to read '" + velmora::unicode::replace_ill_formed_utf8(path) + "': ";
    if (path_mode) {
        // The directory does not exist, so every read fails; a NUL byte is refused before opening.
        FUZZ_CHECK(!result.ok() && result.error().kind == velmora::ErrorKind::OSError,
                   "a path under a missing directory did not fail the read");
        const std::string& message = result.error().message;
        FUZZ_CHECK(message.starts_with(read_failure) && fuzz::valid_utf8(message), "read error '%s'", message.c_str());
        if (path.find('\0') != std::string::npos) {
            FUZZ_CHECK(message == read_failure + "file name contained an unexpected NUL byte", "'%s'", message.c_str());
        }
        return 0;
    }
    if (!fuzz::valid_utf8(rest)) {
        FUZZ_CHECK(!result.ok() && result.error().kind == velmora::ErrorKind::OSError &&
                       result.error().message == read_failure + "stream did not contain valid UTF-8",
                   "invalid UTF-8 gave '%s'", result.ok() ? "chunks" : result.error().message.c_str());
        return 0;
    }

    std::string_view text = rest;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string extracted;
    if (lowered == "txt") {
        extracted = text;
    } else if (lowered == "md" || lowered == "markdown") {
        extracted = velmora::MarkdownReader().extract(text).text();
    } else {
        const velmora::ExtractedText html = velmora::HtmlReader().extract(text);
        FUZZ_CHECK(html.is_owned(), "the HTML reader returned a view");
        extracted = html.text();
    }
    FUZZ_CHECK(fuzz::valid_utf8(extracted), "the reader's text is not valid UTF-8");

    auto expected = velmora::chunk_text(extracted, max_tokens, overlap, strategy);
    if (!expected.ok()) {
        FUZZ_CHECK(!result.ok() && result.error().kind == expected.error().kind &&
                       result.error().message == expected.error().message,
                   "expected chunk_text's error '%s'", expected.error().message.c_str());
        return 0;
    }
    FUZZ_CHECK(result.ok(), "a readable file failed: %s", result.error().message.c_str());
    check_same_chunks(result.value(), expected.value());
    return 0;
}
