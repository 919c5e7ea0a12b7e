#!/usr/bin/env python3
"""Writes the bundled example: package.json (the tool's JSON form of a small four-tile program)
and run-output.bin (the runtime output buffer of one profiled run of it), and, for the demo's
comparisons, package-changed-weight.json (the same program with one weight changed) and
run-output-slower.bin (a second run in which the kernel conv3x3_u8 takes 20 % longer).

The program: an image classifier split over four tiles. Tiles 0 and 1 receive the input image,
all four hold convolution weights, tile 3 produces the logits, and every tile records the cycle
counter at each boundary of its profiling plan into the "profile.cycles" output.
"""
import copy
import json
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent
BASE = 0x4C000
TILES = [0, 1, 2, 3]


def hexaddr(value):
    return f"0x{value:x}"


def code_bytes(tile, length):
    # Deterministic stand-in for machine code: a recognisable pattern per tile.
    return bytes((tile * 37 + i * 11) & 0xFF for i in range(length)).hex()


def tile_image(tile):
    code = 96 + 16 * tile
    return {
        "physical_tile": tile,
        "entry_point": hexaddr(BASE),
        "command_address": hexaddr(BASE + 0x100),
        "diagnostic_address": hexaddr(BASE + 0x200),
        "segments": [
            {"address": hexaddr(BASE), "memory_size": 0x400, "data": code_bytes(tile, code), "flags": 5},
            {"address": hexaddr(BASE + 0x1000), "memory_size": 0x800, "data": "00" * 8 + "ff" * 8, "flags": 6},
            {"address": hexaddr(BASE + 0x4000), "memory_size": 0x2000, "data": "", "flags": 2},
        ],
    }


def region(tile, address, file_offset, size):
    return {"tile": tile, "tile_address": hexaddr(address), "file_offset": file_offset, "size": size}


STEP_SHAPES = {
    0: [("Exchange", "operation.0", "multicast"), ("Compute", "operation.1", "conv3x3_u8"),
        ("Synchronization", "operation.1", "barrier"), ("Compute", "operation.2", "relu_u8"),
        ("Idle", "", "")],
    1: [("Exchange", "operation.0", "multicast"), ("Compute", "operation.1", "conv3x3_u8"),
        ("Synchronization", "operation.1", "barrier"), ("Compute", "operation.2", "relu_u8")],
    2: [("Exchange", "operation.0", "gather"), ("Compute", "operation.3", "matmul_f32"),
        ("Synchronization", "operation.3", "barrier")],
    3: [("Exchange", "operation.0", "gather"), ("Compute", "operation.3", "matmul_f32"),
        ("Exchange", "operation.4", "reduce"), ("Compute", "operation.5", "softmax_f32"),
        ("Synchronization", "operation.5", "barrier"), ("Idle", "", "")],
}


def plan(tile):
    steps = []
    for index, (kind, operation, kernel) in enumerate(STEP_SHAPES[tile]):
        step = {
            "local_index": index, "phase": index // 2, "epoch": 1, "operation": operation,
            "kind": kind, "kernel": kernel,
            "metadata": [{"name": "reason", "value": "OperatorKernel" if kind == "Compute" else "Layout"}],
            "exchange_activities": [], "exchange_event_cycles": 0,
        }
        if kind == "Exchange":
            step["exchange_activities"] = [
                {"fanout": 2, "paired": True, "kind": "Send", "start_cycle": 4, "end_cycle": 40},
                {"fanout": 2, "paired": True, "kind": "Receive", "start_cycle": 10, "end_cycle": 52},
                {"fanout": 1, "paired": False, "kind": "PartnerBusy", "start_cycle": 0, "end_cycle": 8},
            ]
            step["exchange_event_cycles"] = 60
        steps.append(step)
    return {"physical_tile": tile, "steps": steps}


