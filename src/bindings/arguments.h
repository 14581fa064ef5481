#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bindings/binding_error.h"
#include "bindings/python_api.h"

namespace velmora {

// The constant description of one function's parameters. The module's functions have plain
// parameters only: each may be given by position or by keyword, the first `required_count` must be.
struct ArgumentSpec {
    const char* function_name;
    std::span<const char* const> positional;
    std::size_t required_count;
};

inline constexpr const char* chunk_parameters[] = {"text", "max_tokens", "overlap", "strategy"};
inline constexpr const char* chunk_files_parameters[] = {"paths", "max_tokens", "overlap", "strategy", "on_error"};
inline constexpr const char* sentence_boundaries_parameters[] = {"text"};

inline constexpr ArgumentSpec CHUNK_ARGUMENTS{"chunk", chunk_parameters, 2};
inline constexpr ArgumentSpec CHUNK_FILES_ARGUMENTS{"chunk_files", chunk_files_parameters, 2};
inline constexpr ArgumentSpec SENTENCE_BOUNDARIES_ARGUMENTS{"sentence_boundaries", sentence_boundaries_parameters, 1};

// One slot per parameter, in parameter order: absent (null) or the caller's object, borrowed for
// the duration of the call. None is present like any other object.
class ArgumentSlots {
public:
    static constexpr std::size_t capacity = 8;

    PyObject* operator[](std::size_t i) const noexcept { return slots_[i]; }
    PyObject*& operator[](std::size_t i) noexcept { return slots_[i]; }

private:
    std::array<PyObject*, capacity> slots_{};
};

// Matches the positional tuple and the keyword dict (or null) against the description. Its
// TypeErrors name the function, as the interpreter's own do.
BindingResult<ArgumentSlots> extract_arguments(const ArgumentSpec& spec, PyObject* args, PyObject* kwargs);

// A str (or an instance of a subclass) as an owned UTF-8 copy.
BindingResult<std::string> text_argument(PyObject* object);

// An int, or an object with __index__, as an unsigned 64-bit integer.
BindingResult<std::uint64_t> unsigned_argument(PyObject* object);

// TypeError naming the __qualname__ of the object's type and of the expected type.
BindingError type_mismatch_error(PyObject* object, PyObject* expected_type) noexcept;

// Adds the note "while processing '{name}'" where the interpreter's exceptions take notes
// (add_note, CPython 3.11 and later); returns the same error either way.
BindingError note_argument_error(const char* parameter_name, BindingError error);

// An optional parameter's slot: the default when absent (None is a value, not absent), else the
// conversion, whose failure carries the parameter's note.
BindingResult<std::uint64_t> optional_unsigned_argument(PyObject* slot, const char* parameter_name,
                                                        std::uint64_t absent_value);
BindingResult<std::string> optional_text_argument(PyObject* slot, const char* parameter_name, const char* absent_value);

// max_tokens, overlap and strategy as chunk and chunk_files take them, second to fourth in both.
struct ChunkingArguments {
    std::uint64_t max_tokens = 0;
    std::uint64_t overlap = 0;
    std::string strategy;
};

// Converts slots 1 to 3 in order (max_tokens, then overlap, default 0, then strategy, default
// "fixed"); the first failure carries its parameter's note. The values are not checked here.
BindingResult<ChunkingArguments> chunking_arguments(const ArgumentSlots& slots);

}  // namespace velmora
