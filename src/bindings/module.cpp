// The module _velmora: its definition for multi-phase initialisation, the exec step that fills a
// new module object, and the C entries of the three functions.
#include "bindings/arguments.h"
#include "bindings/call_boundary.h"
#include "bindings/chunk_object.h"
#include "bindings/function_bodies.h"
#include "bindings/owned_ref.h"
#include "bindings/python_api.h"
#include "internal_failure.h"

namespace velmora {
namespace {

// Each C entry only wraps its body in object_boundary, which turns the result into a new
// reference, or a failure into null with an exception set.
PyObject* chunk(PyObject* module, PyObject* args, PyObject* kwargs) {
    return object_boundary([&] { return chunk_binding(module, args, kwargs); });
}

PyObject* chunk_files(PyObject* module, PyObject* args, PyObject* kwargs) {
    return object_boundary([&] { return chunk_files_binding(module, args, kwargs); });
}

PyObject* sentence_boundaries(PyObject* module, PyObject* args, PyObject* kwargs) {
    return object_boundary([&] { return sentence_boundaries_binding(module, args, kwargs); });
}

// The signature line and "--" make the interpreter report the text signature; chunk and
// chunk_files have no further text, so their __doc__ is None.
PyMethodDef chunk_method{"chunk", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(chunk)),
                         METH_VARARGS | METH_KEYWORDS, "chunk(text, max_tokens, overlap=0, strategy=...)\n--\n\n"};

// The cast through void (*)() gets the three-argument function into PyCFunction without a direct
// cast between unrelated function types. METH_KEYWORDS makes the interpreter pass the keyword dict
// as the third argument.
PyMethodDef chunk_files_method{"chunk_files", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(chunk_files)),
                               METH_VARARGS | METH_KEYWORDS,
                               "chunk_files(paths, max_tokens, overlap=0, strategy=..., on_error=...)\n--\n\n"};

PyMethodDef sentence_boundaries_method{"sentence_boundaries",
                                       reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(sentence_boundaries)),
                                       METH_VARARGS | METH_KEYWORDS,
                                       "sentence_boundaries(text)\n"
                                       "--\n"
                                       "\n"
                                       "Internal/unstable: exposes velmora's own Unicode sentence-boundary\n"
                                       "detection as a ground-truth oracle for the benchmark suite's chunk\n"
                                       "boundary correctness comparison (see benchmarks/bench_correctness).\n"
                                       "Not part of the public chunking API and not re-exported from\n"
                                       "python/velmora/__init__ -- reuses this velmora's already-tested\n"
                                       "sentence detection instead of introducing a second, possibly-disagreeing\n"
                                       "\"what counts as a sentence\" implementation just for benchmarking.\n"
                                       "\n"
                                       "Returns character offsets (see ByteToChar), matching Chunk.start/end and\n"
                                       "Python string indexing, not the byte offsets used internally."};

// The module's __all__, made a new list when the module has none.
BindingResult<OwnedRef> all_list(PyObject* module) {
    // A missing __all__ comes back as null with AttributeError set; any other error is passed on
    // below.
    PyObject* found = PyObject_GetAttrString(module, "__all__");
    if (found != nullptr) {
        OwnedRef all = OwnedRef::steal(found);
        // An __all__ that exists but is not a list is reported as a type error, not replaced.
        if (!PyList_Check(all.get())) {
            return type_mismatch_error(all.get(), reinterpret_cast<PyObject*>(&PyList_Type));
        }
        return all;
    }
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return BindingError::fetch();
    PyErr_Clear();
    OwnedRef all = require_object(PyList_New(0));
    // The new list is stored on the module before anything is appended to it, so the appends that
    // follow reach the module's own __all__.
    if (PyObject_SetAttrString(module, "__all__", all.get()) != 0) return BindingError::fetch();
    return all;
}

// Adds one object under one name and appends the name to __all__, whether or not it is there already.
BindingResult<Done> add_to_module(PyObject* module, PyObject* name, PyObject* object) {
    auto all = all_list(module);
    if (!all.ok()) return std::move(all).error();
    // A failed append is treated as internal: the exception is written out as unraisable and then
    // fail_internal is called.
    if (PyList_Append(all.value().get(), name) != 0) {
        PyErr_WriteUnraisable(nullptr);
        fail_internal("could not append __name__ to __all__");
    }
    if (PyObject_SetAttr(module, name, object) != 0) return BindingError::fetch();
    return Done{};
}

BindingResult<Done> add_function(PyObject* module, PyObject* module_name, PyMethodDef& definition) {
    // The function is bound with the module as its self, and module_name becomes its __module__.
    OwnedRef function = require_object(PyCFunction_NewEx(&definition, module, module_name));
    // The name is read back from the function rather than taken from the definition, so the
    // attribute and the __all__ entry match the function's own __name__.
    OwnedRef name = require_object(PyObject_GetAttrString(function.get(), "__name__"));
    VELMORA_CHECK(PyUnicode_Check(name.get()), "a function's __name__ is not a str");
    return add_to_module(module, name.get(), function.get());
}

BindingResult<Done> fill_module(PyObject* module) {
    // Guards the calls below, which need a real module object.
    if (!PyModule_Check(module)) {
        return type_mismatch_error(module, reinterpret_cast<PyObject*>(&PyModule_Type));
    }
    // The Chunk class is built or fetched first; if that fails, no name has been added to the
    // module yet.
    auto chunk_type = chunk_type_object();
    if (!chunk_type.ok()) return std::move(chunk_type).error();
    OwnedRef chunk_name = require_object(PyUnicode_FromString("Chunk"));
    auto added = add_to_module(module, chunk_name.get(), reinterpret_cast<PyObject*>(chunk_type.value()));
    if (!added.ok()) return added;

    // The functions' __module__ is the name under which the module is being imported.
    OwnedRef module_name = OwnedRef::steal(PyModule_GetNameObject(module));
    // PyModule_GetNameObject returns a new reference, or null with an exception set.
    if (!module_name) return BindingError::fetch();
    // Names are added in a fixed order: Chunk, then chunk, chunk_files and sentence_boundaries.
    // The first failure stops the loop and leaves the names added before it in place.
    for (PyMethodDef* definition : {&chunk_method, &chunk_files_method, &sentence_boundaries_method}) {
        added = add_function(module, module_name.get(), *definition);
        if (!added.ok()) return added;
    }
    return Done{};
}

// Returns 0 on success or -1 with an exception set, as the exec slot requires.
int init_module(PyObject* module) {
    return exec_boundary([&] { return fill_module(module); });
}

// There is only an exec slot and no create slot, so the interpreter makes a plain module object
// and hands it to init_module.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(init_module)},
    {0, nullptr},
};

// m_size is 0, so the module keeps no per-module state; the Chunk class lives in a process-wide
// cell instead.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "_velmora", "", 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace velmora

// Returns only the definition. The interpreter then makes the module object and fills it through
// the exec slot.
PyMODINIT_FUNC PyInit__velmora() { return PyModuleDef_Init(&velmora::module_definition); }
