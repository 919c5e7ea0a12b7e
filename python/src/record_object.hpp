#pragma once

// A record as a Python object, driven by the record's field description (describe.hpp): a field
// is converted to a Python value the first time it is read, from the C++ record the object came
// from. So reading a package builds one Python object, and only what Python touches is converted.
//
// Before a C++ operation runs on an object, `unchanged` tells whether every converted field still
// holds exactly what conversion produced (the same objects, lists of the same elements); if so
// the operation runs on the C++ record itself, without a copy. Finding that out walks the
// converted fields, so the answer is kept until something changes: every assignment to a field
// and every change to a converted list (a RecordList, a list subclass whose changing methods say
// so) advances one change count, and a record walks again only when the count has moved. Loops
// of queries over a package therefore cost one walk, not one per query. (Calling list's own
// methods on a RecordList, as in list.append(app.tiles, tile), bypasses the count.)

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "enums.hpp"
#include "held_bytes.hpp"
#include "vyr_package/describe.hpp"

namespace vyr_python {

namespace py = pybind11;

template <class R>
constexpr std::size_t field_count = std::tuple_size_v<decltype(vyr_package::fields<R>())>;

template <class R, std::size_t I>
using field_type = typename std::tuple_element_t<I, decltype(vyr_package::fields<R>())>::value_type;

template <class R, std::size_t I>
constexpr auto member_of() {
  return std::get<I>(vyr_package::fields<R>()).member;
}

template <class R, std::size_t I>
constexpr std::string_view field_name() {
  return std::get<I>(vyr_package::fields<R>()).name;
}

template <class R, class F>
void for_each_field_index(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>{}), ...);
  }
  (std::make_index_sequence<field_count<R>>{});
}

template <class T>
struct is_list : std::false_type {};
template <class T>
struct is_list<std::vector<T>> : std::true_type {};

// Byte blobs are `bytes`, not lists.
template <class T>
constexpr bool is_blob = std::is_same_v<T, std::vector<std::uint8_t>>;
template <class T>
constexpr bool is_list_field = is_list<T>::value && !is_blob<T>;
template <class T>
constexpr bool is_record = vyr_package::is_described_v<T>;
// Segment data read in place: a read-only memoryview into the package's bytes.
template <class T>
constexpr bool is_byte_span = std::is_same_v<T, std::span<const std::uint8_t>>;

template <class R>
const R& default_record() {
  static const R value{};
  return value;
}

template <class R>
struct RecordObject {
  // Keeps *source alive; empty when source is the record's defaults.
  std::shared_ptr<const void> keeper;
  const R* source = &default_record<R>();
  // Each field once converted or assigned; empty while it is still only in *source.
  std::array<py::object, field_count<R>> values;
  // What conversion produced (for lists, a tuple of their elements); empty once assigned.
  std::array<py::object, field_count<R>> originals;
  // The change count when `unchanged` last walked the fields, and what it found.
  mutable std::uint64_t checked_at = 0;
  mutable bool found_unchanged = false;
};

// The change count: advanced by every assignment to a field and change to a converted list.
// Records are only touched with the GIL held, which orders these updates.
std::uint64_t change_count();
void note_change();
// Fields and list elements compared by `unchanged` walks since import, for tests.
extern std::uint64_t fields_compared;

// A converted list field: `items` as a RecordList, whose changes advance the change count.
py::object record_list(py::list items);
// Creates the RecordList class and the test hook, once, at import.
void bind_change_tracking(py::module_& module);

// A record that owns its C++ value, for results of operations.
template <class R>
RecordObject<R> owned_record(R&& value) {
  auto owned = std::make_shared<const R>(std::move(value));
  return RecordObject<R>{owned, owned.get()};
}

// A value of the wrong type or range: where it lies ("segments[2].address") and what is wrong.
struct FieldError {
  std::string path;
  std::string problem;
  bool out_of_range = false;

  FieldError within(std::string_view outer) && {
    path.insert(
        0, path.empty() || path.front() == '[' ? std::string(outer) : std::string(outer) + ".");
    return std::move(*this);
  }
};

[[noreturn]] void throw_field_error(std::string_view record, FieldError error);

// ---- Frozen records ------------------------------------------------------------------------

// The Python object of every frozen record type (frozen_records.hpp makes them).
struct FrozenObject {
  PyObject ob_base;  // what PyObject_HEAD declares
  PyObject* owner;   // keeps *record alive
  const void* record;
};

template <class R>
PyTypeObject*& frozen_type() {
  static PyTypeObject* type = nullptr;
  return type;
}

template <class R>
const R* frozen_record(PyObject* self) {
  return static_cast<const R*>(reinterpret_cast<FrozenObject*>(self)->record);
}

