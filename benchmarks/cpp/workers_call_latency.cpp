// How long a small call waits while another call keeps the pool busy. Small worker calls, as
// chunk_files makes them, of 2 and of 8 paths, over files of 2 KiB and over files as large as the
// large call's, run first on an idle pool and then beside back-to-back large calls on the same
// pool, each from a thread of its own: one every millisecond over the first 16 ms of every large
// call (the first at the very moment it starts, while its offered pieces are largest), then one
// every 5 ms while it runs. Reports the median, 99th percentile and worst latency of each kind
// idle, at the start of a large call and during one, and the large call's own time, alone and
// beside the small ones; for each worker count asked for.
//
//   bench_workers_call_latency [worker counts] [paths of the large call] [large file KiB]
//
// Defaults: 8,4,2 workers, 16000 paths of 112 KiB; the large call's paths name 64 distinct files
// over and over (read from the page cache) and are cut with "sentence" and no token limit to
// speak of, so that its time is the pool's work, not the building of chunks; the small calls cut
// with "fixed", 64 tokens.

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bindings/workers/process_paths.h"
#include "pool/thread_pool.h"
#include "readers/chunk_file.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;

constexpr std::size_t small_file_bytes = 2 * 1024;
constexpr long distinct_large_files = 64;
constexpr int idle_samples = 100;  // of each kind
constexpr int alone_rounds = 3;
constexpr int loaded_rounds = 10;  // large calls back to back
constexpr auto start_window = std::chrono::milliseconds(16);
constexpr auto interval_at_start = std::chrono::milliseconds(1);
constexpr auto interval_during = std::chrono::milliseconds(5);

const ChunkingParameters large_parameters{1'000'000'000, 0, "sentence"};
const ChunkingParameters small_parameters{64, 0, "fixed"};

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

// One worker call over `paths` as the binding makes it ("skip" mode); returns its seconds.
double timed_call(pool::ThreadPool& pool, const std::vector<std::string>& paths, const ChunkingParameters& parameters) {
    const ChunkOnePath chunk_one_path(cut_file);
    const auto start = Clock::now();
    ProcessedPaths processed = process_paths(PathWorkers{pool, chunk_one_path}, paths, ErrorMode::Skip, parameters);
    if (processed.files.size() != paths.size()) {
        std::fprintf(stderr, "a file failed\n");
        std::exit(1);
    }
    processed = ProcessedPaths();  // freeing the results is part of a call
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const std::string& name, const char* when, std::vector<double> seconds) {
    if (seconds.empty()) return;
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&](double share) { return seconds[static_cast<std::size_t>(share * (seconds.size() - 1))] * 1e3; };
    std::printf("%-30s %-10s %7zu %11.2f %11.2f %11.2f\n", name.c_str(), when, seconds.size(), at(0.5), at(0.99),
                seconds.back() * 1e3);
}

struct SmallKind {
    std::string name;
    std::vector<std::string> paths;
};

enum When { Idle, AtStart, During, when_count };
const char* const when_names[when_count] = {"idle", "at start", "during"};

