"""Records in Python: keyword constructors, C++ defaults, ==, repr, and writes that see every
change made to a package read from bytes."""

import copy
import pickle

import pytest

import vyr_package as vp
from conftest import small_package


def test_defaults_are_those_of_cpp():
    assert vp.Application().compiler_version == "0.1.0"
    assert vp.Segment() == vp.Segment(address=0, memory_size=0, data=b"", flags=0)
    assert vp.ProfileStep().kind is vp.StepKind.Exchange
    assert vp.ProfileExchangeActivity().kind is vp.ExchangeActivityKind.Send
    assert vp.Application().tiles == [] and vp.Application().host_exchange == vp.HostExchange()
    # One invocation, as a call read from a message or from JSON without the field has.
    assert vp.HostCall().invocations == 1
    assert vp.from_json('{"host_exchange": {"calls": [{"name": "c"}]}}').host_exchange.calls == [
        vp.HostCall(name="c")]


def test_reprs_show_records_in_one_style():
    segment = vp.Segment(address=0x4c000, memory_size=8, data=b"\x01\x02", flags=5)
    assert repr(segment) == "Segment(address=0x4c000, memory_size=8, data=<2 bytes>, flags=0x5)"
    assert repr(vp.ProfileExchangeActivity(kind=vp.ExchangeActivityKind.PartnerBusy)) == (
        "ProfileExchangeActivity(fanout=0, paired=False, kind=ExchangeActivityKind.PartnerBusy, "
        "start_cycle=0, end_cycle=0)")
    binding = vp.Binding(name="a'b\x1b", shape=list(range(10)))
    assert repr(binding) == ("Binding(name='a\\'b\\x1b', dtype='', shape=[0, 1, 2, 3, 4, 5, 6, 7, "
                             "... (10 items)], slices=[])")
    view = vp.PackageView.read(small_package().write())
    assert repr(view.tiles[0].segments[0]) == (
        "SegmentView(address=0x4c000, memory_size=8, data=<4 bytes>, flags=0x0)")
    assert repr(view).startswith("PackageView(compiler_version='0.1.0', tiles=[TileView(")


def test_reprs_are_bounded_whatever_the_package():
    # 16 MiB of segment data, long names, long lists: read back, so reprs look at the C++ records.
    big = "n" * 100_000
    step = vp.ProfileStep(operation=big, metadata=[vp.ProfileMetadata(name="m")] * 1000)
    built = vp.Application(
        compiler_version=big,
        tiles=[vp.TileImage(physical_tile=t, segments=[
            vp.Segment(address=0x4c000, memory_size=65536, data=bytes(65536))]) for t in range(256)],
        weights=[vp.Binding(name=f"w{i}", shape=[1] * 100, slices=[
            vp.RegionSlice(tile=0, tile_address=0x4c000, size=1)] * 100) for i in range(100)])
    app = vp.Application.read(built.write())
    report = vp.ProfileReport(tiles=[vp.TileProfile(samples=[vp.CycleSample(step=step)] * 100)])
    for shown in [app, app.tiles[0], app.weights[0], step, report,
                  report.tiles[0], report.tiles[0].samples[0]]:
        assert len(repr(shown)) <= 2100, type(shown).__name__


@pytest.mark.parametrize("shift", range(4))
def test_reprs_cut_texts_between_characters(shift):
    # Two-byte characters from an odd or even offset: every cut of a text, and of the whole
    # repr, falls on some sequence's second byte for one of the shifts.
    name = "x" * shift + "\u00e9" * 45
    app = vp.Application(
        compiler_version=name,
        tiles=[vp.TileImage(physical_tile=0, segments=[vp.Segment(address=0x4c000, memory_size=8)])],
        inputs=[vp.Binding(name=name + str(i), shape=[1] * 8) for i in range(3)],
        weights=[vp.Binding(name=name + "w" + str(i)) for i in range(3)],
        debug_symbols=[vp.DebugSymbol(name=name)] * 3, entry_points=[vp.EntryPoint(name=name)] * 3)
    for record in (app, vp.Application.read_frozen(app.write()), app.inputs[0]):
        text = repr(record)
        assert len(text.encode()) <= 2048 and "\u00e9" * 30 in text


