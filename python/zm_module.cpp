// zm._zm: the message library for Python (see zm/__init__.py for the
// package around it). Messages, typed ids, the flat view and builder, the
// dump and the JSON documents of zmdump --json and zmpack, all through the
// library's own code.
//
// Python values of the kinds:
//   bool                 bool
//   u32, u64             int (out of range: OverflowError)
//   string, raw, message bytes (a str given for a string is encoded UTF-8;
//                        a zm.Message given for a message is flattened)
//   arrays               lists of the element values
// A value of another type is a TypeError that names the field.
//
// Buffers: zm.Message copies what it decodes and keeps no reference to its
// input. zm.View keeps the caller's buffer exported for as long as it or any
// memoryview taken from it lives, so a bytearray under a view cannot be
// resized (the resize raises BufferError). Bytes rewritten in place under a
// view are read as they now stand, but never outside the buffer: the view's
// index and every array walk are bounded by the buffer's length.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "message/fields.h"
#include "message/flat_builder.h"
#include "message/flat_check.h"
#include "message/flat_view.h"
#include "message/kinds.h"
#include "message/names.h"
#include "message/message.h"
#include "python/message_text.h"
#include "tools/json/message_json.h"

namespace py = pybind11;

namespace {

// Inputs at least this long are decoded with the interpreter lock released.
const size_t unlocked_decode_bytes = 64 * 1024;
// A length or count field of the flat form holds at most this; the writer
// would cut a longer value, so setting one is refused instead.
const size_t max_value = 65535;

// ---- ids ---------------------------------------------------------------------

bool known_kind(unsigned int id) { return zm::kind_name(zm::kind_of(id)) != nullptr; }

// An unknown tag gives "?", because kind_name answers null for it and a std::string cannot be
// built from a null pointer. The error texts can therefore be put together for any id.
std::string kind_text(unsigned int id) {
  const char* name = zm::kind_name(zm::kind_of(id));
  return name ? name : "?";
}

// "u32 field global(2002)", for error messages.
std::string field_text(unsigned int id) {
  return kind_text(id) + " field " + zm_python::field_name_text(id);
}

// A full field id: a kind's tag in bits 27-31, the rest as given.
struct field_id {
  unsigned int id;
};

// Python's bool is a subclass of int, so PyLong_Check alone would accept True and False as 1 and
// 0.
bool is_int(py::handle h) { return PyLong_Check(h.ptr()) && !PyBool_Check(h.ptr()); }

// An int in [0, max]: TypeError for another type (bool included), an
// OverflowError with the range outside it.
unsigned long long checked_unsigned(py::handle h, unsigned long long max, const std::string& what) {
  if (!is_int(h))
    throw py::type_error(what + " takes an int, not " + std::string(Py_TYPE(h.ptr())->tp_name));
  // The signed read reports a value too large or too small through `overflow` and raises nothing
  // for it. With overflow > 0 the value lies above the signed 64-bit range and may still fit
  // unsigned; with overflow < 0 it is negative and out of range.
  int overflow = 0;
  const long long small = PyLong_AsLongLongAndOverflow(h.ptr(), &overflow);
  // -1 is both the error result and an ordinary value, so only a pending Python error tells the
  // two apart.
  if (overflow == 0 && small == -1 && PyErr_Occurred()) throw py::error_already_set();
  bool in_range = overflow == 0 ? small >= 0 : overflow > 0;
  unsigned long long v = static_cast<unsigned long long>(small);
  // Second try for the upper half of the unsigned range. 9223372036854775808 (2 to the 63rd)
  // overflows the signed read and is read here; 18446744073709551616 (2 to the 64th) fails here
  // too, and its pending error is cleared so that the message below, with the field and the range,
  // takes its place.
  if (in_range && overflow > 0) {
    v = PyLong_AsUnsignedLongLong(h.ptr());
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
      PyErr_Clear();
      in_range = false;
    }
  }
  // in_range has to be tested as well as v: for -1 the cast above made v 18446744073709551615,
  // which passes the comparison when max is the full 64-bit range.
  if (!in_range || v > max) {
    const std::string text = py::str(h);
    // The exception is set as Python's current error first, because error_already_set picks up the
    // pending error when it is constructed.
    PyErr_SetString(PyExc_OverflowError,
                    (what + " takes 0 to " + std::to_string(max) + ", not " + text).c_str());
    throw py::error_already_set();
  }
  return v;
}

// ~kind_mask is 134217727, the largest number that fits below the tag in bits 27-31. The range
// check keeps the number out of the tag's bits, so the OR cannot turn the id into one of another
// kind.
field_id make_id(unsigned int tag, py::handle number) {
  const unsigned int n = static_cast<unsigned int>(
      checked_unsigned(number, ~zm::kind_mask, "a field number"));
  return field_id{n | tag};
}

// Full ids are accepted only with a tag that kind_name knows. Together with make_id, whose tags
// come from the module's table of makers, this means that an id which came through key_of has a
// known kind by the time a switch on kinds sees it.
field_id id_of_full(py::handle full) {
  // The value is limited to 32 bits before the cast, so the cast drops nothing: 4294967296 raises
  // OverflowError here instead of turning into id 0.
  const unsigned int id = static_cast<unsigned int>(checked_unsigned(full, 0xFFFFFFFFull, "a full field id"));
  if (!known_kind(id)) throw py::value_error("field id " + std::to_string(id) + " carries no kind's tag");
  return field_id{id};
}

// A key: a zm.Id or a full id as an int.
field_id key_of(py::handle key) {
  // The zm.Id case needs no further check, since its tag was checked when it was made. A bool
  // falls through to the TypeError, because is_int refuses it.
  if (py::isinstance<field_id>(key)) return key.cast<field_id>();
  if (is_int(key)) return id_of_full(key);
  throw py::type_error("a field is named by a zm.Id (zm.u32(2002)) or a full id as int, not " +
                       std::string(Py_TYPE(key.ptr())->tp_name));
}

// ---- bytes in and out ------------------------------------------------------------