void run_for_workers(std::size_t workers, const std::vector<SmallKind>& kinds, const std::vector<std::string>& large,
                     long large_kib) {
    pool::ThreadPool pool(workers);
    std::printf("\n%zu workers; large call: %zu paths of %ld KiB\n", pool.worker_count(), large.size(), large_kib);
    std::printf("%-30s %-10s %7s %11s %11s %11s\n", "small call", "when", "calls", "median ms", "p99 ms", "worst ms");

    timed_call(pool, large, large_parameters);  // warms the page cache
    std::vector<double> large_alone;
    for (int round = 0; round < alone_rounds; ++round) large_alone.push_back(timed_call(pool, large, large_parameters));

    std::vector<std::array<std::vector<double>, when_count>> samples(kinds.size());
    for (int i = 0; i < idle_samples; ++i) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            samples[k][Idle].push_back(timed_call(pool, kinds[k].paths, small_parameters));
        }
    }

    std::mutex samples_mutex;
    std::vector<double> large_beside;
    std::size_t next_kind = 0;
    for (int round = 0; round < loaded_rounds; ++round) {
        // The large call and the first small one leave together once both threads are ready.
        std::atomic<int> ready{0};
        std::atomic<bool> large_done{false};
        std::thread loader([&] {
            ++ready;
            while (ready.load() < 2) {}
            large_beside.push_back(timed_call(pool, large, large_parameters));
            large_done.store(true);
        });
        // Finished callers are joined as new ones start, so that threads do not pile up.
        struct Caller {
            std::thread thread;
            std::atomic<bool> done{false};
        };
        std::list<Caller> callers;
        const auto send = [&](When when, bool first) {
            std::erase_if(callers, [](Caller& caller) {
                if (!caller.done.load()) return false;
                caller.thread.join();
                return true;
            });
            const std::size_t k = next_kind++ % kinds.size();
            Caller& caller = callers.emplace_back();
            caller.thread = std::thread([&, self = &caller, when, first, k] {
                if (first) {
                    ++ready;
                    while (ready.load() < 2) {}
                }
                const bool beside_large_call = !large_done.load();
                const double seconds = timed_call(pool, kinds[k].paths, small_parameters);
                {
                    std::lock_guard lock(samples_mutex);
                    if (beside_large_call) samples[k][when].push_back(seconds);
                }
                self->done.store(true);
            });
        };
        send(AtStart, true);
        while (ready.load() < 2) std::this_thread::yield();
        const auto start = Clock::now();
        auto next = start + interval_at_start;
        for (; next < start + start_window && !large_done.load(); next += interval_at_start) {
            std::this_thread::sleep_until(next);
            send(AtStart, false);
        }
        for (; !large_done.load(); next += interval_during) {
            std::this_thread::sleep_until(next);
            if (!large_done.load()) send(During, false);
        }
        for (Caller& caller : callers) caller.thread.join();
        loader.join();
    }

    for (std::size_t k = 0; k < kinds.size(); ++k) {
        for (int when = 0; when < when_count; ++when) report(kinds[k].name, when_names[when], samples[k][when]);
    }
    report("large call", "alone", large_alone);
    report("large call", "beside", large_beside);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> worker_counts = {8, 4, 2};
    if (argc > 1) {
        worker_counts.clear();
        for (char* rest = argv[1]; *rest != '\0';) {
            worker_counts.push_back(static_cast<std::size_t>(std::max<long>(1, std::strtol(rest, &rest, 10))));
            if (*rest == ',') {
                ++rest;
            } else if (*rest != '\0') {
                std::fprintf(stderr, "worker counts: a list such as 8,4,2\n");
                return 2;
            }
        }
    }
    const long large_paths = argc > 2 ? std::max<long>(2, std::strtol(argv[2], nullptr, 10)) : 16000;
    const long large_kib = argc > 3 ? std::max<long>(1, std::strtol(argv[3], nullptr, 10)) : 112;

    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path directory = pattern;
    const auto write_files = [&](const std::string& prefix, long count, std::size_t bytes) {
        const std::string text = make_text(bytes);
        std::vector<std::string> paths;
        for (long i = 0; i < count; ++i) {
            paths.push_back((directory / (prefix + std::to_string(i) + ".txt")).string());
            std::ofstream(paths.back(), std::ios::binary) << text;
        }
        return paths;
    };
    const std::size_t large_bytes = static_cast<std::size_t>(large_kib) * 1024;
    const std::vector<std::string> distinct =
        write_files("large", std::min(large_paths, distinct_large_files), large_bytes);
    std::vector<std::string> large;
    for (long i = 0; i < large_paths; ++i) large.push_back(distinct[static_cast<std::size_t>(i) % distinct.size()]);

    std::vector<SmallKind> kinds;
    for (const long count : {2L, 8L}) {
        for (const std::size_t bytes : {small_file_bytes, large_bytes}) {
            const std::string name = std::to_string(count) + " paths of " + std::to_string(bytes / 1024) + " KiB";
            kinds.push_back({name, write_files("small" + std::to_string(kinds.size()) + "_", count, bytes)});
        }
    }

    std::printf("large call: \"sentence\", no token limit; small calls: \"fixed\", 64 tokens\n");
    for (const std::size_t workers : worker_counts) run_for_workers(workers, kinds, large, large_kib);

    std::filesystem::remove_all(directory);
    return 0;
}
