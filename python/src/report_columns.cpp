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
#include "vyr_package/report_rows.hpp"
#include "vyr_package/report_summary.hpp"

namespace vyr_python {
namespace {

using vyr_package::ProfileReport;
using vyr_package::ReportRow;

// A time the report's clock cannot give is NaN, as pandas marks a missing float.
double or_nan(const std::optional<double>& value) {
  return value.value_or(std::numeric_limits<double>::quiet_NaN());
}

struct Columns {
  std::vector<std::uint32_t> tile, index, start_cycle, end_cycle, cycles;
  std::vector<std::int32_t> kind;  // codes into every kind's name, in the enumeration's order
  TextColumn operation, kernel;
  std::vector<double> microseconds, start_microseconds, end_microseconds;
  std::vector<std::uint64_t> unwrapped_start_cycle, unwrapped_end_cycle;

  void reserve(std::size_t rows) {
    for (auto* column : {&tile, &index, &start_cycle, &end_cycle, &cycles}) column->reserve(rows);
    for (auto* column : {&microseconds, &start_microseconds, &end_microseconds})
      column->reserve(rows);
    for (auto* column : {&unwrapped_start_cycle, &unwrapped_end_cycle}) column->reserve(rows);
    kind.reserve(rows);
    operation.reserve(rows);
    kernel.reserve(rows);
  }

  void add(const ReportRow& row) {
    tile.push_back(row.tile);
    index.push_back(row.index);
    kind.push_back(static_cast<std::int32_t>(row.kind));
    operation.add(row.operation);
    kernel.add(row.kernel);
    start_cycle.push_back(row.start_cycle);
    end_cycle.push_back(row.end_cycle);
    cycles.push_back(row.cycles);
    microseconds.push_back(or_nan(row.microseconds));
    unwrapped_start_cycle.push_back(row.unwrapped_start_cycle);
    unwrapped_end_cycle.push_back(row.unwrapped_end_cycle);
    start_microseconds.push_back(or_nan(row.start_microseconds));
    end_microseconds.push_back(or_nan(row.end_microseconds));
  }

  // In the order of report_row_columns().
  py::dict take() {
    py::dict out;
    out["tile"] = owning_array(std::move(tile));
    out["index"] = owning_array(std::move(index));
    out["kind"] = py::make_tuple(owning_array(std::move(kind)), py::cast(step_kind_names()));
    out["operation"] = operation.take();
    out["kernel"] = kernel.take();
    out["start_cycle"] = owning_array(std::move(start_cycle));
    out["end_cycle"] = owning_array(std::move(end_cycle));
    out["cycles"] = owning_array(std::move(cycles));
    out["microseconds"] = owning_array(std::move(microseconds));
    out["unwrapped_start_cycle"] = owning_array(std::move(unwrapped_start_cycle));
    out["unwrapped_end_cycle"] = owning_array(std::move(unwrapped_end_cycle));
    out["start_microseconds"] = owning_array(std::move(start_microseconds));
    out["end_microseconds"] = owning_array(std::move(end_microseconds));
    return out;
  }
};

py::dict to_columns(const RecordObject<ProfileReport>& self) {
  Columns columns;
  with_record(self, [&](const ProfileReport& report) {
    without_gil([&] {
      std::size_t rows = 0;
      for (const auto& tile : report.tiles) rows += tile.samples.size();
      columns.reserve(rows);
      vyr_package::for_each_report_row(report, [&](const ReportRow& row) { columns.add(row); });
    });
  });
  return columns.take();
}

// The summary as columns: one list per key (a tile as its number), then the figures.
py::dict summary_columns(const RecordObject<ProfileReport>& self,
                         const std::vector<std::string>& by) {
  std::vector<vyr_package::SummaryKey> keys;
  for (const std::string& name : by)
    keys.push_back(unwrap(vyr_package::summary_key_from_name(name)));
  const auto groups = unwrap(with_record(self, [&](const ProfileReport& report) {
    return without_gil([&] { return vyr_package::summarize_report(report, keys); });
  }));
  py::dict out;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    py::list values;
    for (const auto& group : groups) {
      if (keys[k] == vyr_package::SummaryKey::Tile)
        values.append(py::int_(std::stoul(group.keys[k])));
      else
        values.append(py::str(group.keys[k]));
    }
    out[py::str(by[k])] = values;
  }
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
