#pragma once

// Paths named from Python.

#include <pybind11/pybind11.h>

#include <filesystem>

#include "errors.hpp"
#include "logging_bridge.hpp"
#include "record_class.hpp"
#include "vyr_package/input.hpp"

namespace vyr_python {

namespace py = pybind11;

// A path-like argument (str, bytes, os.PathLike) as the file system's own bytes, so that names
// that are not valid UTF-8 still open. TypeError for anything else.
std::filesystem::path path_argument(py::handle path);

// The record (Application or ProfileReport) stored in the file at a path-like `path`. Read, not
// mapped: the records are copied out anyway, and a file that shrinks while it is read must not
// take the interpreter down.
template <class Record>
py::object read_record_file(py::handle path) {
  const std::filesystem::path file = path_argument(path);
  auto read = without_gil([&]() -> vyr_package::Result<Record> {
    auto input = vyr_package::InputFile::open_message(file, vyr_package::ReadMode::Copy);
    if (!input) return std::move(input).error();
    return Record::read(input->bytes());
  });
  return py::cast(owned_record(unwrap(std::move(read))));
}

}  // namespace vyr_python
