// Time and memory of chunk_text on large generated texts: an all-ASCII one and a mixed-script one
// (Latin with accents, Cyrillic, CJK, emoji), both made of sentences. Every case runs in its own
// child process, which makes its text, then measures the peak resident memory of one call beyond
// what it held before (the text), then the wall time of a few more calls (median reported).
//
// Usage: bench_engine_chunk_text [size in MiB, default 100] [runs, default 5]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "chunker.h"

namespace {

// splitmix64: fast and deterministic, so every child makes the same text.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

const char* const latin_letters[] = {"a", "e", "i", "o", "u", "n", "r", "s", "t", "l", "d", "m", "c", "p",
                                     "h", "g", "b", "v", "k", "w", "é", "ü", "ö", "ç", "à", "ñ", "ß"};
const char* const cyrillic_letters[] = {"а", "е", "и", "о", "н", "т", "с", "р", "в", "л", "к", "м",
                                        "д", "п", "у", "я", "ы", "ж", "ч", "ш", "щ", "ю", "ё", "й"};
const char* const cjk_characters[] = {"我", "们", "今", "天", "去", "公", "园", "的", "是", "在", "有",
                                      "人", "中", "国", "日", "本", "語", "文", "学", "生", "大", "小",
                                      "山", "水", "の", "は", "に", "を", "た", "が", "で", "し"};
const char* const emoji[] = {"😀", "🎉", "🚀", "🌍", "👍", "🔥"};
const char* const abbreviations[] = {"Dr.", "Mr.", "Mrs.", "e.g.", "etc.", "U.S.", "Prof."};

void add_word(std::string& text, Random& random, bool mixed) {
    const std::size_t length = 1 + random.below(9);
    if (!mixed) {
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random.below(26));
        return;
    }
    switch (random.below(10)) {
    case 0:
    case 1:
    case 2:
    case 3:
        for (std::size_t i = 0; i < length; ++i) text += latin_letters[random.below(std::size(latin_letters))];
        break;
    case 4:
    case 5:
    case 6:
        for (std::size_t i = 0; i < length; ++i) text += cyrillic_letters[random.below(std::size(cyrillic_letters))];
        break;
    case 7:
    case 8:  // CJK runs without spaces are long tokens
        for (std::size_t i = 0; i < 2 + length; ++i) text += cjk_characters[random.below(std::size(cjk_characters))];
        break;
    default: text += emoji[random.below(std::size(emoji))]; break;
    }
}

std::string make_text(std::size_t size, bool mixed) {
    Random random{mixed ? 0xC0FFEEULL : 0xACE1ULL};
    std::string text;
    text.reserve(size + 256);  // one allocation: the text is the only thing resident before the call
    while (text.size() < size) {
        // One sentence: an optional abbreviation, 3 to 25 words, a terminator, a blank or line break.
        if (random.below(8) == 0) {
            text += abbreviations[random.below(std::size(abbreviations))];
            text += ' ';
        }
        const std::size_t words = 3 + random.below(23);
        for (std::size_t w = 0; w < words; ++w) {
            if (w > 0) text += random.below(12) == 0 ? ", " : " ";
            add_word(text, random, mixed);
        }
        const std::size_t end = random.below(10);
        text += end < 7 ? "." : end < 8 ? "?" : end < 9 ? "!" : (mixed ? "。" : ".");
        text += random.below(6) == 0 ? "\n\n" : " ";
    }
    // Cut back to a character boundary at or below the size asked for.
    std::size_t cut = size;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

// Resident-set figures of this process from /proc, in bytes.
std::uint64_t proc_status_bytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::strtoull(line.c_str() + length + 1, nullptr, 10) * 1024;
        }
    }
    return 0;
}

// Resets the peak resident set (VmHWM) to the current one; false where the kernel does not allow it.
bool reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

struct Case {
    bool mixed;
    const char* strategy;
    std::uint64_t max_tokens;
    std::uint64_t overlap;
};

[[noreturn]] void run_case(const Case& c, std::size_t size, int runs) {
    const std::string text = make_text(size, c.mixed);
    const std::uint64_t resident_before = proc_status_bytes("VmRSS");
    const bool exact_peak = reset_peak();
    std::uint64_t chunks = 0, chunk_bytes = 0;
    {
        auto result = velmora::chunk_text(text, c.max_tokens, c.overlap, c.strategy);
        if (!result.ok()) {
            std::fprintf(stderr, "chunk_text failed: %s\n", result.error().message.c_str());
            std::_Exit(1);
        }
        chunks = result.value().size();
        for (const auto& chunk : result.value()) chunk_bytes += chunk.text.size();
    }
    const std::uint64_t peak = exact_peak ? proc_status_bytes("VmHWM") : 0;
    std::vector<double> millis;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto result = velmora::chunk_text(text, c.max_tokens, c.overlap, c.strategy);
        const auto stop = std::chrono::steady_clock::now();
        millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        if (!result.ok() || result.value().size() != chunks) std::_Exit(1);
    }
    std::sort(millis.begin(), millis.end());
    const double median = millis[millis.size() / 2];
    const double mib = 1024.0 * 1024.0;
    char limits[32];
    std::snprintf(limits, sizeof limits, "%llu/%llu", static_cast<unsigned long long>(c.max_tokens),
                  static_cast<unsigned long long>(c.overlap));
    std::printf("%-6s %-9s %-7s %9llu %10.1f %10.1f %9.0f %13.1f %14.1f\n", c.mixed ? "mixed" : "ascii", c.strategy,
                limits, static_cast<unsigned long long>(chunks), median, millis.front(),
                text.size() / mib / (median / 1000.0), exact_peak ? (peak - resident_before) / mib : -1.0,
                chunk_bytes / mib);
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t size = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100) * 1024 * 1024;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const Case cases[] = {
        {false, "fixed", 512, 0}, {false, "fixed", 512, 64}, {false, "sentence", 512, 0},
        {true, "fixed", 512, 0},  {true, "fixed", 512, 64},  {true, "sentence", 512, 0},
    };
    std::printf(
        "chunk_text on %zu MiB texts, median and best of %d runs; peak memory of one call beyond the "
        "text (VmHWM), beside the size of the chunks' own texts\n",
        size / (1024 * 1024), runs);
    std::printf("%-6s %-9s %-7s %9s %10s %10s %9s %13s %14s\n", "text", "strategy", "max/ov", "chunks", "median ms",
                "best ms", "MiB/s", "peak+ MiB", "chunk text MiB");
    std::fflush(stdout);
    int status_all = 0;
    for (const Case& c : cases) {
        const pid_t child = fork();
        if (child == 0) run_case(c, size, runs);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) status_all = 1;
    }
    return status_all;
}
