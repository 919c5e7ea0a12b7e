"""PackageView: packages read in place from files and Python buffers, with nothing copied."""

import errno
import gc
import mmap
import subprocess
import sys
import threading

import numpy as np
import pytest

import vyr_package as vp
from conftest import hostile_inputs

SOURCES = ["open str", "open PathLike", "bytes", "bytearray", "memoryview", "numpy", "mmap"]


def _view(source, data, tmp_path):
    """A view of `data` read from the named kind of source."""
    path = tmp_path / "package.vpkg"
    path.write_bytes(data)
    if source.startswith("open"):
        return vp.PackageView.open(path if source == "open PathLike" else str(path))
    if source == "mmap":
        with open(path, "rb") as file:
            return vp.PackageView.read(mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ))
    make = {"bytes": bytes, "bytearray": bytearray, "memoryview": memoryview,
            "numpy": lambda d: np.frombuffer(d, dtype=np.uint8)}[source]
    return vp.PackageView.read(make(data))


def _assert_view_matches(view, app, run):
    assert view.to_application() == app
    metadata = {name: getattr(app, name) for name in vp.Application.__vyr_fields__
                if name != "tiles"}
    assert view.metadata == vp.Application(**metadata)
    assert {name: getattr(view, name) for name in metadata} == metadata
    assert len(view.tiles) == len(app.tiles)
    for tile, expected in zip(view.tiles, app.tiles):
        assert [(s.address, s.memory_size, bytes(s.data), s.flags) for s in tile.segments] == \
               [(s.address, s.memory_size, s.data, s.flags) for s in expected.segments]
        number = tile.physical_tile
        assert view.tile_image_geometry(number) == app.tile_image_geometry(number)
        image = view.tile_image(number)
        assert type(image) is np.ndarray and image.dtype == np.uint8
        assert np.array_equal(image, app.tile_image(number))
        into = np.full(image.size, 0xAA, dtype=np.uint8)
        view.tile_image_into(number, into)
        assert np.array_equal(into, image)
    assert app.outputs
    for binding in app.outputs:
        assert view.output_binding(binding.name) == app.output_binding(binding.name)
        assert np.array_equal(view.output(binding.name, run), app.output(binding.name, run))
    assert view.profile_report(run, 1000) == app.profile_report(run, 1000)


@pytest.mark.parametrize("source", SOURCES)
def test_view_equals_application_read(source, example, tmp_path):
    app, run = example
    data = app.write()
    with _view(source, data, tmp_path) as view:
        _assert_view_matches(view, vp.Application.read(data), run)
    assert view.closed


@pytest.mark.parametrize("make", [bytes, lambda data: np.frombuffer(data, dtype=np.uint8)],
                         ids=["bytes", "numpy"])
def test_segment_data_lies_in_the_source_buffer(make, package):
    source = make(package.write())
    view = vp.PackageView.read(source)
    data = view.tiles[1].segments[0].data
    assert isinstance(data, memoryview) and data.readonly and bytes(data) == bytes([1, 2, 3, 4])
    assert np.shares_memory(np.frombuffer(data, dtype=np.uint8),
                            np.frombuffer(source, dtype=np.uint8))
    with pytest.raises(TypeError):
        data[0] = 9


def test_segment_data_outlives_the_view_and_its_source(package, tmp_path):
    source = bytearray(package.write())
    view = vp.PackageView.read(source)
    data, outputs = view.tiles[1].segments[0].data[1:], view.outputs
    with pytest.raises(BufferError):
        source.append(0)  # the view holds the buffer, so its bytes cannot move
    view.close()
    del view
    gc.collect()
    assert (bytes(data), outputs[0].name) == (bytes([2, 3, 4]), "values")
    with pytest.raises(BufferError):
        source.append(0)  # still held by the segment data and the records
    del data, outputs
    gc.collect()
    source.append(0)  # nothing refers into the buffer any more: it is released

    path = tmp_path / "package.vpkg"
    path.write_bytes(package.write())
    with vp.PackageView.open(path) as view:
        tile = view.tiles[0]
    path.unlink()
    del view
    gc.collect()
    assert bytes(tile.segments[0].data) == bytes([0, 2, 3, 4])  # the mapping lives on


