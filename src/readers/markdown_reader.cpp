#include "readers/markdown_reader.h"

#include <cstring>

#include "internal_failure.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace velmora {

namespace {

// The offset of the first character at or after `from` that is not White_Space.
std::size_t skip_white_space(std::string_view text, std::size_t from) {
    std::size_t pos = from;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (!unicode::is_white_space(byte)) break;
            ++pos;
            continue;
        }
        std::size_t length = 0;
        if (!unicode::is_white_space(unicode::decode_at(text, pos, length))) break;
        pos += length;
    }
    return pos;
}

// The first occurrence of `c` at or after `from`, or npos. A small helper over memchr.
std::size_t find_byte(std::string_view text, char c, std::size_t from) {
    if (from >= text.size()) return std::string_view::npos;
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

// Answers "where is the first `c` at or after q" for queries q that never decrease. It
// remembers the last answer, so a run of queries scans every byte of the text at most once.
class NextByte {
public:
    NextByte(std::string_view text, char c) : text_(text), c_(c) {}

    std::size_t at_or_after(std::size_t query) {
        if (!known_ || (found_ != std::string_view::npos && found_ < query)) {
            found_ = find_byte(text_, c_, query);
            known_ = true;
        }
        return found_;
    }

private:
    std::string_view text_;
    char c_;
    bool known_ = false;
    std::size_t found_ = std::string_view::npos;
};

}  // namespace

std::string_view strip_heading_marker(std::string_view line) {
    const std::size_t text_start = skip_white_space(line, 0);
    if (text_start == line.size()) return line;
    std::size_t hashes_end = text_start;
    while (hashes_end < line.size() && line[hashes_end] == '#') ++hashes_end;
    const std::size_t level = hashes_end - text_start;
    if (level < 1 || level > 6) return line;
    return line.substr(skip_white_space(line, hashes_end));
}

std::string join_lines_without_heading_markers(std::string_view text) {
    // Dropping markers and line ends only shortens the text, so its length is room enough.
    std::string out;
    out.reserve(text.size());
    std::size_t line_start = 0;
    bool first = true;
    while (line_start < text.size()) {
        std::size_t line_feed = find_byte(text, '\n', line_start);
        std::size_t line_end = line_feed == std::string_view::npos ? text.size() : line_feed;
        std::size_t content_end = line_end;
        // Only the CR of a CR LF pair ends a line; a lone CR, even the text's last byte, stays.
        if (line_feed != std::string_view::npos && content_end > line_start && text[content_end - 1] == '\r') {
            --content_end;
        }
        if (!first) out.push_back('\n');
        first = false;
        out.append(strip_heading_marker(text.substr(line_start, content_end - line_start)));
        if (line_feed == std::string_view::npos) break;
        line_start = line_feed + 1;
    }
    return out;
}

std::string strip_paired_marker(std::string_view text, std::string_view marker) {
    VELMORA_CHECK(marker.size() == 2, "a paired marker has two characters");
    std::string out;
    out.reserve(text.size());
    std::size_t rest = 0;
    while (true) {
        const std::size_t open = text.find(marker, rest);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find(marker, open + marker.size());
        if (close == std::string_view::npos) break;
        out.append(text.substr(rest, open - rest));
        const std::size_t inner = open + marker.size();
        out.append(text.substr(inner, close - inner));
        rest = close + marker.size();
    }
    out.append(text.substr(rest));
    return out;
}

std::string strip_links(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Every '[' that opens no link looks ahead for a ']' and a ')'; remembering the next of each
    // keeps a text full of such brackets linear instead of rescanning the tail for every one.
    NextByte next_close_bracket(text, ']');
    NextByte next_close_paren(text, ')');
    std::size_t rest = 0;
    std::size_t search = 0;
    while (true) {
        const std::size_t open = find_byte(text, '[', search);
        if (open == std::string_view::npos) break;
        const std::size_t close = next_close_bracket.at_or_after(open + 1);
        std::size_t target_end = std::string_view::npos;
        if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '(') {
            target_end = next_close_paren.at_or_after(close + 2);
        }
        if (target_end == std::string_view::npos) {
            // No link: the '[' stays, and the search resumes directly behind it.
            search = open + 1;
            continue;
        }
        // The rest always starts at the text's start, behind a '[' or behind a ')', so a '!'
        // directly before the '[' lies inside the rest.
        const bool image = open > rest && text[open - 1] == '!';
        out.append(text.substr(rest, open - rest - (image ? 1 : 0)));
        out.append(text.substr(open + 1, close - open - 1));
        rest = target_end + 1;
        search = rest;
    }
    out.append(text.substr(rest));
    return out;
}

ExtractedText MarkdownReader::extract(std::string_view text) const {
    // Each pass's input is freed as soon as the next pass has made its text.
    std::string text_now = join_lines_without_heading_markers(text);
    text_now = strip_paired_marker(text_now, "**");
    text_now = strip_paired_marker(text_now, "__");
    return ExtractedText::owned(strip_links(text_now));
}

}  // namespace velmora
