#pragma once

// Records read from a package as lean, read-only Python objects ("frozen" records): one small
// object per record, holding a pointer to the C++ record and one reference to the object that
// keeps every record of the read alive. Fields are plain getters that convert on each access,
// lists are FrozenList sequences that make an element only when it is asked for, and nothing is
// tracked by the cycle collector: a frozen object refers only to its owner, which refers to no
// Python object, so no cycle can form. Walking a whole package therefore costs about what
// Python's own objects cost, where the changeable records pay for change tracking and pybind11's
// dispatch on every field.

#include <Python.h>
#include <pybind11/pybind11.h>

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "enums.hpp"
#include "held_bytes.hpp"
#include "record_class.hpp"
#include "record_object.hpp"
#include "record_repr.hpp"

namespace vyr_python {

namespace py = pybind11;

// A new owner object for the records that `keeper` keeps alive, and the keeper back from it.
py::object frozen_owner(std::shared_ptr<const void> keeper);
const std::shared_ptr<const void>& owner_keeper(PyObject* owner);

// Makes element `index` of a list whose elements start at `items`; a new reference, or null
// with a Python error set.
using FrozenItem = PyObject* (*)(const void* items, Py_ssize_t index, PyObject* owner);

PyObject* new_frozen_list(const void* items, Py_ssize_t size, FrozenItem item, PyObject* owner);
PyObject* new_frozen_object(PyTypeObject* type, const void* record, PyObject* owner);

// Runs `make`, turning a C++ exception into the Python error a C getter must return with.
template <class Make>
PyObject* python_result(Make&& make) noexcept {
  try {
    return make();
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const py::builtin_exception& error) {
    error.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
  return nullptr;
}

template <class T>
PyObject* frozen_item(const void* items, Py_ssize_t index, PyObject* owner);

// A field's value as a new Python object; lists and records refer into the C++ record.
template <class T>
PyObject* frozen_value(const T& value, PyObject* owner) {
  if constexpr (std::is_same_v<T, bool>) {
    return PyBool_FromLong(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return PyLong_FromLongLong(value);
  } else if constexpr (std::is_integral_v<T>) {
    return PyLong_FromUnsignedLongLong(value);
  } else if constexpr (std::is_enum_v<T>) {
    return enum_to_python(value).release().ptr();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), nullptr);
  } else if constexpr (is_blob<T> || is_byte_span<T>) {
    return held_bytes_view(value, owner_keeper(owner)).release().ptr();
  } else if constexpr (is_list_field<T>) {
    return new_frozen_list(value.data(), static_cast<Py_ssize_t>(value.size()),
                           &frozen_item<typename T::value_type>, owner);
  } else {
    static_assert(is_record<T>);
    return new_frozen_object(frozen_type<T>(), &value, owner);
  }
}

template <class T>
PyObject* frozen_item(const void* items, Py_ssize_t index, PyObject* owner) {
  return python_result([&] { return frozen_value(static_cast<const T*>(items)[index], owner); });
}

// The object's record; null only in an object that Python code made by going around its class,
// which a class can be kept from only from Python 3.10 on.
// The TypeError of an object without a record; returns null, as the C API's callbacks do.
PyObject* no_record_error();

template <class R, std::size_t I>
PyObject* frozen_field(PyObject* self, void*) {
  const R* record = frozen_record<R>(self);
  if (!record) return no_record_error();
  return python_result([&] {
    return frozen_value(record->*member_of<R, I>(), reinterpret_cast<FrozenObject*>(self)->owner);
  });
}

// The annotation of a field of a frozen record in the type stubs.
template <class T>
std::string frozen_annotation() {
  if constexpr (is_blob<T> || is_byte_span<T>) {
    return "memoryview";
  } else if constexpr (is_list_field<T>) {
    return "FrozenList[" + frozen_annotation<typename T::value_type>() + "]";
  } else if constexpr (is_record<T>) {
    return "Frozen" + std::string(vyr_package::record_name<T>());
  } else {
    return python_annotation<T>();
  }
}

// What the type-independent part of a frozen class is made from.
struct FrozenClass {
  std::string name;  // "FrozenSegment"
  std::string doc;
  std::vector<std::pair<std::string, getter>> fields;
  std::vector<std::string> annotations;
  richcmpfunc compare;
  reprfunc repr;
  PyCFunction thaw;
};

PyTypeObject* make_frozen_class(py::module_& module, FrozenClass description);
// Creates FrozenList, once, at import.
void bind_frozen_list(py::module_& module);

// Equal to a frozen or changeable record of the same type that holds the same values.
template <class R>
PyObject* frozen_compare(PyObject* self, PyObject* other, int op) {
  const R* left = frozen_record<R>(self);
  if ((op != Py_EQ && op != Py_NE) || !left) Py_RETURN_NOTIMPLEMENTED;
  return python_result([&] {
    std::optional<bool> equal;
    if (Py_TYPE(other) == Py_TYPE(self)) {
      if (const R* right = frozen_record<R>(other)) equal = *left == *right;
    } else if (py::isinstance<RecordObject<R>>(other)) {
      const auto& changeable = py::handle(other).cast<const RecordObject<R>&>();
      equal = with_record(changeable, [&](const R& right) { return *left == right; });
    }
    if (!equal)
      return py::reinterpret_borrow<py::object>(Py_NotImplemented).release().ptr();
    return PyBool_FromLong(*equal == (op == Py_EQ));
  });
}

template <class R>
PyObject* frozen_repr(PyObject* self) {
  const R* record = frozen_record<R>(self);
  if (!record) return no_record_error();
  return python_result([&] {
    const std::string text = bounded_repr(*record, "Frozen");
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  });
}

// The changeable record, sharing the frozen one's C++ record until a field is assigned.
template <class R>
PyObject* frozen_thaw(PyObject* self, PyObject*) {
  const R* record = frozen_record<R>(self);
  if (!record) return no_record_error();
  return python_result([&] {
    const auto* object = reinterpret_cast<FrozenObject*>(self);
    return py::cast(RecordObject<R>{owner_keeper(object->owner), record}).release().ptr();
  });
}

template <class R>
void bind_frozen_record(py::module_& module) {
  const std::string name(vyr_package::record_name<R>());
  FrozenClass description{
      .name = "Frozen" + name,
      .doc = "A " + name +
             " read from a package, read-only: each field is converted when it is read, lists "
             "are FrozenList sequences, byte data read-only memoryviews. thaw() gives the "
             "changeable " +
             name + ", without a copy.\n\nFields:\n",
      .fields = {},
      .annotations = {},
      .compare = &frozen_compare<R>,
      .repr = &frozen_repr<R>,
      .thaw = &frozen_thaw<R>};
  for_each_field_index<R>([&](auto index) {
    constexpr std::size_t I = decltype(index)::value;
    const std::string annotation = frozen_annotation<field_type<R, I>>();
    description.fields.emplace_back(std::string(field_name<R, I>()), &frozen_field<R, I>);
    description.annotations.push_back(annotation);
    description.doc += "    " + std::string(field_name<R, I>()) + ": " + annotation + "\n";
  });
  frozen_type<R>() = make_frozen_class(module, std::move(description));
}

// The record `value`, kept alive by `keeper`, as a frozen object.
template <class R>
py::object frozen(const R& value, std::shared_ptr<const void> keeper) {
  const py::object owner = frozen_owner(std::move(keeper));
  PyObject* object = new_frozen_object(frozen_type<R>(), &value, owner.ptr());
  if (!object) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(object);
}

template <class R>
py::object frozen(R value) {
  auto owned = std::make_shared<const R>(std::move(value));
  const R& record = *owned;
  return frozen(record, std::move(owned));
}

// How Python holds a record it reads: changeable, or frozen (read-only and lean).
enum class Holding { Changeable, Frozen };

template <Holding H, class R>
py::object held_record(R value) {
  if constexpr (H == Holding::Frozen)
    return frozen(std::move(value));
  else
    return py::cast(owned_record(std::move(value)));
}

// The name of the read function that gives each holding ("read" / "read_frozen").
template <Holding H>
std::string read_function(std::string_view record, std::string_view suffix = "") {
  return std::string(record) + (H == Holding::Frozen ? ".read_frozen" : ".read") +
         std::string(suffix);
}

}  // namespace vyr_python
