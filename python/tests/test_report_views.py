"""A report's columns, pandas frames, summary and plots, on runs whose counters wrap."""

import numpy as np
import pytest

import vyr_package as vp


def wrapped_run(clock_hz=1_500_000_000):
    """Three tiles whose counters wrap inside a sample, between samples and between tiles."""
    kinds = [vp.StepKind.Compute, vp.StepKind.Exchange, vp.StepKind.Idle]
    plans, slices, counters = [], [], []
    readings = [[0xFFFFF000, 0xFFFFFF00, 0x100, 0x400],
                [0x20, 0x90, 0xA0, 0x1B0],
                [0xFFFFFF80, 0xFFFFFFFF, 0x9, 0x10]]
    for tile, values in enumerate(readings):
        steps = [vp.ProfileStep(local_index=i, operation=f"op{i}", kind=kinds[i],
                                kernel="mm" if i == 0 else "") for i in range(len(values) - 1)]
        plans.append(vp.TileProfilePlan(physical_tile=tile, steps=steps))
        slices.append(vp.RegionSlice(tile=tile, tile_address=0x4c000,
                                     file_offset=4 * len(counters), size=4 * len(values)))
        counters += values
    app = vp.Application(
        outputs=[vp.Binding(name="profile.cycles", dtype="u32", shape=[len(counters)],
                            slices=slices)],
        profile_tiles=plans)
    return app.profile_report(np.array(counters, dtype="<u4"), clock_hz)


def test_the_timeline_plots_from_pandas():
    pytest.importorskip("pandas")
    frame = wrapped_run().to_pandas()
    assert (frame["end_cycle"] < frame["start_cycle"]).any(), "the counters wrap"
    for _, samples in frame.groupby("tile"):
        assert samples["unwrapped_start_cycle"].is_monotonic_increasing
    durations = frame["unwrapped_end_cycle"] - frame["unwrapped_start_cycle"]
    assert (durations >= 0).all() and (durations == frame["cycles"]).all()
    assert ((frame["end_microseconds"] - frame["start_microseconds"]) >= 0).all()
    assert frame["unwrapped_start_cycle"].min() == 0
    assert frame["unwrapped_end_cycle"].max() < 1 << 20, "no wrap shows as a huge time"


def test_columns_are_arrays_with_the_records_cells():
    report = wrapped_run()
    columns = report.to_columns()
    assert list(columns) == list(vp.ProfileReport.columns)
    assert columns["tile"].dtype == np.uint32 and columns["unwrapped_end_cycle"].dtype == np.uint64
    codes, categories = columns["kernel"]
    assert codes.dtype == np.int32 and categories == ["mm", ""]
    records = report.to_records()
    for name, column in columns.items():
        values = ([column[1][code] for code in column[0]] if isinstance(column, tuple)
                  else column.tolist())
        assert values == [row[name] for row in records], name
    frame = report.to_pandas()
    assert frame.to_dict("records") == records
    assert str(frame["kind"].dtype) == "category"


def public_frame(pandas, columns):
    """The frame pandas' public constructor makes of the same columns."""
    return pandas.DataFrame(
        {name: (pandas.Categorical.from_codes(*column) if isinstance(column, tuple) else column)
         for name, column in columns.items()}, columns=list(columns))


@pytest.mark.parametrize("blocks", ["offered", "missing"])
@pytest.mark.parametrize("clock_hz", [1_500_000_000, 0])
def test_frames_equal_the_public_constructors(monkeypatch, example, blocks, clock_hz):
    pandas = pytest.importorskip("pandas")
    if blocks == "missing":  # a pandas whose internals moved: the public constructor serves
        from pandas.core.internals import api
        monkeypatch.delattr(api, "make_block")
    report = wrapped_run(clock_hz)
    frame = report.to_pandas()
    pandas.testing.assert_frame_equal(frame, public_frame(pandas, report.to_columns()))
    if blocks == "offered":  # each column its own block: nothing was copied into a joint one
        assert len(frame._mgr.blocks) == frame.shape[1]
    assert frame.groupby("kind", observed=True)["cycles"].sum().sum() == frame["cycles"].sum()
    empty = vp.ProfileReport(clock_hz=clock_hz).to_pandas()
    assert list(empty.columns) == list(vp.ProfileReport.columns) and len(empty) == 0
    with vp.PackageView.read(example[0].write()) as view:
        pandas.testing.assert_frame_equal(view.plans_to_pandas(),
                                          public_frame(pandas, view.plan_columns()))


