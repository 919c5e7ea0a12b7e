"""Shared fixtures: a small package built in a few lines, and the bundled example."""

import os
import pathlib

import pytest

import vyr_package as vp

EXAMPLES = pathlib.Path(os.environ.get("VYR_EXAMPLES_DIR",
                                       pathlib.Path(__file__).parents[2] / "examples"))


def small_package():
    """Two tiles, an output and a profiling plan: enough for every operation."""
    step = vp.ProfileStep(operation="matmul", kind=vp.StepKind.Compute, kernel="mm",
                          metadata=[vp.ProfileMetadata(name="rows", value="16")])
    return vp.Application(
        tiles=[vp.TileImage(physical_tile=tile, entry_point=0x4c000,
                            segments=[vp.Segment(address=0x4c000, memory_size=8,
                                                 data=bytes([tile, 2, 3, 4]))])
               for tile in (0, 1)],
        outputs=[vp.Binding(name="values", dtype="u16", shape=[2, 2],
                            slices=[vp.RegionSlice(tile=0, tile_address=0x4c000, size=8)])],
        profile_tiles=[vp.TileProfilePlan(physical_tile=0, steps=[step])])


@pytest.fixture
def package():
    return small_package()


@pytest.fixture(scope="session")
def example():
    """The bundled example: its package (from its JSON form) and the output of one run."""
    app = vp.from_json((EXAMPLES / "package.json").read_text(encoding="utf-8"))
    return app, (EXAMPLES / "run-output.bin").read_bytes()