def cycles_binding():
    slices, offset = [], 0
    for tile in TILES:
        size = 4 * (len(STEP_SHAPES[tile]) + 1)
        slices.append(region(tile, BASE + 0x6000, offset, size))
        offset += size
    return {"name": "profile.cycles", "dtype": "u32", "shape": [offset // 4], "slices": slices}


package = {
    "compiler_version": "vyrc 0.4.2",
    "tiles": [tile_image(t) for t in TILES],
    "inputs": [{"name": "image", "dtype": "u8", "shape": [1, 32, 32],
                "slices": [region(0, BASE + 0x2000, 0, 512), region(1, BASE + 0x2000, 512, 512)]}],
    "outputs": [
        {"name": "logits", "dtype": "f32", "shape": [10], "slices": [region(3, BASE + 0x3000, 0, 40)]},
        cycles_binding(),
    ],
    "weights": [{"name": "conv.weight", "dtype": "f32", "shape": [16, 3, 3],
                 "slices": [region(t, BASE + 0x5000, 144 * t, 144) for t in TILES]}],
    "host_exchange": {
        "startup_mark": 1, "command_page": 0, "command_offset": 0,
        "pages": [{"index": 0, "size": 4096}, {"index": 1, "size": 65536}],
        "attach_order": [0, 1],
        "calls": [
            {"name": "load_image", "command": 2, "phases": 4, "invocations": 1,
             "inputs": [{"page": 1, "page_offset": 0, "file_offset": 0, "size": 256},
                        {"page": 1, "page_offset": 256, "file_offset": 256, "size": 256},
                        {"page": 1, "page_offset": 512, "file_offset": 512, "size": 512}],
             "outputs": [], "input_batch_ends": [2, 3], "output_batch_ends": []},
            {"name": "fetch_logits", "command": 3, "phases": 1, "invocations": 4,
             "inputs": [], "outputs": [{"page": 1, "page_offset": 4096, "file_offset": 0, "size": 40}],
             "input_batch_ends": [], "output_batch_ends": [1]},
        ],
    },
    "entry_points": [{"name": "main", "command": 1, "external_syncs": 0},
                     {"name": "warmup", "command": 7, "external_syncs": 1}],
    "device_config_writes": [{"offset": "0x4018", "value": "0xc000000d"}, {"offset": "0x401c", "value": 1}],
    "profile_tiles": [plan(t) for t in TILES],
    "debug_symbols": [{"name": "kernel_main", "address": hexaddr(BASE)},
                      {"name": "conv3x3_u8", "address": hexaddr(BASE + 0x40)}],
    "debug_regions": [{"physical_tile": 4294967295, "address": hexaddr(BASE), "size": 0x400,
                       "name": "linked executable"},
                      {"physical_tile": 3, "address": hexaddr(BASE + 0x3000), "size": 40, "name": "logits"}],
}

# The run's output buffer: the logits, then each tile's counter record, back to back.
logits = struct.pack("<10f", *[0.5 - 0.1 * i for i in range(10)])
durations = {"Exchange": 620, "Compute": 4100, "Synchronization": 130, "Idle": 45}


def run_output(slower_kernel=None, factor=1.0):
    records = b""
    for tile in TILES:
        counter = 0xFFFFF000 + 900 * tile  # tiles 2 and 3 wrap their 32-bit counter mid-run
        values = [counter & 0xFFFFFFFF]
        for index, (kind, _, kernel) in enumerate(STEP_SHAPES[tile]):
            cycles = durations[kind] + 97 * index + 13 * tile
            counter += round(cycles * factor) if kernel == slower_kernel else cycles
            values.append(counter & 0xFFFFFFFF)
        records += struct.pack(f"<{len(values)}I", *values)
    return logits + records


def with_changed_weight(package):
    # The weights of tile 0 lie 0x1000 bytes into its third segment, which the original leaves
    # zero-filled; the copy gives the first weight the value 0.25.
    changed = copy.deepcopy(package)
    changed["tiles"][0]["segments"][2]["data"] = (bytes(0x1000) + struct.pack("<f", 0.25)).hex()
    return changed


(HERE / "package.json").write_text(json.dumps(package, indent=2) + "\n")
(HERE / "run-output.bin").write_bytes(run_output())
(HERE / "package-changed-weight.json").write_text(
    json.dumps(with_changed_weight(package), indent=2) + "\n")
(HERE / "run-output-slower.bin").write_bytes(run_output("conv3x3_u8", 1.2))
