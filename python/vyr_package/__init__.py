"""Application packages of the tiled accelerator, from Python.

Read a package with ``Application.read(data)`` or ``Application.read_file(path)``, look at its
records as attributes, build tile images and outputs as NumPy arrays, and turn a profiled run
into a ``ProfileReport`` (``to_records()``, ``to_pandas()``, ``summary()``, ``plot_timeline()``,
``plot_breakdown()``). ``summary()`` of a package, and ``summary_text()`` of a report, fit one
screen; notebooks show the same as HTML. ``PackageView.open(path)`` and
``PackageView.read(buffer)`` read a package in place, its segment data as read-only memoryviews
into the file or buffer, for loaders that should not copy. Failures raise ``PackageError``
(a ``ValueError``; for a file that cannot be read or written, also the matching ``OSError``).
The library's log events go to the ``logging`` logger ``"vyr_package"``.
"""

from . import _arguments, _report_frames, _report_plots, _summaries, _vyr_package
from ._vyr_package import *  # noqa: F401,F403  (the records, enumerations and functions)
from ._vyr_package import Application, PackageError, PackageView, ProfileReport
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


# Calls with arguments that do not fit raise one line quoting the signature, never the
# arguments' reprs.
for _name in __all__:
    _member = getattr(_vyr_package, _name)
    if isinstance(_member, type) and not issubclass(_member, BaseException):
        _arguments.check_calls(_member)
    elif callable(_member) and type(_member).__name__ == "builtin_function_or_method":
        globals()[_name] = _arguments.check_function(_member)

# The pandas and matplotlib views, written in Python over the columns built in C++.
ProfileReport.to_pandas = _report_frames.to_pandas
PackageView.plans_to_pandas = _report_frames.plans_to_pandas
ProfileReport.summary = _report_frames.summary
ProfileReport.plot_timeline = _report_plots.plot_timeline
ProfileReport.plot_breakdown = _report_plots.plot_breakdown

# One-screen summaries, as text and as what notebooks show, over the facts the library counts.
Application.summary = PackageView.summary = _summaries.package_summary
Application._repr_html_ = PackageView._repr_html_ = _summaries.package_html
ProfileReport.summary_text = _summaries.report_summary_text
ProfileReport._repr_html_ = _summaries.report_html
del _name, _member
