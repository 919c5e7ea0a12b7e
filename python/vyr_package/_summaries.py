"""One-screen summaries of packages and profile reports, as text and as HTML for notebooks.

The facts come from the library (what a package's tiles, tensors and plans hold, where a run's
cycles went); this module only lays them out. Every list is cut to SHOWN items and every name to
NAME_CHARS characters, so a summary is bounded whatever the package.
"""

import html
import math

SHOWN = 8
NAME_CHARS = 60
SHAPE_DIMS = 8


def _name(text):
    text = text if len(text) <= NAME_CHARS else text[:NAME_CHARS] + "..."
    return repr(text)


def _bare(text):
    """A text from a file shown bare (a dtype): cut as names are, and every character a terminal
    would act on escaped as repr escapes it."""
    text = text if len(text) <= NAME_CHARS else text[:NAME_CHARS] + "..."
    return "".join(char if char.isprintable() else repr(char)[1:-1] for char in text)


def _bytes(total):
    """A byte total; None stands for one that does not fit in 64 bits."""
    return f"more than {2**64 - 1} bytes" if total is None else f"{total} bytes"


def _runs(runs, total):
    text = ", ".join(str(a) if a == b else f"{a}-{b}" for a, b in runs)
    return text + (f", ... ({total} runs)" if total > len(runs) else "")


def _shape(dims, ndim):
    shown = [str(d) for d in dims[:SHAPE_DIMS]]
    if ndim > len(shown):
        shown.append(f"... ({ndim} dims)")
    return "[" + ", ".join(shown) + "]"


def _kinds(counts):
    return ", ".join(f"{count} {kind}" for kind, count in counts.items())


def _package_lines(kind, facts):
    """The summary as (heading, [rows]) sections, each row a list of cells."""
    count = facts["tile_count"]
    sections = [(f"{kind}: {count} tiles ({_runs(facts['tile_runs'], facts['tile_run_count'])}), "
                 f"{facts['segments']} segments, {facts['data_bytes']} data bytes, "
                 f"{facts['image_bytes']} image bytes, compiler {_name(facts['compiler_version'])}",
                 [])]
    if facts["tiles"]:
        heading = "memory per tile"
        if count > len(facts["tiles"]):
            heading += (f": images from {facts['image_bytes_min']} to {facts['image_bytes_max']} "
                        f"bytes; the {len(facts['tiles'])} largest")
        rows = [[f"tile {tile}", f"{segments} segments", f"{data} data bytes",
                 "no image" if image is None else f"image {image} bytes"]
                for tile, segments, data, image in facts["tiles"]]
        sections.append((heading, rows))
    counts = facts["tensor_counts"]
    heading = "tensors: " + ", ".join(f"{n} {kind}s ({_bytes(size)})"
                                      for kind, (n, size) in counts.items())
    total = sum(n for n, _ in counts.values())
    if total > len(facts["tensors"]):
        heading += f"; the {len(facts['tensors'])} largest"
    rows = [[kind, _name(name), _bare(dtype), _shape(dims, ndim),
             "extent overflows" if extent is None else f"{extent} bytes", f"{slices} slices"]
            for kind, name, dtype, dims, ndim, extent, slices in facts["tensors"]]
    sections.append((heading, rows))
    names = ", ".join(_name(n) for n in facts["entry_points"])
    more = ", ..." if facts["entry_point_count"] > len(facts["entry_points"]) else ""
    sections.append((f"entry points: {facts['entry_point_count']}"
                     + (f": {names}{more}" if names else ""), []))
    steps = _kinds(facts["steps_by_kind"])
    sections.append((f"profiling plans: {facts['profile_plans']}, {facts['profile_steps']} steps"
                     + (f" ({steps})" if steps else "")
                     + f", {facts['exchange_activities']} exchange activities", []))
    sections.append((f"host exchange: {facts['host_pages']} pages, {facts['host_calls']} calls",
                     []))
    return sections


def _microseconds(value):
    return "" if value is None or math.isnan(value) else f"{value:.3f} us"


def _report_lines(report):
    kinds = report._summary_columns(["kind"])
    tiles = len(report._summary_columns(["tile"])["tile"])
    samples = int(sum(kinds["samples"]))
    cycles = int(sum(kinds["cycles"]))
    clock = f"{report.clock_hz} Hz" if report.clock_hz else "an unknown clock"
    heading = (f"ProfileReport: {tiles} tiles with samples, {samples} samples, {cycles} cycles "
               f"at {clock}")
    rows = [[kind, f"{int(n)} samples", f"{int(c)} cycles", f"{share * 100:.1f}%",
             _microseconds(float(us))]
            for kind, n, c, share, us in zip(kinds["kind"], kinds["samples"], kinds["cycles"],
                                            kinds["share"], kinds["microseconds"])]
    return [(heading, []), ("cycles by step kind", rows[:SHOWN])]


def _text(sections):
    lines = []
    for heading, rows in sections:
        lines.append(heading)
        widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))] if rows else []
        for row in rows:
            lines.append("  " + "  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())
    return "\n".join(lines) + "\n"


def _html(sections):
    parts = ['<div class="vyr-package-summary">']
    for heading, rows in sections:
        parts.append(f"<p><b>{html.escape(heading)}</b></p>")
        if rows:
            body = "".join("<tr>" + "".join(f"<td>{html.escape(cell)}</td>" for cell in row)
                           + "</tr>" for row in rows)
            parts.append(f"<table>{body}</table>")
    parts.append("</div>")
    return "".join(parts)


def package_summary(self):
    """A summary that fits one screen whatever the package, as text.

    The tiles (their numbers as ranges), the memory each tile uses (every tile when there are
    few, else the range of image sizes and the largest), the tensors with dtype, shape and
    extent (the largest when there are many), the entry points, the profiling plans' steps by
    kind and the host exchange. Raises PackageError on a closed PackageView.
    """
    return _text(_package_lines(type(self).__name__, self._summary_facts(SHOWN)))


def package_html(self):
    """The summary() as HTML, which notebooks show for the object."""
    return _html(_package_lines(type(self).__name__, self._summary_facts(SHOWN)))


def report_summary_text(self):
    """A summary of the report that fits one screen, as text.

    The tiles with samples, the samples, the run's cycles and clock, and the cycles by step kind
    (samples, cycles, share of the run, time). summary() gives the same totals, and others, as a
    pandas DataFrame.
    """
    return _text(_report_lines(self))


def report_html(self):
    """The summary_text() as HTML, which notebooks show for the report."""
    return _html(_report_lines(self))
