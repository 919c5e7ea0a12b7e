#pragma once

// The facts of a package's summary (summary(), _repr_html_), counted by the library's summarize
// for Application and PackageView alike, and handed to the Python code that renders them.

#include <pybind11/pybind11.h>

#include <cstddef>

#include "errors.hpp"
#include "vyr_package/package_summary.hpp"

namespace vyr_python {

namespace py = pybind11;

// A dict of plain Python values; lists of tiles and tensors hold at most `shown` items (all of
// them in package order when there are no more, else the largest), so that its size is bounded
// whatever the package.
py::dict summary_facts(const vyr_package::PackageSummary& summary, std::size_t shown);

template <class Self>
void bind_package_summary(py::class_<Self>& type) {
  type.def(
      "_summary_facts",
      [](const Self& self, std::size_t shown) {
        return with_package(self, [&](const auto& package) {
          return summary_facts(vyr_package::summarize(package), shown);
        });
      },
      py::arg("shown"), "The facts that summary() and _repr_html_() render.");
}

}  // namespace vyr_python
