#pragma once

#include "bindings/binding_error.h"
#include "bindings/owned_ref.h"
#include "bindings/python_api.h"

// The bodies of the module's three functions. Each takes the module object, the positional tuple
// and the keyword dict (or null) and runs inside the call boundary with the interpreter lock held.
namespace velmora {

BindingResult<OwnedRef> chunk_binding(PyObject* module, PyObject* args, PyObject* kwargs);
BindingResult<OwnedRef> chunk_files_binding(PyObject* module, PyObject* args, PyObject* kwargs);
BindingResult<OwnedRef> sentence_boundaries_binding(PyObject* module, PyObject* args, PyObject* kwargs);

}  // namespace velmora