// A held Py_buffer: the exporter cannot resize while it is held.
class held_buffer {
 public:
  // A str has no buffer interface; testing for it first gives a message that says which types are
  // taken. When either throw leaves the constructor the destructor does not run, so a buffer that
  // was not obtained is not released. PyBUF_SIMPLE asks for one contiguous run of bytes, and an
  // exporter that cannot give that raises.
  explicit held_buffer(py::handle obj) {
    if (PyUnicode_Check(obj.ptr()))
      throw py::type_error("flat bytes are bytes, bytearray or memoryview, not str");
    if (PyObject_GetBuffer(obj.ptr(), &buf_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  // Releasing a buffer touches Python objects and so needs the interpreter lock. Code that drops
  // the lock while a held_buffer is alive must take it back before this runs.
  ~held_buffer() { PyBuffer_Release(&buf_); }
  // A copy would release the same Py_buffer a second time.
  held_buffer(const held_buffer&) = delete;
  held_buffer& operator=(const held_buffer&) = delete;

  const unsigned char* data() const { return static_cast<const unsigned char*>(buf_.buf); }
  size_t size() const { return static_cast<size_t>(buf_.len); }

 private:
  Py_buffer buf_;
};

// The library counts bytes in unsigned int. Callers run this before they narrow a size_t, since a
// length of 4294967296 would otherwise be cut to 0 and read as an empty message.
void check_length(size_t n) {
  if (n > 0xFFFFFFFFull) throw py::value_error("flat bytes longer than 4294967295 bytes");
}

// Copies the bytes into a new Python object, so the result does not depend on how long the source
// lives. The length is explicit, and zero bytes inside the data are kept.
py::bytes bytes_of(const unsigned char* p, size_t n) {
  return py::bytes(reinterpret_cast<const char*>(p), n);
}
py::bytes bytes_of(const vector<unsigned char>& v) { return bytes_of(v.first, v.size()); }
py::bytes bytes_of(const string& s) { return py::bytes(s.c_str(), s.size()); }

// The names are compared exactly, so "Normal" or an empty text raises ValueError rather than
// falling back to a default.
int mode_of(const std::string& mode) {
  if (mode == "normal") return zm::mode_normal;
  if (mode == "pass-through") return zm::mode_pass_through;
  if (mode == "bare") return zm::mode_bare;
  throw py::value_error("mode is \"normal\", \"pass-through\" or \"bare\", not \"" + mode + "\"");
}

// Decodes into a fresh message; large inputs without the interpreter lock.
// Messages go to Python as they are made, never through a copy: a copy of a
// body the reader marked is a deep copy, whose value lists are in reverse
// order, and so would its dump be.
// Other buffers than bytes are copied first, so that no other thread can
// change the bytes while they are decoded (a read-only memoryview may stand
// over a bytearray that another thread writes to).
std::unique_ptr<zm::message> decode(py::handle data, int mode) {
  // The buffer stays held until the function returns. In both unlocked branches the lock guard
  // lives in the inner block, so the lock is back before `in` releases the buffer.
  held_buffer in(data);
  check_length(in.size());
  // Owned from the start, so a throw from unflatten or from the copy below frees the half-made
  // message.
  std::unique_ptr<zm::message> m(new zm::message);
  const unsigned int n = static_cast<unsigned int>(in.size());
  // The limit is 65536: an input of 65535 bytes is decoded with the lock held, one of 65536 bytes
  // goes to one of the branches below. Only this branch can see an empty input, which it passes as
  // a null pointer with length 0.
  if (n < unlocked_decode_bytes) {
    m->unflatten(n ? in.data() : nullptr, n, mode);
  } else if (PyBytes_Check(data.ptr())) {
    // A bytes object cannot change, and `in` keeps it alive, so its memory can be read while other
    // threads run Python code.
    py::gil_scoped_release unlocked;
    m->unflatten(in.data(), n, mode);
  } else {
    // The copy is made before the lock is released; in the other order another thread could write
    // to the buffer during the copy.
    std::vector<unsigned char> copy(in.data(), in.data() + n);
    py::gil_scoped_release unlocked;
    m->unflatten(copy.data(), n, mode);
  }
  return m;
}

// ---- values out ------------------------------------------------------------------

py::object value_of(const zm::message& m, unsigned int id);

template <class T>
py::list list_of(const vector<T>& v) {
  // The list is created at its full length with empty slots, so the loop has to fill each of them
  // before the list reaches Python. For element types other than bool and unsigned int, overload
  // resolution on bytes_of picks the conversion.
  py::list out(v.size());
  for (unsigned int i = 0; i < v.size(); ++i) {
    if constexpr (std::is_same<T, bool>::value)
      out[i] = py::bool_(v.first[i]);
    else if constexpr (std::is_same<T, unsigned int>::value)
      out[i] = py::int_(v.first[i]);
    else
      out[i] = bytes_of(v.first[i]);
  }
  return out;
}

// The value of a present field; None when absent.
py::object value_of(const zm::message& m, unsigned int id) {
  // None stands for absence alone: a present false, 0 or empty string becomes False, 0 or b"".
  // Message's __getitem__ and get rely on this when they test the result with is_none.
  switch (zm::kind_of(id)) {
    case zm::bool_tag: {
      const bool* v = m.find(zm::bool_id(id));
      return v ? py::object(py::bool_(*v)) : py::none();
    }
    case zm::u32_tag: {
      const unsigned int* v = m.find(zm::u32_id(id));
      return v ? py::object(py::int_(*v)) : py::none();
    }
    case zm::u64_tag:
      return m.has(zm::u64_id(id)) ? py::object(py::int_(m.value(zm::u64_id(id)))) : py::none();
    case zm::string_tag:
      return m.has(zm::string_id(id)) ? py::object(bytes_of(m.value(zm::string_id(id)))) : py::none();
    case zm::message_tag:
      return m.has(zm::message_id(id)) ? py::object(bytes_of(m.value(zm::message_id(id)))) : py::none();
    case zm::raw_tag:
      return m.has(zm::raw_id(id)) ? py::object(bytes_of(m.value(zm::raw_id(id)))) : py::none();
#define ZM_ARRAY_VALUE(kind, tag_bits, text, type, member) \
  case zm::kind##_tag:                                      \
    return m.has(zm::kind##_id(id)) ? py::object(list_of(m.value(zm::kind##_id(id)))) : py::none();
      // Expands to one case per array kind in the library's table. set_value, py_view::get and
      // py_writer::add list the array kinds by hand, so a new kind has to be added to those
      // separately.
      ZM_ARRAY_KINDS(ZM_ARRAY_VALUE)
#undef ZM_ARRAY_VALUE
    default:
      return py::none();
  }
}

// Every field's full id, in the dump's order: the bools, the u32s in their
// table's order, then the value and array lists.
std::vector<unsigned int> ids_in_dump_order(const zm::message& m) {
  // __len__, _ids and to_dict of Message all go through this walk, so their counts and orders
  // agree. Even len() visits every field and builds the vector.
  std::vector<unsigned int> ids;
  zm::for_each_field(m, [&](auto, unsigned int id, const auto&) { ids.push_back(id); });
  return ids;
}

// ---- values in -------------------------------------------------------------------

// Bytes of a string, raw or message value: bytes-like objects as they are,
// str encoded UTF-8 (strings only), a zm.Message flattened (messages only).
std::string bytes_in(py::handle v, unsigned int id) {
  // Clearing the array bit lets one function serve single values and array elements: an element of
  // a string[] field is judged by the rules of string. The full id still goes into the error
  // texts, which therefore name the array's own kind.
  const unsigned int kind = zm::kind_of(id) & ~zm::array_bit;
  std::string out;
  if (PyUnicode_Check(v.ptr())) {
    if (kind != zm::string_tag)
      throw py::type_error(field_text(id) + " takes bytes, not str (only string values encode str)");
    Py_ssize_t n = 0;
    // The pointer belongs to the str object, hence the copy into `out`. n counts encoded bytes,
    // not characters. A str that has no UTF-8 form, such as one with a lone surrogate, gives null
    // with the Python error already set.
    const char* p = PyUnicode_AsUTF8AndSize(v.ptr(), &n);
    if (!p) throw py::error_already_set();
    out.assign(p, static_cast<size_t>(n));
  } else if (kind == zm::message_tag && py::isinstance<zm::message>(v)) {
    vector<unsigned char> flat;
    // The nested message is encoded at this moment, so later changes to the zm.Message that was
    // passed in do not reach the field.
    v.cast<const zm::message&>().flatten(flat);
    out.assign(reinterpret_cast<const char*>(flat.first), flat.size());
  } else if (PyObject_CheckBuffer(v.ptr())) {
    // The bytes are copied while the buffer is held; once this returns, the caller may resize or
    // change its bytearray without affecting the value.
    held_buffer in(v);
    out.assign(reinterpret_cast<const char*>(in.data()), in.size());
  } else {
    throw py::type_error(field_text(id) + " takes bytes" +
                         (kind == zm::string_tag ? " or str" : kind == zm::message_tag ? " or zm.Message" : "") +
                         ", not " + std::string(Py_TYPE(v.ptr())->tp_name));
  }
  // Measured after encoding, since the length field counts bytes: a str of 40000 characters that
  // take two bytes each is 80000 bytes and is refused, although its len() is below the limit.
  if (out.size() > max_value)
    throw py::value_error(field_text(id) + " holds at most 65535 bytes, not " + std::to_string(out.size()));
  return out;
}

bool bool_in(py::handle v, unsigned int id) {
  // No truth testing takes place: 0, 1, None and an empty list are refused, so a value meant for
  // another kind of field does not slip in as a bool.
  if (!PyBool_Check(v.ptr()))
    throw py::type_error(field_text(id) + " takes a bool, not " + std::string(Py_TYPE(v.ptr())->tp_name));
  // True is a single object in Python, so comparing pointers is enough once the type is known.
  return v.ptr() == Py_True;
}

unsigned int u32_in(py::handle v, unsigned int id) {
  return static_cast<unsigned int>(checked_unsigned(v, 0xFFFFFFFFull, field_text(id)));
}

unsigned long long u64_in(py::handle v, unsigned int id) {
  return checked_unsigned(v, 0xFFFFFFFFFFFFFFFFull, field_text(id));
}

// The elements of an array value: a list or tuple (any sequence but text
// and bytes).
py::list elements_in(py::handle v, unsigned int id) {
  // Text, bytes and bytearray are sequences themselves, and without this test b"ab" given for a
  // u32[] field would become the elements 97 and 98. Sets and generators fail PySequence_Check;
  // the caller has to make a list of them first.
  if (PyUnicode_Check(v.ptr()) || PyBytes_Check(v.ptr()) || PyByteArray_Check(v.ptr()) ||
      !PySequence_Check(v.ptr()))
    throw py::type_error(field_text(id) + " takes a list, not " + std::string(Py_TYPE(v.ptr())->tp_name));
  // PySequence_List makes a new list and returns a new reference, which reinterpret_steal takes
  // over. The count checked next belongs to this list, so it holds even if the caller's own list
  // changes while the elements are converted.
  py::list items(py::reinterpret_steal<py::object>(PySequence_List(v.ptr())));
  if (items.size() > max_value)
    throw py::value_error(field_text(id) + " holds at most 65535 elements, not " + std::to_string(items.size()));
  return items;
}

// The callers pass what bytes_in returned, at most 65535 bytes, so narrowing the size loses
// nothing. Passing the length explicitly keeps zero bytes in the text.
string text_of(const std::string& s) { return string(s.data(), static_cast<unsigned int>(s.size())); }
vector<unsigned char> byte_vector_of(const std::string& s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  return vector<unsigned char>(p, p + s.size());
}

// Sets a field from a Python value; the message is left as it was when the
// value is refused.
void set_value(zm::message& m, unsigned int id, py::handle v) {
  // In the scalar cases the conversion is an argument of set, so it has finished, or thrown,
  // before the message is touched. The cases return; only array kinds go on to the code below.
  switch (zm::kind_of(id)) {
    case zm::bool_tag: m.set(zm::bool_id(id), bool_in(v, id)); return;
    case zm::u32_tag: m.set(zm::u32_id(id), u32_in(v, id)); return;
    case zm::u64_tag: m.set(zm::u64_id(id), u64_in(v, id)); return;
    case zm::string_tag: m.set(zm::string_id(id), text_of(bytes_in(v, id))); return;
    case zm::message_tag: m.set(zm::message_id(id), byte_vector_of(bytes_in(v, id))); return;
    case zm::raw_tag: m.set(zm::raw_id(id), byte_vector_of(bytes_in(v, id))); return;
    default: break;
  }
  // The count limit is checked here for all array kinds, before any element is converted.
  const py::list items = elements_in(v, id);
  switch (zm::kind_of(id)) {
    case zm::bool_array_tag: {
      // The plain `vector` is the support library's, not std::vector. All elements are gathered
      // first and set is called once: with [True, False, 3] the third element throws and the field
      // keeps its earlier value.
      vector<bool> values;
      for (py::handle e : items) values.push_back(bool_in(e, id));
      m.set(zm::bool_array_id(id), values);
      return;
    }
    case zm::u32_array_tag: {
      vector<unsigned int> values;
      for (py::handle e : items) values.push_back(u32_in(e, id));
      m.set(zm::u32_array_id(id), values);
      return;
    }
    case zm::string_array_tag: {
      vector<string> values;
      // The 65535-byte limit in bytes_in applies to each element separately, and the limit in
      // elements_in to their number.
      for (py::handle e : items) values.push_back(text_of(bytes_in(e, id)));
      m.set(zm::string_array_id(id), values);
      return;
    }
    case zm::message_array_tag: {
      vector<message_bytes> values;
      for (py::handle e : items) values.push_back(message_bytes(byte_vector_of(bytes_in(e, id))));
      m.set(zm::message_array_id(id), values);
      return;
    }
    case zm::raw_array_tag: {
      vector<vector<unsigned char> > values;
      for (py::handle e : items) values.push_back(byte_vector_of(bytes_in(e, id)));
      m.set(zm::raw_array_id(id), values);
      return;
    }
    default: throw py::value_error("field id " + std::to_string(id) + " carries no kind's tag");
  }
}

bool has_field(const zm::message& m, unsigned int id) {
  switch (zm::kind_of(id)) {
#define ZM_HAS(kind, ...) \
  case zm::kind##_tag: return m.has(zm::kind##_id(id));
    // The three tables together cover the scalar and array kinds, one case each. A tag listed in
    // two of them would make a duplicate case, which does not compile.
    ZM_TABLE_KINDS(ZM_HAS)
    ZM_SCALAR_KINDS(ZM_HAS)
    ZM_ARRAY_KINDS(ZM_HAS)
#undef ZM_HAS
    default: return false;
  }
}

// Gives no sign of whether the field was there. __delitem__ therefore asks has_field first in
// order to raise KeyError.
void remove_field(zm::message& m, unsigned int id) {
  switch (zm::kind_of(id)) {
#define ZM_REMOVE(kind, ...) \
  case zm::kind##_tag: m.remove(zm::kind##_id(id)); return;
    ZM_TABLE_KINDS(ZM_REMOVE)
    ZM_SCALAR_KINDS(ZM_REMOVE)
    ZM_ARRAY_KINDS(ZM_REMOVE)
#undef ZM_REMOVE
    default: return;
  }
}

// ---- JSON --------------------------------------------------------------------------

std::string json_of(const zm::message& m) { return zm_json::to_json(m).dump(); }

py::bytes pack_json_text(const std::string& text) {
  std::vector<unsigned char> out;
  std::string error;
  {
    // The text is already a std::string of our own, so parsing and packing touch no Python object.
    // Failures are only noted as text in here, because building a Python exception needs the lock,
    // which comes back at the end of this block.
    py::gil_scoped_release unlocked;
    try {
      // Two kinds of failure are told apart by the handlers: a document that parses but does not
      // fit a message is reported with the path of the offending value, and a text that does not
      // parse gets the prefix "not JSON: ". The std::exception handler must stay last, since it
      // would catch json::exception as well.
      out = zm_json::pack_json(zm_json::parse_document(text));
    } catch (const zm_json::pack_error& e) {
      error = e.path + ": " + e.what();
    } catch (const zm_json::json::exception& e) {
      error = std::string("not JSON: ") + e.what();
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  if (!error.empty()) throw py::value_error(error);
  return bytes_of(out.data(), out.size());
}

// ---- the view -----------------------------------------------------------------------

// A flat_view over the caller's buffer (or over a part of a parent view's).
// `base` is a read-only one-dimensional byte memoryview of that buffer,
// whose export keeps the buffer alive and at its size; values are slices of
// it. Counted arrays (string[], raw[], message[]) are walked here, bounded
// by the buffer, from where the view found their first element when it was
// made.
class py_view {
 public:
  // unlocked: the bytes cannot change (a bytes object), so a large input is
  // read with the interpreter lock released. Over any other buffer the view
  // is made with the lock held: no other thread's Python code can change
  // the bytes while the view indexes them.
  py_view(py::object base, const unsigned char* data, size_t length, int mode, py::object parent,
          bool unlocked = false)
      : base_(std::move(base)), parent_(std::move(parent)), data_(data), length_(length) {
    // The macro does no type check, so base_ has to be a memoryview. The member is read and not
    // the parameter, which has been moved from and is empty by now.
    const Py_buffer* b = PyMemoryView_GET_BUFFER(base_.ptr());
    origin_ = static_cast<const unsigned char*>(b->buf);
    origin_length_ = static_cast<size_t>(b->len);
    // Comes before the narrowing below, so that a longer buffer is refused instead of being
    // indexed by the low 32 bits of its length.
    check_length(length);
    const unsigned int n = static_cast<unsigned int>(length);
    // Only `over` passes unlocked as true, and only for a bytes object. Views of nested messages
    // leave it false and are made with the lock held, whatever their size.
    if (unlocked && n >= unlocked_decode_bytes) {
      py::gil_scoped_release released;
      view_.reset(new zm::flat_view(data, n, mode));
    } else {
      view_.reset(new zm::flat_view(n ? data : nullptr, n, mode));
    }
    // Has to follow at once: it turns the pointers that the view has just found into offsets,
    // which later walks use with fresh bounds checks.
    index_arrays();
  }

  static std::unique_ptr<py_view> over(py::handle buffer, int mode) {
    if (PyUnicode_Check(buffer.ptr()))
      throw py::type_error("flat bytes are bytes, bytearray or memoryview, not str");
    // Returns a new reference, or null with TypeError set when the object does not offer a buffer.
    py::object mv = py::reinterpret_steal<py::object>(PyMemoryView_FromObject(buffer.ptr()));
    if (!mv) throw py::error_already_set();
    Py_buffer* b = PyMemoryView_GET_BUFFER(mv.ptr());
    // The view reads by pointer and length, which is wrong for a buffer with gaps. A slice such as
    // memoryview(b)[::2] is refused here.
    if (!PyBuffer_IsContiguous(b, 'C')) throw py::buffer_error("a view needs a contiguous buffer");
    // Judged from the object the caller gave, not from the memoryview's read-only flag: a
    // read-only memoryview may still stand over a bytearray that somebody else can write to.
    const bool immutable = PyBytes_Check(buffer.ptr());
    if (b->ndim != 1 || b->itemsize != 1 || b->format == nullptr || strcmp(b->format, "B") != 0)
      mv = mv.attr("cast")("B");
    // The slices that span hands out inherit the flag, so Python code cannot write into the
    // caller's bytearray through a value taken from a view.
    if (!PyMemoryView_GET_BUFFER(mv.ptr())->readonly) mv = mv.attr("toreadonly")();
    // Fetched again because cast and toreadonly return new memoryviews; the earlier b belongs to
    // an object that mv may no longer keep alive.
    b = PyMemoryView_GET_BUFFER(mv.ptr());
    return std::unique_ptr<py_view>(new py_view(mv, static_cast<const unsigned char*>(b->buf),
                                                static_cast<size_t>(b->len), mode, py::none(), immutable));
  }

  const zm::flat_view& view() const { return *view_; }

  // Bytes at [p, p + n): a memoryview into the caller's buffer, or, for the
  // older encoding (whose values stand in the view's own decoding), a copy.
  py::object span(const unsigned char* p, unsigned int n) const {
    // An empty value has no position worth slicing. It still comes back in the type of its
    // neighbours: an empty memoryview in the usual case, empty bytes for the older encoding.
    if (p == nullptr || n == 0) {
      if (!view_->built_message()) return py::object(base_[py::slice(0, 0, 1)]);
      return py::bytes();
    }
    // Offsets are counted from origin_, the start of the memoryview, and not from data_. For a
    // nested view whose data_ is 100 bytes past origin_, a 4-byte value at data_ + 6 becomes the
    // slice 106 to 110. Bytes outside that range cannot be sliced and are copied below.
    if (p >= origin_ && p + n <= origin_ + origin_length_ && !view_->built_message()) {
      const py::ssize_t at = p - origin_;
      return py::object(base_[py::slice(at, at + n, 1)]);
    }
    return bytes_of(p, n);
  }

  py::object get(unsigned int id) const {
    const zm::flat_view& v = *view_;
    switch (zm::kind_of(id)) {
      case zm::bool_tag: {
        const bool* b = v.find(zm::bool_id(id));
        return b ? py::object(py::bool_(*b)) : py::none();
      }
      case zm::u32_tag: {
        const unsigned int* u = v.find(zm::u32_id(id));
        return u ? py::object(py::int_(*u)) : py::none();
      }
      case zm::u64_tag: {
        // Left unset on purpose of the call that follows: u is read only when find returned true
        // and so has filled it.
        unsigned long long u;
        return v.find(zm::u64_id(id), u) ? py::object(py::int_(u)) : py::none();
      }
      case zm::string_tag: {
        zm::flat_span s;
        return v.find(zm::string_id(id), s) ? span(s.data, s.size) : py::none();
      }
      case zm::raw_tag: {
        zm::flat_span s;
        return v.find(zm::raw_id(id), s) ? span(s.data, s.size) : py::none();
      }
      case zm::message_tag: {
        zm::flat_span s;
        return v.find(zm::message_id(id), s) ? span(s.data, s.size) : py::none();
      }
      case zm::bool_array_tag: {
        const zm::bool_array_id a(id);
        if (!v.has(a)) return py::none();
        py::list out;
        for (unsigned int i = 0, n = v.count(a); i < n; ++i) out.append(py::bool_(v.at(a, i)));
        return out;
      }
      case zm::u32_array_tag: {
        const zm::u32_array_id a(id);
        if (!v.has(a)) return py::none();
        py::list out;
        for (unsigned int i = 0, n = v.count(a); i < n; ++i) out.append(py::int_(v.at(a, i)));
        return out;
      }
      case zm::string_array_tag:
      case zm::raw_array_tag:
      case zm::message_array_tag: {
        // elements gives an empty list both for an absent field and for a present array without
        // elements, so absence has to be settled first: None for the one, [] for the other.
        if (!has(id)) return py::none();
        py::list out;
        for (const auto& s : elements(id)) out.append(span(s.data, s.size));
        return out;
      }
      default:
        return py::none();
    }
  }

  bool has(unsigned int id) const {
    switch (zm::kind_of(id)) {
#define ZM_VIEW_HAS(kind, ...) \
  case zm::kind##_tag: return view_->has(zm::kind##_id(id));
      ZM_TABLE_KINDS(ZM_VIEW_HAS)
      ZM_SCALAR_KINDS(ZM_VIEW_HAS)
      ZM_ARRAY_KINDS(ZM_VIEW_HAS)
#undef ZM_VIEW_HAS
      default: return false;
    }
  }

  // The elements of a counted array, each as pointer and length.
  std::vector<zm::flat_span> elements(unsigned int id) const {
    std::vector<zm::flat_span> out;
    // A linear search over the counted arrays found when the view was made. The first entry with
    // this id decides the result.
    for (const counted& c : arrays_) {
      if (c.id != id) continue;
      if (c.held) {
        // The older encoding: the view's own bytes, which do not change.
        for (unsigned int i = 0; i < c.count; ++i) out.push_back(element_of(id, i));
        return out;
      }
      // Each element is a two-byte length, low byte first, followed by that many bytes. For 03 00
      // 61 62 63 01 00 7A the walk reads length 3 at offset 0, moves on by 5, and reads length 1
      // there.
      size_t at = c.first;
      for (unsigned int i = 0; i < c.count; ++i) {
        if (at + 2 > length_) break;  // the bytes changed under the view
        const unsigned int n = data_[at] | static_cast<unsigned int>(data_[at + 1]) << 8;
        // The length was read just now and may differ from the one seen when the view was made, so
        // it is checked before the span is formed. On a mismatch the walk stops and the caller
        // gets fewer elements than c.count.
        if (at + 2 + n > length_) break;
        out.push_back(zm::flat_span{data_ + at + 2, n});
        at += 2 + n;
      }
      return out;
    }
    return out;
  }

  py::object base() const { return base_; }
  py::object parent() const { return parent_; }
  const unsigned char* data() const { return data_; }
  size_t length() const { return length_; }

 private:
  // One entry per counted array in the message. The position is kept as an offset from data_; it
  // stays 0 and is not used when the array is empty or held.
  struct counted {
    unsigned int id;
    size_t first;  // offset of the first element's length field
    unsigned int count;
    bool held;     // elements held by the view's own decoding
  };

  // The default case takes message[], so callers must pass one of the three counted array kinds.
  // index_arrays records no others, and `elements` calls this only for an id it found recorded.
  zm::flat_span element_of(unsigned int id, unsigned int i) const {
    switch (zm::kind_of(id)) {
      case zm::string_array_tag: return view_->at(zm::string_array_id(id), i);
      case zm::raw_array_tag: return view_->at(zm::raw_array_id(id), i);
      default: return view_->at(zm::message_array_id(id), i);
    }
  }

  unsigned int count_of(unsigned int id) const {
    switch (zm::kind_of(id)) {
      case zm::string_array_tag: return view_->count(zm::string_array_id(id));
      case zm::raw_array_tag: return view_->count(zm::raw_array_id(id));
      default: return view_->count(zm::message_array_id(id));
    }
  }

  // Right after the view is made (with the lock held, or over bytes that
  // cannot change) the bytes are as it read them: the first
  // element of each counted array stands where the view says.
  void index_arrays() {
    for (unsigned int k = 0; k < view_->field_count(); ++k) {
      const unsigned int id = view_->field_id(k);
      const unsigned int kind = zm::kind_of(id);
      // The bool[] and u32[] arrays need no entry here: `get` reads their elements through the
      // view's own count and at.
      if (kind != zm::string_array_tag && kind != zm::raw_array_tag && kind != zm::message_array_tag) continue;
      counted c{id, 0, count_of(id), view_->built_message()};
      if (c.count > 0 && !c.held) {
        const zm::flat_span first = element_of(id, 0);
        // The view points at the element's bytes, and the length field stands two bytes before
        // them: data at offset 12 gives first = 10. Without the subtraction the walk would take
        // the element's content for a length.
        c.first = static_cast<size_t>(first.data - data_) - 2;
      }
      arrays_.push_back(c);
    }
  }

  // Declared ahead of view_ so that it is destroyed after it: members go in reverse order, and the
  // buffer must stay exported while the flat view still points into it.
  py::object base_;
  // None for a view made from a buffer, the outer View for a nested one. When the outer view
  // decoded the older encoding, data_ points into that view's own bytes and not into base_, so the
  // nested view depends on this reference to keep them alive.
  py::object parent_;
  const unsigned char* origin_;  // where base_'s bytes start
  size_t origin_length_;
  // The part of the bytes that this view reads. For a nested view it is one message value, while
  // origin_ still marks the start of the whole buffer.
  const unsigned char* data_;
  size_t length_;
  std::unique_ptr<zm::flat_view> view_;
  std::vector<counted> arrays_;
};

// ---- the writer ------------------------------------------------------------------------

class py_writer {
 public:
  py_writer() : builder_(out_) {}
  // builder_ was constructed on this object's out_, so a member-wise copy would not give a writer
  // with an output of its own.
  py_writer(const py_writer&) = delete;
  py_writer& operator=(const py_writer&) = delete;

  // Every case converts the Python value completely before it calls the builder, so a value of the
  // wrong type or size throws with the output as it was.
  void add(unsigned int id, py::handle v) {
    bool ok = true;
    switch (zm::kind_of(id)) {
      case zm::bool_tag: ok = builder_.add(zm::bool_id(id), bool_in(v, id)); break;
      case zm::u32_tag: ok = builder_.add(zm::u32_id(id), u32_in(v, id)); break;
      case zm::u64_tag: ok = builder_.add(zm::u64_id(id), u64_in(v, id)); break;
      case zm::string_tag: {
        // The local string owns the bytes for the length of the add call; the builder is given
        // only a pointer and a count.
        const std::string s = bytes_in(v, id);
        ok = builder_.add(zm::string_id(id), s.data(), static_cast<unsigned int>(s.size()));
        break;
      }
      case zm::raw_tag: {
        const std::string s = bytes_in(v, id);
        ok = builder_.add(zm::raw_id(id), s.data(), static_cast<unsigned int>(s.size()));
        break;
      }
      case zm::message_tag: {
        const std::string s = bytes_in(v, id);
        ok = builder_.add(zm::message_id(id), s.data(), static_cast<unsigned int>(s.size()));
        break;
      }
      case zm::bool_array_tag: {
        const py::list items = elements_in(v, id);
        // A plain array is used because std::vector<bool> packs its elements and has no bool
        // pointer to give. The extra element keeps the array non-empty for an empty list, and the
        // count passed on does not include it.
        std::unique_ptr<bool[]> values(new bool[items.size() + 1]);
        for (size_t i = 0; i < items.size(); ++i) values[i] = bool_in(items[i], id);
        ok = builder_.add(zm::bool_array_id(id), values.get(), static_cast<unsigned int>(items.size()));
        break;
      }
      case zm::u32_array_tag: {
        const py::list items = elements_in(v, id);
        std::vector<unsigned int> values;
        for (py::handle e : items) values.push_back(u32_in(e, id));
        ok = builder_.add(zm::u32_array_id(id), values.data(), static_cast<unsigned int>(values.size()));
        break;
      }
      case zm::string_array_tag:
      case zm::raw_array_tag:
      case zm::message_array_tag: {
        const py::list items = elements_in(v, id);
        // Owns the bytes that the spans point to, and so has to live until the builder call below
        // is done.
        std::vector<std::string> held;
        held.reserve(items.size());
        for (py::handle e : items) held.push_back(bytes_in(e, id));
        std::vector<zm::flat_span> spans;
        // The spans are taken in a second pass, once `held` has its final size. Growing the vector
        // later could move the strings, and a short string keeps its bytes inside itself, so its
        // pointer would be left dangling.
        for (const std::string& s : held)
          spans.push_back(zm::flat_span{reinterpret_cast<const unsigned char*>(s.data()),
                                        static_cast<unsigned int>(s.size())});
        const unsigned int n = static_cast<unsigned int>(spans.size());
        const zm::flat_span* p = spans.data();
        if (zm::kind_of(id) == zm::string_array_tag) ok = builder_.add(zm::string_array_id(id), p, n);
        else if (zm::kind_of(id) == zm::raw_array_tag) ok = builder_.add(zm::raw_array_id(id), p, n);
        else ok = builder_.add(zm::message_array_id(id), p, n);
        break;
      }
      default: throw py::value_error("field id " + std::to_string(id) + " carries no kind's tag");
    }
    // The builder reports a refusal only by returning false; without this test a field would be
    // missing from the output with no error.
    if (!ok) throw py::value_error("the writer refused " + field_text(id));
  }

  void begin_message(unsigned int id) {
    if (zm::kind_of(id) != zm::message_tag) throw py::type_error(field_text(id) + " is no message field");
    // Asked before the builder is called, so that too deep a nesting gets its own message instead
    // of the general refusal. The number in the text is fixed and does not follow max_depth.
    if (builder_.depth() >= zm::flat_builder::max_depth)
      throw py::value_error("more than 16 nested messages open at once");
    if (!builder_.begin_message(zm::message_id(id))) throw py::value_error("the writer refused " + field_text(id));
  }

  void end_message() {
    if (builder_.depth() == 0) throw py::value_error("end_message without begin_message");
    if (!builder_.end_message()) throw py::value_error("the writer refused the nested message");
  }

  py::bytes bytes() const {
    // With a nested message still open this raises ValueError, and so do bytes(writer) and
    // to_bytes(). The result is a copy, so fields added afterwards do not change bytes already
    // handed out.
    if (builder_.depth() != 0)
      throw py::value_error(std::to_string(builder_.depth()) + " nested message(s) not ended");
    return bytes_of(builder_.data(), builder_.size());
  }
  unsigned int size() const { return builder_.size(); }
  unsigned int depth() const { return builder_.depth(); }
  void reset() { builder_.reset(); }

 private:
  // Must stay declared before builder_, which is constructed on it: in this order it exists before
  // the builder and outlives it.
  vector<unsigned char> out_;
  zm::flat_builder builder_;
};

std::string id_repr(const field_id& f) {
  static const char* const constructors[][2] = {
      {"bool", "bool_"}, {"u32", "u32"}, {"u64", "u64"}, {"string", "string"}, {"message", "message"},
      {"raw", "raw"}, {"bool[]", "bool_array"}, {"u32[]", "u32_array"}, {"string[]", "string_array"},
      {"message[]", "message_array"}, {"raw[]", "raw_array"}};
  const std::string kind = kind_text(f.id);
  // Writes the id as the call that makes it again. The tag is stripped because the maker puts it
  // back: a u32 id numbered 2002 reads zm.u32(2002). A kind that is not in the table falls through
  // to the form with the full id.
  for (const auto& c : constructors)
    if (kind == c[0]) return std::string("zm.") + c[1] + "(" + std::to_string(f.id & ~zm::kind_mask) + ")";
  return "zm.Id(" + std::to_string(f.id) + ")";
}

}  // namespace

PYBIND11_MODULE(_zm, m) {
  m.doc() = "The zm message library: messages, typed ids, the flat view and writer, dump and JSON.";
  m.attr("__version__") = ARLAN_VERSION;

  py::class_<field_id>(m, "Id",
                       "A field id: the kind's tag in bits 27-31 and the field number (group and number) "
                       "below. zm.Id(full) takes a full id; zm.u32(2002) and its siblings make one of "
                       "their kind.")
      .def(py::init([](py::object full) { return id_of_full(full); }), py::arg("full"))
      .def_property_readonly("id", [](const field_id& f) { return f.id; }, "The full id, kind tag included.")
      .def_property_readonly("number", [](const field_id& f) { return f.id & ~zm::kind_mask; },
                             "The field number without the kind tag (bits 0-26).")
      .def_property_readonly("kind", [](const field_id& f) { return kind_text(f.id); },
                             "The dump's kind name: bool, u32, u64, string, message, raw, bool[], ...")
      .def_property_readonly("name", [](const field_id& f) { return zm_python::field_name_text(f.id); },
                             "The dump's name of the field (\"SYS_CMD\", \"global(2002)\").")
      .def("__int__", [](const field_id& f) { return f.id; })
      .def("__index__", [](const field_id& f) { return f.id; })
      .def("__hash__", [](const field_id& f) { return static_cast<py::ssize_t>(f.id); })
      .def("__eq__", [](const field_id& a, py::object b) {
        // A zm.Id equals only another zm.Id, not the int of the same value, even though both may
        // hash alike. The dicts from to_dict have int keys, so looking one up with a zm.Id finds
        // nothing; its id property gives the key that does.
        return py::isinstance<field_id>(b) && b.cast<field_id>().id == a.id;
      })
      .def("__ne__", [](const field_id& a, py::object b) {
        return !(py::isinstance<field_id>(b) && b.cast<field_id>().id == a.id);
      })
      .def("__repr__", &id_repr);

  // One maker a kind, named after the C++ typed ids (bool_ for bool).
  const struct {
    const char* name;
    unsigned int tag;
  } makers[] = {{"bool_", zm::bool_tag},
                {"u32", zm::u32_tag},
                {"u64", zm::u64_tag},
                {"string", zm::string_tag},
                {"message", zm::message_tag},
                {"raw", zm::raw_tag},
                {"bool_array", zm::bool_array_tag},
                {"u32_array", zm::u32_array_tag},
                {"string_array", zm::string_array_tag},
                {"message_array", zm::message_array_tag},
                {"raw_array", zm::raw_array_tag}};
  for (const auto& maker : makers) {
    // Copied into a local and captured by value, because the lambda lives as long as the module
    // while the makers table is gone when this function returns.
    const unsigned int tag = maker.tag;
    m.def(maker.name, [tag](py::object number) { return make_id(tag, number); }, py::arg("number"),
          ("The id of the " + kind_text(tag) + " field with this number (0 to 134217727: group and "
           "number, bits 25 and 26).").c_str());
  }

  m.def("name_of", [](py::object id) { return zm_python::field_name_text(key_of(id).id); }, py::arg("id"),
        "The dump's name of a field (\"SYS_CMD\", \"global(2002)\"); the kind plays no part.");
  m.def("value_name",
        [](py::object id, py::object value) -> py::object {
          // The value is checked against 32 bits before the lookup, so 4294967296 raises
          // OverflowError rather than giving the name of value 0.
          const std::string name =
              zm_python::value_name_text(key_of(id).id, static_cast<unsigned int>(checked_unsigned(value, 0xFFFFFFFFull, "a u32 value")));
          // The text function returns an empty string when there is no name; Python sees that as
          // None.
          return name.empty() ? py::object(py::none()) : py::object(py::str(name));
        },
        py::arg("id"), py::arg("value"),
        "The dump's name of a u32 value of the field (\"CMD_GETOBJ\"), or None.");
  m.def("_field_numbers", []() {
    py::dict out;
    // Tries the numbers 1 to 255 in two groups and keeps those with a known name. The group stands
    // above the low 16 bits, so number 5 of group g is g * 65536 + 5. The results carry no kind
    // tag, so zm.Id does not take them as full ids; a maker such as zm.u32 adds the tag.
    for (unsigned int group : {zm::group_std, zm::group_sys})
      for (unsigned int n = 1; n < 0x100; ++n)
        if (const char* name = zm::known_field_name(group << 16 | n)) out[name] = group << 16 | n;
    return out;
  });

  m.def("check",
        [](py::object data, const std::string& mode) {
          held_buffer in(data);
          check_length(in.size());
          const unsigned int n = static_cast<unsigned int>(in.size());
          const zm::flat::check_report r = zm::flat::check(n ? in.data() : nullptr, n, mode_of(mode));
          // Indexed directly by the outcome, so the order of these texts has to match the values
          // of the library's outcome enumeration.
          static const char* const outcomes[] = {"complete", "not_message", "stopped", "damaged"};
          return py::make_tuple(outcomes[r.outcome], r.offset, r.stop, std::string(r.reason));
        },
        py::arg("data"), py::arg("mode") = "normal",
        "How the reader takes the bytes, as zmdump reports it: (outcome, offset, stop, reason), "
        "outcome one of complete, not_message, stopped, damaged.");

  m.def("pack_json", &pack_json_text, py::arg("text"),
        "The flat bytes of a JSON document, exactly as zmpack writes them; ValueError with the JSON "
        "pointer of the offending value when the document does not fit a message.");

  py::class_<zm::message>(m, "Message",
                          "A message: typed fields keyed by 32-bit ids. Made empty, or from flat bytes "
                          "(bytes, bytearray, memoryview), which it decodes and copies (it keeps no "
                          "reference to them); mode is the reader's: \"normal\", \"pass-through\" or "
                          "\"bare\". Values: bool; int for u32 and u64; bytes for string, raw and "
                          "message (a string is 8-bit text with no encoding: a str given on set is "
                          "encoded as UTF-8); lists for arrays.")
      .def(py::init<>())
      .def(py::init([](py::object data, const std::string& mode) { return decode(data, mode_of(mode)); }),
           py::arg("data"), py::arg("mode") = "normal")
      .def("flatten",
           [](const zm::message& self) {
             vector<unsigned char> out;
             self.flatten(out);
             return bytes_of(out);
           },
           "The flat encoding.")
      .def("__bytes__",
           [](const zm::message& self) {
             vector<unsigned char> out;
             self.flatten(out);
             return bytes_of(out);
           })
      .def("_dump_bytes",
           [](const zm::message& self, const std::string& prefix) {
             // Returned as bytes because a dump may contain bytes that are not UTF-8. pybind11
             // decodes a returned std::string as UTF-8 and would raise on those.
             const std::string text = zm_python::dump_text(self, prefix);
             return py::bytes(text);
           },
           py::arg("prefix"))
      .def("to_json", &json_of, "The document of zmdump --json (one line, no line end).")
      .def("__eq__", [](const zm::message& a, py::object b) {
        // The type test comes first and guards the cast, which throws for another type. Comparing
        // a message with anything else gives False.
        return py::isinstance<zm::message>(b) && a == b.cast<const zm::message&>();
      })
      .def("__ne__", [](const zm::message& a, py::object b) {
        return !(py::isinstance<zm::message>(b) && a == b.cast<const zm::message&>());
      })
      .def("merge", [](zm::message& self, const zm::message& other) { self.merge(other); }, py::arg("other"),
           "Lays the other message's fields over this one's.")
      .def("contains", [](const zm::message& self, const zm::message& other) { return self.contains(other); },
           py::arg("other"), "Every field of the other message is here with an equal value.")
      .def("copy", [](const zm::message& self) { return std::unique_ptr<zm::message>(new zm::message(self)); },
           "A copy as the C++ copy makes it: equal; a body the reader or a mutable access marked "
           "is deep-copied, which lists its value and array fields in reverse order.")
      .def("__len__", [](const zm::message& self) { return ids_in_dump_order(self).size(); })
      .def("_ids", [](const zm::message& self) { return ids_in_dump_order(self); })
      .def("to_dict",
           [](const zm::message& self) {
             py::dict out;
             for (unsigned int id : ids_in_dump_order(self)) out[py::int_(id)] = value_of(self, id);
             return out;
           },
           "Every field in one call: a dict from the full id (an int) to the value, in the dump's order.")
      .def("__contains__", [](const zm::message& self, py::object key) {
        // A key of an unrelated type, such as a str, is simply not contained. An int still goes
        // through key_of, so one that is negative, too large or without a known tag raises instead
        // of giving False.
        if (!py::isinstance<field_id>(key) && !is_int(key)) return false;
        return has_field(self, key_of(key).id);
      })
      .def("__getitem__",
           [](const zm::message& self, py::object key) {
             const unsigned int id = key_of(key).id;
             py::object v = value_of(self, id);
             if (v.is_none()) throw py::key_error(id_repr(field_id{id}));
             return v;
           })
      .def("get",
           [](const zm::message& self, py::object key, py::object fallback) {
             // The fallback covers absent fields only. A key that names no field at all raises
             // from key_of, as it does in __getitem__.
             py::object v = value_of(self, key_of(key).id);
             return v.is_none() ? fallback : v;
           },
           py::arg("id"), py::arg("default") = py::none())
      .def("__setitem__",
           [](zm::message& self, py::object key, py::object value) { set_value(self, key_of(key).id, value); })
      .def("__delitem__",
           [](zm::message& self, py::object key) {
             const unsigned int id = key_of(key).id;
             // Without this test, deleting an absent field would pass silently, since remove_field
             // reports nothing.
             if (!has_field(self, id)) throw py::key_error(id_repr(field_id{id}));
             remove_field(self, id);
           })
      .def("nested",
           [](const zm::message& self, py::object key, py::object index) {
             const unsigned int id = key_of(key).id;
             const unsigned int kind = zm::kind_of(id);
             // The index has to match the kind: a message field takes none and a message[] field
             // needs one. The other combinations, like other kinds, reach the TypeError at the
             // end.
             if (kind == zm::message_tag && index.is_none()) {
               if (!self.has(zm::message_id(id))) throw py::key_error(id_repr(field_id{id}));
               // A message of its own, built from the stored bytes. Setting fields in it does not
               // change this message; assigning it back to the field, which flattens it again,
               // does.
               return std::unique_ptr<zm::message>(new zm::message(self.value(zm::message_id(id))));
             }
             if (kind == zm::message_array_tag && !index.is_none()) {
               if (!self.has(zm::message_array_id(id))) throw py::key_error(id_repr(field_id{id}));
               const vector<message_bytes>& v = self.value(zm::message_array_id(id));
               // Negative indexes do not count from the end as they do for Python lists: -1 raises
               // OverflowError from the range check.
               const unsigned long long i = checked_unsigned(index, 0xFFFFFFFFull, "an element index");
               if (i >= v.size()) throw py::index_error("element " + std::to_string(i) + " of " + std::to_string(v.size()));
               return std::unique_ptr<zm::message>(new zm::message(v.first[i]));
             }
             throw py::type_error("nested(id) reads a message field, nested(id, i) an element of a message[] field");
           },
           py::arg("id"), py::arg("index") = py::none(),
           "A message field's value (or element i of a message[] field) decoded as a zm.Message.");

  py::class_<py_view>(m, "View",
                      "Reads a flat message in place. Values of string, raw and message fields are "
                      "read-only memoryviews into the given buffer; the view and each of them keep "
                      "the buffer exported, so a bytearray cannot be resized (BufferError) while "
                      "any lives. The older counted encoding is decoded into the view's own bytes, "
                      "and its values come back as bytes.")
      .def(py::init([](py::object buffer, const std::string& mode) { return py_view::over(buffer, mode_of(mode)); }),
           py::arg("buffer"), py::arg("mode") = "normal")
      .def("__len__", [](const py_view& v) { return v.view().field_count(); })
      .def("_ids",
           [](const py_view& v) {
             // Gathered in record order, which for the same bytes can differ from the dump order
             // that Message._ids gives.
             std::vector<unsigned int> ids;
             for (unsigned int k = 0; k < v.view().field_count(); ++k) ids.push_back(v.view().field_id(k));
             return ids;
           })
      .def("to_dict",
           [](const py_view& v) {
             py::dict out;
             for (unsigned int k = 0; k < v.view().field_count(); ++k) {
               const unsigned int id = v.view().field_id(k);
               out[py::int_(id)] = v.get(id);
             }
             return out;
           },
           "Every field in one call: a dict from the full id (an int) to the value, in record order.")
      .def("__contains__", [](const py_view& v, py::object key) {
        if (!py::isinstance<field_id>(key) && !is_int(key)) return false;
        return v.has(key_of(key).id);
      })
      .def("__getitem__",
           [](const py_view& v, py::object key) {
             const unsigned int id = key_of(key).id;
             py::object out = v.get(id);
             if (out.is_none()) throw py::key_error(id_repr(field_id{id}));
             return out;
           })
      .def("get",
           [](const py_view& v, py::object key, py::object fallback) {
             py::object out = v.get(key_of(key).id);
             return out.is_none() ? fallback : out;
           },
           py::arg("id"), py::arg("default") = py::none())
      .def_property_readonly("built_message", [](const py_view& v) { return v.view().built_message(); },
                             "True for the older counted encoding, read through a message of the view's own.")
      .def_property_readonly("buffer", [](const py_view& v) { return v.base(); },
                             "The read-only memoryview of the bytes the view reads.")
      .def("to_message", [](const py_view& v) { return std::unique_ptr<zm::message>(new zm::message(v.view().to_message())); },
           "The message the bytes make, as zm.Message(bytes, mode) gives it.")
      .def("view",
           [](py::object self, py::object key, py::object index) {
             // self arrives as a Python object, not as a C++ reference, because the nested view
             // made below stores it as its parent.
             const py_view& v = self.cast<const py_view&>();
             const unsigned int id = key_of(key).id;
             zm::flat_span s{nullptr, 0};
             if (zm::kind_of(id) == zm::message_tag && index.is_none()) {
               if (!v.view().find(zm::message_id(id), s)) throw py::key_error(id_repr(field_id{id}));
             } else if (zm::kind_of(id) == zm::message_array_tag && !index.is_none()) {
               if (!v.has(id)) throw py::key_error(id_repr(field_id{id}));
               // Walked anew on each call. The index is compared with the elements found now, not
               // with the recorded count, because the walk may stop early when the bytes have
               // changed.
               const std::vector<zm::flat_span> elements = v.elements(id);
               const unsigned long long i = checked_unsigned(index, 0xFFFFFFFFull, "an element index");
               if (i >= elements.size())
                 throw py::index_error("element " + std::to_string(i) + " of " + std::to_string(elements.size()));
               s = elements[i];
             } else {
               throw py::type_error("view(id) reads a message field, view(id, i) an element of a message[] field");
             }
             // The nested view shares the outer one's memoryview, so its values are slices of the
             // same buffer at any depth. Its bytes are read in normal mode, even when the outer
             // view was made with another mode.
             return std::unique_ptr<py_view>(new py_view(v.base(), s.data, s.size, zm::mode_normal, self));
           },
           py::arg("id"), py::arg("index") = py::none(),
           "A message field's value (or element i of a message[] field) as a view of its own.");

  py::class_<py_writer>(m, "Writer",
                        "Writes flat records straight from values, in the forms Message.flatten "
                        "writes; bytes(writer) is the message so far. Values as for Message.")
      .def(py::init<>())
      .def("add",
           [](py::object self, py::object key, py::object value) {
             // Handing back the same Python object lets calls be chained, as in w.add(a, 1).add(b,
             // 2).
             self.cast<py_writer&>().add(key_of(key).id, value);
             return self;
           },
           py::arg("id"), py::arg("value"), "Adds one field's record; returns the writer.")
      .def("add_all",
           [](py::object self, py::object fields) {
             py_writer& w = self.cast<py_writer&>();
             // Iterating over a dict would yield only its keys, so its items are taken. Any other
             // argument has to yield the pairs itself.
             py::iterable items = PyDict_Check(fields.ptr()) ? py::iterable(fields.attr("items")())
                                                             : py::iterable(fields);
             for (py::handle item : items) {
               // reinterpret_borrow checks nothing, so PyTuple_Check must come before pair.size()
               // in the test that follows. Only real tuples pass: a pair written as a list, [id,
               // value], is a TypeError.
               py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
               if (!PyTuple_Check(item.ptr()) || pair.size() != 2)
                 throw py::type_error("add_all takes a dict or (id, value) pairs");
               // Each pair is written as it is reached, and nothing is rolled back. If the third
               // of five pairs is refused, the first two stay in the writer and the last two are
               // not looked at.
               w.add(key_of(pair[0]).id, pair[1]);
             }
             return self;
           },
           py::arg("fields"), "Adds every field of a dict (or of (id, value) pairs) in its order; a refused value "
           "leaves the fields before it added.")
      .def("begin_message",
           [](py::object self, py::object key) {
             self.cast<py_writer&>().begin_message(key_of(key).id);
             return self;
           },
           py::arg("id"), "Opens a nested message field written in place by the adds that follow.")
      .def("end_message",
           [](py::object self) {
             self.cast<py_writer&>().end_message();
             return self;
           },
           "Closes the innermost open nested message.")
      .def("__bytes__", &py_writer::bytes)
      .def("to_bytes", &py_writer::bytes)
      .def("__len__", &py_writer::size)
      .def_property_readonly("depth", &py_writer::depth)
      .def("reset", &py_writer::reset, "Starts over with no fields.");
}
