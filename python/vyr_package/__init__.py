"""Application packages of the tiled accelerator, from Python.

Read a package with ``Application.read(data)`` or ``Application.read_file(path)``, look at its
records as attributes, build tile images and outputs as NumPy arrays, and turn a profiled run
into a ``ProfileReport`` (``to_records()``, ``to_pandas()``, ``summary()``, ``plot_timeline()``,
``plot_breakdown()``). ``PackageView.open(path)`` and
``PackageView.read(buffer)`` read a package in place, its segment data as read-only memoryviews
into the file or buffer, for loaders that should not copy. Failures raise ``PackageError``
(a ``ValueError``). The library's log events go to the ``logging`` logger ``"vyr_package"``.
"""

from . import _report_frames, _report_plots, _vyr_package
from ._vyr_package import *  # noqa: F401,F403  (the records, enumerations and functions)
from ._vyr_package import PackageError, PackageView, ProfileReport
from ._version import __version__

__all__ = [name for name in dir(_vyr_package) if not name.startswith("_")]

# Classes defined by the extension present themselves as members of this package.
for _name in __all__:
    _member = getattr(_vyr_package, _name)
    if isinstance(_member, type):
        try:
            _member.__module__ = __name__
        except (AttributeError, TypeError):
            pass


# The pandas and matplotlib views, written in Python over the columns built in C++.
ProfileReport.to_pandas = _report_frames.to_pandas
PackageView.plans_to_pandas = _report_frames.plans_to_pandas
ProfileReport.summary = _report_frames.summary
ProfileReport.plot_timeline = _report_plots.plot_timeline
ProfileReport.plot_breakdown = _report_plots.plot_breakdown
del _name, _member
