#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bindings/workers/path_walk.h"
#include "internal_failure.h"

namespace {

using namespace velmora;

// A stand-in for chunk_file whose behaviour is written into each path, "<kind>/<name>":
//   ok     one chunk whose text is the path
//   empty  no chunks
//   slow   sleeps a few milliseconds, then as ok
//   fail   an OSError naming the path
//   exhausted  as fail, but an error of the process (out of descriptors), not of the file
//   stop   sets the stop flag given to the fake while the file is "read", then as ok
//   wait   waits until the stop flag given to the fake is set, then as ok
//   hold   waits until the test releases the fake, then as ok
// A failing path named "after-hold" ("fail/after-hold") fails only once a hold path has begun.
//   throw  an internal failure
// It records the order of the calls and the threads they ran on.
class FakeFiles {
public:
    FakeFiles() : function_([this](std::string_view path, const ChunkingParameters&) { return cut(path); }) {}

    const ChunkOnePath& function() const { return function_; }
    void set_flag_for_stop(StopFlag& flag) { flag_for_stop_ = &flag; }
    void release() { released_ = true; }

    std::vector<std::string> read() const {
        std::lock_guard lock(mutex_);
        return read_;
    }
    std::set<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    int in_progress() const { return in_progress_.load(); }

private:
    Result<std::vector<RawChunk>> cut(std::string_view path) {
        ++in_progress_;
        {
            std::lock_guard lock(mutex_);
            read_.emplace_back(path);
            threads_.insert(std::this_thread::get_id());
        }
        const std::string_view kind = path.substr(0, path.find('/'));
        Result<std::vector<RawChunk>> result = std::vector<RawChunk>{};
        if (kind == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (kind == "stop" && flag_for_stop_ != nullptr) flag_for_stop_->set();
        while (kind == "wait" && flag_for_stop_ != nullptr && !flag_for_stop_->is_set()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (kind == "hold") hold_begun_ = true;
        while (kind == "hold" && !released_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if ((kind == "fail" || kind == "exhausted") && path.ends_with("/after-hold")) {
            while (!hold_begun_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (kind == "fail" || kind == "exhausted") {
            result = os_error("cannot read '" + std::string(path) + "'");
            result.error().resource_exhausted = kind == "exhausted";
        } else if (kind != "empty") {
            result.value().push_back(RawChunk{std::string(path), 0, path.size(), 0});
        }
        --in_progress_;
        if (kind == "throw") fail_internal("fake failure");
        return result;
    }

    StopFlag* flag_for_stop_ = nullptr;
    ChunkOnePath function_;
    mutable std::mutex mutex_;
    std::vector<std::string> read_;
    std::set<std::thread::id> threads_;
    std::atomic<int> in_progress_{0};
    std::atomic<bool> released_{false};
    std::atomic<bool> hold_begun_{false};
};

const char* name_of(ErrorMode mode) { return mode == ErrorMode::Skip ? "skip" : "raise"; }

// One walk of a call's paths as process_paths makes it: the whole list, not moved, budget W,
// minimum 1, unless a test asks for another split.
struct Call {
    Call(pool::ThreadPool& pool, const FakeFiles& files) : pool(pool), files(files) {}

    pool::ThreadPool& pool;
    const FakeFiles& files;
    ChunkingParameters parameters{512, 0, "fixed"};
    CallState state{ErrorMode::Raise, parameters};

    FileChunksChain run(ErrorMode mode, const std::vector<std::string>& paths, bool moved = false,
                        std::optional<std::uint64_t> budget = std::nullopt, std::uint64_t minimum_piece_length = 1) {
        state.mode = mode;
        const PieceSplit split{moved, budget.value_or(pool.worker_count()), minimum_piece_length};
        return walk_paths(PathWorkers{pool, files.function()}, paths, split, state);
    }
};

// The paths of the entries, checked to be the caller's own entries.
std::vector<std::string> paths_in(const std::vector<FileChunks>& files, const std::vector<std::string>& paths) {
    std::vector<std::string> found;
    for (const FileChunks& file : files) {
        EXPECT_GE(file.path, paths.data());
        EXPECT_LT(file.path, paths.data() + paths.size());
        for (const RawChunk& chunk : file.chunks) EXPECT_EQ(chunk.text, *file.path);
        found.push_back(*file.path);
    }
    return found;
}

// The same of a chain's entries, front to back.
std::vector<std::string> paths_in(const FileChunksChain& chain, const std::vector<std::string>& paths) {
    std::vector<std::string> found;
    for (const auto& files : chain) {
        EXPECT_FALSE(files.empty());
        for (std::string& path : paths_in(files, paths)) found.push_back(std::move(path));
    }
    return found;
}

std::vector<std::size_t> list_lengths(const FileChunksChain& chain) {
    std::vector<std::size_t> lengths;
    for (const auto& files : chain) lengths.push_back(files.size());
    return lengths;
}

std::vector<std::string> numbered(std::string_view kind, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back(std::string(kind) + "/" + std::to_string(i));
    return paths;
}

class BothModes : public ::testing::TestWithParam<ErrorMode> {};

TEST_P(BothModes, AnEmptyListGivesTheEmptyChainAndReadsNothing) {
    pool::ThreadPool pool(2);
    FakeFiles files;
    Call call{pool, files};
    const std::vector<std::string> paths;
    EXPECT_TRUE(call.run(GetParam(), paths).empty());
    EXPECT_TRUE(files.read().empty());
}

TEST_P(BothModes, OnePathIsCutOnTheCallingThread) {
    pool::ThreadPool pool(2);
    FakeFiles files;
    Call call{pool, files};
    const std::vector<std::string> paths = {"ok/only"};
    const FileChunksChain chain = call.run(GetParam(), paths);
    EXPECT_EQ(paths_in(chain, paths), paths);
    EXPECT_EQ(chain.begin()->front().path, &paths[0]);
    EXPECT_EQ(files.threads(), std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_P(BothModes, TwoPathsSplitOnceAndRunOnTheWorkers) {
    pool::ThreadPool pool(4);
    FakeFiles files;
    Call call{pool, files};
    const std::vector<std::string> paths = {"ok/a", "ok/b"};
    const FileChunksChain chain = call.run(GetParam(), paths);
    EXPECT_EQ(paths_in(chain, paths), paths);
    EXPECT_EQ(list_lengths(chain), (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(files.threads().count(std::this_thread::get_id()), 0u);
}

TEST_P(BothModes, ResultsComeInPathOrderWhateverFinishesFirst) {
    pool::ThreadPool pool(4);
    FakeFiles files;
    Call call{pool, files};
    std::vector<std::string> paths = {"slow/first"};
    for (const std::string& path : numbered("ok", 40)) paths.push_back(path);
    paths.push_back("slow/last");
    paths.insert(paths.begin() + 20, "slow/middle");
    const FileChunksChain chain = call.run(GetParam(), paths);
    EXPECT_EQ(paths_in(chain, paths), paths);
    EXPECT_EQ(chain.file_count(), paths.size());
}

TEST_P(BothModes, AFileWithoutChunksStillGivesItsEntry) {
    pool::ThreadPool pool(2);
    FakeFiles files;
    Call call{pool, files};
    const std::vector<std::string> paths = {"ok/a", "empty/b", "ok/c"};
    const std::vector<FileChunks> all = call.run(GetParam(), paths).flatten();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].path, &paths[1]);
    EXPECT_TRUE(all[1].chunks.empty());
}

TEST_P(BothModes, TheSamePathTwiceGivesTwoEntriesEachReferringToItsOwn) {
    pool::ThreadPool pool(2);
    FakeFiles files;
    Call call{pool, files};
    const std::vector<std::string> paths = {"ok/same", "ok/same"};
    const std::vector<FileChunks> all = call.run(GetParam(), paths).flatten();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].path, &paths[0]);
    EXPECT_EQ(all[1].path, &paths[1]);
}

// An internal failure is not caught by the workers: it reaches the caller, and only once no
// piece of the call is running any more.
TEST_P(BothModes, AnInternalFailureReachesTheCallerAfterEveryPieceEnded) {
    pool::ThreadPool pool(4);
    FakeFiles files;
    Call call{pool, files};
    std::vector<std::string> paths = numbered("slow", 24);
    paths[9] = "throw/9";
    EXPECT_THROW(call.run(GetParam(), paths), InternalFailure);
    EXPECT_EQ(files.in_progress(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, BothModes, ::testing::Values(ErrorMode::Skip, ErrorMode::Raise),
                         [](const auto& info) { return std::string(name_of(info.param)); });

// On a pool of one worker nothing is ever stolen, so the split is deterministic. The caller's
// thread is outside the pool: its join hands over both halves as moved.
TEST(ProcessPaths, SplitsSpendTheBudgetUnlessAHalfMoved) {
    struct Case {
        const char* name;
        std::size_t paths;
        bool moved;
        std::uint64_t budget;
        std::uint64_t minimum_piece_length;
        std::vector<std::size_t> lists;
    };
    const Case cases[] = {
        // 16 → 8+8 (handed over: both moved, budget renewed to 1) → 4+4 → 2+2, budget spent.
        {"budget W=1", 16, false, 1, 1, {2, 2, 2, 2, 2, 2, 2, 2}},
        // A moved half renews to max(W, budget/2): here budget/2 = 2 > W.
        {"budget 8", 32, false, 8, 1, std::vector<std::size_t>(16, 2)},
        {"budget 0 unmoved", 5, false, 0, 1, {5}},
        {"budget 0 moved", 4, true, 0, 1, {1, 1, 1, 1}},
        {"minimum 3", 10, false, 64, 3, {5, 5}},
        {"minimum above half", 10, false, 64, 6, {10}},
        {"minimum 0 counts as 1", 3, true, 0, 0, {1, 1, 1}},
    };
    pool::ThreadPool pool(1);
    for (const Case& c : cases) {
        for (const ErrorMode mode : {ErrorMode::Skip, ErrorMode::Raise}) {
            FakeFiles files;
            Call call{pool, files};
            const std::vector<std::string> paths = numbered("ok", static_cast<int>(c.paths));
            const FileChunksChain chain = call.run(mode, paths, c.moved, c.budget, c.minimum_piece_length);
            EXPECT_EQ(list_lengths(chain), c.lists) << c.name << ", " << name_of(mode);
            EXPECT_EQ(paths_in(chain, paths), paths) << c.name << ", " << name_of(mode);
        }
    }
}

TEST(ProcessPathsSkip, FailingFilesAreLeftOut) {
    pool::ThreadPool pool(4);
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {numbered("fail", 9), {}},
        {{"fail/x"}, {}},
        {{"ok/a", "fail/b", "fail/c", "ok/d", "fail/e", "ok/f"}, {"ok/a", "ok/d", "ok/f"}},
    };
    for (const Case& c : cases) {
        FakeFiles files;
        Call call{pool, files};
        const FileChunksChain chain = call.run(ErrorMode::Skip, c.paths);
        EXPECT_EQ(paths_in(chain, c.paths), c.kept);
        EXPECT_EQ(files.read().size(), c.paths.size()) << "skip mode reads every path";
    }
}

// Running out of descriptors says nothing about the file: skipping on would silently leave out
// good files too, so skip mode fails the call as raise mode does.
TEST(ProcessPaths, AnErrorOfTheProcessFailsTheCallInBothModes) {
    pool::ThreadPool pool(1);
    const std::vector<std::string> paths = {"ok/0", "fail/1", "exhausted/2", "ok/3", "fail/4"};
    for (const ErrorMode mode : {ErrorMode::Skip, ErrorMode::Raise}) {
        FakeFiles files;
        Call call{pool, files};
        call.run(mode, paths);
        EXPECT_TRUE(call.state.stop_flag.is_set()) << name_of(mode);
        const auto error = call.state.first_error_slot.take();
        ASSERT_TRUE(error.has_value()) << name_of(mode);
        const std::string& failing = mode == ErrorMode::Skip ? paths[2] : paths[1];
        EXPECT_EQ(error->message, "cannot read '" + failing + "'") << name_of(mode);
        const auto first_unread = std::find(paths.begin(), paths.end(), failing) + 1;
        EXPECT_EQ(files.read(), std::vector<std::string>(paths.begin(), first_unread)) << name_of(mode);
    }
}

// The calling thread wakes while it waits for the pool; a stop it asks for there (an interrupt)
// lets the file in progress end and starts no further path, in both modes, and it is not asked
// again. An exception of the poll (the thread being ended) stops the call in the same way and
// reaches the caller only once no file is being cut any more.
TEST(ProcessPaths, TheWaitingCallerCanStopTheCall) {
    pool::ThreadPool pool(1);
    const std::vector<std::string> paths = {"ok/0", "wait/1", "ok/2", "ok/3", "ok/4", "ok/5"};
    for (const bool poll_throws : {false, true}) {
        for (const ErrorMode mode : {ErrorMode::Skip, ErrorMode::Raise}) {
            const std::string name = std::string(name_of(mode)) + (poll_throws ? ", throwing poll" : "");
            FakeFiles files;
            Call call{pool, files};
            files.set_flag_for_stop(call.state.stop_flag);
            std::set<std::thread::id> polled_on;
            int stops = 0;
            // Stops once the second file is in progress: a stop before the walk has begun would
            // read nothing.
            const CallerWaiting waiting{std::chrono::milliseconds(1), [&] {
                                            polled_on.insert(std::this_thread::get_id());
                                            const std::vector<std::string> read = files.read();
                                            if (std::find(read.begin(), read.end(), "wait/1") == read.end())
                                                return false;
                                            ++stops;
                                            if (poll_throws) throw std::runtime_error("thread ends");
                                            return true;
                                        }};
            call.state.caller_waiting = &waiting;
            std::optional<FileChunksChain> chain;
            if (poll_throws) {
                EXPECT_THROW(call.run(mode, paths), std::runtime_error) << name;
                EXPECT_EQ(files.in_progress(), 0) << name;
            } else {
                chain = call.run(mode, paths);
                EXPECT_TRUE(call.state.stopped_by_caller) << name;
                EXPECT_EQ(paths_in(*chain, paths), (std::vector<std::string>{"ok/0"})) << name;
            }
            EXPECT_EQ(polled_on, std::set<std::thread::id>{std::this_thread::get_id()}) << name;
            EXPECT_EQ(stops, 1) << name;
            EXPECT_EQ(files.read(), (std::vector<std::string>{"ok/0", "wait/1"})) << name;
            EXPECT_FALSE(call.state.first_error_slot.take().has_value()) << name;
        }
    }
}

TEST(ProcessPathsRaise, WithoutFailuresGivesWhatSkipGives) {
    pool::ThreadPool pool(4);
    const std::vector<std::string> paths = {"ok/a", "empty/b", "slow/c", "ok/d", "ok/a", "ok/e"};
    FakeFiles files;
    Call skip{pool, files};
    Call raise{pool, files};
    const FileChunksChain skipped = skip.run(ErrorMode::Skip, paths);
    const FileChunksChain raised = raise.run(ErrorMode::Raise, paths);
    EXPECT_EQ(paths_in(raised, paths), paths_in(skipped, paths));
    EXPECT_FALSE(raise.state.stop_flag.is_set());
    EXPECT_FALSE(raise.state.first_error_slot.take().has_value());
}

TEST(ProcessPathsRaise, OneFailingFileIsStoredAndStopsTheCall) {
    pool::ThreadPool pool(4);
    FakeFiles files;
    Call call{pool, files};
    std::vector<std::string> paths = numbered("ok", 50);
    paths[17] = "fail/17";
    const FileChunksChain chain = call.run(ErrorMode::Raise, paths);
    EXPECT_TRUE(call.state.stop_flag.is_set());
    const auto error = call.state.first_error_slot.take();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, ErrorKind::OSError);
    EXPECT_EQ(error->message, "cannot read 'fail/17'");
    for (const std::string& path : paths_in(chain, paths)) EXPECT_NE(path, "fail/17");
}

TEST(ProcessPathsRaise, OfSeveralFailuresExactlyOneIsStored) {
    pool::ThreadPool pool(4);
    for (int round = 0; round < 10; ++round) {
        FakeFiles files;
        Call call{pool, files};
        std::vector<std::string> paths = numbered("ok", 40);
        std::set<std::string> failing;
        for (int i : {3, 11, 12, 25, 39}) {
            paths[i] = "fail/" + std::to_string(i);
            failing.insert("cannot read '" + paths[i] + "'");
        }
        call.run(ErrorMode::Raise, paths);
        EXPECT_TRUE(call.state.stop_flag.is_set());
        const auto error = call.state.first_error_slot.take();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(failing.count(error->message), 1u) << error->message;
        EXPECT_FALSE(call.state.first_error_slot.take().has_value());
    }
}

// With one worker the paths are cut one at a time in path order: the first failing path is the
// one stored, and nothing behind it is read.
TEST(ProcessPathsRaise, OnOneWorkerStopsAtTheFirstFailingPath) {
    pool::ThreadPool pool(1);
    struct Case {
        std::vector<std::string> paths;
        std::size_t first_failing;
    };
    const Case cases[] = {
        {{"ok/0", "ok/1", "ok/2", "fail/3", "ok/4", "fail/5", "ok/6", "ok/7"}, 3},
        {{"fail/0", "fail/1", "ok/2"}, 0},
        {{"ok/0", "ok/1", "ok/2", "ok/3", "ok/4", "fail/5"}, 5},
    };
    for (const Case& c : cases) {
        FakeFiles files;
        Call call{pool, files};
        const FileChunksChain chain = call.run(ErrorMode::Raise, c.paths);
        const std::vector<std::string> before(c.paths.begin(), c.paths.begin() + c.first_failing);
        std::vector<std::string> read = before;
        read.push_back(c.paths[c.first_failing]);
        EXPECT_EQ(files.read(), read);
        EXPECT_EQ(paths_in(chain, c.paths), before);
        const auto error = call.state.first_error_slot.take();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message, "cannot read '" + c.paths[c.first_failing] + "'");
    }
}

TEST(ProcessPathsRaise, AFlagSetBeforeAPieceStartsReadsNothing) {
    pool::ThreadPool pool(2);
    for (const int count : {1, 8}) {
        FakeFiles files;
        Call call{pool, files};
        call.state.stop_flag.set();
        const std::vector<std::string> paths = numbered("ok", count);
        EXPECT_TRUE(call.run(ErrorMode::Raise, paths).empty());
        EXPECT_TRUE(files.read().empty());
    }
}

// Another worker's failure during a file: the file runs to its end, its chunks are dropped and
// the loop ends, keeping what it collected before.
TEST(ProcessPathsRaise, AFileThatSucceedsAfterTheFlagWasSetIsDropped) {
    pool::ThreadPool pool(2);
    FakeFiles files;
    Call sequential{pool, files};
    files.set_flag_for_stop(sequential.state.stop_flag);
    const std::vector<std::string> paths = {"ok/a", "stop/b", "ok/c", "ok/d"};
    // A minimum piece length above half the list keeps all of it in one loop.
    const FileChunksChain chain = sequential.run(ErrorMode::Raise, paths, false, std::nullopt, 100);
    EXPECT_EQ(paths_in(chain, paths), (std::vector<std::string>{"ok/a"}));
    EXPECT_EQ(files.read(), (std::vector<std::string>{"ok/a", "stop/b"}));
    EXPECT_FALSE(sequential.state.first_error_slot.take().has_value());
}

// Several chunk_files calls from different threads share one pool, each with its own state.
TEST(ProcessPaths, CallsFromSeveralThreadsAtOnceKeepTheirOwnResults) {
    pool::ThreadPool pool(3);
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                FakeFiles files;
                Call call{pool, files};
                std::vector<std::string> paths = numbered("ok", 30 + t);
                const ErrorMode mode = (t + round) % 2 == 0 ? ErrorMode::Skip : ErrorMode::Raise;
                if (round == 3) paths[t] = "fail/" + std::to_string(t);
                const FileChunksChain chain = call.run(mode, paths);
                const std::vector<std::string> found = paths_in(chain, paths);
                if (round != 3 && found != paths) ++wrong;
                if (round == 3 && mode == ErrorMode::Raise) {
                    const auto error = call.state.first_error_slot.take();
                    if (!error || error->message != "cannot read 'fail/" + std::to_string(t) + "'") ++wrong;
                }
                if (round == 3 && mode == ErrorMode::Skip && found.size() != paths.size() - 1) ++wrong;
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

// What process_paths hands back: every file that succeeded, in path order, or the error that
// failed the call and none of the files.
TEST(ProcessPathsEntry, GivesTheFilesOrTheErrorNeverBoth) {
    pool::ThreadPool pool(2);
    struct Case {
        ErrorMode mode;
        std::vector<std::string> paths;
        std::vector<std::string> kept;
        std::optional<std::string> failing;
    };
    const Case cases[] = {
        {ErrorMode::Raise, {}, {}, std::nullopt},
        {ErrorMode::Raise, {"ok/a", "empty/b", "ok/c"}, {"ok/a", "empty/b", "ok/c"}, std::nullopt},
        {ErrorMode::Raise, {"ok/a", "fail/b", "ok/c"}, {}, "fail/b"},
        {ErrorMode::Raise, {"fail/only"}, {}, "fail/only"},
        {ErrorMode::Skip, {"ok/a", "fail/b", "ok/c"}, {"ok/a", "ok/c"}, std::nullopt},
        {ErrorMode::Skip, {"ok/a", "exhausted/b", "ok/c"}, {}, "exhausted/b"},
    };
    const ChunkingParameters parameters{512, 0, "fixed"};
    for (const Case& c : cases) {
        FakeFiles files;
        const ProcessedPaths processed =
            process_paths(PathWorkers{pool, files.function()}, c.paths, c.mode, parameters);
        const std::string name = std::string(name_of(c.mode)) + ", " + std::to_string(c.paths.size()) + " paths";
        EXPECT_EQ(paths_in(processed.files, c.paths), c.kept) << name;
        ASSERT_EQ(processed.error.has_value(), c.failing.has_value()) << name;
        if (c.failing) {
            EXPECT_EQ(processed.error->message, "cannot read '" + *c.failing + "'") << name;
        }
        EXPECT_FALSE(processed.stopped) << name;
    }
}

// A stop by the caller wins over a file error that failed the call meanwhile: neither the
// error nor any file is handed back.
TEST(ProcessPathsEntry, AStopByTheCallerWinsOverAFileError) {
    pool::ThreadPool pool(2);
    const ChunkingParameters parameters{512, 0, "fixed"};
    for (const ErrorMode mode : {ErrorMode::Skip, ErrorMode::Raise}) {
        FakeFiles files;
        const std::string failing = mode == ErrorMode::Skip ? "exhausted/after-hold" : "fail/after-hold";
        const std::vector<std::string> paths = {"hold/0", failing};
        // The first path is held until the other worker has taken up the failing one; then the
        // poll lets it go and stops the call. The failing one waits until the held one has begun,
        // since a piece that starts after a failure reads nothing.
        const CallerWaiting waiting{std::chrono::milliseconds(1), [&] {
                                        const std::vector<std::string> read = files.read();
                                        if (std::find(read.begin(), read.end(), failing) == read.end()) return false;
                                        files.release();
                                        return true;
                                    }};
        const ProcessedPaths processed =
            process_paths(PathWorkers{pool, files.function()}, paths, mode, parameters, &waiting);
        EXPECT_TRUE(processed.stopped) << name_of(mode);
        EXPECT_FALSE(processed.error.has_value()) << name_of(mode);
        EXPECT_TRUE(processed.files.empty()) << name_of(mode);
        EXPECT_EQ(files.read().size(), 2u) << name_of(mode);
    }
}

}  // namespace
