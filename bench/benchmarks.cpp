// The library's hot paths and their physical limits, measured in one process so that ratios
// between them hold on a noisy machine. Names are what `make bench` reads back.

#include <benchmark/benchmark.h>
#include <capnp/serialize.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "capnp_baseline.hpp"
#include "vyr_package/diff.hpp"
#include "vyr_package/json_form.hpp"
#include "workloads.hpp"

namespace vyr_bench {
namespace {

using namespace vyr_package;
using vyr_package::diff;

void set_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

template <class T>
const T& checked(const Result<T>& result) {
  if (!result) throw std::runtime_error(result.error().to_string());
  return *result;
}

void write_package(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes;
    if (!w.app.write(bytes)) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(bytes.data());
  }
  set_bytes(state, w.package.size());
}

// Reads are timed up to the moment the records are the caller's; freeing them later is the
// caller's cost, as it is for records built any other way, and stays outside the timing.
template <class T>
void release_untimed(benchmark::State& state, std::optional<T>& value) {
  state.PauseTiming();
  value.reset();
  state.ResumeTiming();
}

// Times `read` of the workload's bytes, whose result is the caller's until the next iteration.
template <class Read>
void time_reads(benchmark::State& state, const std::string& name, Read read) {
  const Workload& w = workload(name);
  std::optional<decltype(read(std::span<const std::uint8_t>(w.package)))> result;
  for (auto _ : state) {
    result.emplace(read(std::span<const std::uint8_t>(w.package)));
    if (!*result) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(*result);
    release_untimed(state, result);
  }
  set_bytes(state, w.package.size());
}

void read_span(benchmark::State& state, const std::string& name) {
  time_reads(state, name, [](auto bytes) { return Application::read(bytes); });
}

void read_stream(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  for (auto _ : state) {
    state.PauseTiming();
    auto stream =
        std::make_unique<std::istringstream>(std::string(w.package.begin(), w.package.end()));
    state.ResumeTiming();
    std::optional<Result<Application>> read(Application::read(*stream));
    if (!*read) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(*read);
    release_untimed(state, read);
    state.PauseTiming();
    stream.reset();
    state.ResumeTiming();
  }
  set_bytes(state, w.package.size());
}

// What any owning copy of the package's bytes must pay: a fresh buffer, page faults included.
void copy_fresh(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[w.package.size()]);
    std::memcpy(copy.get(), w.package.data(), w.package.size());
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  }
  set_bytes(state, w.package.size());
}

void copy_warm(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  std::vector<std::uint8_t> copy(w.package.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), w.package.data(), w.package.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  set_bytes(state, w.package.size());
}

// What the machine charges for a working set the size of the records, and nothing else: one pass
// writing a buffer that large. Its growth from the tenth to the whole workload is the growth that
// caches and memory impose on every metadata row, whatever the code does.
void stream_records_bytes(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  std::vector<std::uint8_t> records(records_bytes(w.app));
  std::uint8_t value = 0;
  for (auto _ : state) {
    std::memset(records.data(), ++value, records.size());
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
  }
  set_bytes(state, w.package.size());
}

void tile_images(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const TileImage& tile : w.app.tiles)
      bytes += checked(w.app.tile_image(tile.physical_tile)).size();
  }
  set_bytes(state, bytes);
}

void view_read(benchmark::State& state, const std::string& name) {
  time_reads(state, name, [](auto bytes) { return PackageView::read(bytes); });
}

// One buffer per tile, as a loader's staging memory would be, kept across iterations.
std::vector<std::vector<std::uint8_t>> image_buffers(const PackageView& view) {
  std::vector<std::vector<std::uint8_t>> buffers;
  for (const TileView& tile : view.tiles())
    buffers.emplace_back(checked(view.tile_geometry(tile.physical_tile)).image_size);
  return buffers;
}

