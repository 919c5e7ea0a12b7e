"""What Python adds to the C++ work: the vyr_package module against the C++ benchmarks.

    python3 bench/python_bench.py [BENCH_BUILD_DIR]     (default build-bench; `make bench` runs it)

Measures the C++ side with BENCH_BUILD_DIR/bench/vyr_bench just before (the shared machine's
speed drifts, so both sides are timed back to back), writes the same workloads' bytes with BENCH_BUILD_DIR/bench/write-workload, times
the Python calls (median of five) and prints the ratios against their goals:

- Application.read of blob_heavy from bytes, against the C++ read of the same bytes;
- tile_image of every tile of blob_heavy, against the same in C++;
- converting every record of metadata_heavy to Python objects (every field of every record
  read once), against the C++ read of metadata_heavy and against python_walk_floor, the same
  loop over named tuples of the same values; and the same walk over the frozen records of
  Application.read_frozen, against that floor;
- every profiling step of metadata_heavy as NumPy columns (PackageView.plan_columns()), against
  the C++ read of metadata_heavy;
- a loader's road with PackageView: reading blob_heavy in place, and opening its file (mapped)
  and writing every tile image into buffers kept across runs, against the same in C++;
- a report into pandas: to_pandas() of a million samples against pandas building the same frame
  from NumPy arrays, and of metadata_heavy's report against the C++ read of that report.
"""

import collections
import gc
import json
import os
import statistics
import subprocess
import sys
import time

import numpy

REPETITIONS = 5
# The C++ benchmarks fix glibc's threshold for serving allocations from fresh pages; the same
# regime here keeps the comparison about the work, not about the allocator's history.
MMAP_THRESHOLD = "262144"


CXX_COUNTERPARTS = ["read_span/blob_heavy", "read_span/metadata_heavy", "tile_image/blob_heavy",
                    "view_read/blob_heavy", "open_images/blob_heavy", "report_read/metadata_heavy"]


