#include "bindings/type_from_spec.h"

#include <string>

#include "bindings/call_boundary.h"

namespace velmora {
namespace {

// An attribute of a class as a str, or "<unknown>" when it cannot be read as one.
OwnedRef class_attribute_text(PyTypeObject* type, const char* attribute) {
    PyObject* value = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), attribute);
    if (value != nullptr && PyUnicode_Check(value)) return OwnedRef::steal(value);
    Py_XDECREF(value);
    PyErr_Clear();
    return require_object(PyUnicode_FromString("<unknown>"));
}

}  // namespace

BindingResult<OwnedRef> new_type_from_spec(const TypeDescription& description) {
    // The interpreter keeps pointing at the specification's name, so it lives as long as the
    // process, like the class.
    auto* full_name = new std::string(description.module_name.value_or("builtins"));
    full_name->push_back('.');
    full_name->append(description.name);
    PyType_Spec spec{full_name->c_str(), description.basic_size, 0, description.flags, description.slots.data()};
    PyObject* type = PyType_FromSpec(&spec);
    if (type == nullptr) {
        delete full_name;
        return BindingError::fetch();
    }
    return OwnedRef::steal(type);
}

PyObject* refuse_construction(PyTypeObject* type, PyObject*, PyObject*) {
    return object_boundary([&]() -> BindingResult<OwnedRef> {
        OwnedRef module_name = class_attribute_text(type, "__module__");
        OwnedRef qualified_name = class_attribute_text(type, "__qualname__");
        PyErr_Format(PyExc_TypeError, "cannot create '%U.%U' instances", module_name.get(), qualified_name.get());
        return BindingError::fetch();
    });
}

}  // namespace velmora
