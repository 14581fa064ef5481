// Looks for documents on which the HTML parser grows faster than linearly: random shapes, each a
// short prefix and a piece of a few random tokens repeated, are parsed at n, 2n and 4n repetitions.
// A shape is reported when its node count or its parse time from 2n to 4n grows by more than
// three times what it grew from n to 2n (a linear one doubles, a quadratic one quadruples).
// A shape slow only in time is measured again at larger sizes before it is reported.
// A '#' in a piece becomes the number of the repetition, so that attributes differ.
//   bench_html_growth_search [SHAPES [SEED [BYTES]]]    defaults: 2000 shapes, seed 1, 64 KB at 4n

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "html/document.h"
#include "html/parser.h"

namespace {

using velmora::html::Document;
using velmora::html::next_in_tree_order;
using velmora::html::Node;
using velmora::html::parse_document;

// Start tags of every kind that the tree builder treats apart, and some end tags; '#' gives an
// attribute that differs in each repetition.
constexpr std::string_view tokens[] = {
    "<b>",         "<b id=#>",    "<b id=1>",  "<i #>",     "<font color=#>", "<a href=#>",
    "<nobr #>",    "<u>",         "<em id=#>", "</b>",      "</i>",           "</a>",
    "</font>",     "</nobr>",     "</em>",     "<p>",       "</p>",           "<div>",
    "</div>",      "<li>",        "</li>",     "<ul>",      "</ul>",          "<dd>",
    "<dt>",        "</dl>",       "<h1>",      "</h1>",     "<h2>",           "<button>",
    "</button>",   "<table>",     "</table>",  "<tr>",      "</tr>",          "<td>",
    "</td>",       "<th>",        "<tbody>",   "<caption>", "</caption>",     "<col>",
    "<colgroup>",  "<select>",    "</select>", "<option>",  "<optgroup>",     "<template>",
    "</template>", "<svg>",       "</svg>",    "<math>",    "<mi>",           "<foreignObject>",
    "<desc>",      "<object>",    "</object>", "<marquee>", "</marquee>",     "<applet>",
    "<form>",      "</form>",     "<span>",    "</span>",   "<pre>",          "<listing>",
    "<textarea>",  "</textarea>", "<hr>",      "<br>",      "</br>",          "<img>",
    "<input>",     "<ruby>",      "<rb>",      "<rt>",      "<section>",      "</section>",
    "<address>",   "<body>",      "<html #>",  "<head>",    "<frameset>",     "<noscript>",
    "<title>",     "</title>",    "<style>",   "</style>",  "<iframe>",       "</iframe>",
    "x",           " ",           "&amp;",     "<!--c-->",  "</x>",           "<x>",
};

std::string numbered(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        for (char c : piece) {
            if (c == '#') {
                out += std::to_string(i);
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::size_t node_count(const Document& document) {
    std::size_t count = 0;
    for (const Node* node = &document.root(); node != nullptr; node = next_in_tree_order(node, &document.root()))
        ++count;
    return count;
}

struct Measure {
    std::size_t nodes = 0;
    double seconds = 0;
};

// The nodes of one parse and the fastest of `runs` parse times.
Measure measure(const std::string& html, int runs) {
    Measure result;
    result.seconds = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const Document document = parse_document(html);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.seconds = std::min(result.seconds, seconds);
        if (run == 0) result.nodes = node_count(document);
    }
    return result;
}

// Whether the growth from 2n to 4n is more than three times that from n to 2n, past some slack.
bool super_linear(double at_n, double at_2n, double at_4n, double slack) {
    return at_4n - at_2n > 3 * std::max(at_2n - at_n, 0.0) + slack;
}

}  // namespace

int main(int argc, char** argv) {
    const int shapes = argc > 1 ? std::atoi(argv[1]) : 2000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
    const std::size_t bytes = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 64 * 1024;
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto random_tokens = [&](int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += tokens[pick(0, static_cast<int>(std::size(tokens)) - 1)];
        return out;
    };

    int flagged = 0;
    double largest_ratio = 0;
    std::string largest_shape;
    for (int shape = 0; shape < shapes; ++shape) {
        const std::string prefix = random_tokens(pick(0, 4));
        const std::string piece = random_tokens(pick(1, 8));
        const int n = std::max(1, static_cast<int>(bytes / 4 / std::max<std::size_t>(piece.size() + 2, 1)));
        const Measure one = measure(prefix + numbered(piece, n), 3);
        const Measure two = measure(prefix + numbered(piece, 2 * n), 3);
        const Measure four = measure(prefix + numbered(piece, 4 * n), 3);
        const double ratio = two.nodes > one.nodes ? static_cast<double>(four.nodes - two.nodes) /
                                                         static_cast<double>(two.nodes - one.nodes)
                                                   : 0;
        if (ratio > largest_ratio) {
            largest_ratio = ratio;
            largest_shape = prefix + " | " + piece;
        }
        const bool nodes_grow = super_linear(one.nodes, two.nodes, four.nodes, 64);
        // Time is noisy, and a tree that outgrows a cache slows down once: a shape slow at 4n is
        // measured again at 4n, 8n and 16n.
        bool time_grows = four.seconds > 1e-3 && super_linear(one.seconds, two.seconds, four.seconds, 5e-4);
        if (time_grows) {
            const Measure eight = measure(prefix + numbered(piece, 8 * n), 3);
            const Measure sixteen = measure(prefix + numbered(piece, 16 * n), 3);
            time_grows = super_linear(four.seconds, eight.seconds, sixteen.seconds, 5e-4);
            if (time_grows) {
                std::printf("  again: ms %.2f %.2f %.2f\n", four.seconds * 1e3, eight.seconds * 1e3,
                            sixteen.seconds * 1e3);
            }
        }
        if (nodes_grow || time_grows) {
            ++flagged;
            std::printf("%s: prefix \"%s\" piece \"%s\" x %d: nodes %zu %zu %zu, ms %.2f %.2f %.2f\n",
                        nodes_grow ? "nodes" : "time", prefix.c_str(), piece.c_str(), n, one.nodes, two.nodes,
                        four.nodes, one.seconds * 1e3, two.seconds * 1e3, four.seconds * 1e3);
        }
    }
    std::printf("%d shapes (seed %u, up to %zu bytes), %d flagged; the largest growth ratio of nodes %.2f: %s\n",
                shapes, seed, bytes, flagged, largest_ratio, largest_shape.c_str());
    return 0;
}
