/*
 * Builds PackageView.plan_columns(): every step of every profiling plan, as one NumPy array per
 * column. plan_columns counts the steps, reserves that many rows, and fills a PlanColumns with the
 * GIL released. It then calls take() with the GIL held, which moves each vector into an array and
 * turns the text columns into (codes, categories) pairs. Step kinds and texts are checked again
 * here, because bytes given to PackageView.read may change after the read that checked them.
 */
#include "plan_columns.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "errors.hpp"
#include "logging_bridge.hpp"
#include "numpy_columns.hpp"

namespace vyr_python {
namespace {

using vyr_package::ProfileStepView;
using vyr_package::TileProfilePlanView;

// This is the shared tail of both errors raised here for bytes that changed after being read.
constexpr std::string_view kChanged = "the package's bytes changed after they were read";

// The read checked every text; bytes that changed since may hold one that is not UTF-8.
py::tuple text_column(vyr_package::TextCodes&& column) {
  // Only a UnicodeDecodeError from decoding the categories is turned into a PackageError; any
  // other Python error is rethrown unchanged.
  try {
    return categorical(std::move(column));
  } catch (py::error_already_set& error) {
    if (!error.matches(PyExc_UnicodeDecodeError)) throw;
    raise(
        vyr_package::PackageError::invalid("a step's text is not UTF-8: " + std::string(kChanged)));
  }
}

// All columns grow together, so row i of every column describes the i-th step added.
struct PlanColumns {
  std::vector<std::uint32_t> tile, index, phase, epoch, exchange_event_cycles;
  std::vector<std::uint32_t> metadata_count, exchange_activity_count;
  std::vector<std::int32_t> kind;  // codes into step_kind_names()
  vyr_package::TextCodesBuilder operation, kernel;

  // The row count comes from a first pass over the plans, so the push_backs in add() never
  // reallocate.
  void reserve(std::size_t rows) {
    for (auto* column : {&tile, &index, &phase, &epoch, &exchange_event_cycles, &metadata_count,
                         &exchange_activity_count})
      column->reserve(rows);
    kind.reserve(rows);
    operation.reserve(rows);
    kernel.reserve(rows);
  }

  // The kind is checked before anything is appended, so a step that raises leaves every column the
  // same length.
  void add(std::uint32_t physical_tile, const ProfileStepView& step) {
    // The read refused any other kind; bytes that changed since (PackageView.read) may hold one.
    if (vyr_package::enum_name(step.kind()).empty()) {
      raise(vyr_package::PackageError::invalid(
          "step kind " + std::to_string(static_cast<unsigned>(step.kind())) + " on tile " +
          std::to_string(physical_tile) + " is not a kind: " + std::string(kChanged)));
    }
    tile.push_back(physical_tile);
    index.push_back(step.local_index());
    phase.push_back(step.phase());
    epoch.push_back(step.epoch());
    kind.push_back(static_cast<std::int32_t>(step.kind()));
    operation.add(step.operation());
    kernel.add(step.kernel());
    exchange_event_cycles.push_back(step.exchange_event_cycles());
    metadata_count.push_back(static_cast<std::uint32_t>(step.metadata_count()));
    exchange_activity_count.push_back(static_cast<std::uint32_t>(step.exchange_activity_count()));
  }

  // The vectors and builders are moved out, so take() is meant to be called once. It builds Python
  // objects and so needs the GIL, which plan_columns holds again by the time it calls it.
  py::dict take() {
    py::dict out;
    out["tile"] = owning_array(std::move(tile));
    out["index"] = owning_array(std::move(index));
    out["phase"] = owning_array(std::move(phase));
    out["epoch"] = owning_array(std::move(epoch));
    out["kind"] = py::make_tuple(owning_array(std::move(kind)), py::cast(step_kind_names()));
    out["operation"] = text_column(operation.take());
    out["kernel"] = text_column(kernel.take());
    out["exchange_event_cycles"] = owning_array(std::move(exchange_event_cycles));
    out["metadata_count"] = owning_array(std::move(metadata_count));
    out["exchange_activity_count"] = owning_array(std::move(exchange_activity_count));
    return out;
  }
};

// `held` keeps the view alive through both passes over the plans. For example, plans of 3 and 5
// steps give 8 rows: the tile column holds the first plan's physical_tile three times, then the
// second's five times.
py::dict plan_columns(const PythonView& self) {
  const auto held = self.held();
  PlanColumns columns;
  without_gil([&] {
    std::size_t rows = 0;
    for (const TileProfilePlanView& plan : held->view.profile_plans()) rows += plan.steps.size();
    columns.reserve(rows);
    for (const TileProfilePlanView& plan : held->view.profile_plans()) {
      // Each step is taken by value as a ProfileStepView; no record or Python object is made for
      // it.
      for (const ProfileStepView step : plan.steps) columns.add(plan.physical_tile, step);
    }
  });
  // The categories are copies; `held` may go once the columns are taken.
  return columns.take();
}

}  // namespace

void bind_plan_columns(py::class_<PythonView>& type) {
  type.def("plan_columns", &plan_columns,
           "plan_columns() -> dict[str, numpy.ndarray | tuple[numpy.ndarray, list[str]]]\n\n"
           "Every step of every profiling plan as NumPy columns, one row per step, in plan order:\n"
           "tile, index, phase, epoch, kind, operation, kernel, exchange_event_cycles,\n"
           "metadata_count and exchange_activity_count. kind, operation and kernel are\n"
           "(codes, categories) pairs, as pandas.Categorical.from_codes takes them. Read from the\n"
           "package's bytes without building a record per step; plans_to_pandas() makes a\n"
           "DataFrame of them.");
}

}  // namespace vyr_python
