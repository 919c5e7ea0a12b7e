#pragma once

#include <string>

#include "json_form.hpp"

namespace vyr_tool {

// A summary of a package for people: what each tile loads, where each tensor lives, the host
// exchange, and what is profiled. The JSON form carries the same facts.
Json package_summary(const vyr_package::PackageView& package);
std::string package_summary_text(const Json& summary);

}  // namespace vyr_tool
