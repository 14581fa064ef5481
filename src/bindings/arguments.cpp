/*
 * Binds a Python call's positional tuple and keyword dict to the parameter slots an ArgumentSpec
 * describes, then converts single slots into C++ values. extract_arguments fills slots from
 * positions first, then from keywords, and only then checks the required ones. Most of its
 * TypeErrors are PendingError messages built here; the unexpected-keyword one is formatted by the
 * interpreter and fetched. The optional_ converters give defaults for null slots and attach a
 * parameter note through note_argument_error, and chunking_arguments chains them over slots 1 to
 * 3, stopping at the first failure.
 */
#include "bindings/arguments.h"

#include <optional>
#include <vector>

#include "bindings/owned_ref.h"
#include "internal_failure.h"

namespace velmora {
namespace {

// "chunk()": the name the messages show.
std::string full_name(const ArgumentSpec& spec) { return std::string(spec.function_name) + "()"; }

PendingError type_error(std::string message) { return PendingError{ErrorKind::TypeError, std::move(message)}; }

// For CHUNK_ARGUMENTS (2 required of 4) and 5 given, this reads "chunk() takes from 2 to 4
// positional arguments but 5 were given".
PendingError too_many_positional(const ArgumentSpec& spec, std::size_t given) {
    const char* verb = given == 1 ? "was" : "were";
    std::string message = full_name(spec) + " takes ";
    if (spec.required_count == spec.positional.size()) {
        message += std::to_string(spec.required_count);
    } else {
        message += "from " + std::to_string(spec.required_count) + " to " + std::to_string(spec.positional.size());
    }
    message += " positional arguments but " + std::to_string(given) + " " + verb + " given";
    return type_error(std::move(message));
}

// The keyword's name goes through str(), so it is formatted by the interpreter: it need not be
// encodable as UTF-8.
BindingError unexpected_keyword(const ArgumentSpec& spec, PyObject* name) {
    PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", full_name(spec).c_str(), name);
    return BindingError::fetch();
}

PendingError multiple_values(const ArgumentSpec& spec, const char* parameter) {
    return type_error(full_name(spec) + " got multiple values for argument '" + parameter + "'");
}

// Lists every missing required parameter, not only the first: chunk() called with nothing gives
// "chunk() missing 2 required positional arguments: 'text' and 'max_tokens'".
PendingError missing_required(const ArgumentSpec& spec, const ArgumentSlots& slots) {
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < spec.required_count; ++i) {
        if (slots[i] == nullptr) missing.push_back(spec.positional[i]);
    }
    std::string message = full_name(spec) + " missing " + std::to_string(missing.size()) + " required positional " +
                          (missing.size() == 1 ? "argument" : "arguments") + ": ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // Two names are joined by " and "; three or more by ", " with ", and " before the last.
        if (i > 0) message += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
        message += "'";
        message += missing[i];
        message += "'";
    }
    return type_error(std::move(message));
}

// The slot of the parameter that `name` names, or none. The parameter names are ASCII, so
// comparing code points with them equals comparing the UTF-8 bytes; a name that cannot be
// encoded as UTF-8 (a lone surrogate) names no parameter.
std::optional<std::size_t> parameter_slot(const ArgumentSpec& spec, PyObject* name) {
    // A key that is not a str names no parameter, so the caller reports it as an unexpected
    // keyword.
    if (!PyUnicode_Check(name)) return std::nullopt;
    for (std::size_t i = 0; i < spec.positional.size(); ++i) {
        if (PyUnicode_CompareWithASCIIString(name, spec.positional[i]) == 0) return i;
    }
    return std::nullopt;
}

}  // namespace

BindingResult<ArgumentSlots> extract_arguments(const ArgumentSpec& spec, PyObject* args, PyObject* kwargs) {
    // The slot array has a fixed capacity, so a spec with more parameters could not be bound at
    // all.
    VELMORA_CHECK(spec.required_count <= spec.positional.size() && spec.positional.size() <= ArgumentSlots::capacity,
                  "an argument description that extract_arguments does not handle");
    ArgumentSlots slots;
    // PyTuple_Size returns -1 when `args` is not a tuple.
    const Py_ssize_t given = PyTuple_Size(args);
    VELMORA_CHECK(given >= 0, "the positional arguments are not a tuple");
    const auto positional_count = static_cast<std::size_t>(given);
    // Slots hold borrowed tuple items; the bound on spec.positional.size() keeps these writes
    // inside the spec even when too many were given, which is reported just after.
    for (std::size_t i = 0; i < positional_count && i < spec.positional.size(); ++i) {
        slots[i] = PyTuple_GetItem(args, static_cast<Py_ssize_t>(i));
    }
    if (positional_count > spec.positional.size()) return too_many_positional(spec, positional_count);

    if (kwargs != nullptr) {
        Py_ssize_t position = 0;
        PyObject* name = nullptr;
        PyObject* value = nullptr;
        // Keywords are checked in dict order, so when several are wrong, the first one met decides
        // the error.
        while (PyDict_Next(kwargs, &position, &name, &value)) {
            const auto slot = parameter_slot(spec, name);
            if (!slot) return unexpected_keyword(spec, name);
            // A keyword naming a slot already filled by position is a duplicate.
            if (slots[*slot] != nullptr) return multiple_values(spec, spec.positional[*slot]);
            slots[*slot] = value;
        }
    }

    // Only the first required_count slots must be filled; later null slots mean the parameter was
    // absent.
    for (std::size_t i = 0; i < spec.required_count; ++i) {
        if (slots[i] == nullptr) return missing_required(spec, slots);
    }
    return slots;
}