def test_package_built_in_python_round_trips(package):
    data = package.write()
    read = vp.Application.read(data)
    assert read == package
    assert read.tiles[1].segments[0].data == bytes([1, 2, 3, 4])
    assert read.profile_tiles[0].steps[0].kind is vp.StepKind.Compute
    assert read.write() == data
    assert vp.Application.read(bytearray(data)) == vp.Application.read(memoryview(data)) == package


def _set_data(app):
    app.tiles[0].segments[0].data = b"\x09"


def _append_tile(app):
    app.tiles.append(vp.TileImage(physical_tile=7, segments=[vp.Segment(address=0x4c000)]))


def _drop_segment_list(app):
    app.tiles[1].segments.pop()


def _rename_step(app):
    app.profile_tiles[0].steps[0].operation = "conv"


def _reshape(app):
    app.outputs[0].shape[0] = 4


def _replace_host_exchange(app):
    app.host_exchange = vp.HostExchange(startup_mark=3)


@pytest.mark.parametrize("change", [_set_data, _append_tile, _drop_segment_list, _rename_step,
                                    _reshape, _replace_host_exchange])
def test_changes_to_a_read_package_are_written(change):
    read = vp.Application.read(small_package().write())
    expected = small_package()
    change(read)
    change(expected)
    assert read == expected
    assert read != small_package()
    assert vp.Application.read(expected.write()) == expected


def test_wrong_values_fail_where_they_are_assigned(package):
    with pytest.raises(TypeError, match=r"Segment\.address: expected an int"):
        vp.Segment(address="0x4c000")
    with pytest.raises(ValueError, match=r"Segment\.address: expected an int from 0 to 4294967295"):
        vp.Segment(address=1 << 32)
    with pytest.raises(TypeError, match=r"TileImage\.segments\[1\]: expected Segment, got int"):
        vp.TileImage(segments=[vp.Segment(), 3])
    with pytest.raises(TypeError, match="unexpected keyword argument 'adress'"):
        vp.Segment(adress=1)
    with pytest.raises(TypeError, match=r"ProfileStep\.kind: expected StepKind"):
        vp.ProfileStep(kind=1)
    # A list changed after assignment is checked when the package is used.
    package.tiles[0].segments.append("segment")
    with pytest.raises(TypeError, match=r"Application\.tiles\[0\]\.segments\[1\]: expected Segment"):
        package.write()



def _many_tiles(count):
    return vp.Application(tiles=[
        vp.TileImage(physical_tile=tile, segments=[vp.Segment(address=0x4c000, memory_size=8)])
        for tile in range(count)])


def test_queries_in_a_loop_look_at_an_unchanged_package_once():
    app = vp.Application.read(_many_tiles(1000).write())
    compared = vp._vyr_package._fields_compared
    before = compared()
    for tile in app.tiles:
        app.tile_image_geometry(tile.physical_tile)
        app.tile_image(tile.physical_tile)
    # One look: the tiles list, each tile and its converted field; not one look per query.
    assert compared() - before <= 3 * len(app.tiles) + 10
    app.tiles[5].entry_point = 0x4c004
    before = compared()
    for tile in app.tiles[:100]:
        app.tile_image_geometry(tile.physical_tile)
    assert compared() - before <= 4 * len(app.tiles) + 10


