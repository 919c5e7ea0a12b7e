#pragma once

// A profile report's table as NumPy columns, and its whole-run summary: built in C++ column by
// column, so that pandas gets arrays instead of one Python object per cell.

#include "record_class.hpp"
#include "vyr_package/profile.hpp"

namespace vyr_python {

void bind_report_columns(py::class_<RecordObject<vyr_package::ProfileReport>>& type);

}  // namespace vyr_python
