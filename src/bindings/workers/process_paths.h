#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/workers/file_chunks_chain.h"
#include "bindings/workers/first_error_slot.h"
#include "bindings/workers/stop_flag.h"
#include "pool/thread_pool.h"
#include "raw_chunk.h"
#include "result.h"

// The per-path workers of chunk_files: they spread a list of paths over the worker pool, cut
// every file with chunk_file and hand back the results in path order. They never touch a
// Python object, so they run with the interpreter lock released.
namespace velmora {

// What every file of one call is cut with; owned by the caller for the whole call.
struct ChunkingParameters {
    std::uint64_t max_tokens = 0;
    std::uint64_t overlap = 0;
    std::string_view strategy;
};

// What the calling thread does while it waits for the pool's workers: every `interval` it
// calls `poll`, which may set the call's stop flag.
struct CallerWaiting {
    std::chrono::nanoseconds interval;
    std::function<void()> poll;
};

// The state that the pieces of one call share; all of it lives in the caller's frame.
struct SharedCallState {
    StopFlag& stop_flag;
    FirstErrorSlot& first_error_slot;
    const ChunkingParameters& parameters;
    const CallerWaiting* caller_waiting = nullptr;  // none: the calling thread just waits
};

// A contiguous run of the caller's path list, each entry a path's bytes.
using PathPiece = std::span<const std::string>;

// Both modes: a failure that fails the call is offered to shared.first_error_slot (the first to
// reach it is stored) and sets shared.stop_flag. A piece that starts after the flag is set reads
// nothing; a file in progress runs to its end, and no further file of its piece starts once the
// flag is set. The chain may then still hold results of files before and behind the failing
// one: the caller discards it when the call failed. Whoever else sets the flag (the caller, when
// it is interrupted) stops the call in the same way.
//
// "skip" mode: a file that fails is left out and its error discarded, unless the error is the
// process's or the system's (PendingError::resource_exhausted): that one fails the call. Returns
// one FileChunks per file that succeeded, in path order.
//
// The caller passes the whole path list, moved false, split budget = the worker count W of the
// process-wide pool and minimum piece length 1. A piece splits into halves while each half holds
// at least the minimum piece length of paths (a minimum of 0 counts as 1) and, for a piece that
// stayed on the thread that split it, while its budget lasts; each split halves the budget, and a
// half that another thread took renews it to at least W. With two or more paths the calling
// thread hands the first join to the pool and waits (as shared.caller_waiting says); with fewer
// it does the work itself.
FileChunksChain process_paths_skip(PathPiece piece, bool moved, std::uint64_t split_budget,
                                   std::uint64_t minimum_piece_length, const SharedCallState& shared);

// "raise" mode: as "skip", but every failure fails the call.
FileChunksChain process_paths_raise(PathPiece piece, bool moved, std::uint64_t split_budget,
                                    std::uint64_t minimum_piece_length, const SharedCallState& shared);

// Cuts one file; chunk_file in the module, something simpler in tests.
using ChunkOnePath =
    std::function<Result<std::vector<RawChunk>>(std::string_view path, const ChunkingParameters&)>;

// The pool the pieces run on and the per-path function they call.
struct PathWorkers {
    pool::ThreadPool& pool;
    const ChunkOnePath& chunk_one_path;
};

// The same two procedures on a given pool with a given per-path function; the ones above use
// the process-wide pool and chunk_file.
FileChunksChain process_paths_skip(const PathWorkers& workers, PathPiece piece, bool moved,
                                   std::uint64_t split_budget, std::uint64_t minimum_piece_length,
                                   const SharedCallState& shared);
FileChunksChain process_paths_raise(const PathWorkers& workers, PathPiece piece, bool moved,
                                    std::uint64_t split_budget, std::uint64_t minimum_piece_length,
                                    const SharedCallState& shared);

}  // namespace velmora