std::size_t images_into(const PackageView& view, std::vector<std::vector<std::uint8_t>>& buffers) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    if (auto ok = view.tile_image_into(view.tiles()[i].physical_tile, buffers[i]); !ok)
      throw std::runtime_error(ok.error().to_string());
    bytes += buffers[i].size();
  }
  return bytes;
}

void view_tile_images(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  const PackageView view = std::move(*PackageView::read(w.package));
  auto buffers = image_buffers(view);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = images_into(view, buffers);
    benchmark::ClobberMemory();
  }
  set_bytes(state, bytes);
}

// The limit of tile images: only the segments' data bytes copied into the same buffers.
void memcpy_images(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  const PackageView view = std::move(*PackageView::read(w.package));
  auto buffers = image_buffers(view);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
      const TileView& tile = view.tiles()[i];
      const std::uint32_t base = checked(view.tile_geometry(tile.physical_tile)).load_base;
      for (const SegmentView& segment : tile.segments) {
        std::memcpy(buffers[i].data() + (segment.address - base), segment.data.data(),
                    segment.data.size());
      }
      bytes += buffers[i].size();
    }
    benchmark::ClobberMemory();
  }
  set_bytes(state, bytes);
}

// A file beside the benchmarks' others, removed when the benchmark ends.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& tag)
      : path_(std::filesystem::temp_directory_path() /
              ("vyr_bench_" + std::to_string(::getpid()) + "_" + tag + ".vpkg")) {}
  ~ScratchFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Everything a compiler's write costs: validation, building the metadata, the segments gathered
// to a temporary file, its fsync, the rename and the folder's fsync.
void write_file(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  const ScratchFile file("write_file");
  for (auto _ : state) {
    if (!w.app.write_file(file.path())) state.SkipWithError("write_file failed");
  }
  set_bytes(state, w.package.size());
}

// The disk's own speed for the same bytes: one write(2) of the whole package to a file in the same
// folder, made as durable (fsync) as write_file makes its file.
void write_syscall(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  const ScratchFile file("write_syscall");
  for (auto _ : state) {
    const int fd = ::open(file.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 ||
        ::write(fd, w.package.data(), w.package.size()) != static_cast<ssize_t>(w.package.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0) {
      state.SkipWithError("write(2) failed");
    }
  }
  set_bytes(state, w.package.size());
}

// A loader that hands images to a device straight from the mapped file: open (map, check), every
// image as a span into the file, and one read pass over them, standing for the device's copy.
void view_image_spans(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  const ScratchFile file("image_spans");
  if (!w.app.write_file(file.path())) state.SkipWithError("write_file failed");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto view = PackageView::open(file.path());
    if (!view) state.SkipWithError("open failed");
    bytes = 0;
    std::uint64_t sum = 0;
    for (const TileView& tile : view->tiles()) {
      const TileImageSpan image = checked(view->tile_image_span(tile.physical_tile));
      if (image.copied()) state.SkipWithError("an image was copied");
      const auto data = image.bytes();
      for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data.data() + i, 8);
        sum += word;
      }
      bytes += data.size();
    }
    benchmark::DoNotOptimize(sum);
  }
  set_bytes(state, bytes);
}

// A loader's whole road from a file in the page cache: open (map, check) and every tile image.
void open_images(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("vyr_bench_" + std::to_string(::getpid()) + ".vpkg");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(w.package.data()),
             static_cast<std::streamsize>(w.package.size()));
  auto buffers = image_buffers(*PackageView::read(w.package));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto view = PackageView::open(file);
    if (!view) state.SkipWithError("open failed");
    bytes = images_into(*view, buffers);
    benchmark::ClobberMemory();
  }
  std::filesystem::remove(file);
  set_bytes(state, bytes);
}

void validate(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  for (auto _ : state) {
    if (!w.app.validate()) state.SkipWithError("invalid");
  }
  set_bytes(state, w.package.size());
}

void capnp_build(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  for (auto _ : state) {
    capnp::MallocMessageBuilder message(1024);
    build_unchecked(w.app, message);
    kj::VectorOutputStream out(w.package.size() + 64);
    capnp::writeMessage(out, message);
    benchmark::DoNotOptimize(out.getArray().begin());
  }
  set_bytes(state, w.package.size());
}

