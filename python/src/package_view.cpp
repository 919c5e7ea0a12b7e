/*
 * Binds PackageView, the Python class of a package read in place, to a C++
 * vyr_package::PackageView kept in a shared HeldView. open_view and read_view build that HeldView;
 * for read it also holds the ByteInput with the Python buffer. The methods that read the package
 * take a copy of the shared pointer through held() and keep it while they work. held() raises once
 * the view is closed or its mapped file shrank. Records and lists handed to Python carry that same
 * pointer as their keeper, so the bytes outlive close() for as long as any of them is alive.
 * Library calls that parse or copy bytes run with the GIL released.
 */
#include "package_view.hpp"

#include <memory>
#include <string>
#include <utility>

#include "byte_input.hpp"
#include "errors.hpp"
#include "files.hpp"
#include "logging_bridge.hpp"
#include "package_queries.hpp"
#include "package_summary.hpp"
#include "plan_columns.hpp"
#include "record_class.hpp"
#include "record_repr.hpp"
#include "vyr_package/view.hpp"

namespace vyr_python {

using vyr_package::Application;
using vyr_package::PackageView;

// The copy from held() lives until `work` returns, so a close() from another thread meanwhile
// cannot free the view it is reading. This is what the _summary_facts binding from
// package_summary.hpp reaches for a PythonView.
template <class Work>
auto with_package(const PythonView& self, Work&& work) {
  const auto held = self.held();
  return std::forward<Work>(work)(held->view);
}

namespace {

// Both arguments are read while the GIL is still held, because only the open itself runs without
// it.
PythonView open_view(py::handle path, py::handle map) {
  const std::filesystem::path file = path_argument(path, {"PackageView.open", "path"});
  const bool mapped = bool_argument(map, {"PackageView.open", "map"});
  const auto mode = mapped ? vyr_package::ReadMode::Map : vyr_package::ReadMode::Copy;
  auto opened = without_gil([&] { return PackageView::open(file, mode); });
  // A file view has no Python buffer behind it, so `source` stays null and the HeldView owns only
  // the C++ view.
  return PythonView(
      std::make_shared<const HeldView>(HeldView{nullptr, unwrap_file(std::move(opened), path)}));
}

// The ByteInput sits behind a unique_ptr, so moving it into the HeldView leaves the buffer the
// view reads from where it is. The hint text goes to callers that pass a path here instead of
// bytes.
PythonView read_view(py::handle data) {
  auto source = std::make_unique<ByteInput>(data, ArgumentName{"PackageView.read", "data"},
                                            ByteInput::Access::read,
                                            "to read a file, use PackageView.open(path)");
  // The buffer stays held by `source` while the GIL is released for the parse.
  auto read = without_gil([&] { return PackageView::read(source->bytes()); });
  return PythonView(
      std::make_shared<const HeldView>(HeldView{std::move(source), unwrap(std::move(read))}));
}

// The record keeps `held` as its keeper, so the metadata it points into stays valid after close().
py::object metadata(const PythonView& self) {
  const auto held = self.held();
  return py::cast(RecordObject<Application>{held, &held->view.metadata()});
}

// Each call builds a new list. Every TileView record in it shares `held`, which keeps the bytes
// its segment memoryviews point into.
py::list tiles(const PythonView& self) {
  const auto held = self.held();
  py::list list;
  for (const vyr_package::TileView& tile : held->view.tiles())
    list.append(py::cast(RecordObject<vyr_package::TileView>{held, &tile}));
  return list;
}

// Field I of the metadata, converted afresh on each access (it refers into the view).
template <std::size_t I>
py::object metadata_field(const PythonView& self) {
  // Passing `held` as the keeper lets a converted value that refers into the bytes keep them
  // alive.
  const auto held = self.held();
  return to_python(held->view.metadata().*member_of<Application, I>(), held);
}

// Both arguments are taken and `out`'s buffer is acquired with the GIL held; a write-access
// ByteInput refuses a read-only buffer. The size check belongs to the library call, whose failure
// unwrap raises.
void tile_image_into(const PythonView& self, py::handle tile, py::handle out) {
  const auto physical_tile =
      integer_argument<std::uint32_t>(tile, {"PackageView.tile_image_into", "physical_tile"});
  const ByteInput image(out, {"PackageView.tile_image_into", "out"}, ByteInput::Access::write);
  unwrap(with_package(self, [&](const PackageView& view) {
    return without_gil([&] { return view.tile_image_into(physical_tile, image.writable_bytes()); });
  }));
}

// The result owns its records, so once returned it no longer depends on the view or its bytes.
py::object to_application(const PythonView& self) {
  auto app = with_package(self, [](const PackageView& view) {
    return without_gil([&] { return view.to_application(); });
  });
  return py::cast(owned_record(unwrap(std::move(app))));
}

// A closed view gets fixed text without calling held(), which would raise. A PackageFailure from
// reading becomes part of the repr, so repr() does not raise for it.
std::string view_repr(const PythonView& self) {
  if (self.closed()) return "<PackageView (closed)>";
  try {
    return bounded_repr(self.held()->view);
  } catch (const PackageFailure& failure) {
    return "<PackageView (" + failure.error.to_string() + ")>";
  }
}

// Every metadata field but the tiles, which the view has as TileViews: one property each, so
// that a field added to Application appears here too.
void bind_metadata_fields(py::class_<PythonView>& type) {
  // Each index is a compile-time constant. "tiles" is skipped at run time because the `tiles`
  // property is bound separately and returns TileViews.
  for_each_field_index<Application>([&](auto index) {
    constexpr std::size_t I = decltype(index)::value;
    const std::string name(field_name<Application, I>());
    if (name == "tiles") return;
    const std::string doc = python_annotation<field_type<Application, I>>() + ": the package's " +
                            name + " (a new object on each access)";
    type.def_property_readonly(name.c_str(), &metadata_field<I>, doc.c_str());
  });
}

constexpr const char* kViewDoc =
    "A package read in place: its metadata as the module's records, its segment data as\n"
    "read-only memoryviews into the package's bytes, which are never copied. A loader opens a\n"
    "file of any size and pays only for the bytes it touches.\n\n"
    "PackageView.open(path) maps the file; PackageView.read(buffer) reads any bytes-like object\n"
    "(bytes, bytearray, memoryview, NumPy array, mmap) in place and holds its buffer (a\n"
    "bytearray cannot be resized meanwhile). The bytes live as long as the view or anything\n"
    "taken from it (tiles, segments, their data, records) refers into them.\n\n"
    "close(), or leaving a `with` block, lets go of the view: using it afterwards raises\n"
    "PackageError; the bytes are released once nothing taken from it is left.\n\n"
    "A mapped file that another process shortens meanwhile (`cp new.vpkg old.vpkg`) raises\n"
    "PackageError (an OSError) \"<path>: changed while being read\" from every call on the\n"
    "view. The segments' memoryviews are raw views of the mapping, as a numpy.memmap is:\n"
    "reading one past the file's new end kills the process (SIGBUS). Copy what you keep, or\n"
    "open files that may change with map=False, which reads the file into memory.\n\n"
    "Bytes of PackageView.read that change after the read (a bytearray written to) read as\n"
    "they now are or raise PackageError.";

}  // namespace

// The two view-record classes are bound before PackageView, so the tiles and segments it hands out
// can be cast to Python objects.
void bind_package_view(py::module_& module) {
  bind_view_record<vyr_package::SegmentView>(module);
  bind_view_record<vyr_package::TileView>(module);
  py::class_<PythonView> type(module, "PackageView", kViewDoc);
  type.def_static(
      "open", &open_view, py::arg("path"), py::arg("map") = true,
      "open(path: str | bytes | os.PathLike, map: bool = True) -> PackageView\n\n"
      "Maps the file at `path` read-only and reads it in place; with map=False, or for a\n"
      "file that cannot be mapped (a pipe, a device), reads it into memory instead (from a\n"
      "pipe or device, exactly one message). Once a mapped file is shortened, calls on the\n"
      "view raise PackageError \"<path>: changed while being read\"; its segments' data,\n"
      "memoryviews into the mapping as with numpy.memmap, fault (SIGBUS) when read past the\n"
      "file's new end. Raises PackageError for bytes that hold no valid package; one that is\n"
      "also an OSError (FileNotFoundError, PermissionError, ...), with filename and errno,\n"
      "when the file cannot be read.");
  type.def_static("read", &read_view, py::arg("data"),
                  "read(data: bytes-like) -> PackageView\n\n"
                  "Reads one package from the start of a bytes-like object in place, holding\n"
                  "its buffer; word-aligned bytes are not copied. Succeeds and fails as\n"
                  "Application.read does on the same bytes. Raises PackageError, TypeError for\n"
                  "a path (open takes one).");
  type.def_property_readonly("metadata", &metadata,
                             "Application: every record of the package but its tiles (its\n"
                             "`tiles` list is empty), converted to Python as it is read.");
  type.def_property_readonly("tiles", &tiles,
                             "list[TileView]: the tiles, whose segments' data are read-only\n"
                             "memoryviews into the package's bytes.");
  // These add the generated metadata properties, the shared query methods, _summary_facts and
  // plan_columns to the same class.
  bind_metadata_fields(type);
  bind_package_queries(type, "PackageView");
  bind_package_summary(type);
  bind_plan_columns(type);
  type.def("tile_image_into", &tile_image_into, py::arg("physical_tile"), py::arg("out"),
           "tile_image_into(physical_tile: int, out: writable bytes-like) -> None\n\n"
           "Writes the tile's image into `out`, a writable bytes-like object (a uint8 NumPy\n"
           "array, a bytearray) exactly tile_image_geometry(tile).image_size bytes long: each\n"
           "data byte is copied once, only the gaps between segments are zeroed. Raises\n"
           "PackageError (kind \"Invalid\") for a wrong size, TypeError for a read-only buffer.");
  type.def("to_application", &to_application,
           "to_application() -> Application\n\n"
           "The package as an Application that owns its records, equal to Application.read of\n"
           "the same bytes. Raises PackageError.");
  type.def_property_readonly("closed", &PythonView::closed, "bool: whether close() was called.");
  type.def("close", &PythonView::close,
           "close() -> None\n\n"
           "Lets go of the view; calling it again does nothing. The bytes are released once\n"
           "nothing taken from the view refers into them.");
  // Returns the same object, so `with PackageView.open(p) as v` binds the view itself.
  type.def(
      "__enter__", [](py::object self) { return self; },
      "__enter__() -> PackageView\n\nThe view itself, for a `with` block.");
  type.def(
      "__exit__",
      [](PythonView& self, const py::args&) {
        self.close();
        // Returning false lets an exception raised inside the `with` block propagate.
        return false;
      },
      "__exit__(*exception) -> bool\n\nCloses the view at the end of a `with` block.");
  type.def("__repr__", &view_repr);
}

}  // namespace vyr_python
