#include <algorithm>
#include <optional>
#include <utility>

#include "bindings/workers/process_paths.h"

namespace velmora {
namespace {

// The budget that both halves of a split carry, or nothing when the piece is walked in one
// loop. A piece that moved to another thread renews its budget, so that idle workers keep
// finding work where work is being taken; one that stayed spends it.
std::optional<std::uint64_t> budget_after_split(std::size_t length, bool moved, std::uint64_t budget,
                                                std::uint64_t minimum_piece_length,
                                                std::uint64_t worker_count) {
    if (length / 2 < minimum_piece_length) return std::nullopt;
    if (moved) return std::max(worker_count, budget / 2);
    if (budget == 0) return std::nullopt;
    return budget / 2;
}

// A piece of one path can never split further; a minimum of 0 would split it forever.
std::uint64_t at_least_one(std::uint64_t minimum_piece_length) {
    return std::max<std::uint64_t>(minimum_piece_length, 1);
}

// Runs the two halves of `piece` through the pool's join and links their chains in path order.
template <class ProcessHalf>
FileChunksChain join_halves(pool::ThreadPool& pool, PathPiece piece, const CallerWaiting* caller_waiting,
                            const ProcessHalf& process_half) {
    const std::size_t half = piece.size() / 2;
    const auto left_half = [&](bool moved) { return process_half(piece.first(half), moved); };
    const auto right_half = [&](bool moved) { return process_half(piece.subspan(half), moved); };
    auto [left, right] = caller_waiting != nullptr
                             ? pool.join(left_half, right_half, caller_waiting->interval, caller_waiting->poll)
                             : pool.join(left_half, right_half);
    left.append(std::move(right));
    return std::move(left);
}

// The procedure of both modes; `fails_call` tells which file errors fail the whole call.
template <class FailsCall>
FileChunksChain process_paths(const PathWorkers& workers, PathPiece piece, bool moved, std::uint64_t split_budget,
                              std::uint64_t minimum_piece_length, const SharedCallState& shared,
                              FailsCall fails_call) {
    if (shared.stop_flag.is_set()) return {};
    minimum_piece_length = at_least_one(minimum_piece_length);
    if (const auto budget = budget_after_split(piece.size(), moved, split_budget, minimum_piece_length,
                                               workers.pool.worker_count())) {
        return join_halves(workers.pool, piece, shared.caller_waiting, [&](PathPiece half, bool half_moved) {
            return process_paths(workers, half, half_moved, *budget, minimum_piece_length, shared, fails_call);
        });
    }

    std::vector<FileChunks> files;
    files.reserve(piece.size());
    for (const std::string& path : piece) {
        Result<std::vector<RawChunk>> chunks = workers.chunk_one_path(path, shared.parameters);
        if (!chunks.ok() && fails_call(chunks.error())) {
            shared.first_error_slot.offer(std::move(chunks).error());
            shared.stop_flag.set();
            break;
        }
        // The call failed or was interrupted meanwhile: what this loop would add is discarded.
        if (shared.stop_flag.is_set()) break;
        if (chunks.ok()) files.push_back(FileChunks{&path, std::move(chunks).value()});
    }
    return FileChunksChain(std::move(files));
}

}  // namespace

FileChunksChain process_paths_skip(const PathWorkers& workers, PathPiece piece, bool moved,
                                   std::uint64_t split_budget, std::uint64_t minimum_piece_length,
                                   const SharedCallState& shared) {
    // Only a failure that says nothing about the file fails the call: skipping on would leave
    // out good files as well.
    return process_paths(workers, piece, moved, split_budget, minimum_piece_length, shared,
                         [](const PendingError& error) { return error.resource_exhausted; });
}

FileChunksChain process_paths_raise(const PathWorkers& workers, PathPiece piece, bool moved,
                                    std::uint64_t split_budget, std::uint64_t minimum_piece_length,
                                    const SharedCallState& shared) {
    return process_paths(workers, piece, moved, split_budget, minimum_piece_length, shared,
                         [](const PendingError&) { return true; });
}

}  // namespace velmora
