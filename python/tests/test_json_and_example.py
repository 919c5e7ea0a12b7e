"""The JSON form against the tool's, and the bundled example's output and profile report."""

import csv
import io
import json
import math
import re
import os
import subprocess

import numpy as np
import pytest

import vyr_package as vp
from conftest import EXAMPLES

TOOL = os.environ.get("VYR_TOOL")


@pytest.mark.skipif(not TOOL, reason="the vyr-package tool is not built")
def test_json_form_is_the_tools(example, tmp_path):
    app, _ = example
    package = tmp_path / "example.vpkg"
    subprocess.run([TOOL, "from-json", str(EXAMPLES / "package.json"), "-o", str(package)],
                   check=True, capture_output=True)
    tool_json = subprocess.run([TOOL, "to-json", str(package)], check=True,
                               capture_output=True, text=True).stdout
    assert vp.Application.read_file(package) == app
    assert vp.to_json(app) == tool_json
    assert package.read_bytes() == app.write()


def test_json_form_round_trips(package):
    assert vp.from_json(vp.to_json(package)) == package


def test_typed_output_of_the_example_run(example):
    app, run = example
    logits = app.output("logits", run)
    assert logits.dtype == np.dtype("<f4") and logits.shape == (10,)
    assert logits.tobytes() == run[:40]
    binding, base = app.output_binding("profile.cycles")
    assert (binding.name, binding.dtype, base) == ("profile.cycles", "u32", 40)
    cycles = app.output("profile.cycles", run)
    assert cycles.dtype == np.dtype("<u4") and cycles.shape == (22,)


def test_profile_report_of_the_example_run(example):
    app, run = example
    report = app.profile_report(run, 1_500_000_000)
    assert vp.ProfileReport.read(report.write()) == report
    rows = report.to_records()
    assert len(rows) == sum(len(plan.steps) for plan in app.profile_tiles)
    first = rows[0]
    sample = report.tiles[0].samples[0]
    assert first == {
        "tile": report.tiles[0].physical_tile, "index": 0, "kind": sample.step.kind.name,
        "operation": sample.step.operation, "kernel": sample.step.kernel,
        "start_cycle": sample.start_cycle, "end_cycle": sample.end_cycle,
        "cycles": sample.end_cycle - sample.start_cycle,
        "microseconds": (sample.end_cycle - sample.start_cycle) / 1500.0,
        "unwrapped_start_cycle": 0, "unwrapped_end_cycle": sample.end_cycle - sample.start_cycle,
        "start_microseconds": 0.0,
        "end_microseconds": (sample.end_cycle - sample.start_cycle) / 1500.0}
    pandas = pytest.importorskip("pandas")
    frame = report.to_pandas()
    assert isinstance(frame, pandas.DataFrame) and len(frame) == len(rows)
    assert frame["cycles"].sum() == sum(row["cycles"] for row in rows)


def test_a_wrapped_counter_and_a_zero_clock():
    plan = vp.TileProfilePlan(physical_tile=0, steps=[vp.ProfileStep()])
    app = vp.Application(
        outputs=[vp.Binding(name="profile.cycles", dtype="u32",
                            slices=[vp.RegionSlice(tile=0, tile_address=0x4c000, size=8)])],
        profile_tiles=[plan])
    run = np.array([0xFFFFFFF0, 0x10], dtype="<u4")
    [row] = app.profile_report(run, 0).to_records()
    assert row["cycles"] == 0x20 and row["microseconds"] is None


def test_every_table_of_a_report_holds_the_same_cells():
    # Wrapped counters, a step numbered 7 in second place, texts that CSV must quote, and a
    # clock whose microseconds round differently in the two obvious formulas.
    steps = [vp.ProfileStep(local_index=3, kernel="a,b"), vp.ProfileStep(local_index=7, operation='q"')]
    app = vp.Application(
        outputs=[vp.Binding(name="profile.cycles", dtype="u32",
                            slices=[vp.RegionSlice(tile=0, tile_address=0x4c000, size=12)])],
        profile_tiles=[vp.TileProfilePlan(physical_tile=0, steps=steps)])
    run = np.array([0xFFFFFFF0, 0x10, 0x10 + 10_000_000], dtype="<u4")
    report = app.profile_report(run, 3)
    records = report.to_records()
    assert [row["index"] for row in records] == [3, 7]
    assert records[0]["cycles"] == 0x20
    assert records[1]["microseconds"] == 10_000_000 * 1e6 / 3  # rounded once

    as_text = [{key: str(value) for key, value in row.items()} for row in records]
    from_csv = list(csv.DictReader(io.StringIO(report.to_csv(), newline="")))
    # Times are written as the shortest text that reads back as the same double.
    def cells(row):
        return {key: float(value) if key.endswith("microseconds") else value
                for key, value in row.items()}
    assert [cells(row) for row in from_csv] == [cells(row) for row in as_text]
    from_jsonl = [json.loads(line) for line in report.to_jsonl().splitlines()]
    assert [{key: line[key] for key in vp.ProfileReport.columns} for line in from_jsonl] == records
    pandas = pytest.importorskip("pandas")
    assert report.to_pandas().to_dict("records") == records


U16_VALUES = np.arange(4, dtype="<u2")


@pytest.mark.parametrize("dtype, shape, expected", [
    ("u16", [2, 2], U16_VALUES.reshape(2, 2)),
    ("i16", [2, 2], U16_VALUES.astype("<i2").reshape(2, 2)),
    ("bf16", [4], U16_VALUES),
    ("f64", [1], U16_VALUES.view("<f8")),
    ("u8", [8], U16_VALUES.view("u1")),
    ("u64", [], U16_VALUES.view("<u8").reshape(())),
])
def test_output_dtypes(package, dtype, shape, expected):
    package.outputs[0].dtype = dtype
    package.outputs[0].shape = shape
    array = package.output("values", U16_VALUES.tobytes() + b"tail")
    assert array.dtype == expected.dtype and array.shape == expected.shape
    assert array.tobytes() == expected.tobytes()


@pytest.mark.parametrize("dtype, shape, message", [
    ("u16", [3], "binding values: shape [3] of u16 does not match its 8 bytes"),
    ("f32", [3], "binding values: shape [3] of f32 does not match its 8 bytes"),
    ("q4", [4], 'binding values: dtype "q4" has no array type (known: u8 i8 u16 i16 u32 i32 '
                'u64 i64 f16 f32 f64 bf16)'),
    ("u8", [2] * 33, "binding values: shape has 33 dimensions, more than the 32 an array can have"),
    ("u8", [0xFFFFFFFF] * 3, "binding values: shape [4294967295, 4294967295, 4294967295] of u8 "
                             "does not match its 8 bytes"),
])
def test_outputs_that_form_no_array_are_refused_as_the_tool_refuses_them(package, dtype, shape,
                                                                         message):
    package.outputs[0].dtype = dtype
    package.outputs[0].shape = shape
    run = U16_VALUES.tobytes() + b"tail"
    with pytest.raises(vp.PackageError, match=re.escape(message)):
        package.output("values", run)
    raw = package.output("values", run, raw=True)
    assert raw.dtype == np.uint8 and raw.tobytes() == U16_VALUES.tobytes()


def test_tile_image_and_its_geometry(package):
    image = package.tile_image(1)
    assert image.dtype == np.uint8 and image.tolist() == [1, 2, 3, 4, 0, 0, 0, 0]
    assert image.flags.owndata is False and image.base is not None  # owns the C++ buffer
    assert package.tile_image_geometry(1) == (0x4c000, 8)
