/*
 * Implements chunk(). The arguments are extracted and converted into the call's own copies, and
 * the text is cut inside run_detached. Then, back in this function, each raw chunk becomes a
 * record with its own metadata dict, and the records become one list of Chunk objects. The first
 * failure at any step returns its BindingError at once, and nothing made so far survives.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "bindings/arguments.h"
#include "bindings/chunk_object.h"
#include "bindings/function_bodies.h"
#include "bindings/run_detached.h"
#include "chunker.h"

namespace velmora {

BindingResult<OwnedRef> chunk_binding(PyObject*, PyObject* args, PyObject* kwargs) {
    auto extracted = extract_arguments(CHUNK_ARGUMENTS, args, kwargs);
    if (!extracted.ok()) return std::move(extracted).error();
    const ArgumentSlots& slots = extracted.value();

    auto text = text_argument(slots[0]);
    if (!text.ok()) return note_argument_error("text", std::move(text).error());
    auto chunking = chunking_arguments(slots);
    if (!chunking.ok()) return std::move(chunking).error();
    const auto& [max_tokens, overlap, strategy] = chunking.value();

    // The values above are the call's own copies: the caller's objects may change meanwhile.
    auto cut = run_detached([&] { return chunk_text(text.value(), max_tokens, overlap, strategy); });
    if (!cut.ok()) return std::move(cut).error();

    std::vector<RawChunk>& raw_chunks = cut.value();
    // Every record of this call carries the same total, the number of raw chunks. A single text
    // has no source file, so each record gets None there.
    const std::uint64_t total = raw_chunks.size();
    std::vector<ChunkRecord> records;
    records.reserve(raw_chunks.size());
    for (RawChunk& raw : raw_chunks) {
        auto record = make_chunk(std::move(raw), std::nullopt, total, strategy);
        if (!record.ok()) return std::move(record).error();
        records.push_back(std::move(record).value());
    }
    return new_chunk_list(std::move(records));
}

}  // namespace velmora
