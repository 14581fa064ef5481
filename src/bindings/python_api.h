#pragma once

// The one place where the bindings include the interpreter's headers. Everything here is built
// against the stable ABI of CPython 3.9, so a single wheel serves 3.9 and every later version;
// the build defines Py_LIMITED_API, and a build that forgets gets the same value here.
#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x03090000
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

static_assert(Py_LIMITED_API == 0x03090000, "the module targets the stable ABI of CPython 3.9");
