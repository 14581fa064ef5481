// The Markdown reader on valid UTF-8, against a plain transcription of its three passes (lines and
// heading markers, "**" and "__" pairs, links and images) that favours clarity over speed.

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "readers/markdown_reader.h"

namespace {

// Returns the byte position of the first non-white-space code point at or after pos, or
// text.size() if there is none.
std::size_t skip_white_space(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        char32_t c;
        const std::size_t length = fuzz::decode_strict(text, pos, c);
        if (!fuzz::is_white_space(c)) break;
        pos += length;
    }
    return pos;
}

// After optional leading white space, 1 to 6 '#' bytes are dropped along with the white space
// around them. No space is needed after the markers. Example: "  ## Title" gives "Title" and "##x"
// gives "x". Seven markers, or a line that is all white space, stays as it is.
std::string_view heading_stripped(std::string_view line) {
    const std::size_t t = skip_white_space(line, 0);
    if (t == line.size()) return line;
    std::size_t k = 0;
    while (t + k < line.size() && line[t + k] == '#') ++k;
    if (k < 1 || k > 6) return line;
    return line.substr(skip_white_space(line, t + k));
}

// Splits on '\n' and drops one '\r' before it. A final '\n' adds no empty line, but empty lines
// between others are kept. Example: "a\r\n\nb\n" gives "a\n\nb".
std::string lines_pass(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        std::size_t end = i;
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += heading_stripped(lines[i]);
    }
    return out;
}

// The closing marker is searched from open+2, the marker's length, so "****" pairs its two halves
// and gives "". An opener without a closer is kept. Example: "a**b**c**d" gives "abc**d".
std::string pairs_pass(std::string_view text, std::string_view marker) {
    std::string out;
    std::string_view rest = text;
    while (true) {
        const std::size_t open = rest.find(marker);
        if (open == std::string_view::npos) break;
        const std::size_t close = rest.find(marker, open + 2);
        if (close == std::string_view::npos) break;
        out += rest.substr(0, open);
        out += rest.substr(open + 2, close - open - 2);
        rest = rest.substr(close + 2);
    }
    out += rest;
    return out;
}

// A label is kept only for the full form "[label](target)", with '(' directly after the first ']'.
// A '!' right before '[' is dropped too. Otherwise the text is copied through the '[' and the scan
// goes on after it. Example: "see ![alt](x.png)" gives "see alt".
std::string links_pass(std::string_view text) {
    std::string out;
    std::string_view rest = text;
    while (true) {
        const std::size_t open = rest.find('[');
        if (open == std::string_view::npos) break;
        const bool image = open > 0 && rest[open - 1] == '!';
        const std::size_t close = rest.find(']', open + 1);
        std::size_t target_end = std::string_view::npos;
        if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == '(') {
            target_end = rest.find(')', close + 2);
        }
        if (target_end == std::string_view::npos) {
            out += rest.substr(0, open + 1);
            rest = rest.substr(open + 1);
            continue;
        }
        out += rest.substr(0, image ? open - 1 : open);
        out += rest.substr(open + 1, close - open - 1);
        rest = rest.substr(target_end + 1);
    }
    out += rest;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::make_valid_utf8(fuzz::as_text(data, size));

    // The passes run in the reader's order: lines, then "**", then "__", then links.
    const std::string expected = links_pass(pairs_pass(pairs_pass(lines_pass(text), "**"), "__"));
    const velmora::ExtractedText extracted = velmora::MarkdownReader().extract(text);
    FUZZ_CHECK(extracted.is_owned(), "the Markdown reader returned a view");
    const std::string_view got = extracted.text();
    FUZZ_CHECK(got == expected, "extract gives %zu bytes, the passes %zu", got.size(), expected.size());
    // Every pass only deletes bytes, so the result never grows.
    FUZZ_CHECK(got.size() <= text.size(), "the text grew from %zu to %zu bytes", text.size(), got.size());
    FUZZ_CHECK(fuzz::valid_utf8(got), "the result is not valid UTF-8");

    // The passes one by one, each on the reference's input, so a difference names its pass.
    const std::string lines = lines_pass(text);
    FUZZ_CHECK(velmora::join_lines_without_heading_markers(text) == lines, "pass 1 differs");
    FUZZ_CHECK(velmora::strip_paired_marker(lines, "**") == pairs_pass(lines, "**"), "the ** pass differs");
    FUZZ_CHECK(velmora::strip_paired_marker(lines, "__") == pairs_pass(lines, "__"), "the __ pass differs");
    FUZZ_CHECK(velmora::strip_links(lines) == links_pass(lines), "the link pass differs");
    return 0;
}
