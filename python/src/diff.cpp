/*
 * Exposes the library's package diff to Python: a Difference class with read-only attributes, and
 * a module function diff. diff_objects picks the route. Two PackageView objects are compared where
 * their bytes lie, inside without_gil. Otherwise each side becomes Application records, a view
 * through its to_application method, and both are compared inside nested with_record calls. Each
 * DiffValue is turned into None or a plain Python value by value_object.
 */
#include "diff.hpp"

#include <pybind11/stl.h>

#include <string>

#include "logging_bridge.hpp"
#include "package_view.hpp"
#include "record_class.hpp"
#include "vyr_package/diff.hpp"

namespace vyr_python {

namespace {

using vyr_package::Application;
using vyr_package::Difference;

py::object value_object(const vyr_package::DiffValue& value) {
  return std::visit(
      [](const auto& held) -> py::object {
        // The empty alternative becomes None; every other alternative goes through py::cast,
        // which, with pybind11/stl.h included, also turns standard containers into Python lists.
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>)
          return py::none();
        else
          return py::cast(held);
      },
      value);
}

// Two views are compared in place; an Application and a view through the view's records.
std::vector<Difference> diff_objects(py::handle a, py::handle b) {
  if (py::isinstance<PythonView>(a) && py::isinstance<PythonView>(b)) {
    // Both held objects are read out of their Python wrappers before without_gil, since reaching
    // them through the wrappers needs the GIL.
    const auto held_a = a.cast<const PythonView&>().held();
    const auto held_b = b.cast<const PythonView&>().held();
    return without_gil([&] { return vyr_package::diff(held_a->view, held_b->view); });
  }
  // Turns one argument into Application records. A view is converted with to_application, an
  // Application is used as it is, and anything else raises a TypeError naming its type, so mixing
  // one view with one Application converts just the view.
  const auto records = [](py::handle package) -> py::object {
    if (py::isinstance<PythonView>(package)) return package.attr("to_application")();
    if (!py::isinstance<RecordObject<Application>>(package))
      throw py::type_error("diff() compares two Application or PackageView objects, not " +
                           std::string(py::str(py::type::of(package).attr("__name__"))));
    return py::reinterpret_borrow<py::object>(package);
  };
  // Kept as py::object locals so that an Application made from a view holds a reference until the
  // comparison ends.
  const py::object record_a = records(a), record_b = records(b);
  // On this route the diff runs inside the nested with_record calls with no without_gil, unlike
  // the two-view route above.
  return with_record(record_a.cast<const RecordObject<Application>&>(), [&](const Application& x) {
    return with_record(record_b.cast<const RecordObject<Application>&>(),
                       [&](const Application& y) { return vyr_package::diff(x, y); });
  });
}

}  // namespace

void bind_diff(py::module_& module) {
  py::class_<Difference> type(
      module, "Difference",
      "One difference between two packages, by its path in the JSON\n"
      "form's names (tiles[5].segments[0].data, outputs[\"logits\"].shape).");
  type.def_readonly("path", &Difference::path, "str: where the difference is.");
  type.def_property_readonly(
      "change", [](const Difference& d) { return std::string(vyr_package::change_name(d.change)); },
      "str: value, bytes, only_in_a, only_in_b or order.");
  type.def_property_readonly(
      "a", [](const Difference& d) { return value_object(d.a); },
      "A's value (value), or the keys in A's order (order); None otherwise.");
  type.def_property_readonly(
      "b", [](const Difference& d) { return value_object(d.b); },
      "B's value (value), or the keys in B's order (order); None otherwise.");
  type.def_readonly("a_length", &Difference::a_length, "int: A's length in bytes (bytes).");
  type.def_readonly("b_length", &Difference::b_length, "int: B's length in bytes (bytes).");
  type.def_readonly("differing_bytes", &Difference::differing_bytes,
                    "int: how many bytes differ (bytes).");
  type.def_readonly("compared_bytes", &Difference::compared_bytes,
                    "int: the bytes compared, the longer length (bytes).");
  type.def_readonly("first_offset", &Difference::first_offset,
                    "int: the offset of the first differing byte (bytes).");
  type.def(
      "__str__", [](const Difference& d) { return vyr_package::to_string(d); },
      "__str__() -> str\n\nThe difference as one line.");
  type.def(
      "__repr__",
      [](const Difference& d) { return "<Difference " + vyr_package::to_string(d) + ">"; },
      "__repr__() -> str");
  type.def(
      "__eq__",
      [](const Difference& x, py::handle y) {
        // Returning NotImplemented lets Python try the other operand's __eq__ and fall back to
        // identity, instead of raising for a non-Difference.
        if (!py::isinstance<Difference>(y))
          return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        return py::object(py::bool_(x == y.cast<const Difference&>()));
      },
      py::is_operator(), "__eq__(other: object) -> bool");
  // Takes both arguments as handles, so a wrong type is reported by the records check above, with
  // the type's name, rather than by pybind11's argument matching.
  module.def("diff", &diff_objects, py::arg("a"), py::arg("b"),
             "diff(a: Application | PackageView, b: Application | PackageView)"
             " -> list[Difference]\n\n"
             "The differences between two packages (Application or PackageView objects), in the\n"
             "order of A's fields and elements, then B's extra elements; empty when they are\n"
             "equal. Tiles and plans are matched by physical tile, bindings, host calls and entry\n"
             "points by name; byte blobs are compared in place, bytes beyond the shorter one\n"
             "reading as zero. Two views are compared where their bytes lie. Raises TypeError for\n"
             "anything but an Application or a PackageView.");
}

}  // namespace vyr_python
