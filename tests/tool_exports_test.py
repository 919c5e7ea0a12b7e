#!/usr/bin/env python3
"""Checks the tool's exports with the readers their users have: NumPy for .npy files, Python's csv
and json modules for the report rows, and an XML parser for the memory map.

Usage: tool_exports_test.py VYR_PACKAGE EXAMPLES_DIR
"""
import copy
import csv
import io
import json
import os
import pty
import re
import struct
import subprocess
import sys
import tempfile
import termios
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

import numpy

TOOL, EXAMPLES = sys.argv[1], Path(sys.argv[2])
del sys.argv[1:3]
BASE, WINDOW = 0x4C000, 0x9C000
SVG = "{http://www.w3.org/2000/svg}"


def tool(*args):
    done = subprocess.run([TOOL, *map(str, args)], capture_output=True)
    if done.returncode != 0:
        raise AssertionError(f"vyr-package {' '.join(map(str, args))}: {done.stderr.decode()}")
    return done.stdout


class Exports(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.dir = Path(cls.scratch.name)
        cls.example = json.loads((EXAMPLES / "package.json").read_text())
        cls.package = cls.write_package("example", cls.example)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    @classmethod
    def write_package(cls, name, description):
        (cls.dir / f"{name}.json").write_text(json.dumps(description))
        tool("from-json", cls.dir / f"{name}.json", "-o", cls.dir / f"{name}.vpkg")
        return cls.dir / f"{name}.vpkg"

    def report(self, package, fmt):
        tool("profile", package, EXAMPLES / "run-output.bin", "--clock-hz", 1500000000, "-o",
             self.dir / "run.report")
        return tool("report", self.dir / "run.report", "--format", fmt).decode()

    def test_npy_of_every_dtype_loads_with_its_type_and_shape(self):
        types = {"u8": "u1", "i8": "i1", "u16": "<u2", "i16": "<i2", "u32": "<u4", "i32": "<i4",
                 "u64": "<u8", "i64": "<i8", "f16": "<f2", "f32": "<f4", "f64": "<f8"}
        outputs, address = [], BASE
        for dtype, numpy_type in types.items():
            size = 6 * numpy.dtype(numpy_type).itemsize
            outputs.append({"name": f"out.{dtype}", "dtype": dtype, "shape": [2, 3],
                            "slices": [{"tile": 0, "tile_address": address, "file_offset": 0,
                                        "size": size}]})
            address += size
        package = self.write_package("typed", {
            "tiles": [{"physical_tile": 0, "segments": [{"address": BASE, "memory_size": 4096}]}],
            "outputs": outputs})
        run = bytes((7 * i + 3) & 0xFF for i in range(address - BASE))
        (self.dir / "typed.bin").write_bytes(run)
        offset = 0
        for dtype, numpy_type in types.items():
            with self.subTest(dtype=dtype):
                npy = self.dir / f"{dtype}.npy"
                tool("output", package, self.dir / "typed.bin", "--name", f"out.{dtype}",
                     "--format", "npy", "-o", npy)
                array = numpy.load(npy)
                self.assertEqual(array.dtype, numpy.dtype(numpy_type))
                self.assertEqual(array.shape, (2, 3))
                size = array.nbytes
                self.assertEqual(array.tobytes(), run[offset:offset + size])
                offset += size

    def test_npy_of_the_example_logits(self):
        npy = self.dir / "logits.npy"
        tool("output", self.package, EXAMPLES / "run-output.bin", "--name", "logits", "--format",
             "npy", "-o", npy)
        logits = numpy.load(npy)
        expected = struct.unpack("<10f", (EXAMPLES / "run-output.bin").read_bytes()[:40])
        self.assertEqual((logits.dtype, logits.shape), (numpy.dtype("<f4"), (10,)))
        self.assertEqual(tuple(logits.tolist()), expected)

    def test_tensor_npy_gathers_a_weight_across_tiles(self):
        values = numpy.arange(1, 7, dtype="<f4").reshape(2, 3)
        tiles = [{"physical_tile": tile, "segments": [
                     {"address": BASE, "memory_size": 64, "data": row.tobytes().hex()}]}
                 for tile, row in enumerate(values)]
        # Each row is 12 bytes of data followed by 4 bytes of the segment's zeroed tail.
        slices = [{"tile": tile, "tile_address": BASE, "file_offset": 16 * tile, "size": 16}
                  for tile in range(2)]
        package = self.write_package("weights", {"tiles": tiles, "weights": [
            {"name": "fc.w", "dtype": "f32", "shape": [2, 4], "slices": slices}]})
        npy = self.dir / "fc_w.npy"
        tool("tensor", package, "--name", "fc.w", "--format", "npy", "-o", npy)
        weight = numpy.load(npy)
        self.assertEqual((weight.dtype, weight.shape), (numpy.dtype("<f4"), (2, 4)))
        self.assertEqual(weight.tolist(), [[1, 2, 3, 0], [4, 5, 6, 0]])
        self.assertEqual(tool("tensor", package, "--name", "fc.w", "-o", "-"), weight.tobytes())
        done = subprocess.run([TOOL, "tensor", package, "--name", "fc.v", "-o", "-"],
                              capture_output=True)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"no binding named fc.v; nearest: fc.w", done.stderr)

    def test_csv_has_a_row_per_sample_and_quotes_what_needs_it(self):
        odd = copy.deepcopy(self.example)
        odd["profile_tiles"][0]["steps"][3]["kernel"] = 'relu, "fast"\nv2'
        rows = list(csv.reader(io.StringIO(self.report(self.write_package("odd", odd), "csv"),
                                           newline="")))
        self.assertEqual(rows[0], ["tile", "index", "kind", "operation", "kernel", "start_cycle",
                                   "end_cycle", "cycles", "microseconds",
                                   "unwrapped_start_cycle", "unwrapped_end_cycle",
                                   "start_microseconds", "end_microseconds"])
        self.assertEqual(len(rows), 1 + 18)
        self.assertEqual(rows[4][:5], ["0", "3", "Compute", "operation.2", 'relu, "fast"\nv2'])
        self.assertEqual(int(rows[4][7]), 4391)
        self.assertAlmostEqual(float(rows[4][8]), 4391 / 1500)
        self.assertTrue(all(int(row[7]) < 5000 for row in rows[1:]), "wrapped counters")

    def test_csv_timeline_of_wrapped_counters_is_plottable(self):
        rows = list(csv.DictReader(io.StringIO(self.report(self.package, "csv"), newline="")))
        self.assertTrue(any(int(row["end_cycle"]) < int(row["start_cycle"]) for row in rows),
                        "the example's counters wrap")
        last_start = {}
        for row in rows:
            start, end = int(row["unwrapped_start_cycle"]), int(row["unwrapped_end_cycle"])
            self.assertGreaterEqual(start, last_start.get(row["tile"], 0))
            last_start[row["tile"]] = start
            self.assertEqual(end - start, int(row["cycles"]))
            self.assertAlmostEqual(float(row["end_microseconds"]) -
                                   float(row["start_microseconds"]), float(row["microseconds"]))
        self.assertEqual(min(int(row["unwrapped_start_cycle"]) for row in rows), 0)

    def test_folded_stacks_add_up_to_the_run(self):
        lines = self.report(self.package, "folded").splitlines()
        rows = list(csv.DictReader(io.StringIO(self.report(self.package, "csv"), newline="")))
        stacks = {}
        for line in lines:
            stack, cycles = line.rsplit(" ", 1)
            frames = stack.split(";")
            self.assertEqual(len(frames), 3, line)
            self.assertRegex(frames[0], r"^tile \d+$")
            stacks[stack] = int(cycles)
        self.assertEqual(len(stacks), len(lines), "one line per stack")
        self.assertEqual(sum(stacks.values()), sum(int(row["cycles"]) for row in rows))
        self.assertEqual(stacks["tile 0;operation.2;relu_u8"], 4391)

    def test_jsonl_has_an_object_per_sample(self):
        lines = self.report(self.package, "jsonl").splitlines()
        samples = [json.loads(line) for line in lines]
        self.assertEqual(len(samples), 18)
        self.assertEqual(samples[3]["kernel"], "relu_u8")
        self.assertEqual(samples[3]["cycles"], 4391)
        self.assertEqual(samples[0]["exchange_activities"][0]["kind"], "Send")

    def boxes(self, svg_path):
        root = ET.parse(svg_path).getroot()
        self.assertEqual(root.tag, SVG + "svg")
        text = Path(svg_path).read_text()
        self.assertNotIn("<script", text)
        self.assertNotIn("href", text)
        rows = {}
        for group in root.iter(SVG + "g"):
            if group.get("class") != "tile":
                continue
            window = next(r for r in group.iter(SVG + "rect") if r.get("class") == "window")
            rows[group.get("id")] = (window, [r for r in group.iter(SVG + "rect")
                                              if r.find(SVG + "title") is not None])
        return rows

    def drawn_range(self, svg_path):
        title = ET.parse(svg_path).getroot().find(SVG + "title").text
        begin, end = re.match(r"tile memory (0x[0-9a-f]+)–(0x[0-9a-f]+) ", title).groups()
        return int(begin, 16), int(end, 16)

    def assert_boxes_at_their_addresses(self, rows, drawn_range):
        begin, end = drawn_range
        for window, boxes in rows.values():
            x0, width = float(window.get("x")), float(window.get("width"))
            scale = width / (end - begin)
            for box in boxes:
                title = box.find(SVG + "title").text
                start, stop, size = re.search(r"(0x[0-9a-f]+)–(0x[0-9a-f]+), (\d+) bytes",
                                              title).groups()
                start, stop = int(start, 16), int(stop, 16)
                self.assertEqual(stop - start, int(size))
                # Clipped to the drawn range, at least 3 px wide, kept inside it.
                expected_width = max((min(stop, end) - max(start, begin)) * scale, 3)
                expected_x = min(x0 + (max(start, begin) - begin) * scale,
                                 x0 + width - expected_width)
                with self.subTest(title=title):
                    self.assertAlmostEqual(float(box.get("x")), expected_x, delta=0.01)
                    self.assertAlmostEqual(float(box.get("width")), expected_width, delta=0.01)

    def test_map_draws_each_box_where_its_addresses_say(self):
        named = copy.deepcopy(self.example)
        named["debug_regions"][1]["name"] = 'logits <&> "quoted"'
        self.write_package("named", named)
        tool("map", self.dir / "named.vpkg", "-o", self.dir / "map.svg")
        rows = self.boxes(self.dir / "map.svg")
        self.assertEqual(sorted(rows), ["tile-0", "tile-1", "tile-2", "tile-3"])
        self.assertEqual(self.drawn_range(self.dir / "map.svg"), (0x4C000, 0x52800))
        self.assert_boxes_at_their_addresses(rows, (0x4C000, 0x52800))
        tool("map", self.dir / "named.vpkg", "--full", "-o", self.dir / "full.svg")
        self.assert_boxes_at_their_addresses(self.boxes(self.dir / "full.svg"),
                                             (BASE, BASE + WINDOW))
        for tile, (_, boxes) in rows.items():
            classes = [b.get("class") for b in boxes]
            self.assertEqual(classes.count("segment-data"), 2, tile)
            self.assertIn("weight", classes)
        titles = [b.find(SVG + "title").text for b in rows["tile-3"][1]]
        self.assertIn('debug region logits <&> "quoted": 0x4f000–0x4f028, 40 bytes', titles)
        self.assertIn("output logits (f32 [10], file offset 0): 0x4f000–0x4f028, 40 bytes", titles)

    def test_map_of_many_tiles_is_an_overview_of_thin_rows(self):
        tiles = [{"physical_tile": t, "segments": [
            {"address": BASE + 0x1000 * t, "memory_size": 0x800, "data": "ab" * 16}]}
            for t in range(100)]
        self.write_package("many", {"tiles": tiles})
        tool("map", self.dir / "many.vpkg", "-o", self.dir / "many.svg")
        root = ET.parse(self.dir / "many.svg").getroot()
        rows = [g for g in root.iter(SVG + "g") if g.get("class") == "overview-row"]
        self.assertEqual([g.get("id") for g in rows], [f"tile-{t}" for t in range(100)])
        begin, end = self.drawn_range(self.dir / "many.svg")
        self.assertEqual((begin, end), (BASE, BASE + 0x64000))
        for t, row in enumerate(rows):
            self.assertTrue(row.find(SVG + "title").text.startswith(
                f"tile {t}: 2048 bytes in 1 segment (0.3 % of the window), 16 of data"))
            self.assertEqual(row.findall(SVG + "text")[-1].text, "2.0 KiB")
            # Each use is drawn from where its bytes begin, to the width of a bucket (2 px).
            starts = {p.get("class"): float(p.get("d")[1:].split()[0]) for p in row.iter(SVG + "path")}
            x = 110 + (0x1000 * t) * 1200 / (end - begin)
            self.assertLessEqual(abs(starts["segment-data"] - x), 2, t)
            self.assertLessEqual(abs(starts["segment-zero"] - (x + 16 * 1200 / (end - begin))), 2, t)
        height = float(root.get("height"))
        self.assertLess(height, 100 * 20)

    def test_map_of_one_tile(self):
        tool("map", self.package, "--tile", 2, "-o", self.dir / "tile2.svg")
        self.assertEqual(list(self.boxes(self.dir / "tile2.svg")), ["tile-2"])

    def test_map_draws_regions_of_no_single_tile_once(self):
        # Empty tiles and regions on every tile: each region is one box, not one per tile's row.
        tiles, regions = 600, 600
        shared = [{"physical_tile": 0xFFFFFFFF, "address": hex(BASE + 16 * r), "size": 16,
                   "name": f"shared {r}"} for r in range(regions)]
        own = [{"physical_tile": 3, "address": hex(BASE), "size": 8, "name": "tile three's"}]
        self.write_package("shared", {"tiles": [{"physical_tile": t} for t in range(tiles)],
                                      "debug_regions": shared + own})
        tool("map", self.dir / "shared.vpkg", "-o", self.dir / "shared.svg")
        size = (self.dir / "shared.svg").stat().st_size
        self.assertLess(size, 700 * (tiles + regions))
        root = ET.parse(self.dir / "shared.svg").getroot()
        [any_tile] = [g for g in root.iter(SVG + "g") if g.get("id") == "any-tile"]
        drawn = [r for r in root.iter(SVG + "rect")
                 if "debug-region" in r.get("class", "") and r.find(SVG + "title") is not None]
        self.assertEqual(len([r for r in any_tile.iter(SVG + "rect")
                              if "any-tile" in r.get("class", "")]), regions)
        self.assertEqual(len([g for g in root.iter(SVG + "g") if g.get("class") == "overview-row"]),
                         tiles)
        # The overview colours rows by use; a tile's own regions are drawn in its detailed map.
        self.assertEqual(len(drawn), regions)
        tool("map", self.dir / "shared.vpkg", "--tile", 3, "-o", self.dir / "shared-3.svg")
        rows = self.boxes(self.dir / "shared-3.svg")
        self.assertEqual([b.find(SVG + "title").text for b in rows["tile-3"][1]],
                         ["debug region tile three's: 0x4c000–0x4c008, 8 bytes"])

    def test_map_shows_long_names_shortened(self):
        # A long name on a binding of many slices: the picture does not repeat it in full.
        name = "n" * 5000 + "é"
        slices = [{"tile": 0, "tile_address": hex(BASE + 8 * i), "size": 8,
                   "file_offset": 8 * i} for i in range(200)]
        self.write_package("long", {"tiles": [{"physical_tile": 0}], "outputs": [
            {"name": name, "dtype": "u8", "shape": [1600], "slices": slices}]})
        tool("map", self.dir / "long.vpkg", "-o", self.dir / "long.svg")
        text = (self.dir / "long.svg").read_text(encoding="utf-8")
        self.assertFalse(name in text, "the long name is shown in full")
        self.assertLess(len(text), 500 * len(slices) + 20000)
        titles = [b.find(SVG + "title").text for b in self.boxes(self.dir / "long.svg")["tile-0"][1]]
        self.assertEqual(len(titles), len(slices))
        self.assertTrue(titles[0].startswith("output " + "n" * 120 + "…"), titles[0][:200])

    def test_map_names_with_characters_xml_forbids(self):
        forbidden = "\x01\x08\x0b\x0c\x1f\ufffe\uffff"
        allowed = "\t\x7f\u0085\ufffd\ufdd0\U0010fffd"
        named = copy.deepcopy(self.example)
        named["debug_regions"][1]["name"] = f"a{forbidden}b{allowed}c"
        named["outputs"][0]["name"] = f"out{forbidden}"
        self.write_package("forbidden", named)
        tool("map", self.dir / "forbidden.vpkg", "-o", self.dir / "forbidden.svg")
        rows = self.boxes(self.dir / "forbidden.svg")  # parses as XML
        titles = [b.find(SVG + "title").text for b in rows["tile-3"][1]]
        shown = "\ufffd" * len(forbidden)
        self.assertIn(f"debug region a{shown}b{allowed}c: 0x4f000–0x4f028, 40 bytes", titles)
        self.assertIn(f"output out{shown} (f32 [10], file offset 0): 0x4f000–0x4f028, 40 bytes",
                      titles)

    def test_exports_printed_to_a_terminal_show_controls_escaped(self):
        hostile = copy.deepcopy(self.example)
        kernel = "k\x1b[2J\x07\u202e"
        hostile["profile_tiles"][0]["steps"][0]["kernel"] = kernel
        package = self.write_package("terminal", hostile)
        tool("profile", package, EXAMPLES / "run-output.bin", "--clock-hz", 1, "-o",
             self.dir / "terminal.report")
        for fmt in ("csv", "folded", "jsonl"):
            with self.subTest(fmt=fmt):
                piped = tool("report", self.dir / "terminal.report", "--format", fmt)
                shown = on_terminal(TOOL, "report", self.dir / "terminal.report", "--format", fmt)
                self.assertNotIn(b"\x1b", shown)
                self.assertNotIn("\u202e".encode(), shown)
                if fmt != "jsonl":  # JSON escapes ESC itself
                    self.assertIn(kernel.encode(), piped)
                    self.assertIn(b"k\\x1b[2J\\x07\\xe2\\x80\\xae", shown)
                # Only the controls change: the lines are the lines.
                self.assertEqual(shown.count(b"\n"), piped.count(b"\n"))


def on_terminal(*command):
    """What a command prints when its standard output is a terminal (a pseudo-terminal here)."""
    leader, follower = pty.openpty()
    attributes = termios.tcgetattr(follower)
    attributes[1] &= ~termios.OPOST  # no \n -> \r\n, so the bytes compare
    termios.tcsetattr(follower, termios.TCSANOW, attributes)
    child = subprocess.Popen([str(c) for c in command], stdout=follower, stderr=subprocess.PIPE)
    os.close(follower)
    shown = bytearray()
    while True:
        try:
            piece = os.read(leader, 65536)
        except OSError:  # the terminal closes with the child
            break
        if not piece:
            break
        shown += piece
    os.close(leader)
    if child.wait() != 0:
        raise AssertionError(child.stderr.read().decode())
    return bytes(shown)


if __name__ == "__main__":
    unittest.main()