def test_a_zero_clock_gives_missing_times():
    report = wrapped_run(clock_hz=0)
    columns = report.to_columns()
    assert np.isnan(columns["start_microseconds"]).all()
    assert all(row["end_microseconds"] is None for row in report.to_records())


def test_summary_tells_where_the_cycles_went():
    pytest.importorskip("pandas")
    report = wrapped_run()
    frame = report.to_pandas()
    by_kind = report.summary(by="kind")
    assert list(by_kind.columns) == ["kind", "samples", "cycles", "share", "mean_cycles",
                                     "microseconds"]
    assert list(by_kind["cycles"]) == sorted(by_kind["cycles"], reverse=True)
    expected = frame.groupby("kind", observed=True)["cycles"].sum()
    assert {row.kind: row.cycles for row in by_kind.itertuples()} == expected.to_dict()
    assert by_kind["share"].sum() == pytest.approx(1.0)
    by_tile_kind = report.summary(by=["tile", "kind"])
    assert by_tile_kind["tile"].dtype == np.int64 and by_tile_kind["samples"].sum() == len(frame)
    for by, message in [("size", "unknown summary key 'size'"),
                        (["kind", "kind"], "a summary groups by 'kind' only once"),
                        ([], "a summary needs at least one key to group by")]:
        with pytest.raises(vp.PackageError, match=message):
            report.summary(by=by)


def test_plots_draw_every_tile_and_group():
    pytest.importorskip("pandas")
    pytest.importorskip("matplotlib")
    import matplotlib
    matplotlib.use("Agg")
    report = wrapped_run()
    timeline = report.plot_timeline()
    assert [label.get_text() for label in timeline.get_yticklabels()] == ["tile 0", "tile 1",
                                                                         "tile 2"]
    spans = [bar for collection in timeline.collections for bar in collection.get_paths()]
    assert len(spans) == len(report.to_records())
    breakdown = report.plot_breakdown(by="kernel")
    assert [label.get_text() for label in breakdown.get_yticklabels()] == ["mm", "(no kernel)"]
    assert report.plot_timeline(tiles=[2]).get_yticklabels()[0].get_text() == "tile 2"


def test_plots_draw_names_as_they_are_and_refuse_negative_counts():
    pytest.importorskip("pandas")
    pytest.importorskip("matplotlib")
    import io
    import matplotlib
    matplotlib.use("Agg")
    names = ["cost $5 to $6", r"$\frac{a$", "layer" + "x" * 100_000 + "0.weight"]
    report = vp.ProfileReport(clock_hz=1000, tiles=[vp.TileProfile(physical_tile=0, samples=[
        vp.CycleSample(step=vp.ProfileStep(local_index=i, kernel=name), start_cycle=10 * i,
                       end_cycle=10 * i + 5 + i) for i, name in enumerate(names)])])
    breakdown = report.plot_breakdown(by="kernel")
    breakdown.figure.savefig(io.BytesIO(), format="png")  # mathtext would raise here
    labels = [label.get_text() for label in breakdown.get_yticklabels()]
    assert labels[1:] == [r"\$\frac{a\$", r"cost \$5 to \$6"]
    assert labels[0].startswith("layerxxx") and labels[0].endswith("x0.weight")
    assert len(labels[0]) == 47 and "\u2026" in labels[0]
    for plot, argument in ((report.plot_breakdown, {"top": -1}),
                           (report.plot_timeline, {"tiles": -2}),
                           (report.plot_timeline, {"tiles": [0, -1]})):
        with pytest.raises(ValueError, match="must be at least 0"):
            plot(**argument)
