#!/usr/bin/env python3
"""report-plots.py REPORT DIR: the timeline and breakdown of a profile report as DIR/timeline.png
and DIR/breakdown.png, with the vyr_package module's plot_timeline() and plot_breakdown().

Without matplotlib it says so and exits 0: the pictures are optional, the demo goes on.
"""

import sys
from pathlib import Path

import vyr_package as vp


def main(report_path, directory):
    try:
        import matplotlib
    except ImportError:
        print("report-plots: matplotlib is not installed (Debian: python3-matplotlib); "
              "no pictures drawn")
        return 0
    matplotlib.use("Agg")
    import matplotlib.pyplot as pyplot

    report = vp.ProfileReport.read_file(report_path)
    for name, draw in [("timeline", lambda: report.plot_timeline()),
                       ("breakdown", lambda: report.plot_breakdown(by="kernel"))]:
        axes = draw()
        path = Path(directory) / f"{name}.png"
        axes.figure.savefig(path, dpi=110)
        pyplot.close(axes.figure)
        print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: report-plots.py REPORT DIR")
    sys.exit(main(*sys.argv[1:]))
