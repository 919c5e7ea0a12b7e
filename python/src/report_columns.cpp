/*
 * Adds column-wise exports of ProfileReport for NumPy and pandas. to_columns gets the library's
 * per-column vectors, computed with the GIL released, and moves each into an array that owns its
 * buffer; text columns become code arrays paired with their categories. _summary_columns groups
 * the samples by the named keys. It returns one Python list per key, followed by NumPy arrays of
 * each group's figures, one entry per group in the order the library gives the groups.
 */
#include "report_columns.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "errors.hpp"
#include "logging_bridge.hpp"
#include "numpy_columns.hpp"
#include "vyr_package/report_columns.hpp"
#include "vyr_package/report_summary.hpp"

namespace vyr_python {
namespace {

using vyr_package::ProfileReport;

// A time the report's clock cannot give is NaN, as pandas marks a missing float.
double or_nan(const std::optional<double>& value) {
  // A float64 array cannot hold None, so a missing time is stored as NaN.
  return value.value_or(std::numeric_limits<double>::quiet_NaN());
}

// In the order of report_row_columns().
py::dict to_columns(const RecordObject<ProfileReport>& self) {
  // columns is a local value, so each of its vectors can be moved into an array below instead of
  // copied.
  auto columns = with_record(self, [&](const ProfileReport& report) {
    return without_gil([&] { return vyr_package::report_columns(report); });
  });
  py::dict out;
  out["tile"] = owning_array(std::move(columns.tile));
  out["index"] = owning_array(std::move(columns.index));
  // The kind codes are paired with step_kind_names(), the list they index into. operation and
  // kernel get their (codes, categories) pairs from categorical.
  out["kind"] = py::make_tuple(owning_array(std::move(columns.kind)), py::cast(step_kind_names()));
  out["operation"] = categorical(std::move(columns.operation));
  out["kernel"] = categorical(std::move(columns.kernel));
  out["start_cycle"] = owning_array(std::move(columns.start_cycle));
  out["end_cycle"] = owning_array(std::move(columns.end_cycle));
  out["cycles"] = owning_array(std::move(columns.cycles));
  out["microseconds"] = owning_array(std::move(columns.microseconds));
  out["unwrapped_start_cycle"] = owning_array(std::move(columns.unwrapped_start_cycle));
  out["unwrapped_end_cycle"] = owning_array(std::move(columns.unwrapped_end_cycle));
  out["start_microseconds"] = owning_array(std::move(columns.start_microseconds));
  out["end_microseconds"] = owning_array(std::move(columns.end_microseconds));
  return out;
}

// The summary as columns: one list per key (a tile as its number), then the figures.
py::dict summary_columns(const RecordObject<ProfileReport>& self,
                         const std::vector<std::string>& by) {
  std::vector<vyr_package::SummaryKey> keys;
  // Every name is converted to a key before the report is read, so an unknown name raises before
  // any summarising work is done.
  for (const std::string& name : by)
    keys.push_back(unwrap(vyr_package::summary_key_from_name(name)));
  const auto groups = unwrap(with_record(self, [&](const ProfileReport& report) {
    return without_gil([&] { return vyr_package::summarize_report(report, keys); });
  }));
  py::dict out;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    py::list values;
    for (const auto& group : groups) {
      // A tile key arrives as text and is converted back to an integer, so the tile column holds
      // numbers; for example, "3" becomes 3.
      if (keys[k] == vyr_package::SummaryKey::Tile)
        values.append(py::int_(std::stoul(group.keys[k])));
      else
        values.append(py::str(group.keys[k]));
    }
    // Each key list is stored under the name exactly as the caller gave it in by.
    out[py::str(by[k])] = values;
  }
  // The figures are gathered group by group into parallel vectors, so entry i of every array and
  // of every key list describes the same group.
  std::vector<std::uint64_t> samples, cycles;
  std::vector<double> share, mean_cycles, microseconds;
  for (const auto& group : groups) {
    samples.push_back(group.samples);
    cycles.push_back(group.cycles);
    share.push_back(group.share);
    mean_cycles.push_back(group.mean_cycles);
    microseconds.push_back(or_nan(group.microseconds));
  }
  out["samples"] = owning_array(std::move(samples));
  out["cycles"] = owning_array(std::move(cycles));
  out["share"] = owning_array(std::move(share));
  out["mean_cycles"] = owning_array(std::move(mean_cycles));
  out["microseconds"] = owning_array(std::move(microseconds));
  return out;
}

}  // namespace

void bind_report_columns(py::class_<RecordObject<ProfileReport>>& type) {
  type.def("to_columns", &to_columns,
           "to_columns() -> dict[str, numpy.ndarray | tuple[numpy.ndarray, list[str]]]\n\n"
           "The same table as to_records(), as a dict of NumPy arrays keyed by\n"
           "ProfileReport.columns: integers as uint32 (unwrapped cycles as uint64), times as\n"
           "float64 (NaN when clock_hz is 0), and each text column (kind, operation, kernel) as\n"
           "a pair (codes, categories): an int32 array of indexes into the list of distinct\n"
           "texts, as pandas.Categorical.from_codes takes them.");
  type.def("_summary_columns", &summary_columns, py::arg("by"),
           "The columns of summary(by): see ProfileReport.summary.");
}

}  // namespace vyr_python
