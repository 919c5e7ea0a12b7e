#include "report.hpp"

#include <limits>

#include "byte_input.hpp"
#include "errors.hpp"
#include "logging_bridge.hpp"

namespace vyr_python {
namespace {

using vyr_package::ProfileReport;

py::object read_report(py::handle data) {
  const ByteInput input(data);
  auto read = without_gil([&] { return ProfileReport::read(input.bytes()); });
  return py::cast(owned_record(unwrap(std::move(read))));
}

py::bytes write_report(const RecordObject<ProfileReport>& self) {
  std::vector<std::uint8_t> bytes;
  unwrap(with_record(self, [&](const ProfileReport& report) {
    return without_gil([&] { return report.write(bytes); });
  }));
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// One row per sample. Counters are 32-bit: one that wrapped between its two readings is measured
// modulo 2^32, as the tool's views measure it.
py::list sample_rows(const ProfileReport& report) {
  const double microseconds_per_cycle = report.clock_hz ? 1e6 / static_cast<double>(report.clock_hz)
                                                        : std::numeric_limits<double>::quiet_NaN();
  const py::str tile("tile"), index("index"), kind("kind"), operation("operation"),
      kernel("kernel"), start("start_cycle"), end("end_cycle"), cycles("cycles"),
      microseconds("microseconds");
  py::list rows;
  for (const auto& profile : report.tiles) {
    for (std::size_t i = 0; i < profile.samples.size(); ++i) {
      const auto& sample = profile.samples[i];
      const std::uint32_t elapsed = sample.end_cycle - sample.start_cycle;
      py::dict row;
      row[tile] = profile.physical_tile;
      row[index] = i;
      row[kind] = vyr_package::enum_name(sample.step.kind);
      row[operation] = sample.step.operation;
      row[kernel] = sample.step.kernel;
      row[start] = sample.start_cycle;
      row[end] = sample.end_cycle;
      row[cycles] = elapsed;
      row[microseconds] = elapsed * microseconds_per_cycle;
      rows.append(std::move(row));
    }
  }
  return rows;
}

py::list to_records(const RecordObject<ProfileReport>& self) {
  return with_record(self, &sample_rows);
}

}  // namespace

void bind_report(py::class_<RecordObject<ProfileReport>>& type) {
  type.def_static("read", &read_report, py::arg("data"),
                  "Reads one profile report from the start of a bytes-like object. Raises\n"
                  "PackageError.");
  type.def("write", &write_report, "The report's message as bytes. Raises PackageError.");
  type.def("to_records", &to_records,
           "One dict per sample, tile by tile: tile, index (within the tile), kind (the step\n"
           "kind's name), operation, kernel, start_cycle, end_cycle, cycles (end - start,\n"
           "modulo 2**32 for a counter that wrapped) and microseconds (cycles at the report's\n"
           "clock; NaN when clock_hz is 0).");
}

}  // namespace vyr_python
