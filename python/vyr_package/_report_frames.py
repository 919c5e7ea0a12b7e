"""ProfileReport as pandas DataFrames: the samples, and where the run's cycles went."""

import warnings

import numpy


def _pandas(method):
    try:
        import pandas
    except ImportError as error:
        raise ImportError(
            f"{method}() needs pandas: install python3-pandas (Debian) "
            "or the pandas package") from error
    return pandas


def _frame(pandas, columns, order):
    """A DataFrame of NumPy columns, (codes, categories) pairs made categorical.

    pandas' constructor copies columns of one dtype into a block of its own; a frame of a million
    rows is mostly that copy. So the frame is first built the way pyarrow builds its frames: each
    column handed to pandas as a block of its own, without a copy. On a pandas where that path is
    missing or deprecated, the public constructor builds the same frame.
    """
    order = list(order)
    values = {}
    for name, column in columns.items():
        if isinstance(column, tuple):
            codes, categories = column
            column = pandas.Categorical.from_codes(codes, categories=categories)
        values[name] = column
    frame = _frame_of_blocks(pandas, values, order)
    if frame is None:
        frame = pandas.DataFrame(values, columns=order, copy=False)
    return frame


def _frame_of_blocks(pandas, values, order):
    """The frame with one block per column, or None where this pandas does not offer it."""
    try:
        from pandas.core.internals import BlockManager, api
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            blocks = []
            for place, name in enumerate(order):
                column = values[name]
                if isinstance(column, numpy.ndarray):
                    blocks.append(api.make_block(column.reshape(1, -1), placement=[place]))
                else:
                    blocks.append(api.make_block(column, placement=[place], ndim=2))
            rows = len(values[order[0]]) if order else 0
            manager = BlockManager(blocks, [pandas.Index(order), pandas.RangeIndex(rows)])
            from_manager = getattr(pandas.DataFrame, "_from_mgr", None)
            if from_manager is not None:
                return from_manager(manager, axes=manager.axes)
            return pandas.DataFrame(manager)
    except Exception:  # any change in pandas' internals: the public constructor serves
        return None


def to_pandas(self):
    """The report's samples as a pandas DataFrame, one row per sample (see to_records()).

    Built from to_columns(): numbers keep their NumPy dtypes, and kind, operation and kernel are
    categorical. Raises ImportError when pandas is not installed (Debian: python3-pandas).
    """
    return _frame(_pandas("to_pandas"), self.to_columns(), self.columns)


def plans_to_pandas(self):
    """Every step of the package's profiling plans as a pandas DataFrame, one row per step.

    Built from plan_columns(), without a record per step: numbers keep their NumPy dtypes, and
    kind, operation and kernel are categorical. Raises ImportError when pandas is not installed.
    """
    columns = self.plan_columns()
    return _frame(_pandas("plans_to_pandas"), columns, columns.keys())


def summary(self, by="kernel"):
    """Where the run's cycles went, as a pandas DataFrame, the most cycles first.

    ``by`` is one of "kernel", "operation", "kind" and "tile", or a list of them. One column per
    key, then samples, cycles (their total), share (of all the run's cycles, 0 to 1),
    mean_cycles (per sample) and microseconds (the total; NaN when clock_hz is 0). Raises
    PackageError for an unknown or repeated key, TypeError for a ``by`` of another type,
    ImportError without pandas.
    """
    if not (isinstance(by, str) or (isinstance(by, (list, tuple))
                                    and all(isinstance(key, str) for key in by))):
        raise TypeError("ProfileReport.summary(): by must be a str or a list of str, got "
                        f"{type(by).__name__}")
    pandas = _pandas("summary")
    keys = [by] if isinstance(by, str) else list(by)
    return pandas.DataFrame(self._summary_columns(keys))
