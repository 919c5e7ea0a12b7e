// The _vyr_package extension: every record class, generated from the record descriptions, and
// the operations on packages and reports. The vyr_package package re-exports it.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "application.hpp"
#include "diff.hpp"
#include "errors.hpp"
#include "frozen_records.hpp"
#include "held_bytes.hpp"
#include "json.hpp"
#include "logging_bridge.hpp"
#include "package_view.hpp"
#include "record_object.hpp"
#include "record_rules.hpp"
#include "report.hpp"

namespace vyr_python {
namespace {

using namespace vyr_package;

// Each record type once, changeable and frozen; their fields come from their descriptions.
template <class... Records>
void bind_records(py::module_& module) {
  (bind_record<Records>(module), ...);
  (bind_frozen_record<Records>(module), ...);
}

// pybind11 looks NumPy's C API up in a function-local static the first time an array is made.
// Its initialiser imports NumPy, which releases and retakes the GIL, while other threads wait on
// the static's guard holding the GIL: the first arrays made by several threads at once would
// deadlock. Looking it up here, once, while the import holds the GIL, leaves nothing to race for.
void load_numpy_api() {
  py::module_::import("numpy");
  static_cast<void>(py::detail::npy_api::get());
}

}  // namespace
}  // namespace vyr_python

PYBIND11_MODULE(_vyr_package, module) {
  using namespace vyr_python;
  module.doc() =
      "Application packages of the tiled accelerator: the records, reading and writing "
      "packages and profile reports, packages read in place, tile images and outputs.";
  // Each docstring starts with the function's signature in Python's types, written with it:
  // pybind11's would show the py::handle arguments, through which every argument is checked
  // with a message of the module's own, as `object`.
  py::options options;
  options.disable_function_signatures();
  load_numpy_api();
  bind_change_tracking(module);
  bind_errors(module);
  bind_logging(module);
  bind_enum<StepKind>(module,
                      "What a profiled step does: Exchange, Compute, Synchronization or Idle.");
  bind_enum<ExchangeActivityKind>(
      module,
      "What a tile does in one exchange activity of a step: Send, Receive, or wait on a\n"
      "partner that is busy (PartnerBusy).");
  bind_frozen_list(module);
  bind_records<Segment, TileImage, RegionSlice, Binding, HostPage, HostSlice, HostCall,
               HostExchange, EntryPoint, DeviceConfigWrite, TileProfilePlan, DebugSymbol,
               DebugRegion, ProfileMetadata, ProfileExchangeActivity, ProfileStep, CycleSample,
               TileProfile>(module);
  bind_record_rules(module);
  auto application = bind_record<Application>(module);
  bind_frozen_record<Application>(module);
  bind_application(application);
  bind_held_bytes(module);
  bind_package_view(module);
  auto report = bind_record<ProfileReport>(module);
  bind_frozen_record<ProfileReport>(module);
  bind_report(report);
  bind_json(module);
  bind_diff(module);
}
