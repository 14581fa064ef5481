// The call boundary and the release of references, driven from C++ inside an embedded interpreter:
// the failure paths that Python code cannot reach (internal failures, an interpreter that returns
// no object, deallocation while an exception is pending) and the deferred release queue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "bindings/binding_error.h"
#include "bindings/call_boundary.h"
#include "bindings/deferred_release.h"
#include "bindings/owned_ref.h"
#include "bindings/python_api.h"
#include "bindings/run_detached.h"
#include "internal_failure.h"

// The embedded interpreter keeps memory until the process ends; that is not a leak of ours.
// Visible, so that the sanitizer run-time finds it despite the hidden-by-default build.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    // Only leak detection is switched off; every other sanitizer option keeps its default.
    return "detect_leaks=0";
}

// Declared here so that exec_step can call the module's init function directly and reach its exec
// slot without an import.
PyMODINIT_FUNC PyInit__velmora();

namespace velmora {
namespace {

// A global environment: SetUp runs once before the first test, so the interpreter and the
// unraisable list in __main__ are shared by every test.
class Interpreter : public testing::Environment {
public:
    void SetUp() override {
        Py_Initialize();  // this thread now holds the interpreter lock, for every test
        // Each unraisable exception is recorded as a pair of its type name and its text, so a test
        // can compare the list's repr, e.g. [('MemoryError', 'no room')].
        run_python(
            "import sys\n"
            "unraisable = []\n"
            "sys.unraisablehook = lambda u: unraisable.append((u.exc_type.__name__, str(u.exc_value)))\n");
    }

    // Runs statements with __main__'s dictionary as both globals and locals, so names defined
    // here, such as unraisable, stay visible to evaluate later; an ASSERT failure returns only
    // from this function.
    static void run_python(const char* code) {
        PyObject* compiled = Py_CompileString(code, "<test>", Py_file_input);
        ASSERT_NE(compiled, nullptr);
        PyObject* result = PyEval_EvalCode(compiled, main_dict(), main_dict());
        Py_DECREF(compiled);
        ASSERT_NE(result, nullptr);
        Py_DECREF(result);
    }

    // Both calls return borrowed references, so callers must not release the dictionary.
    static PyObject* main_dict() { return PyModule_GetDict(PyImport_AddModule("__main__")); }
};

const auto* const interpreter = testing::AddGlobalTestEnvironment(new Interpreter);

// A new reference to the value of a Python expression.
PyObject* evaluate(const char* expression) {
    // EXPECT rather than ASSERT, because an ASSERT can only return from a function returning void.
    PyObject* compiled = Py_CompileString(expression, "<test>", Py_eval_input);
    EXPECT_NE(compiled, nullptr);
    PyObject* result = PyEval_EvalCode(compiled, Interpreter::main_dict(), Interpreter::main_dict());
    Py_DECREF(compiled);
    EXPECT_NE(result, nullptr);
    return result;
}

std::string text_of(PyObject* object) {
    PyObject* text = PyObject_Str(object);
    PyObject* bytes = PyUnicode_AsUTF8String(text);
    // PyBytes_AsString points into `bytes`, so the text is copied before `bytes` is released; the
    // copy stops at the first NUL byte.
    std::string result = PyBytes_AsString(bytes);
    Py_DECREF(bytes);
    Py_DECREF(text);
    return result;
}

std::string repr_of_expression(const char* expression) {
    PyObject* value = evaluate(expression);
    PyObject* repr = PyObject_Repr(value);
    std::string result = text_of(repr);
    Py_DECREF(repr);
    Py_DECREF(value);
    return result;
}

// The current exception, taken from the interpreter.
struct Raised {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;

    // Taking the exception clears the error indicator, which TearDown needs empty; normalizing
    // makes the value an instance of the type, so args and str work on it.
    Raised() {
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
    }
    ~Raised() {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
    }
    // A subtype check, so an exception of a derived class counts too; false when nothing was
    // pending.
    bool is(PyObject* expected) const {
        return type != nullptr &&
               PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(type), reinterpret_cast<PyTypeObject*>(expected));
    }
    std::string message() const { return value ? text_of(value) : ""; }
    // The repr of the exception's args tuple, e.g. "('key', 2)" for KeyError('key', 2).
    std::string args() const {
        PyObject* args = PyObject_GetAttrString(value, "args");
        PyObject* repr = PyObject_Repr(args);
        std::string result = text_of(repr);
        Py_DECREF(repr);
        Py_DECREF(args);
        return result;
    }
    std::string type_attribute(const char* name) const {
        PyObject* attribute = PyObject_GetAttrString(type, name);
        std::string result = text_of(attribute);
        Py_DECREF(attribute);
        return result;
    }
};

// Every test runs as if inside one boundary frame, as the module's code always does.
class Boundary : public testing::Test {
protected:
    // The list is cleared so each test sees only its own unraisable exceptions; frame_ already
    // exists here, so the recorded count includes it.
    void SetUp() override {
        Interpreter::run_python("unraisable.clear()");
        count_before_ = lock_held_count();
    }
    // Every test must leave the count as SetUp found it and must have taken any exception it
    // caused.
    void TearDown() override {
        EXPECT_EQ(lock_held_count(), count_before_);
        EXPECT_EQ(PyErr_Occurred(), nullptr);
        PyErr_Clear();
    }

