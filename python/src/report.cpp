/*
 * Binds ProfileReport's reading, writing and table exports to its Python class. write serialises
 * the report into a byte vector with the GIL released, then copies the bytes into Python. The
 * sample table comes in several shapes: to_records builds dicts here, to_csv and to_jsonl stream
 * the library's writers into a string, and bind_report_columns adds the NumPy form. Each shape
 * takes its column order from report_row_columns(), which is also published as the class attribute
 * columns.
 */
#include "report.hpp"

#include <sstream>
#include <vector>

#include "errors.hpp"
#include "files.hpp"
#include "logging_bridge.hpp"
#include "report_columns.hpp"
#include "vyr_package/input.hpp"
#include "vyr_package/report_rows.hpp"

namespace vyr_python {
namespace {

using vyr_package::ProfileReport;

py::bytes write_report(const RecordObject<ProfileReport>& self) {
  std::vector<std::uint8_t> bytes;
  unwrap(with_record(self, [&](const ProfileReport& report) {
    // The report writes into the local vector with the GIL released. The status is unwrapped only
    // after with_record returns, so a failed write raises before any bytes object is built.
    return without_gil([&] { return report.write(bytes); });
  }));
  // The bytes are copied into a new Python bytes object, after which the local vector can go out
  // of scope.
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

py::object optional_float(const std::optional<double>& value) {
  // An empty optional becomes None rather than a float, so a time the report cannot give stays
  // distinct from a time of zero.
  return value ? py::object(py::float_(*value)) : py::object(py::none());
}

// One dict per row of the library's table, keyed by its column names.
py::list sample_rows(const ProfileReport& report) {
  const auto names = vyr_package::report_row_columns();
  // The column names are converted to Python strings once, outside the row loop, and every row's
  // dict reuses them as keys.
  std::vector<py::str> keys(names.begin(), names.end());
  py::list rows;
  vyr_package::for_each_report_row(report, [&](const vyr_package::ReportRow& row) {
    // Values are paired with keys by position in the loop below, so this order must match
    // report_row_columns() and the two counts must agree.
    const py::object values[] = {py::int_(row.tile),
                                 py::int_(row.index),
                                 py::str(std::string(vyr_package::enum_name(row.kind))),
                                 py::str(std::string(row.operation)),
                                 py::str(std::string(row.kernel)),
                                 py::int_(row.start_cycle),
                                 py::int_(row.end_cycle),
                                 py::int_(row.cycles),
                                 optional_float(row.microseconds),
                                 py::int_(row.unwrapped_start_cycle),
                                 py::int_(row.unwrapped_end_cycle),
                                 optional_float(row.start_microseconds),
                                 optional_float(row.end_microseconds)};
    py::dict dict;
    for (std::size_t i = 0; i < keys.size(); ++i) dict[keys[i]] = values[i];
    rows.append(std::move(dict));
  });
  return rows;
}

// Write is a library stream writer fixed at compile time, so to_csv and to_jsonl share this one
// body.
template <void (*Write)(const ProfileReport&, std::ostream&)>
py::str report_text(const RecordObject<ProfileReport>& self) {
  std::ostringstream text;
  // The whole text is written with the GIL released and becomes a Python str only once it is
  // complete. The writers return nothing, so there is no status to unwrap.
  with_record(self,
              [&](const ProfileReport& report) { without_gil([&] { Write(report, text); }); });
  return py::str(text.str());
}

py::list to_records(const RecordObject<ProfileReport>& self) {
  // sample_rows is not wrapped in without_gil, because it creates Python objects for every row.
  return with_record(self, &sample_rows);
}

}  // namespace

void bind_report(py::class_<RecordObject<ProfileReport>>& type) {
  // read and read_frozen share one template. Its Holding argument chooses frozen records, and
  // without it read returns changeable ones.
  type.def_static("read", &read_record_bytes<ProfileReport>, py::arg("data"),
                  "read(data: bytes-like) -> ProfileReport\n\n"
                  "Reads one profile report from the start of a bytes-like object. Raises\n"
                  "PackageError for bytes that hold no report, TypeError for a path (read_file\n"
                  "takes one).");
  type.def_static("read_frozen", &read_record_bytes<ProfileReport, Holding::Frozen>,
                  py::arg("data"),
                  "read_frozen(data: bytes-like) -> FrozenProfileReport\n\n"
                  "Reads one profile report as read does, as read-only records that cost little\n"
                  "to walk (see Application.read_frozen). Raises PackageError.");
  type.def_static("read_frozen_file", &read_record_file<ProfileReport, Holding::Frozen>,
                  py::arg("path"),
                  "read_frozen_file(path: str | bytes | os.PathLike) -> FrozenProfileReport\n\n"
                  "Reads the profile report stored in a file, as read_frozen does. Raises\n"
                  "PackageError, as read_file does.");
  type.def("write", &write_report,
           "write() -> bytes\n\nThe report's message as bytes. Raises PackageError.");
  type.def_static(
      "read_file", &read_record_file<ProfileReport>, py::arg("path"),
      "read_file(path: str | bytes | os.PathLike) -> ProfileReport\n\n"
      "Reads the profile report stored in a file, as read does. Raises PackageError; one\n"
      "that is also an OSError (FileNotFoundError, PermissionError, ...), with filename\n"
      "and errno, when the file cannot be read.");
  // replace_linked is keyword-only, so a second positional argument is refused rather than taken
  // as the flag.
  type.def("write_file", &write_record_file<ProfileReport>, py::arg("path"), py::kw_only(),
           py::arg("replace_linked") = false,
           "write_file(path: str | bytes | os.PathLike, *, replace_linked: bool = False) -> int\n\n"
           "Writes the report's message to a file, replacing the file whole or not at all (a\n"
           "failure leaves an existing file as it was); returns the bytes written. A file with\n"
           "other names (hard links) is refused unless replace_linked, as for packages. Raises\n"
           "PackageError; one that is also an OSError, with filename and errno, when the file\n"
           "cannot be written.");
  type.def("to_records", &to_records,
           "to_records() -> list[dict]\n\n"
           "One dict per sample, tile by tile, keyed by ProfileReport.columns: tile, index (the\n"
           "step's local_index), kind (the step kind's name), operation, kernel, start_cycle,\n"
           "end_cycle, cycles (end - start, modulo 2**32 for a counter that wrapped),\n"
           "microseconds (cycles * 1e6 / clock_hz; None when clock_hz is 0), then\n"
           "unwrapped_start_cycle and unwrapped_end_cycle (the sample on the run's timeline, in\n"
           "cycles from its first sample, the 32-bit counters unwrapped) and start_microseconds\n"
           "and end_microseconds (the same in time; None when clock_hz is 0). The same cells as\n"
           "to_csv() and to_jsonl().");
  type.def("to_csv", &report_text<&vyr_package::write_report_csv>,
           "to_csv() -> str\n\n"
           "The same table as CSV text (RFC 4180, CRLF line ends, a header line), as the tool's\n"
           "`report --format csv` writes it.");
  type.def(
      "to_jsonl", &report_text<&vyr_package::write_report_jsonl>,
      "to_jsonl() -> str\n\n"
      "The same table as JSON Lines, each object also holding the rest of its step (phase,\n"
      "epoch, metadata, exchange activities), as the tool's `report --format jsonl` writes it.");
  // to_columns and _summary_columns are attached from their own file, on the same class object.
  bind_report_columns(type);
  // columns is built from the same list that keys the to_records dicts, so Python code can read
  // both in one order.
  const auto names = vyr_package::report_row_columns();
  py::list columns;
  for (const std::string_view name : names) columns.append(py::str(std::string(name)));
  type.attr("columns") = py::tuple(columns);
}

}  // namespace vyr_python
