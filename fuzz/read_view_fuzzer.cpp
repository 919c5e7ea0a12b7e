// PackageView::read on arbitrary bytes, against Application::read on the same bytes: the same
// success or the same error; a view that reads gives the records, its plans in place the records'
// plans, and every tile image, output lookup and profile report, exactly as the records do.

#include <algorithm>

#include "fuzz_check.hpp"
#include "vyr_package/vyr_package.hpp"

using namespace vyr_package;

namespace {

template <class T>
bool same_result(const Result<T>& view, const Result<T>& records) {
  if (view.has_value() != records.has_value()) return false;
  if (!view.has_value()) return view.error() == records.error();
  return *view == *records;
}

bool same_output(const Result<OutputBinding>& view, const Result<OutputBinding>& records) {
  if (view.has_value() != records.has_value()) return false;
  if (!view.has_value()) return view.error() == records.error();
  return view->base == records->base && view->binding == records->binding;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const auto records = Application::read(input);
  const auto view = PackageView::read(input);
  FUZZ_CHECK(view.has_value() == records.has_value());
  if (!records) {
    FUZZ_CHECK(view.error() == records.error());
    return 0;
  }
  FUZZ_CHECK(same_result(view->to_application(), records));
  const auto plans = view->profile_plans();
  FUZZ_CHECK(plans.size() == records->profile_tiles.size());
  for (std::size_t i = 0; i < plans.size(); ++i)
    FUZZ_CHECK(plans[i].to_record() == records->profile_tiles[i]);
  for (const TileImage& tile : records->tiles) {
    const std::uint32_t id = tile.physical_tile;
    FUZZ_CHECK(same_result(view->tile_image(id), records->tile_image(id)));
    FUZZ_CHECK(same_result(view->tile_geometry(id), records->tile_geometry(id)));
  }
  for (const Binding& output : records->outputs) {
    FUZZ_CHECK(
        same_output(view->output_binding(output.name), records->output_binding(output.name)));
  }
  // The tail of the input stands in for a run's output buffer.
  const auto run_output = input.subspan(std::min<std::size_t>(size, size / 2));
  FUZZ_CHECK(
      same_result(view->profile_report(run_output, 1), records->profile_report(run_output, 1)));
  return 0;
}
