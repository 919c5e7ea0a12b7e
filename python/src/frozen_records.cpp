/*
 * Makes the read-only Python classes for records read from a package, and FrozenList, the sequence
 * they use for list fields. Each instance holds a borrowed pointer into C++ data and one reference
 * to an owner capsule, whose shared_ptr keeps that data alive. make_frozen_class turns a
 * FrozenClass description into a heap type through PyType_FromSpec. It keeps every array and
 * string CPython points at for the life of the interpreter. bind_frozen_list must run before any
 * list field is read, because new_frozen_list uses frozen_list_type.
 */
#include "frozen_records.hpp"

#include <algorithm>
#include <deque>

namespace vyr_python {
namespace {

constexpr const char* kOwnerName = "vyr_package._frozen_owner";

void release_keeper(PyObject* capsule) {
  // Capsule destructor: deleting the heap-held shared_ptr drops one reference to the keeper. This
  // runs when the last frozen object or list lets go of its owner.
  delete static_cast<std::shared_ptr<const void>*>(PyCapsule_GetPointer(capsule, kOwnerName));
}

// What make_frozen_class hands to CPython by pointer: kept for the life of the interpreter, as
// the classes are.
template <class T>
T& kept(T value) {
  // A deque, because emplace_back keeps earlier elements where they are, so the pointers already
  // given to CPython stay valid. It is never freed.
  static auto* store = new std::deque<T>;
  return store->emplace_back(std::move(value));
}

// Instances of a heap type each hold a reference to their type, so the type is released after the
// memory.
void frozen_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  Py_XDECREF(reinterpret_cast<FrozenObject*>(self)->owner);
  PyObject_Free(self);
  Py_DECREF(type);
}

// ---- FrozenList ----------------------------------------------------------------------------

struct FrozenList {
  // Same start as FrozenObject, a header and then the owner, so CPython can treat either one as a
  // PyObject.
  PyObject ob_base;  // what PyObject_HEAD declares
  PyObject* owner;
  const void* items;
  Py_ssize_t size;
  FrozenItem item;
};

PyTypeObject* frozen_list_type = nullptr;

FrozenList* as_list(PyObject* self) {
  return reinterpret_cast<FrozenList*>(self);
}

void list_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  Py_XDECREF(as_list(self)->owner);
  PyObject_Free(self);
  Py_DECREF(type);
}

Py_ssize_t list_length(PyObject* self) {
  return as_list(self)->size;
}

PyObject* list_item(PyObject* self, Py_ssize_t index) {
  const FrozenList* list = as_list(self);
  // Negative indexes arrive here already shifted by the size, from PySequence_GetItem or from
  // list_subscript. Iteration has no tp_iter and calls this with 0, 1, 2 and so on, stopping at
  // this IndexError.
  if (index < 0 || index >= list->size) {
    PyErr_SetString(PyExc_IndexError, "FrozenList index out of range");
    return nullptr;
  }
  // The owner is passed down so nested lists and records keep the same C++ data alive.
  return list->item(list->items, index, list->owner);
}

// A list of `count` elements, from `start` on in steps of `step`.
PyObject* items_list(PyObject* self, Py_ssize_t start, Py_ssize_t step, Py_ssize_t count) {
  // Slots stay null until they are set. If filling fails, Py_DECREF frees the partly filled list,
  // and PyList_SET_ITEM takes over each item's reference.
  PyObject* items = PyList_New(count);
  if (!items) return nullptr;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = list_item(self, start + i * step);
    if (!item) {
      Py_DECREF(items);
      return nullptr;
    }
    PyList_SET_ITEM(items, i, item);
  }
  return items;
}

PyObject* list_slice(PyObject* self, PyObject* slice) {
  Py_ssize_t start = 0;
  Py_ssize_t stop = 0;
  Py_ssize_t step = 0;
  if (PySlice_Unpack(slice, &start, &stop, &step) < 0) return nullptr;
  // Clamps start and stop to the size and gives the element count. For example, size 5 with [::-2]
  // gives start 4, step -2 and count 3, which picks elements 4, 2 and 0.
  const Py_ssize_t count = PySlice_AdjustIndices(as_list(self)->size, &start, &stop, step);
  return items_list(self, start, step, count);
}

