#pragma once

// Everything a caller of the library needs, without the Cap'n Proto level (wire.hpp).

#include "vyr_package/application.hpp"
#include "vyr_package/borrowed_package.hpp"
#include "vyr_package/describe.hpp"
#include "vyr_package/diff.hpp"
#include "vyr_package/dtypes.hpp"
#include "vyr_package/error.hpp"
#include "vyr_package/input.hpp"
#include "vyr_package/log.hpp"
#include "vyr_package/output_file.hpp"
#include "vyr_package/package_summary.hpp"
#include "vyr_package/profile.hpp"
#include "vyr_package/report_columns.hpp"
#include "vyr_package/report_rows.hpp"
#include "vyr_package/report_summary.hpp"
#include "vyr_package/report_trace.hpp"
#include "vyr_package/result.hpp"
#include "vyr_package/tensors.hpp"
#include "vyr_package/terminal_text.hpp"
#include "vyr_package/version.hpp"
#include "vyr_package/view.hpp"
