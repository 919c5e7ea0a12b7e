"""At the scale of the benchmarks' 16 MB package (26 tiles, each one segment filling the tile's
memory, as the blob_tenth workload), reprs stay within 2 KB and wrong calls raise messages
within 1 KB, whatever is passed where."""

import inspect
import random

import pytest

import vyr_package as vp

TILE_MEMORY_BASE, TILE_MEMORY_SIZE = 0x4c000, 0x9c000
REPR_BYTES, MESSAGE_BYTES = 2048, 1024


@pytest.fixture(scope="module")
def large(example):
    """The example package (every kind of record) with 22 more tiles of full-memory segments."""
    app, run = example
    large = vp.Application.read(app.write())
    generator = random.Random(7)
    large.tiles += [vp.TileImage(physical_tile=tile, entry_point=TILE_MEMORY_BASE, segments=[
        vp.Segment(address=TILE_MEMORY_BASE, memory_size=TILE_MEMORY_SIZE,
                   data=generator.randbytes(TILE_MEMORY_SIZE), flags=5)])
        for tile in range(4, 26)]
    data = large.write()
    assert len(data) > 14_000_000
    return vp.Application.read(data), data, run


def _one_of_each_kind(app, view, report):
    """An instance of every record class, read from the package, its view and its report."""
    step = app.profile_tiles[0].steps[0]
    call = app.host_exchange.calls[0]
    return [app, view, report, app.tiles[5], app.tiles[5].segments[0], app.outputs[0],
            app.outputs[0].slices[0], app.host_exchange, app.host_exchange.pages[0], call,
            call.inputs[0], app.entry_points[0], app.device_config_writes[0],
            app.profile_tiles[0], step, step.metadata[0],
            next(s for p in app.profile_tiles for s in p.steps if s.exchange_activities)
            .exchange_activities[0],
            app.debug_symbols[0], app.debug_regions[0], report.tiles[0],
            report.tiles[0].samples[0], view.tiles[5], view.tiles[5].segments[0],
            view.metadata]


def test_reprs_of_every_record_kind_are_bounded(large):
    app, data, run = large
    view = vp.PackageView.read(data)
    report = app.profile_report(run, clock_hz=1.5e9)
    frozen = vp.Application.read_frozen(data)
    shown = (_one_of_each_kind(app, view, report)
             + _one_of_each_kind(frozen, view, vp.ProfileReport.read_frozen(report.write()))
             + [frozen.tiles, frozen.tiles[5].segments])
    record_classes = {getattr(vp, name) for name in vp.__all__
                      if hasattr(getattr(vp, name), "__vyr_fields__")}
    assert record_classes <= {type(item) for item in shown}
    for item in shown:
        assert len(repr(item)) <= REPR_BYTES, type(item).__name__
        assert len(item._repr_html_()) <= 4 * REPR_BYTES if hasattr(item, "_repr_html_") else True


def _public_methods(obj):
    for name in dir(obj):
        if (name.startswith("_") and name not in ("__init__", "_repr_html_")) or name in (
                "close", "__exit__"):
            continue
        member = getattr(obj, name)
        if callable(member) and not inspect.isclass(member):
            yield name, member


def _calls_with_wrong_arguments(wrong):
    for count in (1, 2, 3):
        for position in range(count):
            arguments = ["x"] * count
            arguments[position] = wrong
            yield arguments


def test_wrong_arguments_raise_short_messages(large, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # where a call that takes "x" for a path writes
    app, data, run = large
    view = vp.PackageView.read(data)
    report = app.profile_report(run, clock_hz=1.5e9)
    targets = [app, view, report, vp.Application, vp.PackageView, vp.ProfileReport]
    callables = [member for target in targets for _, member in _public_methods(target)]
    callables += [getattr(vp, name) for name in ("diff", "from_json", "to_json")]
    raised = 0
    for function in callables:
        for wrong in (app, data, view):
            for arguments in _calls_with_wrong_arguments(wrong):
                try:
                    function(*arguments)
                except Exception as error:  # noqa: BLE001 (every failure is measured)
                    raised += 1
                    assert len(str(error)) <= MESSAGE_BYTES, (function, type(error))
    assert raised > 100
    for cls in [getattr(vp, name) for name in vp.__all__]:
        fields = zip(getattr(cls, "__vyr_fields__", ()), getattr(cls, "__vyr_field_types__", ()))
        for field, annotation in fields:
            for wrong in (app, view) if annotation == "bytes" else (app, data, view):
                with pytest.raises((TypeError, ValueError)) as failed:
                    cls(**{field: wrong})
                assert len(str(failed.value)) <= MESSAGE_BYTES, (cls, field)