PyObject* list_subscript(PyObject* self, PyObject* key) {
  if (PySlice_Check(key)) return list_slice(self, key);
  // A key too large for Py_ssize_t raises IndexError, and a key that is not an index raises
  // TypeError.
  const Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
  if (index == -1 && PyErr_Occurred()) return nullptr;
  // Wraps once: with size 4, -1 becomes 3, while -5 becomes -1, which list_item refuses.
  return list_item(self, index < 0 ? index + as_list(self)->size : index);
}

// Equal to a list, tuple or FrozenList of equal elements, in order.
PyObject* list_compare(PyObject* self, PyObject* other, int op) {
  const bool comparable =
      PyList_Check(other) || PyTuple_Check(other) || Py_TYPE(other) == frozen_list_type;
  // Ordering comparisons return NotImplemented, so Python raises TypeError for them. Both sides
  // are copied into lists and compared element by element.
  if ((op != Py_EQ && op != Py_NE) || !comparable) Py_RETURN_NOTIMPLEMENTED;
  PyObject* left = PySequence_List(self);
  PyObject* right = left ? PySequence_List(other) : nullptr;
  PyObject* result = right ? PyObject_RichCompare(left, right, op) : nullptr;
  Py_XDECREF(left);
  Py_XDECREF(right);
  return result;
}

// Bounded as the records' reprs are: the first few elements and the count, and at most
// kReprBytes of UTF-8 whatever the elements hold.
PyObject* list_repr(PyObject* self) {
  constexpr Py_ssize_t kShown = static_cast<Py_ssize_t>(kReprListItems);
  const Py_ssize_t size = as_list(self)->size;
  // Only the shown elements are made. If kShown were 2, a 5-element list would print as
  // FrozenList([x, y] ... (5 items)).
  PyObject* shown = items_list(self, 0, 1, std::min(size, kShown));
  if (!shown) return nullptr;
  PyObject* text = size > kShown
                       ? PyUnicode_FromFormat("FrozenList(%R ... (%zd items))", shown, size)
                       : PyUnicode_FromFormat("FrozenList(%R)", shown);
  Py_DECREF(shown);
  if (!text) return nullptr;
  Py_ssize_t bytes = 0;
  // The UTF-8 buffer belongs to text, so text is released only after the cut copy has been made
  // from it.
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &bytes);
  if (!utf8) {
    Py_DECREF(text);
    return nullptr;
  }
  // The limit is in UTF-8 bytes, not in characters.
  if (static_cast<std::size_t>(bytes) <= kReprBytes) return text;
  PyObject* bounded = python_result([&] {
    const std::string_view whole(utf8, static_cast<std::size_t>(bytes));
    // Leaves 3 bytes for the "..." so the result stays within kReprBytes.
    std::string cut(whole.substr(0, vyr_package::utf8_prefix_length(whole, kReprBytes - 3)));
    cut += "...";
    return PyUnicode_FromStringAndSize(cut.data(), static_cast<Py_ssize_t>(cut.size()));
  });
  Py_DECREF(text);
  return bounded;
}

PyObject* list_class_getitem(PyObject* type, PyObject*) {
  // FrozenList[int] in annotations names the class itself, as list[int] would.
  Py_INCREF(type);
  return type;
}

PyMethodDef list_methods[] = {
    {"__class_getitem__", reinterpret_cast<PyCFunction>(list_class_getitem), METH_O | METH_CLASS,
     "FrozenList[T] for annotations."},
    {nullptr, nullptr, 0, nullptr}};

