/*
 * Attaches two of the library's single-record checks to the Python module: a byte_len method added
 * to the already bound Binding class, and the module function validate_host_batch_ends. Each
 * converts its Python arguments to library values, calls the library rule, and passes the result
 * through unwrap, which raises PackageError when the rule fails. bind_record_rules fetches Binding
 * from the module by name, so the records must be bound before it runs.
 */
#include "record_rules.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "errors.hpp"
#include "frozen_records.hpp"
#include "record_object.hpp"
#include "vyr_package/application.hpp"

namespace vyr_python {
namespace {

using vyr_package::Binding;
using vyr_package::HostCall;

// The function's name, given to every argument error here so that a bad argument is reported
// against the Python call.
constexpr const char* kValidateEnds = "validate_host_batch_ends";

std::uint64_t byte_len(const RecordObject<Binding>& self) {
  // with_record hands the lambda the record the Python object holds. The library's result is
  // unwrapped, so an end that does not fit in 64 bits raises instead of returning a number.
  return unwrap(with_record(self, [](const Binding& binding) { return binding.byte_len(); }));
}

// A HostCall, changeable or frozen.
HostCall host_call_argument(py::handle call) {
  // A frozen HostCall is copied out at once. Only an object that is not frozen is checked to be a
  // changeable record, so either kind is accepted.
  if (const HostCall* frozen = frozen_record_of<HostCall>(call)) return *frozen;
  if (!py::isinstance<RecordObject<HostCall>>(call))
    wrong_argument_type({kValidateEnds, "call"}, "a HostCall", call);
  // The lambda returns the record by value, so validation works on a copy rather than on the
  // Python object.
  return with_record(call.cast<const RecordObject<HostCall>&>(),
                     [](const HostCall& record) { return record; });
}

std::vector<std::uint32_t> ends_argument(py::handle ends) {
  const ArgumentName name{kValidateEnds, "ends"};
  // Strings and bytes are iterable in Python but are refused up front, because iterating them
  // yields characters or small integers rather than ends.
  if (PyUnicode_Check(ends.ptr()) || PyBytes_Check(ends.ptr()) ||
      !py::isinstance<py::iterable>(ends))
    wrong_argument_type(name, "a sequence of int", ends);
  std::vector<std::uint32_t> values;
  // Each element is converted as a 32-bit unsigned integer under the name "ends", so a bad element
  // is reported against that argument.
  for (const py::handle end : ends) values.push_back(integer_argument<std::uint32_t>(end, name));
  return values;
}

void validate_batch_ends(py::handle call, py::handle direction, py::handle ends,
                         py::handle slice_count) {
  // The arguments are converted in signature order, so a failing conversion of an earlier argument
  // is reported before any later one is read.
  const HostCall record = host_call_argument(call);
  const std::string direction_text = text_argument(direction, {kValidateEnds, "direction"});
  const std::vector<std::uint32_t> values = ends_argument(ends);
  const auto slices = integer_argument<std::size_t>(slice_count, {kValidateEnds, "slice_count"});
  unwrap(vyr_package::validate_host_batch_ends(record, direction_text, values, slices));
}

}  // namespace

void bind_record_rules(py::module_& module) {
  const py::object binding = module.attr("Binding");
  // py::sibling with the existing attribute, or None, lets pybind11 chain this function as an
  // overload of any byte_len already on the class rather than dropping it.
  binding.attr("byte_len") = py::cpp_function(
      &byte_len, py::name("byte_len"), py::is_method(binding),
      py::sibling(py::getattr(binding, "byte_len", py::none())),
      "byte_len() -> int\n\n"
      "The extent of the binding's byte image: the furthest end (file_offset + size) of any\n"
      "of its slices, 0 without slices. Raises PackageError (kind \"Invalid\") when an end\n"
      "does not fit in 64 bits.");
  module.def("validate_host_batch_ends", &validate_batch_ends, py::arg("call"),
             py::arg("direction"), py::arg("ends"), py::arg("slice_count"),
             "validate_host_batch_ends(call: HostCall, direction: str, ends: list[int], "
             "slice_count: int) -> None\n\n"
             "Checks one direction's batch ends of a host call against its slice count, as\n"
             "validation checks each call's inputs and outputs: the ends rise strictly, none\n"
             "past slice_count, and the last is slice_count (no ends for no slices). Returns\n"
             "None, or raises PackageError (kind \"Invalid\") with the broken rule;\n"
             "`direction` (\"input\" or \"output\") only names the direction in it.");
}

}  // namespace vyr_python