BindingResult<std::string> text_argument(PyObject* object) {
    // Accepts str and its subclasses by the type flag; any other type gets a mismatch error whose
    // message is built only when raised.
    if ((PyType_GetFlags(Py_TYPE(object)) & Py_TPFLAGS_UNICODE_SUBCLASS) == 0) {
        return type_mismatch_error(object, reinterpret_cast<PyObject*>(&PyUnicode_Type));
    }
    PyObject* encoded = PyUnicode_AsUTF8String(object);  // strict: a lone surrogate fails here
    if (encoded == nullptr) return BindingError::fetch();
    OwnedRef bytes = OwnedRef::steal(encoded);
    char* data = nullptr;
    Py_ssize_t size = 0;
    // `data` points into the bytes object, so it is copied into the std::string before `bytes`
    // drops its reference at return.
    VELMORA_CHECK(PyBytes_AsStringAndSize(bytes.get(), &data, &size) == 0, "UTF-8 encoding did not give bytes");
    return std::string(data, static_cast<std::size_t>(size));
}

BindingResult<std::uint64_t> unsigned_argument(PyObject* object) {
    OwnedRef index;
    // Non-int objects go through __index__ (a float fails there with TypeError); `index` keeps the
    // result alive while `object` points at it.
    if ((PyType_GetFlags(Py_TYPE(object)) & Py_TPFLAGS_LONG_SUBCLASS) == 0) {
        index = OwnedRef::steal(PyNumber_Index(object));
        if (!index) return BindingError::fetch();
        object = index.get();
    }
    // Negative ints and ints above 2**64 - 1 fail here with the interpreter's OverflowError.
    const unsigned long long value = PyLong_AsUnsignedLongLong(object);
    // All ones is also 2**64 - 1, a valid value: only a set exception makes it a failure.
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) return BindingError::fetch();
    return static_cast<std::uint64_t>(value);
}

BindingError type_mismatch_error(PyObject* object, PyObject* expected_type) noexcept {
    return BindingError::type_mismatch(object, expected_type);
}

BindingError note_argument_error(const char* parameter_name, BindingError error) {
    OwnedRef note = require_object(PyUnicode_FromFormat("while processing '%s'", parameter_name));
    // exception_object turns any form of the error into an interpreter exception instance, since
    // the note is added through that instance's own method.
    PyObject* exception = error.exception_object();
    PyObject* add_note = PyObject_GetAttrString(exception, "add_note");
    if (add_note == nullptr) {
        PyErr_Clear();  // CPython before 3.11: exceptions take no notes
        return error;
    }
    PyObject* added = PyObject_CallFunctionObjArgs(add_note, note.get(), nullptr);
    Py_DECREF(add_note);
    if (added == nullptr) {
        PyErr_Clear();  // a failing note never replaces the argument's error
    } else {
        Py_DECREF(added);
    }
    return error;
}

BindingResult<std::uint64_t> optional_unsigned_argument(PyObject* slot, const char* parameter_name,
                                                        std::uint64_t absent_value) {
    // Only a null slot takes the default; None is converted and fails like any other non-integer.
    if (slot == nullptr) return absent_value;
    auto converted = unsigned_argument(slot);
    if (!converted.ok()) return note_argument_error(parameter_name, std::move(converted).error());
    return converted;
}

BindingResult<std::string> optional_text_argument(PyObject* slot, const char* parameter_name,
                                                  const char* absent_value) {
    if (slot == nullptr) return std::string(absent_value);
    auto converted = text_argument(slot);
    if (!converted.ok()) return note_argument_error(parameter_name, std::move(converted).error());
    return converted;
}

BindingResult<ChunkingArguments> chunking_arguments(const ArgumentSlots& slots) {
    // max_tokens is required, so extract_arguments has already ensured this slot is filled; its
    // failure still needs its note added here.
    auto max_tokens = unsigned_argument(slots[1]);
    if (!max_tokens.ok()) return note_argument_error("max_tokens", std::move(max_tokens).error());
    auto overlap = optional_unsigned_argument(slots[2], "overlap", 0);
    // The optional converters already attached their notes, so their errors pass through
    // unchanged.
    if (!overlap.ok()) return std::move(overlap).error();
    auto strategy = optional_text_argument(slots[3], "strategy", "fixed");
    if (!strategy.ok()) return std::move(strategy).error();
    return ChunkingArguments{max_tokens.value(), overlap.value(), std::move(strategy).value()};
}

}  // namespace velmora
