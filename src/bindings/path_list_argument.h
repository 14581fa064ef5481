#pragma once

#include <string>
#include <vector>

#include "bindings/binding_error.h"
#include "bindings/python_api.h"

namespace velmora {

// The paths argument of chunk_files as owned byte strings, one per item in iteration order:
// each item's os.fspath() str encoded with the file-system encoding and its error handler.
// A str is refused (it is a sequence too, of one-character paths), and so is any object that is
// not a sequence, an item that os.fspath refuses or that gives bytes, and an unencodable path.
BindingResult<std::vector<std::string>> path_list_argument(PyObject* paths);

}  // namespace velmora
