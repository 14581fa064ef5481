#include <algorithm>
#include <optional>
#include <utility>

#include "bindings/workers/path_walk.h"

namespace velmora {
namespace {

// The budget that both halves of a split carry, or nothing when the piece is walked in one
// loop. A piece that moved to another thread renews its budget, so that idle workers keep
// finding work where work is being taken; one that stayed spends it.
std::optional<std::uint64_t> budget_after_split(std::size_t length, const PieceSplit& split,
                                                std::uint64_t worker_count) {
    if (length / 2 < split.minimum_piece_length) return std::nullopt;
    if (split.moved) return std::max(worker_count, split.budget / 2);
    if (split.budget == 0) return std::nullopt;
    return split.budget / 2;
}

// A piece of one path can never split further; a minimum of 0 would split it forever.
std::uint64_t at_least_one(std::uint64_t minimum_piece_length) {
    return std::max<std::uint64_t>(minimum_piece_length, 1);
}

// Runs the caller's poll while it waits: a stop it asks for, or its exception, stops the call.
void poll_caller(CallState& state) {
    if (state.stopped_by_caller) return;
    try {
        if (!state.caller_waiting->poll()) return;
    } catch (...) {
        state.stop_flag.set();  // the calling thread is ending (or failed): the pool need not finish the rest
        throw;
    }
    state.stopped_by_caller = true;
    state.stop_flag.set();  // no further path starts; the paths in progress run to their end
}

// Runs the two halves of `piece` through the pool's join and links their chains in path order.
template <class WalkHalf>
FileChunksChain join_halves(pool::ThreadPool& pool, PathPiece piece, CallState& state, const WalkHalf& walk_half) {
    const std::size_t half = piece.size() / 2;
    const auto left_half = [&](bool moved) { return walk_half(piece.first(half), moved); };
    const auto right_half = [&](bool moved) { return walk_half(piece.subspan(half), moved); };
    auto [left, right] =
        state.caller_waiting != nullptr
            ? pool.join(left_half, right_half, state.caller_waiting->interval, [&state] { poll_caller(state); })
            : pool.join(left_half, right_half);
    left.append(std::move(right));
    return std::move(left);
}

// The walk of both modes; `fails_call` tells which file errors fail the whole call.
template <class FailsCall>
FileChunksChain walk(const PathWorkers& workers, PathPiece piece, const PieceSplit& split, CallState& state,
                     FailsCall fails_call) {
    if (state.stop_flag.is_set()) return {};
    PieceSplit here = split;
    here.minimum_piece_length = at_least_one(split.minimum_piece_length);
    if (const auto budget = budget_after_split(piece.size(), here, workers.pool.worker_count())) {
        return join_halves(workers.pool, piece, state, [&](PathPiece half, bool half_moved) {
            return walk(workers, half, PieceSplit{half_moved, *budget, here.minimum_piece_length}, state, fails_call);
        });
    }

    std::vector<FileChunks> files;
    files.reserve(piece.size());
    for (const std::string& path : piece) {
        Result<std::vector<RawChunk>> chunks = workers.chunk_one_path(path, state.parameters);
        if (!chunks.ok() && fails_call(chunks.error())) {
            state.first_error_slot.offer(std::move(chunks).error());
            state.stop_flag.set();
            break;
        }
        // The call failed or was stopped meanwhile: what this loop would add is discarded.
        if (state.stop_flag.is_set()) break;
        if (chunks.ok()) files.push_back(FileChunks{&path, std::move(chunks).value()});
        // A call from another thread would otherwise wait for this whole piece, which may be long.
        workers.pool.serve_handed_over();
    }
    return FileChunksChain(std::move(files));
}

}  // namespace

FileChunksChain process_paths_skip(const PathWorkers& workers, PathPiece piece, const PieceSplit& split,
                                   CallState& state) {
    // Only a failure that says nothing about the file fails the call: skipping on would leave
    // out good files as well.
    return walk(workers, piece, split, state, [](const PendingError& error) { return error.resource_exhausted; });
}

FileChunksChain process_paths_raise(const PathWorkers& workers, PathPiece piece, const PieceSplit& split,
                                    CallState& state) {
    return walk(workers, piece, split, state, [](const PendingError&) { return true; });
}

FileChunksChain walk_paths(const PathWorkers& workers, PathPiece piece, const PieceSplit& split, CallState& state) {
    return state.mode == ErrorMode::Skip ? process_paths_skip(workers, piece, split, state)
                                         : process_paths_raise(workers, piece, split, state);
}

ProcessedPaths process_paths(const PathWorkers& workers, PathPiece paths, ErrorMode mode,
                             const ChunkingParameters& parameters, const CallerWaiting* caller_waiting) {
    CallState state(mode, parameters, caller_waiting);
    FileChunksChain chain = walk_paths(workers, paths, PieceSplit{false, workers.pool.worker_count(), 1}, state);

    ProcessedPaths processed;
    if (state.stopped_by_caller) {
        processed.stopped = true;
    } else if (std::optional<PendingError> error = state.first_error_slot.take()) {
        processed.error = std::move(error);
    } else {
        processed.files = std::move(chain).flatten();
    }
    return processed;
}

}  // namespace velmora