def cxx_medians(build):
    """Median real time in seconds of each C++ counterpart, by name. Each runs in a process of its
    own, as each Python measurement starts from a fresh interpreter's heap: what earlier
    benchmarks leave in the allocator (freed pages it reuses without a fault) would otherwise
    make one side cheaper than the work is."""
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    medians = {}
    for name in CXX_COUNTERPARTS:
        path = os.path.join(build, "python_bench_cxx.json")
        subprocess.run(
            [os.path.join(build, "bench", "vyr_bench"), f"--benchmark_filter=^{name}/",
             f"--benchmark_repetitions={REPETITIONS}", "--benchmark_report_aggregates_only=true",
             f"--benchmark_out={path}", "--benchmark_out_format=json"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(path, encoding="utf-8") as report:
            benchmarks = json.load(report)["benchmarks"]
        medians.update({entry["run_name"].removesuffix("/real_time"):
                        entry["real_time"] * scale[entry["time_unit"]]
                        for entry in benchmarks if entry.get("aggregate_name") == "median"})
    return medians


def workload_path(build, name):
    directory = os.path.join(build, "workloads")
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, name + ".vpkg")
    if not os.path.exists(path):
        subprocess.run([os.path.join(build, "bench", "write-workload"), name, directory], check=True)
    return path


def workload_bytes(build, name):
    with open(workload_path(build, name), "rb") as package:
        return package.read()


def median_seconds(work, prepare=lambda: None):
    """Median time of `work(prepare())`; what it returns is freed outside the timing, as the C++
    benchmarks free the records they read."""
    times = []
    for _ in range(REPETITIONS):
        argument = prepare()
        gc.collect()
        start = time.perf_counter()
        result = work(argument)
        times.append(time.perf_counter() - start)
        del result, argument
    return statistics.median(times)


def convert_every_record(record, sequences):
    """Reads every field of every record once, so that each becomes a Python object; `sequences`
    are the types of list fields (list, FrozenList)."""
    pending = [record]
    while pending:
        current = pending.pop()
        for name in type(current).__vyr_fields__:
            value = getattr(current, name)
            if isinstance(value, sequences):
                if value and hasattr(type(value[0]), "__vyr_fields__"):
                    pending.extend(value)
            elif hasattr(type(value), "__vyr_fields__"):
                pending.append(value)


def native_mirror(record, classes):
    """The record as a named tuple of its fields' values, lists of records as lists: the same
    walk over these costs what Python's own objects cost, and nothing more."""
    cls = classes.get(type(record))
    if cls is None:
        fields = type(record).__vyr_fields__
        cls = collections.namedtuple(type(record).__name__, fields)
        cls.__vyr_fields__ = fields
        classes[type(record)] = cls
    values = []
    for name in cls.__vyr_fields__:
        value = getattr(record, name)
        if isinstance(value, list) and value and hasattr(type(value[0]), "__vyr_fields__"):
            value = [native_mirror(item, classes) for item in value]
        elif hasattr(type(value), "__vyr_fields__"):
            value = native_mirror(value, classes)
        values.append(value)
    return cls(*values)


def report_rows(build, vyr_package, cxx):
    """to_pandas() of a million-sample report against pandas building the same DataFrame from
    NumPy arrays of the same columns (texts as categorical codes, as to_pandas() makes them)."""
    import pandas
    directory = os.path.dirname(workload_path(build, "profile_million"))
    app = vyr_package.Application.read_file(os.path.join(directory, "profile_million.vpkg"))
    with open(os.path.join(directory, "profile_million.run"), "rb") as run:
        report = app.profile_report(run.read(), 1_500_000_000)
    arrays = {name: (tuple(numpy.array(part) for part in column) if isinstance(column, tuple)
                     else numpy.array(column))
              for name, column in report.to_columns().items()}

    def from_arrays(_):
        columns = {name: (pandas.Categorical.from_codes(column[0], categories=column[1])
                          if isinstance(column, tuple) else column)
                   for name, column in arrays.items()}
        return pandas.DataFrame(columns, columns=list(arrays), copy=False)

    to_pandas = median_seconds(lambda _: report.to_pandas())
    baseline = median_seconds(from_arrays)
    del report, arrays

    # The report of metadata_heavy's run into pandas, against the C++ read of that report.
    app = vyr_package.Application.read_file(workload_path(build, "metadata_heavy"))
    with open(os.path.join(directory, "metadata_heavy.run"), "rb") as run:
        report = app.profile_report(run.read(), 1_500_000_000)
    heavy_to_pandas = median_seconds(lambda _: report.to_pandas())
    return [("to_pandas() of 1M samples vs pandas from NumPy arrays", to_pandas, baseline, 2.0),
            ("to_pandas(), metadata_heavy's report vs its C++ read", heavy_to_pandas,
             cxx["report_read/metadata_heavy"], 0.2)]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
    if os.environ.get("MALLOC_MMAP_THRESHOLD_") != MMAP_THRESHOLD:
        os.environ["MALLOC_MMAP_THRESHOLD_"] = MMAP_THRESHOLD
        os.execv(sys.executable, [sys.executable] + sys.argv)
    sys.path.insert(0, os.path.join(build, "python"))
    import vyr_package

    cxx = cxx_medians(build)
    blob = workload_bytes(build, "blob_heavy")
    metadata = workload_bytes(build, "metadata_heavy")

    read_blob = median_seconds(lambda _: vyr_package.Application.read(blob))
    app = vyr_package.Application.read(blob)
    tiles = [tile.physical_tile for tile in app.tiles]

    def every_image(_):
        # Each image is dropped as soon as it is built, as in the C++ benchmark.
        for tile in tiles:
            app.tile_image(tile)

    images = median_seconds(every_image)
    read_metadata = median_seconds(lambda _: vyr_package.Application.read(metadata))
    sequences = (list, vyr_package.FrozenList)
    convert = median_seconds(lambda app: convert_every_record(app, sequences),
                             lambda: vyr_package.Application.read(metadata))
    frozen = median_seconds(lambda app: convert_every_record(app, sequences),
                            lambda: vyr_package.Application.read_frozen(metadata))

    mirror = native_mirror(vyr_package.Application.read(metadata), {})
    walk_floor = median_seconds(lambda _: convert_every_record(mirror, sequences))
    del mirror

    with vyr_package.PackageView.read(metadata) as metadata_view:
        plan_columns = median_seconds(lambda _: metadata_view.plan_columns())

    view_read = median_seconds(lambda _: vyr_package.PackageView.read(blob))
    blob_file = workload_path(build, "blob_heavy")
    with vyr_package.PackageView.open(blob_file) as view:
        # One staging buffer per tile, kept across runs, as the C++ benchmark keeps them.
        buffers = [(tile, numpy.empty(view.tile_image_geometry(tile).image_size, numpy.uint8))
                   for tile in tiles]

    def open_every_image(_):
        with vyr_package.PackageView.open(blob_file) as opened:
            for tile, buffer in buffers:
                opened.tile_image_into(tile, buffer)

    open_images = median_seconds(open_every_image)

    rows = [
        ("Application.read, blob_heavy vs C++ read", read_blob, cxx["read_span/blob_heavy"], 1.3),
        ("tile_image of every tile, blob_heavy vs C++", images, cxx["tile_image/blob_heavy"], 1.3),
        ("Application.read, metadata_heavy vs C++ read", read_metadata,
         cxx["read_span/metadata_heavy"], None),
        ("every record of metadata_heavy to Python vs C++ read", convert,
         cxx["read_span/metadata_heavy"], 3.0),
        ("python_walk_floor: that walk over named tuples", walk_floor,
         cxx["read_span/metadata_heavy"], None),
        ("every record of metadata_heavy to Python vs the floor", convert, walk_floor, None),
        ("every record, read_frozen, vs the floor", frozen, walk_floor, 1.3),
        ("plans' steps to columns, metadata_heavy vs C++ read", plan_columns,
         cxx["read_span/metadata_heavy"], 0.5),
        ("PackageView.read, blob_heavy vs C++ view read", view_read, cxx["view_read/blob_heavy"],
         None),
        ("PackageView.open + every tile_image_into vs C++", open_images,
         cxx["open_images/blob_heavy"], 1.3),
    ] + report_rows(build, vyr_package, cxx)
    print("| Python vs its C++ counterpart or baseline (medians)   | Python ms | base ms | ratio | goal | met |")
    print("|-------------------------------------------------------|-----------|---------|-------|------|-----|")
    for label, python_time, cxx_time, goal in rows:
        ratio = python_time / cxx_time
        met = "-" if goal is None else ("yes" if ratio <= goal else "no")
        goal_text = "-" if goal is None else f"{goal:.1f}"
        print(f"| {label:<53} | {python_time * 1e3:9.1f} | {cxx_time * 1e3:7.1f} | {ratio:5.2f} "
              f"| {goal_text:>4} | {met:<3} |")


if __name__ == "__main__":
    main()
