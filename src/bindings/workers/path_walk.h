#pragma once

#include <cstdint>

#include "bindings/workers/file_chunks_chain.h"
#include "bindings/workers/first_error_slot.h"
#include "bindings/workers/process_paths.h"
#include "bindings/workers/stop_flag.h"

// The inside of process_paths: how a call's path list is split over the pool and walked. Only
// the workers' own sources and the tests of the splitting rules include this.
namespace velmora {

// What the pieces of one call share; it lives in process_paths's frame for the whole call.
struct CallState {
    CallState(ErrorMode mode, const ChunkingParameters& parameters,
              const CallerWaiting* caller_waiting = nullptr) noexcept
        : mode(mode), parameters(parameters), caller_waiting(caller_waiting) {}

    ErrorMode mode;
    const ChunkingParameters& parameters;
    const CallerWaiting* caller_waiting = nullptr;  // none: the calling thread just waits

    // Set by a failure that fails the call and by a stop of the caller's. A piece that starts
    // after it is set reads nothing; a file in progress runs to its end, and no further file of
    // its piece starts.
    StopFlag stop_flag;
    FirstErrorSlot first_error_slot;
    bool stopped_by_caller = false;  // only the calling thread touches it
};

// Where a piece stands in the splitting. The whole list starts not moved, with a budget of the
// pool's worker count W and a minimum piece length of 1. A piece splits into halves while each
// half holds at least the minimum piece length of paths (a minimum of 0 counts as 1) and, for a
// piece that stayed on the thread that split it, while its budget lasts; each split halves the
// budget, and a half that another thread took renews it to at least W.
struct PieceSplit {
    bool moved = false;
    std::uint64_t budget = 0;
    std::uint64_t minimum_piece_length = 1;
};

// Walks `piece` as the call's mode says, splitting it through the pool's joins. The chain holds
// the piece's files that succeeded, in path order; after a failure or a stop it may still hold
// results of files before and behind the failing one, which process_paths discards.
FileChunksChain walk_paths(const PathWorkers& workers, PathPiece piece, const PieceSplit& split, CallState& state);

// The two walks that walk_paths picks from. "skip": a file that fails is left out, unless its
// error is the process's or the system's (PendingError::resource_exhausted), which fails the
// call. "raise": every failure fails the call.
FileChunksChain process_paths_skip(const PathWorkers& workers, PathPiece piece, const PieceSplit& split,
                                   CallState& state);
FileChunksChain process_paths_raise(const PathWorkers& workers, PathPiece piece, const PieceSplit& split,
                                    CallState& state);

}  // namespace velmora
