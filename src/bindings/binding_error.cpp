/*
 * Holds a binding error in one of three forms, a pending kind and message, a fetched interpreter
 * exception triple, or a type mismatch keeping the object and the expected type, and turns it into
 * the interpreter's current exception when raised. Messages for pending and mismatch forms are
 * only built at raise time. exception_object raises any unfetched form and fetches it back, so
 * callers get a normalized exception instance they can modify before raising again.
 */
#include "bindings/binding_error.h"

#include "internal_failure.h"

namespace velmora {
namespace {

PyObject* exception_class(ErrorKind kind) noexcept {
    switch (kind) {
    case ErrorKind::ValueError: return PyExc_ValueError;
    case ErrorKind::OSError: return PyExc_OSError;
    case ErrorKind::TypeError: return PyExc_TypeError;
    }
    // Reached only for a value outside the enumerators.
    return PyExc_ValueError;
}

// Sets an instance of `type` made with `message` as its one argument as the current exception.
// The instance is made here, not later by the interpreter, so that its args are exactly (message,).
void raise_with_message(PyObject* type, OwnedRef message) {
    OwnedRef instance = require_object(PyObject_CallFunctionObjArgs(type, message.get(), nullptr));
    // Passing an already built instance makes PyErr_SetObject use it as the exception value
    // directly.
    PyErr_SetObject(type, instance.get());
}

// The __qualname__ of a type, or the fallback text when it cannot be read as a str.
OwnedRef qualified_name(PyObject* type) {
    PyObject* name = PyObject_GetAttrString(type, "__qualname__");
    if (name != nullptr && PyUnicode_Check(name)) return OwnedRef::steal(name);
    Py_XDECREF(name);
    PyErr_Clear();
    return require_object(PyUnicode_FromString("<failed to extract type name>"));
}

}  // namespace

BindingError BindingError::fetch() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // fetch may only be called while an exception is set.
    VELMORA_CHECK(type != nullptr, "an interpreter exception was expected but none is set");
    return BindingError(Fetched{OwnedRef::steal(type), OwnedRef::steal(value), OwnedRef::steal(traceback)});
}

BindingError BindingError::type_mismatch(PyObject* object, PyObject* expected) noexcept {
    return BindingError(TypeMismatch{OwnedRef::borrow(object), OwnedRef::borrow(expected)});
}

// Consumes the error: each branch hands its contents to the interpreter or clears them, so raising
// twice sets nothing meaningful.
void BindingError::raise() && {
    if (auto* pending = std::get_if<PendingError>(&form_)) {
        const std::string& text = pending->message;
        OwnedRef message =
            require_object(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
        raise_with_message(exception_class(pending->kind), std::move(message));
        pending->message = std::string();
        return;
    }
    if (auto* fetched = std::get_if<Fetched>(&form_)) {
        // PyErr_Restore takes over the three references, hence the releases.
        PyErr_Restore(fetched->type.release(), fetched->value.release(), fetched->traceback.release());
        return;
    }
    auto& mismatch = *std::get_if<TypeMismatch>(&form_);
    OwnedRef expected = qualified_name(mismatch.expected.get());
    OwnedRef message;
    // Gives "'None' is not an instance of 'str'" for None, and e.g. "'int' object is not an
    // instance of 'str'" otherwise.
    if (mismatch.object.get() == Py_None) {
        message = require_object(PyUnicode_FromFormat("'None' is not an instance of '%U'", expected.get()));
    } else {
        OwnedRef found = qualified_name(reinterpret_cast<PyObject*>(Py_TYPE(mismatch.object.get())));
        message =
            require_object(PyUnicode_FromFormat("'%U' object is not an instance of '%U'", found.get(), expected.get()));
    }
    mismatch.object.reset();
    mismatch.expected.reset();
    raise_with_message(PyExc_TypeError, std::move(message));
}

PyObject* BindingError::exception_object() {
    if (!std::holds_alternative<Fetched>(form_)) {
        // Raising and fetching back converts a pending or mismatch form into the fetched form.
        std::move(*this).raise();
        *this = fetch();
    }
    auto& fetched = *std::get_if<Fetched>(&form_);
    PyObject* type = fetched.type.release();
    PyObject* value = fetched.value.release();
    PyObject* traceback = fetched.traceback.release();
    PyErr_NormalizeException(&type, &value, &traceback);
    // Normalizing makes `value` an exception instance; the traceback is attached to it so that it
    // survives later raising.
    if (traceback != nullptr) PyException_SetTraceback(value, traceback);
    fetched.type = OwnedRef::steal(type);
    fetched.value = OwnedRef::steal(value);
    fetched.traceback = OwnedRef::steal(traceback);
    // The pointer is borrowed from this error and stays valid only while the error still holds its
    // fetched form.
    return fetched.value.get();
}

}  // namespace velmora
