"""Application packages of the tiled accelerator, from Python.

Read a package with ``Application.read(data)`` or ``Application.read_file(path)``, look at its
records as attributes, build tile images and outputs as NumPy arrays, and turn a profiled run
into a ``ProfileReport`` (``to_records()``, ``to_pandas()``). ``PackageView.open(path)`` and
``PackageView.read(buffer)`` read a package in place, its segment data as read-only memoryviews
into the file or buffer, for loaders that should not copy. Failures raise ``PackageError``
(a ``ValueError``). The library's log events go to the ``logging`` logger ``"vyr_package"``.
"""

from . import _vyr_package
from ._vyr_package import *  # noqa: F401,F403  (the records, enumerations and functions)
from ._vyr_package import PackageError, ProfileReport

__all__ = [name for name in dir(_vyr_package) if not name.startswith("_")]

# Classes defined by the extension present themselves as members of this package.
for _name in __all__:
    _member = getattr(_vyr_package, _name)
    if isinstance(_member, type):
        try:
            _member.__module__ = __name__
        except (AttributeError, TypeError):
            pass


def _to_pandas(self):
    """The report's samples as a pandas DataFrame, one row per sample (see to_records()).

    Raises ImportError when pandas is not installed (Debian: python3-pandas).
    """
    try:
        import pandas
    except ImportError as error:
        raise ImportError(
            "ProfileReport.to_pandas() needs pandas: install python3-pandas (Debian) "
            "or the pandas package") from error
    return pandas.DataFrame.from_records(self.to_records(), columns=list(ProfileReport.columns))


ProfileReport.to_pandas = _to_pandas
del _name, _member
