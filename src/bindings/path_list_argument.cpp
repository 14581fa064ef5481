#include "bindings/path_list_argument.h"

#include <algorithm>
#include <cstddef>

#include "bindings/arguments.h"
#include "bindings/owned_ref.h"
#include "bindings/process_cell.h"
#include "internal_failure.h"

namespace velmora {
namespace {

constexpr const char* str_refusal = "a str cannot be extracted into a list of paths; pass a list of paths instead";

// The length of paths only sizes the first reservation; a sequence may report far more items
// than it yields, so the reservation stops here and the list grows as items arrive.
constexpr std::size_t max_initial_capacity = 1 << 16;

ProcessCell sequence_type;

// collections.abc.Sequence, imported at the first paths that is not a sequence and kept.
BindingResult<PyObject*> abstract_sequence_type() {
    if (PyObject* type = sequence_type.get()) return type;
    OwnedRef abc = OwnedRef::steal(PyImport_ImportModule("collections.abc"));
    if (!abc) return BindingError::fetch();
    OwnedRef type = OwnedRef::steal(PyObject_GetAttrString(abc.get(), "Sequence"));
    if (!type) return BindingError::fetch();
    return sequence_type.fill(std::move(type));
}

bool is_str(PyObject* object) { return (PyType_GetFlags(Py_TYPE(object)) & Py_TPFLAGS_UNICODE_SUBCLASS) != 0; }

// One item as the bytes of its path.
BindingResult<std::string> path_bytes(PyObject* item) {
    OwnedRef path = OwnedRef::steal(PyOS_FSPath(item));
    if (!path) return BindingError::fetch();
    if (!is_str(path.get())) return type_mismatch_error(path.get(), reinterpret_cast<PyObject*>(&PyUnicode_Type));
    OwnedRef encoded = OwnedRef::steal(PyUnicode_EncodeFSDefault(path.get()));
    if (!encoded) return BindingError::fetch();
    char* data = nullptr;
    Py_ssize_t size = 0;
    VELMORA_CHECK(PyBytes_AsStringAndSize(encoded.get(), &data, &size) == 0,
                  "the file-system encoding did not give bytes");
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

BindingResult<std::vector<std::string>> path_list_argument(PyObject* paths) {
    if (is_str(paths)) return PendingError{ErrorKind::TypeError, str_refusal};
    if (!PySequence_Check(paths)) {
        auto expected = abstract_sequence_type();
        if (!expected.ok()) return std::move(expected).error();
        return type_mismatch_error(paths, expected.value());
    }

    std::vector<std::string> list;
    const Py_ssize_t length = PyObject_Size(paths);
    if (length < 0) {
        PyErr_Clear();  // no length: iteration alone decides
    } else {
        list.reserve(std::min(static_cast<std::size_t>(length), max_initial_capacity));
    }

    OwnedRef iterator = OwnedRef::steal(PyObject_GetIter(paths));
    if (!iterator) return BindingError::fetch();
    while (PyObject* next = PyIter_Next(iterator.get())) {
        OwnedRef item = OwnedRef::steal(next);
        auto bytes = path_bytes(item.get());
        if (!bytes.ok()) return std::move(bytes).error();
        list.push_back(std::move(bytes).value());
    }
    if (PyErr_Occurred() != nullptr) return BindingError::fetch();  // the iteration failed, not ended
    return list;
}

}  // namespace velmora