// The sequence slots serve len(), PySequence_GetItem and iteration, and the mapping slots serve
// x[i] and slices. A hash of HashNotImplemented makes instances unhashable, since they compare
// equal to lists.
PyType_Slot list_slots[] = {
    {Py_tp_doc, const_cast<char*>(
                    "A list field of a frozen record: a read-only sequence that makes each "
                    "element when it is asked for (len, indexes, slices, iteration). It compares "
                    "equal to a list or tuple of equal elements; list(x) copies it.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(list_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(list_repr)},
    {Py_tp_richcompare, reinterpret_cast<void*>(list_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
    {Py_tp_methods, list_methods},
    {Py_sq_length, reinterpret_cast<void*>(list_length)},
    {Py_sq_item, reinterpret_cast<void*>(list_item)},
    {Py_mp_length, reinterpret_cast<void*>(list_length)},
    {Py_mp_subscript, reinterpret_cast<void*>(list_subscript)},
    {0, nullptr}};

// Only the module makes instances, and Python code cannot change the classes (giving one a
// __new__ would make objects without a record). Before 3.10 a class without tp_new cannot be
// called, and the callbacks refuse an object without a record.
#if PY_VERSION_HEX >= 0x030A0000
constexpr unsigned long kFrozenFlags =
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION;
// Nothing to do: the flags above already forbid calls.
void forbid_instantiation(PyTypeObject*) {}
#else
constexpr unsigned long kFrozenFlags = Py_TPFLAGS_DEFAULT;
void forbid_instantiation(PyTypeObject* type) {
  // PyType_Modified is needed after a slot changes on a type that is already created.
  type->tp_new = nullptr;
  PyType_Modified(type);
}
#endif

// Fixed-size instances: basicsize is sizeof(FrozenList) and itemsize is 0.
PyType_Spec list_type_description = {"vyr_package.FrozenList", sizeof(FrozenList), 0, kFrozenFlags,
                                     list_slots};

// Sets a class attribute where setattr may not, the class being immutable.
void set_class_attribute(PyTypeObject* type, const char* name, py::object value) {
  if (PyDict_SetItemString(type->tp_dict, name, value.ptr()) != 0) throw py::error_already_set();
  // Writing tp_dict directly skips the type's attribute cache, and this call clears that cache.
  PyType_Modified(type);
}

PyTypeObject* created_type(PyObject* type) {
  // PyType_FromSpec returns null with a Python error set, and that error becomes a C++ exception
  // during import.
  if (!type) throw py::error_already_set();
  return reinterpret_cast<PyTypeObject*>(type);
}

}  // namespace

PyObject* no_record_error() {
  PyErr_SetString(PyExc_TypeError, "this frozen object was not made by a read");
  return nullptr;
}

py::object frozen_owner(std::shared_ptr<const void> keeper) {
  auto* held = new std::shared_ptr<const void>(std::move(keeper));
  PyObject* capsule = PyCapsule_New(held, kOwnerName, &release_keeper);
  if (!capsule) {
    // No capsule exists to run release_keeper, so the shared_ptr is freed here.
    delete held;
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::object>(capsule);
}

const std::shared_ptr<const void>& owner_keeper(PyObject* owner) {
  // Expects a capsule made by frozen_owner. PyCapsule_GetPointer checks the name.
  return *static_cast<std::shared_ptr<const void>*>(PyCapsule_GetPointer(owner, kOwnerName));
}

PyObject* new_frozen_object(PyTypeObject* type, const void* record, PyObject* owner) {
  // PyObject_New leaves the fields unset, so both are set before the object is returned. The
  // record pointer is borrowed and stays valid while the owner's keeper lives.
  FrozenObject* object = PyObject_New(FrozenObject, type);
  if (!object) return nullptr;
  // Each frozen object holds one reference to its owner, released in its dealloc.
  Py_INCREF(owner);
  object->owner = owner;
  object->record = record;
  return reinterpret_cast<PyObject*>(object);
}

// items points at the first element of the C++ sequence, and size is fixed when the list is made.
PyObject* new_frozen_list(const void* items, Py_ssize_t size, FrozenItem item, PyObject* owner) {
  FrozenList* list = PyObject_New(FrozenList, frozen_list_type);
  if (!list) return nullptr;
  Py_INCREF(owner);
  list->owner = owner;
  list->items = items;
  list->size = size;
  list->item = item;
  return reinterpret_cast<PyObject*>(list);
}

void bind_frozen_list(py::module_& module) {
  frozen_list_type = created_type(PyType_FromSpec(&list_type_description));
  forbid_instantiation(frozen_list_type);
  module.add_object("FrozenList", py::reinterpret_borrow<py::object>(
                                      reinterpret_cast<PyObject*>(frozen_list_type)));
}

// A frozen record never changes, so a copy of it, shallow or deep, may be the record itself.
PyObject* frozen_itself(PyObject* self, PyObject*) {
  // copy.copy and copy.deepcopy return the same object.
  Py_INCREF(self);
  return self;
}

// Unpickled, a frozen record comes back changeable (what it refers into stays behind): pickle
// stores its thawed record and calls that record's class's __copy__ on it when loading.
PyObject* frozen_reduce(PyObject* self, PyObject*) {
  return python_result([&] {
    // Any exception raised here becomes the Python error through python_result, and release()
    // hands the tuple's reference to the caller.
    const py::object thawed = py::handle(self).attr("thaw")();
    return py::make_tuple(py::type::of(thawed).attr("__copy__"), py::make_tuple(thawed))
        .release()
        .ptr();
  });
}

PyTypeObject* make_frozen_class(py::module_& module, FrozenClass description) {
  // Moved into kept storage first, so the names, docs and annotations that the getters point at
  // live as long as the class.
  const FrozenClass& kept_class = kept(std::move(description));
  auto& getters = kept(std::vector<PyGetSetDef>{});
  for (std::size_t i = 0; i < kept_class.fields.size(); ++i) {
    const auto& [name, get] = kept_class.fields[i];
    // No setter, so assigning a field raises AttributeError. The field's annotation serves as its
    // doc.
    getters.push_back({name.c_str(), get, nullptr, kept_class.annotations[i].c_str(), nullptr});
  }
  // Sentinel that ends the getset array, as the methods and slots arrays below also end with one.
  getters.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
  auto& methods = kept(std::vector<PyMethodDef>{
      {"thaw", kept_class.thaw, METH_NOARGS,
       "thaw() -> record\n\nThe changeable record, sharing this one's data until a field is "
       "assigned."},
      {"__copy__", &frozen_itself, METH_NOARGS,
       "__copy__() -> record\n\nThe record itself: it never changes."},
      {"__deepcopy__", &frozen_itself, METH_O,
       "__deepcopy__(memo: dict) -> record\n\nThe record itself: it never changes."},
      {"__reduce__", &frozen_reduce, METH_NOARGS,
       "__reduce__() -> tuple\n\nPickles the record as its changeable record (thaw())."},
      {nullptr, nullptr, 0, nullptr}});
  auto& slots = kept(
      std::vector<PyType_Slot>{{Py_tp_doc, const_cast<char*>(kept_class.doc.c_str())},
                               {Py_tp_dealloc, reinterpret_cast<void*>(frozen_dealloc)},
                               {Py_tp_repr, reinterpret_cast<void*>(kept_class.repr)},
                               {Py_tp_richcompare, reinterpret_cast<void*>(kept_class.compare)},
                               {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
                               {Py_tp_getset, getters.data()},
                               {Py_tp_methods, methods.data()},
                               {0, nullptr}});
  // PyType_FromSpec takes __module__ from the part before the last dot and __name__ from the part
  // after it, as in vyr_package.FrozenSegment.
  const std::string& qualified = kept("vyr_package." + kept_class.name);
  auto& type_description =
      kept(PyType_Spec{qualified.c_str(), sizeof(FrozenObject), 0, kFrozenFlags, slots.data()});
  PyTypeObject* type = created_type(PyType_FromSpec(&type_description));
  forbid_instantiation(type);
  // The reference PyType_FromSpec returned is never released, so the class lasts as long as the
  // interpreter.
  py::object cls = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(type));
  py::list names;
  py::list annotations;
  for (std::size_t i = 0; i < kept_class.fields.size(); ++i) {
    names.append(kept_class.fields[i].first);
    annotations.append(kept_class.annotations[i]);
  }
  // Set after creation with set_class_attribute because the class is immutable. The two tuples run
  // in parallel, in field order.
  set_class_attribute(type, "__vyr_fields__", py::tuple(names));
  set_class_attribute(type, "__vyr_field_types__", py::tuple(annotations));
  set_class_attribute(type, "__vyr_read_only__", py::bool_(true));
  module.add_object(kept_class.name.c_str(), cls);
  return type;
}

}  // namespace vyr_python
