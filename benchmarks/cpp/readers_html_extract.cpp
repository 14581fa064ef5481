// Throughput of HtmlReader::extract (script and style stripping, parsing, text-node join) over
// real HTML documents named on the command line, e.g. the pages of a documentation package:
//   bench_readers_html_extract $(find /usr/share/doc/python3.11/html -name '*.html')
// Each round extracts every document once; rounds repeat until a second has passed. The same
// is then measured for the script and style stripping alone.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "readers/html_reader.h"
#include "readers/read_whole_file.h"
#include "readers/strip_element.h"

namespace {

// Runs `work` over every document per round until a second has passed; prints MB/s of input.
template <class Work>
void measure(const char* what, const std::vector<velmora::FileContent>& documents, std::uint64_t total_bytes,
             Work work) {
    std::uint64_t output_bytes = 0;  // keeps the work observable
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    int rounds = 0;
    double seconds = 0;
    do {
        for (const velmora::FileContent& document : documents) output_bytes += work(document.bytes());
        ++rounds;
        seconds = std::chrono::duration<double>(clock::now() - start).count();
    } while (seconds < 1.0);
    const double megabytes = static_cast<double>(total_bytes) * rounds / 1e6;
    std::printf("%-10s %zu documents, %.2f MB, %d rounds, %.3f s: %.1f MB/s (output %.1f%% of the input)\n", what,
                documents.size(), static_cast<double>(total_bytes) / 1e6, rounds, seconds, megabytes / seconds,
                100.0 * static_cast<double>(output_bytes) / (static_cast<double>(total_bytes) * rounds));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<velmora::FileContent> documents;
    std::uint64_t total_bytes = 0;
    for (int i = 1; i < argc; ++i) {
        auto content = velmora::read_whole_file(argv[i]);
        if (!content) {
            std::fprintf(stderr, "skipping %s: %s\n", argv[i], content.error().message.c_str());
            continue;
        }
        total_bytes += content.value().bytes().size();
        documents.push_back(std::move(content).value());
    }
    if (documents.empty()) {
        std::fprintf(stderr, "usage: %s FILE.html...\n", argv[0]);
        return 2;
    }

    const velmora::HtmlReader reader;
    measure("extract", documents, total_bytes,
            [&](std::string_view text) { return reader.extract(text).text().size(); });
    // The share of the raw-text stage, for comparison.
    measure("strip only", documents, total_bytes, [](std::string_view text) {
        return velmora::strip_element(velmora::strip_element(text, "script"), "style").size();
    });
    return 0;
}
