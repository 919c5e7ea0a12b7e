#pragma once

// Records read from what Python names (a bytes-like object, a path) and written to paths.

#include <pybind11/pybind11.h>

#include <filesystem>

#include "arguments.hpp"
#include "byte_input.hpp"
#include "errors.hpp"
#include "frozen_records.hpp"
#include "logging_bridge.hpp"
#include "record_class.hpp"
#include "vyr_package/input.hpp"
#include "vyr_package/output_file.hpp"

namespace vyr_python {

namespace py = pybind11;

// A path-like argument (str, bytes, os.PathLike) as the file system's own bytes, so that names
// that are not valid UTF-8 still open. TypeError naming the argument for anything else.
std::filesystem::path path_argument(py::handle path, const ArgumentName& name);

// The record (Application or ProfileReport) at the start of a bytes-like object, refusing a path
// with a hint naming the method that takes one.
template <class Record, Holding H = Holding::Changeable>
py::object read_record_bytes(py::handle data) {
  const std::string function = read_function<H>(vyr_package::record_name<Record>());
  const ByteInput input(data, {function, "data"}, ByteInput::Access::read,
                        "to read a file, use " + function + "_file(path)");
  auto read = without_gil([&] { return Record::read(input.bytes()); });
  return held_record<H>(unwrap(std::move(read)));
}

// The record (Application or ProfileReport) stored in the file at a path-like `path`. Read, not
// mapped: the records are copied out anyway, and a file that shrinks while it is read must not
// take the interpreter down. A failure names the file (PackageError and OSError).
template <class Record, Holding H = Holding::Changeable>
py::object read_record_file(py::handle path) {
  const std::filesystem::path file =
      path_argument(path, {read_function<H>(vyr_package::record_name<Record>(), "_file"), "path"});
  auto read = without_gil([&]() -> vyr_package::Result<Record> {
    auto input = vyr_package::InputFile::open_message(file, vyr_package::ReadMode::Copy);
    if (!input) return std::move(input).error();
    return Record::read(input->bytes());
  });
  return held_record<H>(unwrap_file(std::move(read), path));
}

// Writes the record to the file at `path` through the library's write_file, which replaces the
// file whole or not at all; returns the bytes written.
template <class Record>
std::uint64_t write_record_file(const RecordObject<Record>& self, py::handle path,
                                py::handle replace_linked) {
  const std::string method = std::string(vyr_package::record_name<Record>()) + ".write_file";
  const std::filesystem::path file = path_argument(path, {method, "path"});
  // A file with other names is refused unless the caller asks to replace this name alone; the
  // refusal names the keyword that allows it.
  const vyr_package::OutputFileOptions options{
      .replace_linked = bool_argument(replace_linked, {method, "replace_linked"}),
      .replace_linked_hint = "pass replace_linked=True"};
  auto written = with_record(self, [&](const Record& record) {
    return without_gil([&] { return record.write_file(file, options); });
  });
  return unwrap_file(std::move(written), path);
}

}  // namespace vyr_python
