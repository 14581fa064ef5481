/*
 * Defines the Chunk class and builds its instances. A Chunk object is a Python header followed in
 * place by a ChunkRecord. make_chunk builds the record and its metadata dict, new_chunk_object
 * allocates an object through the class and constructs the record inside it with placement new,
 * and new_chunk_list stores those objects in a list. The class is created on first use and kept in
 * a process-wide cell. The getters make a new str or int on each read, metadata is served as a
 * read-only member at a fixed offset, and deallocation ends the record's life by hand before
 * freeing the memory.
 */
#include "bindings/chunk_object.h"

#include <cstddef>
#include <new>
#include <type_traits>

#include "bindings/call_boundary.h"
#include "bindings/process_cell.h"
#include "bindings/quoted_text.h"
#include "bindings/type_from_spec.h"
#include "internal_failure.h"

namespace velmora {
namespace {

// The object header followed by the record, and nothing else: no instance dict, no weak
// references, no lock, since nothing changes after the object is made.
struct ChunkObject {
    PyObject_HEAD ChunkRecord record;
};

// offsetof is only valid on a standard-layout type, and metadata_offset is computed with it.
static_assert(std::is_standard_layout_v<ChunkObject>, "the metadata member is read at a fixed offset");

// Byte offset of the record's metadata field from the start of the object; the T_OBJECT_EX member
// reads the PyObject* found there and raises AttributeError when it is null.
constexpr Py_ssize_t metadata_offset =
    static_cast<Py_ssize_t>(offsetof(ChunkObject, record) + offsetof(ChunkRecord, metadata));

constexpr const char* chunk_doc =
    "A single chunk of a document. Produced only by `chunk()` and\n"
    "`chunk_files()` -- not constructible directly from Python.\n"
    "\n"
    "`start`/`end` are character offsets into the *source document*\n"
    "(`text == source[start:end]` in Python, including for non-ASCII text).\n"
    "\n"
    "`index` is the chunk's position *within its own source document*\n"
    "(0-based). For `chunk_files`, the returned list concatenates the chunks\n"
    "of every file, so `index` restarts at 0 at each file boundary and is NOT\n"
    "the position in the returned list -- use `metadata[\"source_file\"]` to\n"
    "tell chunks of different files apart, and `metadata[\"total_chunks\"]` for\n"
    "the count within that one file.\n"
    "\n"
    "`frozen`: chunks are immutable outputs, so this is read-only from Python.";

// Empty until chunk_type_object first succeeds; afterwards it holds the class for the rest of the
// process.
ProcessCell chunk_type;

// Only valid for objects of the Chunk class whose record has already been constructed in place.
ChunkRecord& record_of(PyObject* self) noexcept { return reinterpret_cast<ChunkObject*>(self)->record; }

// Writes the digits least significant first into the buffer, then copies them out in reverse.
// Twenty places hold the largest 64-bit value. For 307 the buffer holds '7','0','3' and out
// receives "307". The do-while makes 0 come out as "0".
void append_decimal(std::string& out, std::uint64_t value) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) out.push_back(digits[--count]);
}

