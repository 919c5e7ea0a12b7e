"""The two plots an analyst draws first from a profiled run, with matplotlib."""

# One colour per step kind, the same in both plots.
_KIND_COLOURS = {"Compute": "#4C72B0", "Exchange": "#DD8452", "Synchronization": "#55A868",
                 "Idle": "#C7C7C7"}


def _pyplot(method):
    try:
        import matplotlib.pyplot as pyplot
    except ImportError as error:
        raise ImportError(
            f"ProfileReport.{method}() needs matplotlib: install python3-matplotlib (Debian) "
            "or the matplotlib package") from error
    return pyplot


def _refuse(method, argument, expected, value):
    """The module's one-line argument error, checked before matplotlib is imported."""
    raise TypeError(f"ProfileReport.{method}(): {argument} must be {expected}, got "
                    f"{type(value).__name__}")


def _is_count(value):
    return isinstance(value, int) and not isinstance(value, bool)


def _refuse_negative(method, argument, value):
    raise ValueError(f"ProfileReport.{method}(): {argument} must be at least 0, got {value}")


# A label longer than this is cut in the middle, where names that share a prefix and a suffix
# (layer0.weight ... layer3.weight) still differ at both ends.
_LABEL_CHARS = 48


def _label(text):
    """A text from the report as matplotlib draws it literally: cut to a bound, and with every
    "$" escaped, since a pair of them would start mathtext ("cost $5 to $6")."""
    if len(text) > _LABEL_CHARS:
        half = (_LABEL_CHARS - 1) // 2
        text = text[:half] + "…" + text[-half:]
    return text.replace("$", r"\$")


def _axes(pyplot, ax, size):
    if ax is not None:
        return ax
    return pyplot.subplots(figsize=size, layout="constrained")[1]


def plot_timeline(self, tiles=16, ax=None):
    """Each tile's samples on the run's unwrapped timeline, coloured by step kind.

    ``tiles`` is how many tiles to draw (the first ones of the report), or a list of physical
    tile numbers. Times are in microseconds, or in cycles when clock_hz is 0. Returns the
    matplotlib Axes; draws on ``ax`` when given. Raises TypeError for a ``tiles`` that is
    neither, ValueError for a negative one, ImportError without matplotlib or pandas.
    """
    if not (_is_count(tiles) or (isinstance(tiles, (list, tuple))
                                 and all(_is_count(tile) for tile in tiles))):
        _refuse("plot_timeline", "tiles", "an int or a list of ints", tiles)
    if min([tiles] if isinstance(tiles, int) else tiles, default=0) < 0:
        _refuse_negative("plot_timeline", "tiles", tiles)
    pyplot = _pyplot("plot_timeline")
    frame = self.to_pandas()
    shown = (list(dict.fromkeys(frame["tile"]))[:tiles] if isinstance(tiles, int)
             else list(tiles))
    timed = self.clock_hz != 0
    start = "start_microseconds" if timed else "unwrapped_start_cycle"
    end = "end_microseconds" if timed else "unwrapped_end_cycle"
    ax = _axes(pyplot, ax, (10, 1.5 + 0.35 * len(shown)))
    for row, tile in enumerate(shown):
        samples = frame[frame["tile"] == tile]
        for kind, colour in _KIND_COLOURS.items():
            of_kind = samples[samples["kind"] == kind]
            spans = list(zip(of_kind[start], of_kind[end] - of_kind[start]))
            ax.broken_barh(spans, (row - 0.4, 0.8), facecolors=colour,
                           label=kind if row == 0 else None)
    ax.set_yticks(range(len(shown)), [f"tile {tile}" for tile in shown])
    ax.invert_yaxis()
    ax.set_xlabel("time from the run's first sample (µs)" if timed
                  else "cycles from the run's first sample")
    ax.set_title("Timeline")
    handles = [pyplot.Rectangle((0, 0), 1, 1, color=colour) for colour in _KIND_COLOURS.values()]
    ax.legend(handles, list(_KIND_COLOURS), loc="upper left", bbox_to_anchor=(1.01, 1),
              title="kind", frameon=False)
    return ax


def plot_breakdown(self, by="kernel", top=12, ax=None):
    """Where the run's cycles went: each group's share of all cycles as a horizontal bar, the
    largest at the top, coloured by the step kind that holds most of its cycles.

    ``by`` is "kernel", "operation", "kind" or "tile"; ``top`` groups are drawn and the rest
    gathered as "other". Returns the matplotlib Axes; draws on ``ax`` when given. Raises
    TypeError for a ``by`` or ``top`` of another type, ValueError for a negative ``top``,
    PackageError for an unknown ``by``, ImportError without matplotlib or pandas. Names are drawn
    as they are, never as mathtext, and those of over 48 characters are cut in the middle.
    """
    if not isinstance(by, str):
        _refuse("plot_breakdown", "by", "a str", by)
    if not _is_count(top):
        _refuse("plot_breakdown", "top", "an int", top)
    if top < 0:
        _refuse_negative("plot_breakdown", "top", top)
    pyplot = _pyplot("plot_breakdown")
    groups = self.summary(by=by)
    labels = [str(name) if str(name) else f"(no {by})" for name in groups[by]]
    shares = list(groups["share"] * 100)
    if len(labels) > top:
        labels, shares = labels[:top] + ["other"], shares[:top] + [sum(shares[top:])]
    dominant = {}
    if by != "kind":
        by_kind = self.summary(by=[by, "kind"])
        for name, kind in zip(by_kind[by], by_kind["kind"]):
            dominant.setdefault(str(name) if str(name) else f"(no {by})", kind)
    colours = [_KIND_COLOURS.get(label if by == "kind" else dominant.get(label), "#8C8C8C")
               for label in labels]
    ax = _axes(pyplot, ax, (8, 1.2 + 0.38 * len(labels)))
    bars = ax.barh(range(len(labels)), shares, color=colours)
    ax.bar_label(bars, [f"{share:.1f}%" for share in shares], padding=3)
    ax.set_yticks(range(len(labels)), [_label(label) for label in labels])
    ax.invert_yaxis()
    ax.set_xlim(0, max(shares, default=0) * 1.18 + 1)
    ax.set_xlabel("share of the run's cycles (%)")
    ax.set_title(f"Cycles by {by}")
    return ax