def test_closed_view_raises_package_error(package):
    view = vp.PackageView.read(package.write())
    view.close()
    view.close()
    assert view.closed and repr(view) == "<PackageView (closed)>"
    operations = [lambda: view.tiles, lambda: view.metadata, lambda: view.outputs,
                  lambda: view.tile_image(0), lambda: view.tile_image_geometry(0),
                  lambda: view.tile_image_into(0, bytearray(8)), lambda: view.to_application(),
                  lambda: view.output("values", bytes(8)), lambda: view.output_binding("values"),
                  lambda: view.profile_report(bytes(8), 1)]
    for operation in operations:
        with pytest.raises(vp.PackageError, match="closed PackageView") as raised:
            operation()
        assert raised.value.kind == "Invalid"


def test_close_while_other_threads_build_images(package):
    view = vp.PackageView.read(package.write())
    outcomes = []

    def build_images():
        for _ in range(200):
            try:
                outcomes.append(bytes(view.tile_image(1)))
            except vp.PackageError as error:
                outcomes.append(error.kind)

    threads = [threading.Thread(target=build_images) for _ in range(4)]
    for thread in threads:
        thread.start()
    view.close()
    for thread in threads:
        thread.join()
    assert len(outcomes) == 800 and set(outcomes) <= {bytes([1, 2, 3, 4, 0, 0, 0, 0]), "Invalid"}


def test_tile_image_into_checks_the_buffer(package):
    view = vp.PackageView.read(package.write())
    with pytest.raises(vp.PackageError) as raised:
        view.tile_image_into(0, np.zeros(7, dtype=np.uint8))
    assert raised.value.kind == "Invalid"
    for read_only in (bytes(8), memoryview(bytearray(8)).toreadonly(), "8 bytes"):
        with pytest.raises(TypeError, match="writable"):
            view.tile_image_into(0, read_only)
    image = bytearray(8)
    view.tile_image_into(1, image)
    assert image == bytes([1, 2, 3, 4, 0, 0, 0, 0])


def test_bad_sources_raise(package, tmp_path):
    report = vp.ProfileReport(tiles=[vp.TileProfile(physical_tile=3)]).write()
    for data in [b"garbage!" * 4, report]:
        with pytest.raises(vp.PackageError):
            vp.PackageView.read(data)
    with pytest.raises(vp.PackageError) as raised:
        vp.PackageView.open(tmp_path / "absent.vpkg")
    assert (raised.value.kind, raised.value.errno) == ("Io", errno.ENOENT)
    with pytest.raises(vp.PackageError, match="absent.vpkg"):
        vp.PackageView.open(tmp_path / "absent.vpkg")
    with pytest.raises(vp.PackageError):
        vp.PackageView.open(tmp_path)
    with pytest.raises(TypeError, match="bytes-like"):
        vp.PackageView.read("not bytes")
    with pytest.raises(TypeError):
        vp.PackageView.open(3.5)
    with pytest.raises(TypeError):
        vp.TileView()  # only views make tiles


def test_hostile_input_fails_as_application_read_does(package):
    for data in hostile_inputs(package.write()):
        try:
            expected = vp.Application.read(data)
        except vp.PackageError as error:
            with pytest.raises(vp.PackageError) as raised:
                vp.PackageView.read(data)
            assert (raised.value.kind, str(raised.value)) == (error.kind, str(error))
            continue
        assert vp.PackageView.read(data).to_application() == expected


