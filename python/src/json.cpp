/*
 * Binds to_json and from_json, the Python side of a package's JSON form. to_json accepts only an
 * Application record and serialises it through with_record. from_json accepts only str text,
 * parses it with the library and returns the package as an owned Application record. When parsing
 * fails and the text looks like a file's path, the error carries a hint to read the file first.
 */
#include "json.hpp"

#include "application.hpp"
#include "arguments.hpp"
#include "errors.hpp"
#include "vyr_package/json_form.hpp"

namespace vyr_python {

namespace {

// Shared by the os.PathLike rejection and by the parse error for path-like text, so both give the
// same remedy.
constexpr std::string_view kReadTextHint =
    "from_json takes the JSON text: pass pathlib.Path(path).read_text()";

// Text that is one line and does not start as JSON does reads as a file's path.
bool looks_like_path(std::string_view text) {
  // Path-like means some non-blank character, no newline, under 4096 characters, and a first
  // non-blank character that is neither '{' nor '['. For example "data/app.json" qualifies, while
  // "  {\"a\": 1}" and an all-blank string do not.
  const auto first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text.find('\n') == std::string_view::npos &&
         text.size() < 4096 && text[first] != '{' && text[first] != '[';
}

py::object package_from_json(py::handle argument) {
  const ArgumentName name{"from_json", "text"};
  // Any object with __fspath__ is refused here as a TypeError carrying the hint, before it could
  // be taken as text.
  if (py::hasattr(argument, "__fspath__"))
    wrong_argument_type(name, "a str", argument, kReadTextHint);
  const std::string text = text_argument(argument, name);
  auto app = vyr_package::from_json(text);
  // Only a failed parse is reconsidered. The new message keeps the library's own error text, so
  // its line and column stay visible.
  if (!app && looks_like_path(text))
    raise(vyr_package::PackageError::invalid("the text is not JSON but looks like a file's path (" +
                                             app.error().to_string() + "); " +
                                             std::string(kReadTextHint)));
  return py::cast(owned_record(unwrap(std::move(app))));
}

}  // namespace

void bind_json(py::module_& module) {
  using vyr_package::Application;
  module.def(
      "to_json",
      [](py::handle app) {
        // Checked first, so anything else, such as a PackageView, gets a TypeError naming
        // to_json's argument and pointing to to_application().
        if (!py::isinstance<RecordObject<Application>>(app))
          wrong_argument_type({"to_json", "app"}, "an Application", app,
                              "a PackageView gives one with to_application()");
        return with_record(app.cast<const RecordObject<Application>&>(),
                           [](const Application& record) { return vyr_package::to_json(record); });
      },
      py::arg("app"),
      "to_json(app: Application) -> str\n\n"
      "The complete, lossless JSON form of a package, as the vyr-package tool writes it.");
  module.def(
      "from_json", &package_from_json, py::arg("text"),
      "from_json(text: str) -> Application\n\n"
      "Reads a package's JSON form, given as text (read a file's text first:\n"
      "from_json(pathlib.Path(path).read_text())). Absent fields take their defaults;\n"
      "numbers may be given as \"0x...\" strings. Raises PackageError naming the line and\n"
      "column, or the field's path (and pointing to the file's text when `text` looks like a\n"
      "path), TypeError for an os.PathLike or anything but a str. The\n"
      "package is not validated: call validate() or write() for that.");
}

}  // namespace vyr_python
