"""Frozen records: a package or report read as lean read-only objects, equal field by field to
the changeable records of the same bytes, and alive as long as anything taken from them."""

import gc
import sys

import pytest

import vyr_package as vp
from conftest import hostile_inputs


def _same_values(frozen, changeable, path="record"):
    """Compares every field of a frozen record with the changeable record's, recursively."""
    assert type(frozen).__name__ == "Frozen" + type(changeable).__name__, path
    assert type(frozen).__vyr_fields__ == type(changeable).__vyr_fields__
    for name in type(frozen).__vyr_fields__:
        left, right = getattr(frozen, name), getattr(changeable, name)
        where = f"{path}.{name}"
        if isinstance(left, vp.FrozenList):
            assert len(left) == len(right), where
            for index, (item, other) in enumerate(zip(left, right)):
                _same_value(item, other, f"{where}[{index}]")
        else:
            _same_value(left, right, where)


def _same_value(left, right, where):
    if hasattr(type(left), "__vyr_fields__"):
        _same_values(left, right, where)
    elif isinstance(left, memoryview):
        assert left.readonly and bytes(left) == right, where
    else:
        assert type(left) is type(right) and left == right, where


def test_frozen_records_hold_what_the_changeable_ones_hold(package, example):
    for app in (package, example[0]):
        data = app.write()
        frozen = vp.Application.read_frozen(data)
        _same_values(frozen, vp.Application.read(data))
        assert frozen == vp.Application.read_frozen(data)
        assert frozen.thaw() == app
        # Frozen and changeable records of equal values are equal, either way round.
        assert frozen == app and app == frozen and frozen.tiles == app.tiles
        assert frozen.tiles[0] != app.tiles[-1] and frozen != vp.Application()
    report = example[0].profile_report(example[1], 1_500_000_000)
    frozen_report = vp.ProfileReport.read_frozen(report.write())
    _same_values(frozen_report, report)


def test_frozen_records_from_files(tmp_path, package):
    path = tmp_path / "package.vpkg"
    package.write_file(path)
    assert vp.Application.read_frozen_file(path).thaw() == package
    with pytest.raises(FileNotFoundError) as missing:
        vp.Application.read_frozen_file(tmp_path / "absent.vpkg")
    assert isinstance(missing.value, vp.PackageError)


@pytest.mark.parametrize("record", [vp.Application, vp.ProfileReport])
def test_frozen_reads_fail_as_reads_do(package, example, record):
    valid = (package.write() if record is vp.Application
             else example[0].profile_report(example[1], 1_500_000_000).write())
    for data in hostile_inputs(valid):
        try:
            read = record.read(data)
        except vp.PackageError as error:
            with pytest.raises(vp.PackageError) as frozen_error:
                record.read_frozen(data)
            assert (frozen_error.value.kind, str(frozen_error.value)) == (error.kind, str(error))
            continue
        assert record.read_frozen(data) == read
    with pytest.raises(TypeError, match=r"read_frozen\(\).*read_frozen_file\(path\)"):
        vp.Application.read_frozen("package.vpkg")


def test_frozen_records_cannot_change_or_be_made(package):
    frozen = vp.Application.read_frozen(package.write())
    with pytest.raises(AttributeError):
        frozen.compiler_version = "changed"
    with pytest.raises(TypeError):
        vp.FrozenSegment()
    with pytest.raises(TypeError):
        vp.FrozenList()
    # A class given a __new__ would make objects without a record; from 3.10 on the classes are
    # immutable, before it their callbacks refuse such objects.
    for cls in (vp.FrozenSegment, vp.FrozenList):
        if sys.version_info >= (3, 10):
            with pytest.raises(TypeError):
                cls.__new__ = lambda cls: object.__new__(cls)
    with pytest.raises(TypeError):
        frozen.tiles[0] = frozen.tiles[1]
    with pytest.raises(TypeError):
        hash(frozen)
    # What is thawed changes alone.
    thawed = frozen.thaw()
    thawed.tiles[0].entry_point = 0x50000
    assert frozen.tiles[0].entry_point == 0x4c000
    assert vp.Application.read_frozen(package.write()).thaw() != thawed


def test_frozen_lists_are_read_only_sequences(package):
    tiles = vp.Application.read_frozen(package.write()).tiles
    changeable = package.tiles
    assert len(tiles) == 2 and bool(tiles)
    assert tiles[-1] == tiles[1] and tiles[-1].physical_tile == 1
    assert tiles[::-1][0].physical_tile == 1 and tiles[5:] == []
    assert [tile.physical_tile for tile in tiles] == [0, 1]
    assert tiles == tiles and tiles != tiles[:1] and tiles != [1, 2]
    assert tiles.__eq__(object()) is NotImplemented
    for index in (2, -3):
        with pytest.raises(IndexError):
            tiles[index]
    with pytest.raises(TypeError):
        tiles["0"]
    assert [tile.thaw() for tile in tiles] == changeable
    assert repr(tiles).startswith("FrozenList([FrozenTileImage(physical_tile=0")
    assert "segments=[FrozenSegment(address=0x4c000" in repr(tiles[0])
    package.device_config_writes = [vp.DeviceConfigWrite(offset=4 * i) for i in range(10)]
    writes = vp.Application.read_frozen(package.write()).device_config_writes
    assert repr(writes).endswith("... (10 items))")
    # Elements with long texts: the list's repr is cut within the records' bound, between
    # characters.
    text = "\u00e9" * 70
    steps = [vp.ProfileStep(local_index=index, operation=text, kernel=text,
                            metadata=[vp.ProfileMetadata(name=text, value=text)] * 3)
             for index in range(3)]
    package.profile_tiles = [vp.TileProfilePlan(physical_tile=tile, steps=steps) for tile in (0, 1)]
    plans = vp.Application.read_frozen(package.write()).profile_tiles
    assert len(repr(plans).encode()) <= 2048 and repr(plans).endswith("...")


def test_frozen_objects_keep_their_package_alive_without_the_collector(package):
    frozen = vp.Application.read_frozen(package.write())
    steps = frozen.profile_tiles[0].steps
    data = frozen.tiles[1].segments[0].data
    assert not gc.is_tracked(frozen) and not gc.is_tracked(steps)
    del frozen
    gc.collect()
    assert steps[0].metadata[0].value == "16"
    assert bytes(data) == bytes([1, 2, 3, 4])


def test_frozen_records_are_taken_wherever_a_record_is(package):
    frozen = vp.Application.read_frozen(package.write())
    app = vp.Application.read(package.write())
    app.tiles.pop()
    app.tiles.append(frozen.tiles[1])
    app.outputs = [frozen.outputs[0]]
    app.host_exchange = frozen.host_exchange
    assert vp.Application.read(app.write()) == package
    with pytest.raises(TypeError, match=r"tiles\[2\]: expected TileImage, got FrozenSegment"):
        app.tiles = [frozen.tiles[0], frozen.tiles[1], frozen.tiles[0].segments[0]]
