#pragma once

#include "bindings/owned_ref.h"
#include "bindings/python_api.h"

namespace velmora {

// A Python object made once per process and kept until the process ends (the class Chunk, the
// internal-error exception, collections.abc.Sequence). Cells are read and filled with the
// interpreter lock held. Making the object may run Python code that lets another thread in,
// which may fill the cell first: the object made first is kept and the later one dropped, so
// every caller sees the same object and no thread ever waits on another.
class ProcessCell {
public:
    PyObject* get() const noexcept { return object_; }

    PyObject* fill(OwnedRef made) noexcept {
        if (object_ == nullptr) object_ = made.release();
        return object_;
    }

private:
    PyObject* object_ = nullptr;  // one reference, never released
};

}  // namespace velmora