void capnp_traverse(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  const kj::ArrayPtr<const capnp::word> words(
      reinterpret_cast<const capnp::word*>(w.package.data()),
      w.package.size() / sizeof(capnp::word));
  for (auto _ : state) {
    capnp::FlatArrayMessageReader message(words, capnp_reader_options());
    benchmark::DoNotOptimize(traverse(message.getRoot<application_capnp::Application>()));
  }
  set_bytes(state, w.package.size());
}

void profile_report(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  for (auto _ : state)
    benchmark::DoNotOptimize(checked(w.app.profile_report(w.run_output, 1500000000)).tiles.data());
  set_bytes(state, w.run_output.size());
}

const ProfileReport& report_of(const std::string& name) {
  static std::map<std::string, ProfileReport> reports;
  auto& report = reports[name];
  if (report.tiles.empty())
    report = checked(workload(name).app.profile_report(workload(name).run_output, 1500000000));
  return report;
}

void report_write(benchmark::State& state, const std::string& name) {
  const ProfileReport& report = report_of(name);
  std::size_t size = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes;
    if (!report.write(bytes)) state.SkipWithError("write failed");
    size = bytes.size();
  }
  set_bytes(state, size);
}

void report_read(benchmark::State& state, const std::string& name) {
  std::vector<std::uint8_t> bytes;
  if (!report_of(name).write(bytes)) state.SkipWithError("write failed");
  std::optional<Result<ProfileReport>> read;
  for (auto _ : state) {
    read.emplace(ProfileReport::read(bytes));
    benchmark::DoNotOptimize(checked(*read).tiles.data());
    release_untimed(state, read);
  }
  set_bytes(state, bytes.size());
}

// What `vyr-package diff` does once both files are mapped: read each package in place and compare
// them, segment data where it lies. The two buffers hold equal bytes, so every byte of segment
// data is compared.
void diff_packages_from_bytes(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  const std::vector<std::uint8_t> copy = w.package;
  std::optional<Result<PackageView>> a, b;
  for (auto _ : state) {
    a.emplace(PackageView::read(w.package));
    b.emplace(PackageView::read(copy));
    if (!vyr_package::diff(checked(*a), checked(*b)).empty()) state.SkipWithError("differs");
    release_untimed(state, a);
    release_untimed(state, b);
  }
  set_bytes(state, w.package.size());
}

// The comparison alone, on records already read.
void diff_records(benchmark::State& state, const std::string& name) {
  const Workload& w = workload(name);
  const Application a = checked(Application::read(w.package));
  const Application b = checked(Application::read(w.package));
  for (auto _ : state) {
    if (!vyr_package::diff(a, b).empty()) state.SkipWithError("differs");
  }
  set_bytes(state, w.package.size());
}

// Counts what is written to it and keeps none of it: exports are timed as made, not as stored.
// Buffered as every real destination is (a file stream, the tool's 64 KiB descriptor buffer), so
// that a writer's single characters cost what they cost there.
class CountingBuffer : public std::streambuf {
 public:
  CountingBuffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  std::size_t count() const { return count_ + static_cast<std::size_t>(pptr() - pbase()); }

 protected:
  int_type overflow(int_type c) override {
    count_ += static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }

 private:
  std::array<char, 64 * 1024> buffer_;
  std::size_t count_ = 0;
};

// One export of the report of `name` per iteration, its output bytes as the bytes processed, so
// that exports of different sizes compare per byte.
template <class Export>
void report_export(benchmark::State& state, const std::string& name, Export write) {
  const ProfileReport& report = report_of(name);
  std::size_t size = 0;
  for (auto _ : state) {
    CountingBuffer counted;
    std::ostream out(&counted);
    write(report, out);
    size = counted.count();
  }
  set_bytes(state, size);
}

