"""The tool and the module give the library's answer for the same files: one rule, one home."""

import os
import subprocess

import pytest

import vyr_package as vp
from conftest import small_package

TOOL = os.environ.get("VYR_TOOL")
pytestmark = pytest.mark.skipif(not TOOL, reason="the vyr-package tool is not built")


def tool(*arguments):
    return subprocess.run([TOOL, *map(str, arguments)], capture_output=True, text=True,
                          check=False)


def without_compiler_version(package):
    """The package with a null compiler version, as a writer that leaves it unset makes it."""
    data = bytearray(package)
    segments = int.from_bytes(data[0:4], "little") + 1
    table = 4 + 4 * segments
    table += table % 8
    root = int.from_bytes(data[table:table + 8], "little")
    offset = (root & 0xffffffff) >> 2
    data_words = (root >> 32) & 0xffff
    first_pointer = table + 8 * (1 + offset + data_words)
    data[first_pointer:first_pointer + 8] = bytes(8)
    return bytes(data)


@pytest.mark.parametrize("form", ["written", "without compiler version"])
def test_a_package_is_never_read_as_a_report(tmp_path, form):
    package = small_package().write()
    if form != "written":
        package = without_compiler_version(package)
        assert vp.Application.read(package).compiler_version == ""
    path = tmp_path / "package.vpkg"
    path.write_bytes(package)

    for read in (lambda: vp.ProfileReport.read(package), lambda: vp.ProfileReport.read_file(path)):
        with pytest.raises(vp.PackageError, match="application package, not a profile report"):
            read()
    shown = tool("report", path)
    assert (shown.returncode, shown.stdout) == (1, "")
    assert shown.stderr == f"vyr-package: {path}: is an application package, not a profile report\n"
    compared = tool("compare", path, path, "--threshold", "5")
    assert compared.returncode == 2
    assert "is an application package, not a profile report" in compared.stderr


def test_profile_reads_only_the_planned_tiles_records(tmp_path):
    """A cycle slice for a tile without a plan may lie past the run output: nobody reads it."""
    app = small_package()
    app.outputs = [vp.Binding(
        name="profile.cycles", dtype="u32", shape=[4],
        slices=[vp.RegionSlice(tile=0, tile_address=0x4c100, file_offset=0, size=8),
                vp.RegionSlice(tile=1, tile_address=0x4c100, file_offset=8, size=8)])]
    package, run = tmp_path / "package.vpkg", tmp_path / "run.bin"
    app.write_file(package)
    run.write_bytes((100).to_bytes(4, "little") + (250).to_bytes(4, "little"))  # tile 0's only

    expected = app.profile_report(run.read_bytes(), 1_000_000)
    assert [(s.start_cycle, s.end_cycle) for s in expected.tiles[0].samples] == [(100, 250)]
    made = tool("profile", package, run, "--clock-hz", 1_000_000, "-o", tmp_path / "r.report")
    assert made.returncode == 0, made.stderr
    assert vp.ProfileReport.read_file(tmp_path / "r.report") == expected

    # Too short for the planned tile: all three refuse it, in the library's words.
    run.write_bytes(bytes(4))
    with pytest.raises(vp.PackageError, match="profile binding exceeds runtime output"):
        app.profile_report(run.read_bytes(), 1_000_000)
    refused = tool("profile", package, run, "--clock-hz", 1_000_000, "-o", tmp_path / "s.report")
    assert refused.returncode == 1
    assert refused.stderr == f"vyr-package: {run}: profile binding exceeds runtime output\n"
