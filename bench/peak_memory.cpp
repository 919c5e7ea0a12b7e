// peak-memory OPERATION WORKLOAD: runs one operation once and prints its peak resident memory
// above what the process held before it, next to the package size.
//   write: the records exist; Application::write builds the package.
//   write_file: the records exist; Application::write_file streams the package to a file in the
//          temporary folder (the page cache holds the file's pages, not the process).
//   read:  the package bytes exist; Application::read builds the records.
//   diff:  two files hold the package; as `vyr-package diff` does, both are mapped and read in
//          place, then compared. Like view, this reports anonymous (heap) memory.
//   view:  the package is a file in the page cache; PackageView::open maps and checks it, then
//          every tile image is built once, one at a time, into one buffer. Mapped file pages are
//          not the process's own memory, so this one reports anonymous (heap) memory: the most
//          seen after opening and after each image.
//   report-trace, report-csv, report-jsonl: the report of the workload's profiled run exists (on
//          metadata_heavy, 294,400 samples); as `vyr-package report --format F -o FILE` does, the
//          export is written to a file. Goal: at most 16 MiB above the records.

#include <malloc.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "vyr_package/diff.hpp"
#include "workloads.hpp"

namespace {

using namespace vyr_package;

// Resident and peak resident kilobytes, from the kernel's own accounting.
std::pair<long, long> resident_kib() {
  std::ifstream status("/proc/self/status");
  long rss = 0, peak = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) rss = std::stol(line.substr(6));
    if (line.starts_with("VmHWM:")) peak = std::stol(line.substr(6));
  }
  return {rss, peak};
}

long anonymous_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("RssAnon:")) return std::stol(line.substr(8));
  }
  return 0;
}

// Peak anonymous memory above `before` of opening `file` and building every tile image.
long view_growth_kib(const std::filesystem::path& file, long before) {
  const auto view = PackageView::open(file);
  if (!view) throw std::runtime_error(view.error().to_string());
  long peak = anonymous_kib();
  std::vector<std::uint8_t> image;
  for (const TileView& tile : view->tiles()) {
    const auto geometry = view->tile_geometry(tile.physical_tile);
    if (!geometry) throw std::runtime_error(geometry.error().to_string());
    image.resize(geometry->image_size);
    if (!view->tile_image_into(tile.physical_tile, image)) throw std::runtime_error("image failed");
    peak = std::max(peak, anonymous_kib());
  }
  return peak - before;
}

// Peak anonymous memory above `before` of opening both files and comparing them.
long diff_growth_kib(const std::filesystem::path& a, const std::filesystem::path& b, long before) {
  const auto view_a = PackageView::open(a);
  const auto view_b = PackageView::open(b);
  if (!view_a || !view_b) throw std::runtime_error("a package failed to open");
  long peak = anonymous_kib();
  if (!vyr_package::diff(*view_a, *view_b).empty()) throw std::runtime_error("they differ");
  return std::max(peak, anonymous_kib()) - before;
}

// Writes the package to a file of its own in the temporary folder.
std::filesystem::path write_temporary(const Application& app, const std::string& tag) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("vyr_peak_" + std::to_string(::getpid()) + "_" + tag + ".vpkg");
  std::vector<std::uint8_t> bytes;
  if (!app.write(bytes)) throw std::runtime_error("write failed");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return file;
}

// Starts a new peak at the current resident size, after returning free heap memory to the system
// so that the operation's allocations are counted.
long reset_peak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return resident_kib().first;
}

