/*
 * Lists the step kinds' names in kStepKindNames order, as categories for coded columns.
 */
#include "numpy_columns.hpp"

#include "vyr_package/profile.hpp"

namespace vyr_python {

std::vector<std::string> step_kind_names() {
  std::vector<std::string> names;
  for (const auto& [name, value] : vyr_package::kStepKindNames) names.emplace_back(name);
  return names;
}

}  // namespace vyr_python
