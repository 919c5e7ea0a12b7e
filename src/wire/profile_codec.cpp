// ProfileReport::write and ProfileReport::read: the profile message.

#include <capnp/message.h>

#include "core/message_format.hpp"
#include "wire/field_path.hpp"
#include "wire/message_frame.hpp"
#include "wire/message_text.hpp"
#include "wire/message_writer.hpp"
#include "wire/package_header.hpp"
#include "wire/profile_step_codec.hpp"
#include "wire/struct_list.hpp"

namespace vyr_package {

namespace {

using detail::at_field;
using detail::struct_list_count;
namespace wire = profile_capnp;

// Reports are written with version 5; reading accepts versions 1 through 5, so 0 and anything
// newer are refused.
constexpr std::uint32_t kWrittenSchemaVersion = 5;
constexpr std::uint32_t kOldestSchemaVersion = 1;

// Each sample's step kinds are checked before it is encoded. A failure throws inside
// write_report's guarded call before send_message runs, so nothing is written.
void build_report(const ProfileReport& report, wire::Profile::Builder root) {
  root.setSchemaVersion(kWrittenSchemaVersion);
  root.setClockHz(report.clock_hz);
  // struct_list_count refuses a count the format cannot hold. Every count that passes fits in
  // unsigned, so the loop indices below do not truncate.
  auto tiles =
      root.initTiles(struct_list_count<wire::TileProfile>(report.tiles.size(), "report tiles"));
  for (unsigned i = 0; i < report.tiles.size(); ++i) {
    const TileProfile& tile = report.tiles[i];
    tiles[i].setPhysicalTile(tile.physical_tile);
    auto samples = tiles[i].initSamples(
        struct_list_count<wire::CycleSample>(tile.samples.size(), "tile samples"));
    for (unsigned k = 0; k < tile.samples.size(); ++k) {
      const CycleSample& sample = tile.samples[k];
      detail::take(detail::check_step_kinds(tile.physical_tile, sample.step));
      auto out = samples[k];
      out.setStartCycle(sample.start_cycle);
      out.setEndCycle(sample.end_cycle);
      detail::encode_profile_step(sample.step, out.initStep());
    }
  }
}

// The nested at_field calls put samples, then step, into the path of any error thrown while
// decoding.
std::vector<CycleSample> decode_samples(wire::TileProfile::Reader tile) {
  return at_field<&TileProfile::samples>([&] {
    const auto samples = detail::struct_list(tile.getSamples());
    std::vector<CycleSample> decoded;
    decoded.reserve(samples.size());
    detail::for_each_element(samples, [&](wire::CycleSample::Reader sample, unsigned) {
      // The sample is placed first, so its step is decoded straight into the vector.
      CycleSample& out = decoded.emplace_back();
      at_field<&CycleSample::step>(
          [&] { detail::decode_profile_step(sample.getStep(), out.step); });
      out.start_cycle = sample.getStartCycle();
      out.end_cycle = sample.getEndCycle();
    });
    return decoded;
  });
}

ProfileReport decode_report(wire::Profile::Reader root) {
  // The version is checked before the root's shape. A package's version may fall in this range
  // too, so the version alone cannot tell a package from a report.
  const std::uint32_t version = root.getSchemaVersion();
  if (version < kOldestSchemaVersion || version > kWrittenSchemaVersion) {
    detail::fail(PackageError::invalid(
        detail::format_message("unsupported profile schema version {}", version)));
  }
  // A package root has at least twelve pointers and a report's has one. This catches a package
  // whose first text is absent, which would otherwise decode as a report with no tiles.
  if (detail::has_package_root(root)) {
    detail::fail(
        PackageError::invalid("the message is an application package, not a profile report"));
  }
  ProfileReport report;
  at_field<&ProfileReport::tiles>([&] {
    const auto tiles = detail::struct_list(root.getTiles());
    report.tiles.reserve(tiles.size());
    detail::for_each_element(tiles, [&](wire::TileProfile::Reader tile, unsigned) {
      report.tiles.push_back(
          TileProfile{.physical_tile = tile.getPhysicalTile(), .samples = decode_samples(tile)});
    });
  });
  report.clock_hz = root.getClockHz();
  return report;
}

constexpr std::string_view kReadingAReport = "reading a profile report";

// Framing errors pass through as they are. A traversal refusal is reworded in terms of a "report",
// bounded by the framed message's word count.
Result<ProfileReport> read_framed(Result<detail::FramedMessage> framed) {
  return detail::read_framed<wire::Profile>(kReadingAReport, "report", std::move(framed),
                                            decode_report);
}

// A report holds no caller data in place: its segments are all the builder's.
Result<std::uint64_t> write_report(const ProfileReport& report,
                                   const detail::MessageOutput& output) {
  return detail::guarded("writing a profile report", [&] {
    // The builder starts with a 1,024-word first segment. Later segments are sized by the builder.
    capnp::MallocMessageBuilder message(detail::kFirstSegmentWords);
    build_report(report, message.initRoot<wire::Profile>());
    // With no external segments, MessagePieces never adds padding. The framing is therefore
    // compact whether it goes to a buffer, a file, a descriptor or a sink.
    return detail::send_message(message, {}, output);
  });
}

}  // namespace

// Only success or the error is reported here; the written size is dropped.
Result<void> ProfileReport::write(std::vector<std::uint8_t>& output) const {
  auto written = write_report(*this, {.kind = detail::MessageOutput::Buffer, .buffer = &output});
  if (!written) return std::move(written).error();
  return {};
}

Result<std::uint64_t> ProfileReport::write_file(const std::filesystem::path& path,
                                                const OutputFileOptions& options) const {
  return write_report(
      *this, {.kind = detail::MessageOutput::File, .path = &path, .file_options = &options});
}

Result<std::uint64_t> ProfileReport::write_to_descriptor(int fd) const {
  return write_report(*this, {.kind = detail::MessageOutput::Descriptor, .fd = fd});
}

Result<std::uint64_t> ProfileReport::write_to_sink(const ByteSink& sink) const {
  return write_report(*this, {.kind = detail::MessageOutput::Sink, .sink = &sink});
}

// Both overloads use the same activity text, so their errors read alike. This one reads a
// word-aligned span in place and copies any other span once.
Result<ProfileReport> ProfileReport::read(std::span<const std::uint8_t> input) {
  return read_framed(detail::frame_message(input, kReadingAReport));
}

// Only the bytes of one message are taken from the stream, so a stream that holds several can be
// read one message at a time.
Result<ProfileReport> ProfileReport::read(std::istream& input) {
  return read_framed(detail::frame_message(input, kReadingAReport));
}

}  // namespace vyr_package
