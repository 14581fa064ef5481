// How long a small call waits while another call keeps the pool busy: the latency of a worker
// call over two small files, as chunk_files makes it, first on an idle pool and then while
// another thread runs back-to-back worker calls over many large files on the same pool, the
// small calls arriving every 5 ms from threads of their own. Reports the median and the worst
// latency of each, and the large call's own time, alone and beside the small ones.
//
//   bench_workers_call_latency [workers] [paths of the large call] [large file KiB]
//
// Defaults: VELMORA_WORKERS's count (else one per available CPU), 8000 paths of 1024 KiB each;
// the large call's paths name 64 distinct files over and over (read from the page cache), the
// small call's two files have 2 KiB each.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bindings/workers/process_paths.h"
#include "pool/thread_pool.h"
#include "pool/worker_count_setting.h"
#include "readers/chunk_file.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr std::size_t small_file_bytes = 2 * 1024;
constexpr long distinct_large_files = 64;
constexpr int idle_samples = 200;
constexpr int loaded_rounds = 4;  // large calls back to back
constexpr auto interval_between_small_calls = std::chrono::milliseconds(5);

// Sentences of plain words, cut at `bytes`.
std::string make_text(std::size_t bytes) {
    const std::string sentence = "Workers take the pieces of a call and cut every file into chunks of tokens. ";
    std::string text;
    text.reserve(bytes + sentence.size());
    while (text.size() < bytes) text += sentence;
    text.resize(bytes);
    return text;
}

Result<std::vector<RawChunk>> cut_file(std::string_view path, const ChunkingParameters& parameters) {
    return chunk_file(path, parameters.max_tokens, parameters.overlap, parameters.strategy);
}

// Odd while a large call's work is on the pool: counted up when it is handed to the pool and
// when the pool has finished it.
std::atomic<unsigned> large_call_phase{0};

// One worker call over `paths` as the binding makes it ("skip" mode); returns its seconds.
double timed_call(pool::ThreadPool& pool, const std::vector<std::string>& paths, bool large = false) {
    const ChunkOnePath chunk_one_path(cut_file);
    const ChunkingParameters parameters{512, 0, "fixed"};
    const auto start = Clock::now();
    if (large) ++large_call_phase;
    ProcessedPaths processed = process_paths(PathWorkers{pool, chunk_one_path}, paths, ErrorMode::Skip, parameters);
    if (large) ++large_call_phase;
    if (processed.files.size() != paths.size()) {
        std::fprintf(stderr, "a file failed\n");
        std::exit(1);
    }
    processed = ProcessedPaths();  // freeing the results is part of a call
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* name, std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    std::printf("%-30s %8zu %12.2f %12.2f\n", name, seconds.size(), seconds[seconds.size() / 2] * 1e3,
                seconds.back() * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t workers = pool::configured_worker_count();
    if (argc > 1) workers = std::max<long>(1, std::strtol(argv[1], nullptr, 10));
    const long large_paths = argc > 2 ? std::max<long>(2, std::strtol(argv[2], nullptr, 10)) : 8000;
    const long large_kib = argc > 3 ? std::max<long>(1, std::strtol(argv[3], nullptr, 10)) : 1024;

    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path directory = pattern;
    const auto write_files = [&](const char* prefix, long count, std::size_t bytes) {
        const std::string text = make_text(bytes);
        std::vector<std::string> paths;
        for (long i = 0; i < count; ++i) {
            paths.push_back((directory / (prefix + std::to_string(i) + ".txt")).string());
            std::ofstream(paths.back(), std::ios::binary) << text;
        }
        return paths;
    };
    const std::vector<std::string> small = write_files("small", 2, small_file_bytes);
    const std::vector<std::string> distinct =
        write_files("large", std::min(large_paths, distinct_large_files), static_cast<std::size_t>(large_kib) * 1024);
    std::vector<std::string> large;
    for (long i = 0; i < large_paths; ++i) large.push_back(distinct[static_cast<std::size_t>(i) % distinct.size()]);

    pool::ThreadPool pool(workers);
    std::printf("%zu workers; small call: 2 files of %zu KiB; large call: %ld paths of %ld KiB\n", pool.worker_count(),
                small_file_bytes / 1024, large_paths, large_kib);
    std::printf("%-30s %8s %12s %12s\n", "", "calls", "median ms", "worst ms");

    timed_call(pool, large);  // warms the page cache
    std::vector<double> large_alone;
    for (int round = 0; round < loaded_rounds; ++round) large_alone.push_back(timed_call(pool, large));
    std::vector<double> idle;
    for (int i = 0; i < idle_samples; ++i) idle.push_back(timed_call(pool, small));

    std::vector<double> large_seconds;
    std::atomic<bool> loading{true};
    std::thread loader([&] {
        for (int round = 0; round < loaded_rounds; ++round) large_seconds.push_back(timed_call(pool, large, true));
        loading.store(false);
    });
    // A small call starts every few milliseconds, each on a thread of its own, whether or not
    // the earlier ones have finished: arrivals spread evenly over the large calls, as calls
    // from independent threads would.
    std::mutex loaded_mutex;
    std::vector<double> loaded;
    std::vector<std::thread> callers;
    for (auto next = Clock::now(); loading.load(); next += interval_between_small_calls) {
        std::this_thread::sleep_until(next);
        callers.emplace_back([&] {
            // Only calls that start while a large one is on the pool count, not those that fall
            // between two large calls (while the last one's results are freed).
            const bool beside_large_call = large_call_phase.load() % 2 == 1;
            const double seconds = timed_call(pool, small);
            std::lock_guard lock(loaded_mutex);
            if (beside_large_call) loaded.push_back(seconds);
        });
    }
    for (auto& caller : callers) caller.join();
    loader.join();

    report("small call, idle pool", idle);
    if (!loaded.empty()) report("small call beside a large one", loaded);
    report("large call, alone", large_alone);
    report("large call, beside small ones", large_seconds);

    std::filesystem::remove_all(directory);
    return 0;
}