    LockHeldFrame frame_;
    std::int64_t count_before_ = 0;
};

// The boundary around a body that fails internally with `message`; the tests expect nullptr with
// the exception set.
PyObject* failing_call(const char* message) {
    return object_boundary([&]() -> BindingResult<OwnedRef> { fail_internal(message); });
}

TEST_F(Boundary, InternalFailureBecomesTheInternalErrorExceptionAfterAReport) {
    testing::internal::CaptureStderr();
    // The report must name the line of the fail_internal call, one line below this one.
    const int line = __LINE__ + 1;
    PyObject* result = object_boundary([&]() -> BindingResult<OwnedRef> { fail_internal("invariant broken"); });
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, nullptr);

    Raised raised;
    EXPECT_TRUE(raised.is(PyExc_BaseException));
    // The class derives from BaseException directly, so a Python except Exception clause does not
    // catch it.
    EXPECT_FALSE(raised.is(PyExc_Exception));
    EXPECT_EQ(raised.type_attribute("__bases__"), "(<class 'BaseException'>,)");
    EXPECT_EQ(raised.type_attribute("__module__") + "." + raised.type_attribute("__name__"), "velmora.InternalFailure");
    EXPECT_NE(raised.type_attribute("__doc__").find("BaseException"), std::string::npos);
    EXPECT_EQ(raised.args(), "('invariant broken',)");

    // The report gives the thread's name and kernel thread id, the failure's file and line, the
    // message on a line of its own, and mentions gdb.
    EXPECT_NE(report.find("velmora: internal failure on thread '"), std::string::npos) << report;
    EXPECT_NE(report.find("(id " + std::to_string(gettid()) + ")"), std::string::npos) << report;
    EXPECT_NE(report.find("call_boundary_test.cpp:" + std::to_string(line)), std::string::npos) << report;
    EXPECT_NE(report.find("\ninvariant broken\n"), std::string::npos) << report;
    EXPECT_NE(report.find("gdb"), std::string::npos) << report;
}

TEST_F(Boundary, TheInternalErrorClassIsMadeOnce) {
    testing::internal::CaptureStderr();
    // Each exception is taken into a Raised before the next call, so the second boundary starts
    // with nothing pending; both must share one type object.
    failing_call("first");
    Raised first;
    failing_call("second");
    Raised second;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.type, second.type);
    EXPECT_EQ(second.message(), "second");
}

TEST_F(Boundary, FailuresWithoutTextOrPositionGetAFixedText) {
    testing::internal::CaptureStderr();
    // An empty message is replaced by a fixed text; a standard exception keeps its what() as the
    // message, and as it carries no position the report says so.
    EXPECT_EQ(failing_call(""), nullptr);
    Raised empty;
    PyObject* result = object_boundary([&]() -> BindingResult<OwnedRef> { throw std::length_error("too long"); });
    Raised foreign;
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(empty.message(), "velmora's native code failed");
    EXPECT_EQ(foreign.message(), "too long");
    EXPECT_NE(report.find("source position unknown\ntoo long\n"), std::string::npos) << report;
}

TEST_F(Boundary, PendingErrorsBecomeInstancesOfTheirKind) {
    const struct {
        ErrorKind kind;
        PyObject* type;
    } kinds[] = {{ErrorKind::ValueError, PyExc_ValueError},
                 {ErrorKind::OSError, PyExc_OSError},
                 {ErrorKind::TypeError, PyExc_TypeError}};
    // Each kind must map to exactly the built-in type, not a subclass, with the message as the
    // only argument.
    for (const auto& [kind, type] : kinds) {
        PyObject* result = object_boundary([&]() -> BindingResult<OwnedRef> {
            return PendingError{kind, "max_tokens must be greater than 0"};
        });
        EXPECT_EQ(result, nullptr);
        Raised raised;
        EXPECT_EQ(raised.type, type);
        EXPECT_EQ(raised.args(), "('max_tokens must be greater than 0',)");
    }
}

