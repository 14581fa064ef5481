// Files per second and megabytes per second of the per-path workers over real files: 10,000
// small and 100 large .txt files in a temporary directory, cut by chunk_file ("fixed",
// max_tokens 512), on a pool of one worker and on a pool of all CPUs.
//
//   bench_workers_files [workers]
//
// The second pool has `workers` workers if given, else VELMORA_WORKERS's count, else one per
// available CPU.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bindings/workers/process_paths.h"
#include "pool/thread_pool.h"
#include "pool/worker_count_setting.h"
#include "readers/chunk_file.h"

namespace {

using namespace velmora;

constexpr int small_files = 10000;
constexpr int large_files = 100;
constexpr std::size_t small_bytes = 2 * 1024;
constexpr std::size_t large_bytes = 1024 * 1024;
constexpr int repetitions = 3;

// Words of varying length, lines and paragraphs, from a fixed seed.
std::string make_text(std::size_t bytes, std::uint64_t seed) {
    static const char* const words[] = {"the",       "chunk",  "of",   "a",         "document", "is",      "cut",
                                        "into",      "tokens", "and",  "sentences", "which",    "are",     "packed",
                                        "together.", "Every",  "file", "runs",      "on",       "workers,"};
    std::string text;
    text.reserve(bytes + 16);
    std::uint64_t state = seed * 6364136223846793005ull + 1442695040888963407ull;
    while (text.size() < bytes) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        text += words[(state >> 33) % std::size(words)];
        const unsigned gap = (state >> 20) % 23;
        text += gap == 0 ? "\n\n" : gap == 1 ? "\n" : " ";
    }
    return text;
}

struct FileSet {
    const char* name;
    std::vector<std::string> paths;
    std::uint64_t bytes = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Result<std::vector<RawChunk>> cut_file(std::string_view path, const ChunkingParameters& parameters) {
    return chunk_file(path, parameters.max_tokens, parameters.overlap, parameters.strategy);
}

// The best of a few runs of one worker call over the whole set, as the binding makes it.
double best_seconds(pool::ThreadPool& pool, const FileSet& set, bool raise_mode, std::size_t& chunks) {
    const ChunkOnePath chunk_one_path(cut_file);
    const PathWorkers workers{pool, chunk_one_path};
    const ChunkingParameters parameters{512, 0, "fixed"};
    double best = 1e300;
    for (int run = 0; run < repetitions; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ProcessedPaths processed =
            process_paths(workers, set.paths, raise_mode ? ErrorMode::Raise : ErrorMode::Skip, parameters);
        if (processed.error) {
            std::fprintf(stderr, "a file failed\n");
            std::exit(1);
        }
        chunks = 0;
        for (const FileChunks& file : processed.files) chunks += file.chunks.size();
        processed = ProcessedPaths();  // freeing the results is part of a call
        best = std::min(best, seconds_since(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t all_workers = pool::configured_worker_count();
    if (argc > 1) all_workers = std::max<long>(1, std::strtol(argv[1], nullptr, 10));

    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path directory = pattern;

    FileSet small{"small (2 KiB)", {}, 0};
    FileSet large{"large (1 MiB)", {}, 0};
    FileSet mixed{"mixed", {}, 0};
    const auto write_set = [&](FileSet& set, int count, std::size_t bytes, const char* prefix) {
        for (int i = 0; i < count; ++i) {
            const std::string path = (directory / (prefix + std::to_string(i) + ".txt")).string();
            const std::string text = make_text(bytes, static_cast<std::uint64_t>(i) + bytes);
            std::ofstream(path, std::ios::binary) << text;
            set.paths.push_back(path);
            set.bytes += text.size();
        }
    };
    write_set(small, small_files, small_bytes, "small");
    write_set(large, large_files, large_bytes, "large");
    // Large files spread among the small ones, as a real list would have them.
    for (std::size_t i = 0; i < small.paths.size(); ++i) {
        mixed.paths.push_back(small.paths[i]);
        if (i % (small_files / large_files) == 0) mixed.paths.push_back(large.paths[i / (small_files / large_files)]);
    }
    mixed.bytes = small.bytes + large.bytes;

    std::printf("%-14s %-5s %7s %12s %10s %9s\n", "files", "mode", "workers", "files/s", "MB/s", "speed-up");
    for (const FileSet* set : {&small, &large, &mixed}) {
        for (const bool raise_mode : {false, true}) {
            double one_worker_seconds = 0;
            for (const std::size_t workers : {std::size_t{1}, all_workers}) {
                pool::ThreadPool pool(workers);
                std::size_t chunks = 0;
                best_seconds(pool, *set, raise_mode, chunks);  // warms the page cache
                const double seconds = best_seconds(pool, *set, raise_mode, chunks);
                if (workers == 1) one_worker_seconds = seconds;
                std::printf("%-14s %-5s %7zu %12.0f %10.1f %8.2fx\n", set->name, raise_mode ? "raise" : "skip", workers,
                            static_cast<double>(set->paths.size()) / seconds,
                            static_cast<double>(set->bytes) / 1e6 / seconds, one_worker_seconds / seconds);
                if (workers == all_workers) break;
            }
        }
    }

    std::filesystem::remove_all(directory);
    return 0;
}
