#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/arguments.h"
#include "bindings/chunk_object.h"
#include "bindings/function_bodies.h"
#include "bindings/path_list_argument.h"
#include "bindings/run_detached.h"
#include "bindings/workers/process_paths.h"
#include "chunker.h"
#include "unicode/utf8_validate.h"

namespace velmora {
namespace {

// How often the calling thread, while it waits for the pool, runs the pending signal handlers:
// often enough that Ctrl-C is felt at once, seldom enough to cost nothing.
constexpr std::chrono::milliseconds signal_check_interval{20};

// What the work with files hands back: the files that succeeded in path order, or the error
// that failed the call (a file's, or that of a signal handler).
struct GatheredFiles {
    std::vector<FileChunks> files;
    std::optional<BindingError> error;
};

// Runs with the interpreter lock released: touches only the owned copies, and Python only
// inside caller.with_lock.
GatheredFiles process_files(DetachedThread& caller, const std::vector<std::string>& paths, ErrorMode mode,
                            const ChunkingParameters& parameters) {
    std::optional<BindingError> interruption;
    const CallerWaiting waiting{signal_check_interval, [&] {
                                    caller.with_lock([&] {
                                        if (PyErr_CheckSignals() != 0) interruption.emplace(BindingError::fetch());
                                    });
                                    return interruption.has_value();
                                }};
    ProcessedPaths processed = process_paths(paths, mode, parameters, &waiting);
    if (interruption) return GatheredFiles{{}, std::move(interruption)};
    if (processed.error) return GatheredFiles{{}, BindingError(std::move(*processed.error))};
    return GatheredFiles{std::move(processed.files), std::nullopt};
}

}  // namespace

BindingResult<OwnedRef> chunk_files_binding(PyObject*, PyObject* args, PyObject* kwargs) {
    auto extracted = extract_arguments(CHUNK_FILES_ARGUMENTS, args, kwargs);
    if (!extracted.ok()) return std::move(extracted).error();
    const ArgumentSlots& slots = extracted.value();

    auto paths = path_list_argument(slots[0]);
    if (!paths.ok()) return note_argument_error("paths", std::move(paths).error());
    auto chunking = chunking_arguments(slots);
    if (!chunking.ok()) return std::move(chunking).error();
    const auto& [max_tokens, overlap, strategy] = chunking.value();
    auto on_error_given = optional_text_argument(slots[4], "on_error", "raise");
    if (!on_error_given.ok()) return std::move(on_error_given).error();
    const std::string on_error = std::move(on_error_given).value();

    // Checked here, before any file is touched and before the pool is asked for anything.
    ErrorMode mode;
    if (on_error == "skip") {
        mode = ErrorMode::Skip;
    } else if (on_error == "raise") {
        mode = ErrorMode::Raise;
    } else {
        return value_error("unknown on_error '" + on_error + "'; expected 'raise' or 'skip'");
    }
    if (auto invalid = check_chunking_arguments(max_tokens, overlap, strategy)) return std::move(*invalid);

    const ChunkingParameters parameters{max_tokens, overlap, strategy};
    GatheredFiles gathered =
        run_detached([&](DetachedThread& caller) { return process_files(caller, paths.value(), mode, parameters); });
    if (gathered.error) return std::move(*gathered.error);

    std::uint64_t total = 0;
    for (const FileChunks& file : gathered.files) total += file.chunks.size();
    std::vector<ChunkRecord> records;
    records.reserve(total);
    for (FileChunks& file : gathered.files) {
        const std::string_view path = *file.path;
        const std::optional<std::string_view> source_file =
            unicode::is_valid_utf8(path) ? std::optional<std::string_view>(path) : std::nullopt;
        const std::uint64_t total_chunks = file.chunks.size();
        for (RawChunk& raw : file.chunks) {
            auto record = make_chunk(std::move(raw), source_file, total_chunks, strategy);
            if (!record.ok()) return std::move(record).error();
            records.push_back(std::move(record).value());
        }
    }
    return new_chunk_list(std::move(records));
}

}  // namespace velmora