TEST_F(Boundary, ATakenExceptionIsRestoredUnchanged) {
    // evaluate's reference keeps the instance alive, so the pointer comparison after the boundary
    // proves the same object came back.
    PyObject* original = evaluate("KeyError('key', 2)");
    PyErr_SetObject(PyExc_KeyError, original);
    PyObject* result = object_boundary([&]() -> BindingResult<OwnedRef> { return BindingError::fetch(); });
    EXPECT_EQ(result, nullptr);
    Raised raised;
    EXPECT_EQ(raised.value, original);
    EXPECT_EQ(raised.args(), "('key', 2)");
    Py_DECREF(original);
}

TEST_F(Boundary, NoObjectFromTheInterpreterIsAnInternalFailure) {
    testing::internal::CaptureStderr();
    // The MemoryError pending when no object arrives goes to the unraisable hook, and the call
    // fails with the internal failure instead.
    PyObject* result = object_boundary([&]() -> BindingResult<OwnedRef> {
        PyErr_SetString(PyExc_MemoryError, "no room");
        return require_object(nullptr);
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, nullptr);
    Raised raised;
    EXPECT_EQ(raised.message(), "PyObject pointer is null");
    EXPECT_EQ(repr_of_expression("unraisable"), "[('MemoryError', 'no room')]");
}

TEST_F(Boundary, DeallocationWritesFailuresAsUnraisableAndKeepsAPendingException) {
    // A deallocation cannot raise: the failure goes to the unraisable hook, and neither the
    // failing nor the succeeding call may replace the KeyError already pending.
    PyErr_SetString(PyExc_KeyError, "pending");
    testing::internal::CaptureStderr();
    dealloc_boundary([&]() -> BindingResult<Done> { fail_internal("in deallocation"); });
    dealloc_boundary([&]() -> BindingResult<Done> { return Done{}; });
    testing::internal::GetCapturedStderr();
    Raised raised;
    EXPECT_EQ(raised.type, PyExc_KeyError);
    EXPECT_EQ(raised.message(), "'pending'");
    EXPECT_EQ(repr_of_expression("unraisable"), "[('InternalFailure', 'in deallocation')]");
}

// Returns a pointer to a function taking PyObject* and returning int. The slot array ends at a
// slot whose id is 0; nullptr if no exec slot is found.
int (*exec_step())(PyObject*) {
    auto* definition = reinterpret_cast<PyModuleDef*>(PyInit__velmora());
    for (PyModuleDef_Slot* slot = definition->m_slots; slot->slot != 0; ++slot) {
        if (slot->slot == Py_mod_exec) return reinterpret_cast<int (*)(PyObject*)>(slot->value);
    }
    return nullptr;
}

TEST_F(Boundary, ExecStepRefusesWhatIsNoModule) {
    auto exec = exec_step();
    ASSERT_NE(exec, nullptr);
    PyObject* number = evaluate("5");
    // Called directly, the exec step gets an int instead of a module and must fail with TypeError.
    EXPECT_EQ(exec(number), -1);
    Py_DECREF(number);
    Raised raised;
    EXPECT_EQ(raised.type, PyExc_TypeError);
    EXPECT_EQ(raised.message(), "'int' object is not an instance of 'module'");
}

TEST_F(Boundary, ExecStepFillsAModuleSubtypeAndPassesOnAFailingAllAttribute) {
    auto exec = exec_step();
    // A subclass of the module type, instantiated with the name 'm'; the exec step fills it and
    // sets __all__.
    PyObject* plain = evaluate("type('M', (type(sys),), {})('m')");
    EXPECT_EQ(exec(plain), 0);
    PyObject* all = PyObject_GetAttrString(plain, "__all__");
    EXPECT_EQ(text_of(all), "['Chunk', 'chunk', 'chunk_files', 'sentence_boundaries']");
    Py_DECREF(all);
    Py_DECREF(plain);

    // Reading __all__ on this subtype raises ZeroDivisionError; the exec step must return -1 and
    // leave that exception pending unchanged.
    PyObject* odd = evaluate("type('M', (type(sys),), {'__all__': property(lambda self: 1 / 0)})('m')");
    EXPECT_EQ(exec(odd), -1);
    Py_DECREF(odd);
    Raised raised;
    EXPECT_EQ(raised.type, PyExc_ZeroDivisionError);
}

TEST_F(Boundary, AReferenceDroppedWithoutTheLockWaitsForTheNextBoundary) {
    PyObject* object = evaluate("object()");
    // The extra reference is the one release_reference drops, so the count is 2 while queued and 1
    // once drained.
    Py_INCREF(object);
    const std::int64_t count = lock_held_count();
    // With the count at 0, release_reference queues the release instead of decrementing; the count
    // is restored before any other Python call.
    set_lock_held_count(0);
    release_reference(object);  // as a thread without the lock would
    set_lock_held_count(count);
    EXPECT_EQ(Py_REFCNT(object), 2);
    EXPECT_EQ(queued_release_count(), 1u);

    // Passing through a boundary drains the queue; the borrowed None comes back as a reference the
    // test releases.
    PyObject* result = object_boundary([&]() -> BindingResult<OwnedRef> { return OwnedRef::borrow(Py_None); });
    EXPECT_EQ(result, Py_None);
    Py_DECREF(result);
    EXPECT_EQ(Py_REFCNT(object), 1);
    EXPECT_EQ(queued_release_count(), 0u);
    Py_DECREF(object);
}

TEST_F(Boundary, RunDetachedReleasesTheLockAndQueuesDroppedReferences) {
    PyObject* object = evaluate("object()");
    Py_INCREF(object);
    const std::int64_t count = lock_held_count();
    int other_thread_ran = 0;
    // Inside run_detached the lock is released and the count reads 0; the lambda's return value is
    // passed back to the caller.
    const std::int64_t count_inside = run_detached([&] {
        // Another thread can take the lock while the work runs; this would hang if it were held.
        std::thread other([&] {
            PyGILState_STATE state = PyGILState_Ensure();
            other_thread_ran = 1;
            PyGILState_Release(state);
        });
        other.join();
        OwnedRef dropped = OwnedRef::steal(object);  // destroyed here, without the lock
        return lock_held_count();
    });
    EXPECT_EQ(other_thread_ran, 1);
    EXPECT_EQ(count_inside, 0);
    EXPECT_EQ(lock_held_count(), count);
    EXPECT_EQ(Py_REFCNT(object), 1);  // drained once the lock was back
    EXPECT_EQ(queued_release_count(), 0u);
    Py_DECREF(object);
}

TEST_F(Boundary, RunDetachedRetakesTheLockWhenTheWorkFails) {
    testing::internal::CaptureStderr();
    // The failure from the detached work propagates out of run_detached into object_boundary.
    PyObject* result = object_boundary([&]() -> BindingResult<OwnedRef> {
        return run_detached([]() -> BindingResult<OwnedRef> { fail_internal("failed while detached"); });
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, nullptr);
    Raised raised;  // the lock is held again: the interpreter can be used
    EXPECT_EQ(raised.message(), "failed while detached");
}

// Detached work may take the lock back for a moment (to run signal handlers): the count is the
// caller's meanwhile, 0 again afterwards, and the lock is free again for other threads.
TEST_F(Boundary, DetachedWorkCanTakeTheLockForAMoment) {
    const std::int64_t count = lock_held_count();
    std::int64_t count_locked = -1;
    int other_thread_ran = 0;
    // The work can take a DetachedThread& parameter, through which with_lock takes the lock back.
    const std::int64_t count_after = run_detached([&](DetachedThread& caller) {
        caller.with_lock([&] {
            count_locked = lock_held_count();
            Py_DECREF(require_object(PyLong_FromLong(12345)).release());
        });
        std::thread other([&] {  // would hang if the lock were still held
            PyGILState_STATE state = PyGILState_Ensure();
            other_thread_ran = 1;
            PyGILState_Release(state);
        });
        other.join();
        return lock_held_count();
    });
    // Inside with_lock the count equals the caller's; after it the count is 0 again.
    EXPECT_EQ(count_locked, count);
    EXPECT_EQ(count_after, 0);
    EXPECT_EQ(other_thread_ran, 1);
    EXPECT_EQ(lock_held_count(), count);
}

TEST_F(Boundary, AFailureWhileTheLockIsTakenForAMomentEndsWithTheLockHeld) {
    testing::internal::CaptureStderr();
    PyObject* result = object_boundary([&]() -> BindingResult<OwnedRef> {
        return run_detached([](DetachedThread& caller) -> BindingResult<OwnedRef> {
            // The failure inside with_lock must still reach the boundary as the internal failure,
            // with the lock held afterwards so Raised can use the interpreter.
            caller.with_lock([] { fail_internal("failed with the lock taken"); });
            return OwnedRef::borrow(Py_None);
        });
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, nullptr);
    Raised raised;
    EXPECT_EQ(raised.message(), "failed with the lock taken");
}

}  // namespace
}  // namespace velmora
