"""The JSON form against the tool's, and the bundled example's output and profile report."""

import math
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
        "microseconds": (sample.end_cycle - sample.start_cycle) / 1500.0}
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
    assert row["cycles"] == 0x20 and math.isnan(row["microseconds"])


U16_VALUES = np.arange(4, dtype="<u2")


@pytest.mark.parametrize("dtype, shape, expected", [
    ("u16", [2, 2], U16_VALUES.reshape(2, 2)),
    ("i16", [2, 2], U16_VALUES.astype("<i2").reshape(2, 2)),
    ("bf16", [4], U16_VALUES),
    ("u16", [3], U16_VALUES),                            # shape does not match: flat
    ("f64", [1], U16_VALUES.view("<f8")),
    ("u8", [8], U16_VALUES.view("u1")),
    ("u64", [], U16_VALUES.view("<u8").reshape(())),
    ("f32", [3], U16_VALUES.view("<f4")),
    ("q4", [4], U16_VALUES.view("u1")),                  # unknown dtype: raw bytes
])
def test_output_dtypes(package, dtype, shape, expected):
    package.outputs[0].dtype = dtype
    package.outputs[0].shape = shape
    array = package.output("values", U16_VALUES.tobytes() + b"tail")
    assert array.dtype == expected.dtype and array.shape == expected.shape
    assert array.tobytes() == expected.tobytes()


def test_tile_image_and_its_geometry(package):
    image = package.tile_image(1)
    assert image.dtype == np.uint8 and image.tolist() == [1, 2, 3, 4, 0, 0, 0, 0]
    assert image.flags.owndata is False and image.base is not None  # owns the C++ buffer
    assert package.tile_image_geometry(1) == (0x4c000, 8)
