/*
 * Reports internal failures to standard error and raises them as a dedicated exception. The
 * exception class derives from BaseException, is created at the first raise, and is kept in a
 * process-wide cell. The two functions are independent: the call boundary runs the report first
 * and then the raise.
 */
#include "bindings/internal_error.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

#include "bindings/owned_ref.h"
#include "bindings/process_cell.h"
#include "bindings/python_api.h"

namespace velmora {
namespace {

constexpr const char* internal_error_name = "velmora.InternalFailure";
constexpr const char* internal_error_doc =
    "Raised when velmora's native code fails: an internal invariant of the module was violated,\n"
    "which is a fault of velmora, not of the caller. A report of the failure has been written to\n"
    "standard error.\n"
    "\n"
    "Like SystemExit, it derives from BaseException and not from Exception, so that it normally\n"
    "propagates through the whole stack and ends the interpreter.";
constexpr std::string_view message_without_text = "velmora's native code failed";

ProcessCell internal_error_class;

// Used where even the failure path cannot go on; Py_FatalError ends the process.
[[noreturn]] void give_up(const char* what) { Py_FatalError(what); }

}  // namespace

void report_internal_failure(std::string_view message, const std::source_location* where) noexcept {
    // Starts as "?" so that some name is printed even if none is written into the buffer.
    char thread_name[64] = "?";
    pthread_getname_np(pthread_self(), thread_name, sizeof thread_name);
    const long thread_id = static_cast<long>(gettid());
    if (where != nullptr) {
        std::fprintf(stderr, "velmora: internal failure on thread '%s' (id %ld) at %s:%u in %s\n", thread_name,
                     thread_id, where->file_name(), static_cast<unsigned>(where->line()), where->function_name());
    } else {
        std::fprintf(stderr, "velmora: internal failure on thread '%s' (id %ld), source position unknown\n",
                     thread_name, thread_id);
    }
    // An empty message is replaced by the fixed text, and raise_internal_error does the same, so
    // the report and the exception always carry a message.
    if (message.empty()) message = message_without_text;
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fputs(
        "velmora: for a trace of the native calls, run the program under gdb with 'catch throw' and type "
        "'bt' when it stops\n",
        stderr);
    std::fflush(stderr);
}

void raise_internal_error(std::string_view message) noexcept {
    if (message.empty()) message = message_without_text;
    PyObject* type = internal_error_class.get();
    if (type == nullptr) {
        PyObject* made =
            PyErr_NewExceptionWithDoc(internal_error_name, internal_error_doc, PyExc_BaseException, nullptr);
        if (made == nullptr) give_up("velmora: could not create its internal-error exception class");
        type = internal_error_class.fill(OwnedRef::steal(made));
    }
    // "replace" turns invalid UTF-8 into replacement characters, so the text of any std::exception
    // still decodes.
    PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
    if (text == nullptr) give_up("velmora: could not create the message of an internal failure");
    // The instance is built here so that the raised exception already carries the message as its
    // one argument.
    PyObject* instance = PyObject_CallFunctionObjArgs(type, text, nullptr);
    Py_DECREF(text);
    if (instance == nullptr) give_up("velmora: could not create an internal-error exception");
    // PyErr_SetObject takes its own references, which is why the local ones are dropped right
    // after.
    PyErr_SetObject(type, instance);
    Py_DECREF(instance);
}

}  // namespace velmora
