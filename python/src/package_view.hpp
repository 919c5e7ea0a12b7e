#pragma once

// PackageView: a package read in place, from a mapped file or a Python buffer, whose segment data
// Python sees as read-only memoryviews into those bytes.

#include <pybind11/pybind11.h>

#include <memory>
#include <utility>

#include "byte_input.hpp"
#include "errors.hpp"
#include "vyr_package/view.hpp"

namespace vyr_python {

namespace py = pybind11;

// The C++ view and, for `read`, the Python buffer its bytes lie in. Shared by the Python view
// and by everything handed out from it that refers into the bytes (records, memoryviews), so the
// bytes outlive the last of them. The last owner is always a Python object or a call holding the
// GIL, which releasing the buffer needs.
struct HeldView {
  std::unique_ptr<ByteInput> source;
  vyr_package::PackageView view;
};

// The Python object: a handle on the shared view that close() lets go of.
class PythonView {
 public:
  explicit PythonView(std::shared_ptr<const HeldView> held) : held_(std::move(held)) {}

  // The open view; PackageError once closed, or once its mapped file is shorter than the view
  // (reading it in place would fault). Callers keep the copy while they work, so a close() from
  // another thread never frees the view under them.
  std::shared_ptr<const HeldView> held() const {
    if (!held_) raise(vyr_package::PackageError::invalid("operation on a closed PackageView"));
    unwrap(held_->view.check_file());
    return held_;
  }
  bool closed() const { return !held_; }
  void close() { held_.reset(); }

 private:
  std::shared_ptr<const HeldView> held_;
};

// Binds PackageView, TileView and SegmentView; Application and the records must be bound first.
void bind_package_view(py::module_& module);

}  // namespace vyr_python