// The record a frozen R holds, or null when `value` is not a frozen R: a frozen record is the same
// value as a changeable one, wherever a record is taken.
template <class R>
const R* frozen_record_of(py::handle value) {
  const PyTypeObject* type = frozen_type<R>();
  return type && Py_TYPE(value.ptr()) == type ? frozen_record<R>(value.ptr()) : nullptr;
}
std::string python_type_name(py::handle value);

// ---- C++ -> Python -------------------------------------------------------------------------

template <class T>
py::object to_python(const T& value, const std::shared_ptr<const void>& keeper) {
  if constexpr (std::is_same_v<T, bool>) {
    return py::bool_(value);
  } else if constexpr (std::is_integral_v<T>) {
    return py::int_(value);
  } else if constexpr (std::is_enum_v<T>) {
    return enum_to_python(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return py::str(value.data(), value.size());
  } else if constexpr (is_blob<T>) {
    return py::bytes(reinterpret_cast<const char*>(value.data()), value.size());
  } else if constexpr (is_byte_span<T>) {
    return held_bytes_view(value, keeper);
  } else if constexpr (is_list_field<T>) {
    py::list list(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
      PyList_SET_ITEM(list.ptr(), i, to_python(value[i], keeper).release().ptr());
    return record_list(std::move(list));
  } else {
    static_assert(is_record<T>);
    return py::cast(RecordObject<T>{keeper, &value});
  }
}

// ---- Python -> C++ -------------------------------------------------------------------------

template <class R>
R to_cpp(const RecordObject<R>& object);

template <class T>
void from_python(py::handle value, T& out);

template <class T>
const RecordObject<T>& record_argument(py::handle value) {
  if (!py::isinstance<RecordObject<T>>(value))
    throw FieldError{{},
                     "expected " + std::string(vyr_package::record_name<T>()) + ", got " +
                         python_type_name(value)};
  return value.cast<const RecordObject<T>&>();
}

template <class T>
void integer_from_python(py::handle value, T& out) {
  const bool is_bool = PyBool_Check(value.ptr());
  if (std::is_same_v<T, bool> != is_bool || !PyLong_Check(value.ptr()))
    throw FieldError{{},
                     std::string("expected ") + (std::is_same_v<T, bool> ? "a bool" : "an int") +
                         ", got " + python_type_name(value)};
  const unsigned long long number = PyLong_AsUnsignedLongLong(value.ptr());
  if ((number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) ||
      number > std::numeric_limits<T>::max()) {
    PyErr_Clear();
    throw FieldError{{},
                     "expected an int from 0 to " + std::to_string(std::numeric_limits<T>::max()) +
                         ", got " + number_text(value),
                     true};
  }
  out = static_cast<T>(number);
}

template <class T>
void list_from_python(py::handle value, std::vector<T>& out) {
  if (!PyList_Check(value.ptr()) && !PyTuple_Check(value.ptr()))
    throw FieldError{{}, "expected a list, got " + python_type_name(value)};
  const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
  const std::size_t size = items.size();
  out.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    try {
      from_python(items[i], out[i]);
    } catch (FieldError& error) {
      throw std::move(error).within("[" + std::to_string(i) + "]");
    }
  }
}

template <class T>
void from_python(py::handle value, T& out) {
  if constexpr (std::is_integral_v<T>) {
    integer_from_python(value, out);
  } else if constexpr (std::is_enum_v<T>) {
    if (!enum_from_python(value, out))
      throw FieldError{{},
                       "expected " + std::string(vyr_package::enum_type_name<T>()) + ", got " +
                           python_type_name(value)};
  } else if constexpr (std::is_same_v<T, std::string>) {
    Py_ssize_t size = 0;
    const char* text =
        PyUnicode_Check(value.ptr()) ? PyUnicode_AsUTF8AndSize(value.ptr(), &size) : nullptr;
    if (!text) {
      PyErr_Clear();
      throw FieldError{{}, "expected a str encodable as UTF-8, got " + python_type_name(value)};
    }
    out.assign(text, static_cast<std::size_t>(size));
  } else if constexpr (is_blob<T>) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (!PyBytes_Check(value.ptr()) || PyBytes_AsStringAndSize(value.ptr(), &data, &size) != 0)
      throw FieldError{{}, "expected bytes, got " + python_type_name(value)};
    out.assign(reinterpret_cast<const std::uint8_t*>(data),
               reinterpret_cast<const std::uint8_t*>(data) + size);
  } else if constexpr (is_list_field<T>) {
    list_from_python(value, out);
  } else if (const T* frozen = frozen_record_of<T>(value)) {
    out = *frozen;
  } else {
    out = to_cpp(record_argument<T>(value));
  }
}