def test_plan_columns_equal_the_plans_records(package):
    """One row per step, in plan order, with the values the records hold."""
    package.profile_tiles = package.profile_tiles + [vp.TileProfilePlan(physical_tile=1, steps=[
        vp.ProfileStep(local_index=i, phase=i, epoch=2, operation=f"op{i % 2}",
                       kind=vp.StepKind.Idle, kernel="k", exchange_event_cycles=7 + i,
                       exchange_activities=[vp.ProfileExchangeActivity(fanout=1)] * i)
        for i in range(3)])]
    with vp.PackageView.read(package.write()) as view:
        columns = view.plan_columns()
        frame = view.plans_to_pandas()
    steps = [(plan.physical_tile, step) for plan in package.profile_tiles for step in plan.steps]
    assert len(frame) == len(steps) == 4
    kinds = columns["kind"][1]
    for row, (tile, step) in enumerate(steps):
        assert columns["tile"][row] == tile
        assert columns["index"][row] == step.local_index
        assert (columns["phase"][row], columns["epoch"][row]) == (step.phase, step.epoch)
        assert kinds[columns["kind"][0][row]] == step.kind.name
        assert frame["operation"][row] == step.operation
        assert frame["kernel"][row] == step.kernel
        assert columns["exchange_event_cycles"][row] == step.exchange_event_cycles
        assert columns["metadata_count"][row] == len(step.metadata)
        assert columns["exchange_activity_count"][row] == len(step.exchange_activities)
    assert str(frame["kind"].dtype) == "category"


# The child opens a package mapped, shortens the file as `cp new old` would, and prints what each
# call raised: run apart, so that a fault ends the child and fails the test rather than pytest.
_SHORTENED_CHILD = r"""
import os, sys
import vyr_package as vp
view = vp.PackageView.open(sys.argv[1])
os.truncate(sys.argv[1], 0)
calls = {
    "tile_image": lambda: view.tile_image(0),
    "tile_image_into": lambda: view.tile_image_into(0, bytearray(0x10000)),
    "tensor": lambda: view.tensor("values"),
    "output": lambda: view.output("values", bytes(8)),
    "profile_report": lambda: view.profile_report(bytes(64), 1),
    "to_application": view.to_application,
    "plan_columns": view.plan_columns,
    "metadata": lambda: view.metadata,
    "summary": view.summary,
}
for name, call in calls.items():
    try:
        call()
        print(name, "returned")
    except vp.PackageError as error:
        print(name, type(error).__name__, error)
"""


def test_calls_on_a_mapped_file_shortened_meanwhile_raise(package, tmp_path):
    segment = package.tiles[0].segments[0]
    segment.memory_size, segment.data = 0x10000, bytes(range(256)) * 256  # pages of its own
    path = tmp_path / "package.vpkg"
    package.write_file(path)
    child = subprocess.run([sys.executable, "-c", _SHORTENED_CHILD, str(path)],
                           capture_output=True, text=True, timeout=60)
    assert child.returncode == 0, child.stderr
    lines = child.stdout.splitlines()
    assert len(lines) == 9
    for line in lines:
        assert line.endswith(f"OSError i/o error: {path}: changed while being read"), line


def _calls_on(view):
    return [view.plan_columns, view.plans_to_pandas, lambda: view.metadata, view.summary,
            view.to_application, lambda: view.profile_report(bytes(64), 1),
            lambda: view.tile_image(0), lambda: view.tensor("values"), lambda: repr(view),
            lambda: vp.diff(view, view)]


def test_bytes_changed_under_a_view_raise_package_error_or_read_as_they_now_are(package):
    """Each byte of the message changed after the read: every call returns or raises
    PackageError, never another exception."""
    package.profile_tiles[0].steps[0].exchange_activities = [vp.ProfileExchangeActivity(fanout=2)]
    original = package.write()
    pinned = bytearray(original)
    holder = vp.PackageView.read(pinned)
    with pytest.raises(BufferError):
        pinned.append(0)  # the view holds the buffer: its size cannot change
    holder.close()
    failures = 0
    for position in range(len(original)):
        for value in (0xFF, 0x07):
            data = bytearray(original)
            view = vp.PackageView.read(data)
            data[position] = value
            for call in _calls_on(view):
                try:
                    call()
                except vp.PackageError:
                    failures += 1
    assert failures  # some changes leave no package behind, and say so