@pytest.mark.parametrize("change", [
    lambda tiles: tiles.__setitem__(0, vp.TileImage(physical_tile=9)),
    lambda tiles: tiles.__delitem__(slice(0, 1)),
    lambda tiles: tiles.__iadd__([vp.TileImage(physical_tile=9)]),
    lambda tiles: tiles.__imul__(1) and tiles.insert(0, vp.TileImage(physical_tile=9)),
    lambda tiles: tiles.append(vp.TileImage(physical_tile=9)),
    lambda tiles: tiles.extend([vp.TileImage(physical_tile=9)]),
    lambda tiles: tiles.insert(1, vp.TileImage(physical_tile=9)),
    lambda tiles: tiles.pop(),
    lambda tiles: tiles.remove(tiles[0]),
    lambda tiles: tiles.clear(),
    lambda tiles: tiles.sort(key=lambda tile: -tile.physical_tile),
    lambda tiles: tiles.reverse(),
    lambda tiles: setattr(tiles[1], "physical_tile", 9),
    lambda tiles: tiles[0].segments.pop(),
    lambda tiles: setattr(tiles[0].segments[0], "address", 0x4c008),
])
def test_changes_after_a_query_are_seen(change):
    read = vp.Application.read(small_package().write())
    read.tile_image_geometry(0)  # the package has been looked at and found unchanged
    expected = small_package()
    change(read.tiles)
    change(expected.tiles)
    assert read == expected
    assert read != small_package()
    assert isinstance(read.tiles, list)



def _report():
    step = vp.ProfileStep(operation="op", kind=vp.StepKind.Idle, kernel="k")
    return vp.ProfileReport(clock_hz=10, tiles=[vp.TileProfile(physical_tile=3, samples=[
        vp.CycleSample(step=step, start_cycle=1, end_cycle=9)])])


@pytest.mark.parametrize("make", [
    lambda package: package,
    lambda package: package.tiles[0],
    lambda package: package.profile_tiles[0].steps[0],
    lambda package: vp.Application(),  # not a valid package, still a record
    lambda package: _report(),
    lambda package: vp.Application.read_frozen(package.write()),
    lambda package: vp.ProfileReport.read_frozen(_report().write()).tiles[0],
])
def test_records_copy_and_pickle_equal(package, make):
    """Changeable records copy as records of their class; frozen ones copy as themselves and
    unpickle changeable."""
    record = make(package)
    frozen = type(record).__name__.startswith("Frozen")
    for copied in (copy.copy(record), copy.deepcopy(record)):
        assert copied == record and (copied is record) == frozen
    unpickled = pickle.loads(pickle.dumps(record))
    assert unpickled == record
    assert type(unpickled) is (type(record.thaw()) if frozen else type(record))


def test_copies_are_independent(package):
    for copied in (copy.copy(package), copy.deepcopy(package), pickle.loads(pickle.dumps(package))):
        copied.tiles[0].segments[0].address = 0x4d000
        copied.outputs.append(vp.Binding(name="more"))
        copied.profile_tiles[0].steps[0].kernel = "other"
        assert package == small_package() != copied


def test_binding_byte_len_is_the_furthest_slice_end():
    slices = [vp.RegionSlice(file_offset=8, size=4), vp.RegionSlice(file_offset=0, size=2)]
    assert vp.Binding(name="b").byte_len() == 0
    assert vp.Binding(name="b", slices=slices).byte_len() == 12
    with pytest.raises(vp.PackageError, match="binding b file range overflows"):
        vp.Binding(name="b", slices=[vp.RegionSlice(file_offset=2**64 - 1, size=2)]).byte_len()


@pytest.mark.parametrize("ends, slices, message", [
    ([1, 3], 3, None),
    ([], 0, None),
    ([2, 1], 3, "host call c has invalid input batch boundary 1"),
    ([4], 3, "host call c has invalid input batch boundary 4"),
    ([1, 2], 3, "host call c input batches cover 2 of 3 slices"),
])
def test_validate_host_batch_ends(ends, slices, message):
    call = vp.HostCall(name="c")
    if message is None:
        assert vp.validate_host_batch_ends(call, "input", ends, slices) is None
    else:
        with pytest.raises(vp.PackageError, match=message):
            vp.validate_host_batch_ends(call, "input", ends, slices)
    with pytest.raises(TypeError, match="call must be a HostCall, got Binding"):
        vp.validate_host_batch_ends(vp.Binding(), "input", ends, slices)
