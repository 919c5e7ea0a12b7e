"""summary() and _repr_html_(): one screen whatever the package, over the facts the library
counts for the tool's inspect as well."""

import re

import pytest

import vyr_package as vp

EXAMPLE_SUMMARY = """\
Application: 4 tiles (0-3), 12 segments, 544 data bytes, 98304 image bytes, compiler 'vyrc 0.4.2'
memory per tile
  tile 0  3 segments  112 data bytes  image 24576 bytes
  tile 1  3 segments  128 data bytes  image 24576 bytes
  tile 2  3 segments  144 data bytes  image 24576 bytes
  tile 3  3 segments  160 data bytes  image 24576 bytes
tensors: 1 inputs (1024 bytes), 2 outputs (128 bytes), 1 weights (576 bytes)
  input   'image'           u8   [1, 32, 32]  1024 bytes  2 slices
  output  'logits'          f32  [10]         40 bytes    1 slices
  output  'profile.cycles'  u32  [22]         88 bytes    4 slices
  weight  'conv.weight'     f32  [16, 3, 3]   576 bytes   4 slices
entry points: 2: 'main', 'warmup'
profiling plans: 4, 18 steps (7 Compute, 5 Exchange, 2 Idle, 4 Synchronization), \
15 exchange activities
host exchange: 2 pages, 2 calls
"""

EXAMPLE_REPORT = """\
ProfileReport: 4 tiles with samples, 18 samples, 36072 cycles at 1500000000 Hz
cycles by step kind
  Compute          7 samples  30091 cycles  83.4%  20.061 us
  Exchange         5 samples  3411 cycles   9.5%   2.274 us
  Synchronization  4 samples  1568 cycles   4.3%   1.045 us
  Idle             2 samples  1002 cycles   2.8%   0.668 us
"""


def test_example_summary_as_text_and_html(example):
    app, _ = example
    assert app.summary() == EXAMPLE_SUMMARY
    view = vp.PackageView.read(app.write())
    assert view.summary() == EXAMPLE_SUMMARY.replace("Application", "PackageView", 1)
    page = app._repr_html_()
    assert page.startswith('<div class="vyr-package-summary">') and page.endswith("</div>")
    assert "compiler &#x27;vyrc 0.4.2&#x27;" in page
    assert page.count("<tr>") == 4 + 4  # a row per tile and per tensor
    assert "<td>[16, 3, 3]</td>" in page


def test_example_report_summary(example):
    app, run = example
    report = app.profile_report(run, 1_500_000_000)
    assert report.summary_text() == EXAMPLE_REPORT
    # The same totals as the DataFrame summary, both from the library's grouping.
    frame = report.summary(by="kind")
    assert list(frame["cycles"]) == [30091, 3411, 1568, 1002]
    assert report._repr_html_().count("<tr>") == 4
    unclocked = app.profile_report(run, 0).summary_text()
    assert "at an unknown clock" in unclocked and " us" not in unclocked


def _crowded_package():
    """1,000 tiles in two runs, 300 tensors with long hostile names and shapes, 50 entry points."""
    name = "<script>" + "x" * 10_000
    tiles = [vp.TileImage(physical_tile=t, segments=[
        vp.Segment(address=0x4c000, memory_size=16 + t, data=b"\x01")])
        for t in list(range(500)) + list(range(600, 1100))]
    bindings = [vp.Binding(name=f"{name}{i}", dtype="f32", shape=[2] * 1000,
                           slices=[vp.RegionSlice(tile=0, tile_address=0x4c000, size=4)])
                for i in range(100)]
    return vp.Application(tiles=tiles, inputs=bindings, outputs=bindings, weights=bindings,
                          entry_points=[vp.EntryPoint(name=f"e{i}") for i in range(50)])


def test_summaries_are_bounded_whatever_the_package():
    app = _crowded_package()
    text = app.summary()
    assert len(text) < 4096 and len(app._repr_html_()) < 8192
    assert text.startswith("Application: 1000 tiles (0-499, 600-1099), 1000 segments, 1000 "
                           "data bytes")
    assert ("memory per tile: images from 16 to 1115 bytes; the 8 largest\n"
            "  tile 1099  1 segments  1 data bytes  image 1115 bytes\n") in text
    assert "tensors: 100 inputs (400 bytes), 100 outputs (400 bytes), 100 weights (400 bytes); " \
           "the 8 largest" in text
    assert re.search(r"'<script>x{52}\.\.\.' +f32 +\[2, 2, 2, 2, 2, 2, 2, 2, \.\.\. "
                     r"\(1000 dims\)\] +4 bytes +1 slices\n", text)
    assert "entry points: 50: 'e0', 'e1', 'e2', 'e3', 'e4', 'e5', 'e6', 'e7', ...\n" in text
    assert "<script>" not in app._repr_html_()


def test_byte_totals_never_wrap(package):
    far = [vp.RegionSlice(tile=0, tile_address=0x4c000, file_offset=2**63, size=2)]
    package.outputs = [vp.Binding(name=name, dtype="u8", shape=[1], slices=far) for name in "abc"]
    assert f"3 outputs (more than {2**64 - 1} bytes)" in package.summary()
    package.outputs = package.outputs[:1]
    assert f"1 outputs ({2**63 + 2} bytes)" in package.summary()


def test_summary_sees_changes_made_in_python(example):
    app = vp.Application.read(example[0].write())
    app.tiles.pop()
    app.entry_points = []
    text = app.summary()
    assert text.startswith("Application: 3 tiles (0-2), 9 segments, 384 data bytes")
    assert "entry points: 0\n" in text


def test_summary_of_a_closed_view_raises(package):
    view = vp.PackageView.read(package.write())
    view.close()
    with pytest.raises(vp.PackageError, match="closed"):
        view.summary()


def test_texts_in_summaries_are_cut_and_escaped(package):
    package.outputs[0].dtype = "\x1b]0;owned\x07" + "u" * 1_000_000
    text = package.summary()
    assert "\x1b" not in text and "\x07" not in text and "\\x1b]0;owned\\x07uuu" in text
    assert len(text) < 4096
