#include <cstddef>
#include <vector>

#include "bindings/arguments.h"
#include "bindings/function_bodies.h"
#include "byte_to_char.h"
#include "internal_failure.h"
#include "span.h"
#include "strategies/sentence_spans.h"

namespace velmora {

// Keeps the interpreter lock throughout: an oracle for tests and benchmarks, not a hot path.
BindingResult<OwnedRef> sentence_boundaries_binding(PyObject*, PyObject* args, PyObject* kwargs) {
    auto extracted = extract_arguments(SENTENCE_BOUNDARIES_ARGUMENTS, args, kwargs);
    if (!extracted.ok()) return std::move(extracted).error();
    auto text = text_argument(extracted.value()[0]);
    if (!text.ok()) return note_argument_error("text", std::move(text).error());

    std::vector<Span> spans;
    {
        const ByteToChar byte_to_char = ByteToChar::build(text.value());
        spans = sentence_spans(text.value());
        // Character offsets, matching Chunk.start/end and Python's indexing; all of them are
        // converted before any interpreter object is made.
        if (!byte_to_char.is_absent()) {
            for (Span& span : spans) {
                span.start = byte_to_char.char_offset(span.start);
                span.end = byte_to_char.char_offset(span.end);
            }
        }
    }

    OwnedRef list = require_object(PyList_New(static_cast<Py_ssize_t>(spans.size())));
    for (std::size_t i = 0; i < spans.size(); ++i) {
        OwnedRef start = require_object(PyLong_FromUnsignedLongLong(spans[i].start));
        OwnedRef end = require_object(PyLong_FromUnsignedLongLong(spans[i].end));
        OwnedRef pair = require_object(PyTuple_New(2));
        // The tuple and the list take over the references; storing in range cannot fail.
        VELMORA_CHECK(PyTuple_SetItem(pair.get(), 0, start.release()) == 0, "could not fill a boundary tuple");
        VELMORA_CHECK(PyTuple_SetItem(pair.get(), 1, end.release()) == 0, "could not fill a boundary tuple");
        VELMORA_CHECK(PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), pair.release()) == 0,
                      "could not store a boundary tuple");
    }
    return list;
}

}  // namespace velmora
