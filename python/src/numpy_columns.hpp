#pragma once

// Columns as NumPy arrays that take over vectors built in C++, and text columns as pandas stores a
// categorical one: what every bulk export to Python builds.

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vyr_python {

namespace py = pybind11;

// A NumPy array that takes over `values`: no copy is made, and the array frees them.
template <class T>
py::array owning_array(std::vector<T>&& values) {
  auto* held = new std::vector<T>(std::move(values));
  py::capsule owner(held, [](void* pointer) { delete static_cast<std::vector<T>*>(pointer); });
  return py::array_t<T>({held->size()}, {sizeof(T)}, held->data(), owner);
}

// A text column as pandas stores a categorical one: a code per row and the distinct texts in
// the order they first appear. Consecutive rows mostly repeat a few texts (a tile's kernels take
// turns), so the last few are compared before the table is hashed.
class TextColumn {
 public:
  void reserve(std::size_t rows) { codes_.reserve(rows); }

  void add(std::string_view text) {
    for (const auto& [seen, code] : recent_) {
      if (code >= 0 && seen == text) {
        codes_.push_back(code);
        return;
      }
    }
    auto [at, inserted] = known_.try_emplace(text, static_cast<std::int32_t>(categories_.size()));
    if (inserted) categories_.emplace_back(text);
    recent_[next_recent_] = {text, at->second};
    next_recent_ = (next_recent_ + 1) % recent_.size();
    codes_.push_back(at->second);
  }

  py::tuple take() {
    return py::make_tuple(owning_array(std::move(codes_)), py::cast(categories_));
  }

 private:
  std::vector<std::int32_t> codes_;
  std::vector<std::string> categories_;
  std::unordered_map<std::string_view, std::int32_t> known_;  // the texts added must outlive it
  std::array<std::pair<std::string_view, std::int32_t>, 8> recent_ = [] {
    std::array<std::pair<std::string_view, std::int32_t>, 8> none;
    none.fill({{}, -1});
    return none;
  }();
  std::size_t next_recent_ = 0;
};

// The kinds' codes' categories: every kind's name, in the enumeration's order.
std::vector<std::string> step_kind_names();

}  // namespace vyr_python
