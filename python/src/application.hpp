#pragma once

// The operations of Application: reading, writing, validating, tile images, outputs, reports.

#include "record_class.hpp"
#include "vyr_package/application.hpp"

namespace vyr_python {

void bind_application(py::class_<RecordObject<vyr_package::Application>>& type);

}  // namespace vyr_python