// The value an assignment stores: checked now, so that a wrong type fails where it is assigned;
// bytes-like values become bytes and sequences become lists, as read records hold them.
template <class T>
py::object assigned_value(py::handle value) {
  if constexpr (is_blob<T>) {
    if (PyBytes_Check(value.ptr())) return py::reinterpret_borrow<py::object>(value);
    if (PyUnicode_Check(value.ptr()) || !PyObject_CheckBuffer(value.ptr()))
      throw FieldError{{}, "expected bytes, got " + python_type_name(value)};
    return py::bytes(py::reinterpret_borrow<py::object>(value));
  } else if constexpr (is_list_field<T>) {
    T checked;
    if constexpr (is_record<typename T::value_type>) {
      if (!PyList_Check(value.ptr()) && !PyTuple_Check(value.ptr()))
        throw FieldError{{}, "expected a list, got " + python_type_name(value)};
      std::size_t index = 0;
      for (py::handle item : value) {
        try {
          if (!frozen_record_of<typename T::value_type>(item))
            record_argument<typename T::value_type>(item);
        } catch (FieldError& error) {
          throw std::move(error).within("[" + std::to_string(index) + "]");
        }
        ++index;
      }
    } else {
      from_python(value, checked);
    }
    if (PyList_Check(value.ptr())) return py::reinterpret_borrow<py::object>(value);
    return py::list(py::reinterpret_borrow<py::object>(value));
  } else if constexpr (is_record<T>) {
    if (!frozen_record_of<T>(value)) record_argument<T>(value);
    return py::reinterpret_borrow<py::object>(value);
  } else {
    T checked;
    from_python(value, checked);
    return py::reinterpret_borrow<py::object>(value);
  }
}

// ---- Field access --------------------------------------------------------------------------

template <class R, std::size_t I>
py::object get_field(RecordObject<R>& self) {
  using T = field_type<R, I>;
  if (!self.values[I]) {
    py::object value = to_python(self.source->*member_of<R, I>(), self.keeper);
    // Converting may run other Python threads; the first conversion stored wins.
    if (!self.values[I]) {
      self.originals[I] = is_list_field<T> ? py::object(py::tuple(value)) : value;
      self.values[I] = std::move(value);
    }
  }
  return self.values[I];
}

template <class R, std::size_t I>
void set_field(RecordObject<R>& self, py::handle value) {
  try {
    self.values[I] = assigned_value<field_type<R, I>>(value);
  } catch (FieldError& error) {
    throw_field_error(vyr_package::record_name<R>(), std::move(error).within(field_name<R, I>()));
  }
  self.originals[I] = py::object();
  note_change();
}

// ---- Unchanged test and conversion to C++ --------------------------------------------------

template <class R>
bool unchanged(const RecordObject<R>& object);

template <class T>
bool field_unchanged(const py::object& value, const py::object& original) {
  if (!value) return true;
  ++fields_compared;
  if (!original) return false;
  if constexpr (is_list_field<T>) {
    const Py_ssize_t size = PyTuple_GET_SIZE(original.ptr());
    if (PyList_GET_SIZE(value.ptr()) != size) return false;
    for (Py_ssize_t i = 0; i < size; ++i) {
      ++fields_compared;
      PyObject* item = PyList_GET_ITEM(value.ptr(), i);
      if (item != PyTuple_GET_ITEM(original.ptr(), i)) return false;
      if constexpr (is_record<typename T::value_type>) {
        if (!unchanged(py::handle(item).cast<const RecordObject<typename T::value_type>&>()))
          return false;
      }
    }
    return true;
  } else if constexpr (is_record<T>) {
    return value.is(original) && unchanged(value.cast<const RecordObject<T>&>());
  } else {
    return value.is(original);
  }
}

template <class R>
bool unchanged(const RecordObject<R>& object) {
  if (object.checked_at == change_count()) return object.found_unchanged;
  bool same = true;
  for_each_field_index<R>([&](auto index) {
    constexpr std::size_t I = decltype(index)::value;
    same = same && field_unchanged<field_type<R, I>>(object.values[I], object.originals[I]);
  });
  object.checked_at = change_count();
  object.found_unchanged = same;
  return same;
}

template <class R>
R to_cpp(const RecordObject<R>& object) {
  if (unchanged(object)) return *object.source;
  R out;
  for_each_field_index<R>([&](auto index) {
    constexpr std::size_t I = decltype(index)::value;
    constexpr auto member = member_of<R, I>();
    if (!object.values[I]) {
      out.*member = object.source->*member;
      return;
    }
    try {
      from_python(object.values[I], out.*member);
    } catch (FieldError& error) {
      throw std::move(error).within(field_name<R, I>());
    }
  });
  return out;
}

// Runs `work` on the object's C++ record: the record it came from when nothing has changed,
// otherwise a copy built from its fields. A field holding a wrong value raises TypeError.
template <class R, class Work>
auto with_record(const RecordObject<R>& object, Work&& work) {
  if (unchanged(object)) return work(*object.source);
  R copy;
  try {
    copy = to_cpp(object);
  } catch (FieldError& error) {
    throw_field_error(vyr_package::record_name<R>(), std::move(error));
  }
  return work(std::as_const(copy));
}

}  // namespace vyr_python
