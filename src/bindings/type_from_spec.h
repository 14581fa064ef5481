#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "bindings/binding_error.h"
#include "bindings/owned_ref.h"
#include "bindings/python_api.h"

namespace velmora {

// A class made from a type specification. A class made without a module name is put in
// "builtins", as the interpreter expects every class name to carry its module before a dot.
struct TypeDescription {
    std::optional<std::string_view> module_name;
    std::string_view name;
    int basic_size = 0;
    unsigned flags = Py_TPFLAGS_DEFAULT;
    std::span<PyType_Slot> slots;  // terminated by {0, nullptr}
};

BindingResult<OwnedRef> new_type_from_spec(const TypeDescription& description);

// The constructor slot of a class that Python code may not instantiate: TypeError
// "cannot create '{}.{}' instances" with the class's __module__ and __qualname__.
PyObject* refuse_construction(PyTypeObject* type, PyObject* args, PyObject* keywords);

}  // namespace velmora
