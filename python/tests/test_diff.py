"""vyr_package.diff: the library's package diff, on records and on views."""

import pytest

import vyr_package as vp
from conftest import small_package


def _changed():
    changed = small_package()
    changed.compiler_version = "0.2.0"
    changed.outputs[0].shape = [4]
    data = bytearray(changed.tiles[1].segments[0].data)
    data[2] ^= 0xFF
    changed.tiles[1].segments[0].data = bytes(data)
    changed.tiles.append(vp.TileImage(physical_tile=7))
    return changed


EXPECTED = [
    'compiler_version: "0.1.0" -> "0.2.0"',
    "tiles[1].segments[0].data: 1 of 4 bytes differ, first at offset 0x2",
    "tiles[7]: only in B",
    'outputs["values"].shape: [2, 2] -> [4]',
]


@pytest.mark.parametrize("kind", ["records", "views", "records and a view"])
def test_diff_gives_typed_differences_for_records_and_views(kind):
    a, b = small_package(), _changed()
    if kind != "records":
        b = vp.PackageView.read(b.write())
    if kind == "views":
        a = vp.PackageView.read(a.write())
    differences = vp.diff(a, b)
    assert [str(d) for d in differences] == EXPECTED
    version, data, tile, shape = differences
    assert (version.change, version.a, version.b) == ("value", "0.1.0", "0.2.0")
    assert (data.change, data.differing_bytes, data.compared_bytes, data.first_offset) == (
        "bytes", 1, 4, 2)
    assert (tile.change, tile.a, tile.b) == ("only_in_b", None, None)
    assert (shape.path, shape.a, shape.b) == ('outputs["values"].shape', [2, 2], [4])
    assert vp.diff(a, a) == []


def test_diff_refuses_what_is_no_package():
    with pytest.raises(TypeError, match="Application or PackageView"):
        vp.diff(small_package(), b"bytes")
