#pragma once

// The library's rules on single records that Python code building a package checks as it goes:
// a binding's extent (Binding.byte_len) and a host call's batch ends (validate_host_batch_ends).

#include <pybind11/pybind11.h>

namespace vyr_python {

namespace py = pybind11;

// The records must be bound first.
void bind_record_rules(py::module_& module);

}  // namespace vyr_python
