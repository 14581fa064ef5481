#include "bindings/function_bodies.h"
#include "internal_failure.h"

namespace velmora {

BindingResult<OwnedRef> chunk_files_binding(PyObject*, PyObject*, PyObject*) {
    fail_internal("chunk_files is not available yet");
}

}  // namespace velmora
