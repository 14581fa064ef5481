/*
 * Turns the result of a creating interpreter call into an OwnedRef, failing internally when it is
 * null.
 */
#include "bindings/owned_ref.h"

#include "internal_failure.h"

namespace velmora {

OwnedRef require_object(PyObject* object, std::source_location where) {
    if (object == nullptr) {
        // Reports the pending exception before failing, so that it is not left set.
        if (PyErr_Occurred() != nullptr) PyErr_WriteUnraisable(nullptr);
        fail_internal("PyObject pointer is null", where);
    }
    return OwnedRef::steal(object);
}

}  // namespace velmora