// Peak resident memory above the report's records of writing one export of it to a file.
long report_export_growth(const std::string& format, const std::string& workload) {
  if (format != "trace" && format != "csv" && format != "jsonl")
    throw std::invalid_argument("unknown report export " + format + " (trace, csv, jsonl)");
  const vyr_bench::Workload& w = vyr_bench::workload(workload);
  auto report = w.app.profile_report(w.run_output, 1500000000);
  if (!report) throw std::runtime_error(report.error().to_string());
  std::size_t samples = 0;
  for (const TileProfile& tile : report->tiles) samples += tile.samples.size();
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("vyr_peak_" + std::to_string(::getpid()) + "." + format);
  const long before = reset_peak();
  {
    std::ofstream out(file, std::ios::binary);
    if (format == "trace") {
      if (!write_report_trace(*report, out)) throw std::runtime_error("trace failed");
    } else if (format == "csv") {
      write_report_csv(*report, out);
    } else {
      write_report_jsonl(*report, out);
    }
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
  }
  const long growth = (resident_kib().second - before) * 1024;
  std::printf(
      "report-%s %s: %zu samples, %.1f MiB written, peak above the records %.1f MiB "
      "(goal: at most 16 MiB) %s\n",
      format.c_str(), workload.c_str(), samples,
      static_cast<double>(std::filesystem::file_size(file)) / 1048576.0,
      static_cast<double>(growth) / 1048576.0, growth <= 16 * 1048576L ? "met" : "NOT met");
  std::filesystem::remove(file);
  return growth;
}

Application generate(const std::string& workload) {
  if (workload == "blob_heavy") return vyr_bench::blob_heavy(256);
  if (workload == "metadata_heavy") return vyr_bench::metadata_heavy(1.0);
  throw std::invalid_argument("unknown workload " + workload + " (blob_heavy, metadata_heavy)");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: peak-memory write|write_file|read|diff|view|report-trace|report-csv|"
                 "report-jsonl blob_heavy|metadata_heavy\n";
    return 2;
  }
  const std::string operation = argv[1], workload = argv[2];
  try {
    if (operation.starts_with("report-")) {
      // Like every row here, a missed goal is printed, not an exit code: the rest of the run goes
      // on.
      report_export_growth(operation.substr(7), workload);
      return 0;
    }
    long before = 0, package_size = 0, growth = -1;
    if (operation == "write") {
      const Application app = generate(workload);
      std::vector<std::uint8_t> bytes;
      before = reset_peak();
      if (!app.write(bytes)) return 1;
      package_size = static_cast<long>(bytes.size());
    } else if (operation == "write_file") {
      const Application app = generate(workload);
      const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                         ("vyr_peak_" + std::to_string(::getpid()) + ".vpkg");
      before = reset_peak();
      const auto written = app.write_file(file);
      if (!written) throw std::runtime_error(written.error().to_string());
      package_size = static_cast<long>(*written);
      std::filesystem::remove(file);
    } else if (operation == "read") {
      std::vector<std::uint8_t> bytes;
      if (!generate(workload).write(bytes)) return 1;
      bytes.shrink_to_fit();
      package_size = static_cast<long>(bytes.size());
      before = reset_peak();
      const auto read = Application::read(bytes);
      if (!read) return 1;
    } else if (operation == "diff") {
      // As `vyr-package diff` does: two files, each mapped and read in place, then compared.
      std::vector<std::filesystem::path> files;
      for (int file = 0; file < 2; ++file) {
        files.push_back(write_temporary(generate(workload), "diff" + std::to_string(file)));
        package_size += static_cast<long>(std::filesystem::file_size(files.back()));
      }
      malloc_trim(0);
      growth = diff_growth_kib(files[0], files[1], anonymous_kib()) * 1024;
      for (const auto& file : files) std::filesystem::remove(file);
    } else if (operation == "view") {
      const auto file = write_temporary(generate(workload), "view");
      package_size = static_cast<long>(std::filesystem::file_size(file));
      malloc_trim(0);
      growth = view_growth_kib(file, anonymous_kib()) * 1024;
      std::filesystem::remove(file);
    } else {
      std::cerr << "peak-memory: unknown operation " << operation << "\n";
      return 2;
    }
    const char* measured = operation == "diff" ? "both packages" : "package";
    const char* what = growth < 0 ? "peak above start" : "peak anonymous memory above start";
    if (growth < 0) growth = (resident_kib().second - before) * 1024;
    std::printf("%s %s: %s %.1f MiB, %s %.1f MiB = %.2f x %s\n", operation.c_str(),
                workload.c_str(), measured, package_size / 1048576.0, what, growth / 1048576.0,
                static_cast<double>(growth) / static_cast<double>(package_size), measured);
  } catch (const std::exception& error) {
    std::cerr << "peak-memory: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