OwnedRef new_str(std::string_view text) {
    return require_object(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

OwnedRef new_int(std::uint64_t value) { return require_object(PyLong_FromUnsignedLongLong(value)); }

// Produces for example Chunk(index=2, start=10, end=25, text=...), with the text quoted by
// append_quoted and the numbers taken unchanged from the record.
PyObject* chunk_repr(PyObject* self) {
    return object_boundary([&]() -> BindingResult<OwnedRef> {
        const ChunkRecord& record = record_of(self);
        std::string text = "Chunk(index=";
        append_decimal(text, record.index);
        text += ", start=";
        append_decimal(text, record.start);
        text += ", end=";
        append_decimal(text, record.end);
        text += ", text=";
        append_quoted(text, record.text);
        text += ')';
        return new_str(text);
    });
}

// Each read decodes the record's UTF-8 bytes into a new str; the record itself is never changed.
PyObject* chunk_text_getter(PyObject* self, void*) {
    return object_boundary([&]() -> BindingResult<OwnedRef> { return new_str(record_of(self).text); });
}

PyObject* chunk_start_getter(PyObject* self, void*) {
    return object_boundary([&]() -> BindingResult<OwnedRef> { return new_int(record_of(self).start); });
}

PyObject* chunk_end_getter(PyObject* self, void*) {
    return object_boundary([&]() -> BindingResult<OwnedRef> { return new_int(record_of(self).end); });
}

PyObject* chunk_index_getter(PyObject* self, void*) {
    return object_boundary([&]() -> BindingResult<OwnedRef> { return new_int(record_of(self).index); });
}

// The record was made with placement new, so its life is ended by hand. The text's storage is
// given back by swapping with an empty string, the metadata reference is dropped, and then the
// destructor runs on what is left. The memory goes back through the type's own tp_free slot before
// the class reference is dropped.
void free_chunk_object(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    ChunkRecord& record = record_of(self);
    std::string().swap(record.text);
    record.metadata.reset();  // released at once: the boundary holds the lock
    record.~ChunkRecord();
    auto free_memory = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free_memory(self);
    Py_DECREF(reinterpret_cast<PyObject*>(type));  // every instance holds a reference to its class
}

// Runs inside dealloc_boundary, so a failure is written out as unraisable and an exception already
// in flight is kept.
void chunk_dealloc(PyObject* self) {
    dealloc_boundary([&]() -> BindingResult<Done> {
        free_chunk_object(self);
        return Done{};
    });
}

// Getters only, with no setters, so these attributes cannot be assigned from Python.
PyGetSetDef chunk_getters[] = {
    {"text", chunk_text_getter, nullptr, nullptr, nullptr}, {"start", chunk_start_getter, nullptr, nullptr, nullptr},
    {"end", chunk_end_getter, nullptr, nullptr, nullptr},   {"index", chunk_index_getter, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// READONLY stops metadata from being rebound, but the dict it names is an ordinary dict and stays
// mutable.
PyMemberDef chunk_members[] = {
    {"metadata", T_OBJECT_EX, metadata_offset, READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// tp_new is refuse_construction, so calling Chunk() from Python fails. Objects are only made by
// new_chunk_object, which calls PyType_GenericNew directly and so bypasses tp_new.
BindingResult<OwnedRef> create_chunk_type() {
    static PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>(chunk_doc)},
        {Py_tp_repr, reinterpret_cast<void*>(chunk_repr)},
        {Py_tp_dealloc, reinterpret_cast<void*>(chunk_dealloc)},
        {Py_tp_new, reinterpret_cast<void*>(refuse_construction)},
        {Py_tp_getset, chunk_getters},
        {Py_tp_members, chunk_members},
        {0, nullptr},
    };
    // With Py_TPFLAGS_DEFAULT alone the class cannot be subclassed and is not tracked by the
    // garbage collector.
    return new_type_from_spec(TypeDescription{.module_name = std::nullopt,
                                              .name = "Chunk",
                                              .basic_size = static_cast<int>(sizeof(ChunkObject)),
                                              .flags = Py_TPFLAGS_DEFAULT,
                                              .slots = slots});
}

// Inserts one key with its value; the dict holds its own references afterwards.
BindingResult<Done> insert_item(PyObject* dict, const char* key, OwnedRef value) {
    OwnedRef key_object = require_object(PyUnicode_FromString(key));
    // On failure the interpreter's exception is set, and fetch takes it over.
    if (PyDict_SetItem(dict, key_object.get(), value.get()) != 0) return BindingError::fetch();
    return Done{};
}

}  // namespace

BindingResult<PyTypeObject*> chunk_type_object() {
    // Once the class exists, every later call returns it from the cell.
    if (PyObject* type = chunk_type.get()) return reinterpret_cast<PyTypeObject*>(type);
    auto made = create_chunk_type();
    if (!made.ok()) return std::move(made).error();
    return reinterpret_cast<PyTypeObject*>(chunk_type.fill(std::move(made).value()));
}

BindingResult<ChunkRecord> make_chunk(RawChunk raw, std::optional<std::string_view> source_file,
                                      std::uint64_t total_chunks, std::string_view strategy) {
    OwnedRef dict = require_object(PyDict_New());
    auto inserted =
        insert_item(dict.get(), "source_file", source_file ? new_str(*source_file) : OwnedRef::borrow(Py_None));
    if (!inserted.ok()) return std::move(inserted).error();
    inserted = insert_item(dict.get(), "total_chunks", new_int(total_chunks));
    if (!inserted.ok()) return std::move(inserted).error();
    inserted = insert_item(dict.get(), "strategy_used", new_str(strategy));
    if (!inserted.ok()) return std::move(inserted).error();
    // The raw text is moved into the record, not copied. A failure above drops the dict together
    // with the values already inserted.
    return ChunkRecord{std::move(raw.text), raw.start, raw.end, raw.index, std::move(dict)};
}

BindingResult<OwnedRef> new_chunk_object(ChunkRecord record) {
    auto type = chunk_type_object();
    // A class that cannot be built at this point is handled as an internal failure: its exception
    // is raised, written out as unraisable, and then fail_internal is called.
    if (!type.ok()) {
        std::move(type).error().raise();
        PyErr_WriteUnraisable(nullptr);
        fail_internal("failed to create type object for `Chunk`");
    }
    // object's constructor allocates through the class's own allocation slot and runs no
    // initialiser; PyType_GenericNew does exactly that and is reachable from the stable ABI of 3.9.
    OwnedRef no_arguments = require_object(PyTuple_New(0));
    // Yields a zeroed object of basic_size bytes with only its header set. The record does not
    // exist until the placement new below, so nothing may read it in between.
    PyObject* object = PyType_GenericNew(type.value(), no_arguments.get(), nullptr);
    if (object == nullptr) return BindingError::fetch();
    // Placement new starts the record's life inside the object; free_chunk_object ends it.
    new (&record_of(object)) ChunkRecord(std::move(record));
    return OwnedRef::steal(object);
}

BindingResult<OwnedRef> new_chunk_list(std::vector<ChunkRecord> records) {
    // Every slot of the new list stays null until it is set below.
    OwnedRef list = require_object(PyList_New(static_cast<Py_ssize_t>(records.size())));
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto object = new_chunk_object(std::move(records[i]));
        if (!object.ok()) return std::move(object).error();  // the list drops the objects stored so far
        // PyList_SetItem steals the reference, so ownership is released into the list.
        const int stored = PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), std::move(object).value().release());
        VELMORA_CHECK(stored == 0, "could not store a chunk in its list");
    }
    return list;
}

}  // namespace velmora
