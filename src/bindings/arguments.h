#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bindings/binding_error.h"
#include "bindings/python_api.h"

namespace velmora {

struct KeywordOnlyParameter {
    const char* name;
    bool required;
};

// The constant description of one function's parameters.
struct ArgumentSpec {
    const char* function_name;
    std::span<const char* const> positional;  // each may be given by position or by keyword
    std::span<const KeywordOnlyParameter> keyword_only;
    std::optional<std::string_view> class_name;  // absent for module-level functions
    std::size_t positional_only_count;
    std::size_t required_count;
};

// The module's functions have plain parameters only: no keyword-only or positional-only
// parameters and no class; extract_arguments handles exactly that.
constexpr bool is_plain(const ArgumentSpec& spec) {
    return spec.keyword_only.empty() && !spec.class_name && spec.positional_only_count == 0 &&
           spec.required_count <= spec.positional.size();
}

inline constexpr const char* chunk_parameters[] = {"text", "max_tokens", "overlap", "strategy"};
inline constexpr const char* chunk_files_parameters[] = {"paths", "max_tokens", "overlap", "strategy", "on_error"};
inline constexpr const char* sentence_boundaries_parameters[] = {"text"};

inline constexpr ArgumentSpec CHUNK_ARGUMENTS{"chunk", chunk_parameters, {}, std::nullopt, 0, 2};
inline constexpr ArgumentSpec CHUNK_FILES_ARGUMENTS{"chunk_files", chunk_files_parameters, {}, std::nullopt, 0, 2};
inline constexpr ArgumentSpec SENTENCE_BOUNDARIES_ARGUMENTS{
    "sentence_boundaries", sentence_boundaries_parameters, {}, std::nullopt, 0, 1};

static_assert(is_plain(CHUNK_ARGUMENTS) && is_plain(CHUNK_FILES_ARGUMENTS) &&
              is_plain(SENTENCE_BOUNDARIES_ARGUMENTS));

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
BindingResult<std::string> optional_text_argument(PyObject* slot, const char* parameter_name,
                                                  const char* absent_value);

}  // namespace velmora
