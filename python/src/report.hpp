#pragma once

// The operations of ProfileReport: reading, writing, and its samples as rows.

#include "record_class.hpp"
#include "vyr_package/profile.hpp"

namespace vyr_python {

void bind_report(py::class_<RecordObject<vyr_package::ProfileReport>>& type);

}  // namespace vyr_python