void report_trace(benchmark::State& state, const std::string& name) {
  report_export(state, name, [&](const ProfileReport& report, std::ostream& out) {
    if (!write_report_trace(report, out)) state.SkipWithError("trace failed");
  });
}

void report_csv(benchmark::State& state, const std::string& name) {
  report_export(state, name, &write_report_csv);
}

void report_jsonl(benchmark::State& state, const std::string& name) {
  report_export(state, name, &write_report_jsonl);
}

// What `vyr-package to-json` does with a report: its JSON form, streamed.
void report_to_json(benchmark::State& state, const std::string& name) {
  report_export(state, name,
                [](const ProfileReport& report, std::ostream& out) { write_json(report, out); });
}

void add_report_exports() {
  for (const auto& [operation, run] :
       {std::pair<const char*, void (*)(benchmark::State&, const std::string&)>{"report_trace",
                                                                                report_trace},
        {"report_csv", report_csv},
        {"report_jsonl", report_jsonl},
        {"report_to_json", report_to_json}}) {
    benchmark::RegisterBenchmark((std::string(operation) + "/metadata_heavy").c_str(), run,
                                 std::string("metadata_heavy"))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

using Benchmark = void (*)(benchmark::State&, const std::string&);

void add(const std::string& operation, Benchmark run, const std::vector<std::string>& workloads) {
  for (const std::string& name : workloads) {
    benchmark::RegisterBenchmark((operation + "/" + name).c_str(), run, name)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace
}  // namespace vyr_bench

// A virtual machine backs memory on first touch, far more slowly than later page faults; touching
// more than any benchmark will use, once, keeps that out of whichever benchmark runs first.
void warm_up_memory(std::size_t bytes) {
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[bytes]);
  std::memset(block.get(), 1, bytes);
  benchmark::DoNotOptimize(block.get());
}

int main(int argc, char** argv) {
  using namespace vyr_bench;
  // glibc serves large allocations with fresh pages from the kernel, but raises that threshold as
  // large blocks are freed, up to 32 MiB: a small workload would then reuse warm memory while a
  // large one pays page faults on every call. A fixed threshold gives every workload the same
  // regime (each large buffer is fresh, as for any owning copy), so per-byte costs compare.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  warm_up_memory(std::size_t{2} << 30);
  const std::vector<std::string> blobs = {"blob_heavy", "blob_tenth"};
  const std::vector<std::string> metadata = {"metadata_heavy", "metadata_tenth"};
  add("write", write_package, {"blob_heavy", "blob_tenth", "metadata_heavy", "metadata_tenth"});
  add("read_span", read_span,
      {"blob_heavy", "blob_tenth", "metadata_heavy", "metadata_tenth", "colliding_ids",
       "sequential_ids"});
  add("read_stream", read_stream, blobs);
  add("memcpy", copy_fresh, blobs);
  add("memcpy_warm", copy_warm, blobs);
  add("tile_image", tile_images, blobs);
  add("validate", validate, metadata);
  add("capnp_build", capnp_build, metadata);
  add("stream_records_bytes", stream_records_bytes, metadata);
  add("capnp_traverse", capnp_traverse, {"blob_heavy", "metadata_heavy", "metadata_tenth"});
  add("view_read", view_read, {"blob_heavy", "metadata_heavy"});
  add("view_tile_images", view_tile_images, {"blob_heavy"});
  add("memcpy_images", memcpy_images, {"blob_heavy"});
  add("open_images", open_images, {"blob_heavy"});
  add("view_image_spans", view_image_spans, {"blob_heavy"});
  add("write_file", write_file, {"blob_heavy"});
  add("write_syscall", write_syscall, {"blob_heavy"});
  add("profile_report", profile_report, metadata);
  add("report_write", report_write, metadata);
  add("report_read", report_read, metadata);
  add("diff", diff_packages_from_bytes, {"blob_heavy"});
  add("diff_records", diff_records, {"blob_heavy"});
  add_report_exports();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
