"""Shared fixtures: a small package built in a few lines, and the bundled example."""

import os
import pathlib
import random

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


def hostile_inputs(valid):
    """Damaged forms of a valid message: empty, short, truncated, lying sizes, random bytes."""
    yield b""
    yield b"\x00" * 7
    yield valid[:len(valid) // 2]                                   # truncated
    yield b"\x00\x00\x00\x00\xff\xff\xff\x1f" + valid[8:]           # claims 4 GiB
    yield b"\xff\xff\xff\x7f" + valid[4:]                           # claims 2^31 segments
    generator = random.Random(13)
    for _ in range(20):
        damaged = bytearray(valid)
        for _ in range(8):
            damaged[generator.randrange(len(damaged))] = generator.randrange(256)
        yield bytes(damaged)
    yield bytes(generator.randrange(256) for _ in range(4096))
