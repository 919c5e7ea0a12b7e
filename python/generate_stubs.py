"""Writes the type stubs of the vyr_package module (__init__.pyi) from the built module itself.

The record classes carry their field names and types (__vyr_fields__, __vyr_field_types__), so
the stubs follow the record descriptions without being edited by hand.

    generate_stubs.py OUTPUT
"""

import enum
import sys

# The built package, not the sources beside this script.
del sys.path[0]
import vyr_package  # noqa: E402

HEADER = '''"""Type stubs of vyr_package, generated from the built module by python/generate_stubs.py."""

import enum
import mmap
import os
from types import TracebackType
from typing import Any, Generic, Iterator, NamedTuple, Optional, Type, TypeVar, Union, overload

import numpy
import numpy.typing

BytesLike = Union[bytes, bytearray, memoryview, numpy.ndarray, mmap.mmap]
PathLike = Union[str, bytes, os.PathLike]

__version__: str

class PackageError(ValueError):
    kind: str
    message: str
    valid_up_to: Optional[int]
    error_len: Optional[int]
    value: Optional[int]
    capnp_kind: Optional[str]
    errno: Optional[int]
    field_path: Optional[str]

class RecordList(list[Any]):
    pass

_T = TypeVar("_T")

class FrozenList(Generic[_T]):
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> _T: ...
    @overload
    def __getitem__(self, index: slice) -> list[_T]: ...
    def __iter__(self) -> Iterator[_T]: ...
    def __eq__(self, other: object) -> bool: ...

class Difference:
    @property
    def path(self) -> str: ...
    @property
    def change(self) -> str: ...
    @property
    def a(self) -> Any: ...
    @property
    def b(self) -> Any: ...
    @property
    def a_length(self) -> int: ...
    @property
    def b_length(self) -> int: ...
    @property
    def differing_bytes(self) -> int: ...
    @property
    def compared_bytes(self) -> int: ...
    @property
    def first_offset(self) -> int: ...
    def __eq__(self, other: object) -> bool: ...

class OutputBinding(NamedTuple):
    binding: Binding
    base: int

class TileGeometry(NamedTuple):
    load_base: int
    image_size: int
'''

# What Application and PackageView both answer.
QUERIES = '''
    def tile_image(self, physical_tile: int) -> numpy.typing.NDArray[numpy.uint8]: ...
    def tile_image_geometry(self, physical_tile: int) -> TileGeometry: ...
    def output_binding(self, name: str) -> OutputBinding: ...
    def output(self, name: str, run_output: BytesLike, *, raw: bool = False) -> numpy.typing.NDArray[Any]: ...
    def tensor(self, name: str) -> numpy.typing.NDArray[Any]: ...
    def profile_report(self, run_output: BytesLike, clock_hz: int | float) -> ProfileReport: ...
    def summary(self) -> str: ...
    def _repr_html_(self) -> str: ...
'''

METHODS = {
    "Binding": '''
    def byte_len(self) -> int: ...''',
    "Application": '''
    @staticmethod
    def read(data: BytesLike) -> Application: ...
    @staticmethod
    def read_file(path: PathLike) -> Application: ...
    @staticmethod
    def read_frozen(data: BytesLike) -> FrozenApplication: ...
    @staticmethod
    def read_frozen_file(path: PathLike) -> FrozenApplication: ...
    def write(self) -> bytes: ...
    def write_file(self, path: PathLike, *, replace_linked: bool = False) -> int: ...
    def validate(self) -> None: ...''' + QUERIES,
    "ProfileReport": '''
    columns: tuple[str, ...]
    @staticmethod
    def read(data: BytesLike) -> ProfileReport: ...
    @staticmethod
    def read_file(path: PathLike) -> ProfileReport: ...
    @staticmethod
    def read_frozen(data: BytesLike) -> FrozenProfileReport: ...
    @staticmethod
    def read_frozen_file(path: PathLike) -> FrozenProfileReport: ...
    def write(self) -> bytes: ...
    def write_file(self, path: PathLike, *, replace_linked: bool = False) -> int: ...
    def to_records(self) -> list[dict[str, Any]]: ...
    def to_columns(self) -> dict[str, Any]: ...
    def to_csv(self) -> str: ...
    def to_jsonl(self) -> str: ...
    def to_pandas(self) -> Any: ...
    def summary(self, by: str | list[str] = "kernel") -> Any: ...
    def summary_text(self) -> str: ...
    def _repr_html_(self) -> str: ...
    def plot_timeline(self, tiles: int | list[int] = 16, ax: Any = None) -> Any: ...
    def plot_breakdown(self, by: str = "kernel", top: int = 12, ax: Any = None) -> Any: ...
''',
}

FUNCTIONS = '''
def to_json(app: Application) -> str: ...
def from_json(text: str) -> Application: ...
def diff(a: Application | PackageView, b: Application | PackageView) -> list[Difference]: ...
def validate_host_batch_ends(call: HostCall | FrozenHostCall, direction: str, ends: list[int],
                             slice_count: int) -> None: ...
'''


def read_only_property(name, annotation):
    return f"    @property\n    def {name}(self) -> {annotation}: ..."


def record_stub(cls):
    fields = list(zip(cls.__vyr_fields__, cls.__vyr_field_types__))
    lines = [f"class {cls.__name__}:"]
    if cls.__vyr_read_only__:
        lines += [read_only_property(name, annotation) for name, annotation in fields]
        if cls.__name__.startswith("Frozen"):
            lines.append(f"    def thaw(self) -> {cls.__name__.removeprefix('Frozen')}: ...")
            lines.append("    def __eq__(self, other: object) -> bool: ...")
    else:
        arguments = ", ".join(f"{name}: {annotation} = ..." for name, annotation in fields)
        lines += [f"    {name}: {annotation}" for name, annotation in fields]
        lines.append(f"    def __init__(self, *, {arguments}) -> None: ...")
        lines.append("    def __eq__(self, other: object) -> bool: ...")
    return "\n".join(lines) + METHODS.get(cls.__name__, "") + "\n"


def package_view_stub():
    """PackageView has Application's fields but its tiles, read-only, and TileViews as tiles."""
    application = vyr_package.Application
    lines = ["class PackageView:",
             read_only_property("metadata", "Application"),
             read_only_property("tiles", "list[TileView]"),
             read_only_property("closed", "bool")]
    lines += [read_only_property(name, annotation)
              for name, annotation in zip(application.__vyr_fields__,
                                          application.__vyr_field_types__)
              if name != "tiles"]
    return "\n".join(lines) + '''
    @staticmethod
    def open(path: PathLike, map: bool = True) -> PackageView:
        """Maps the file (map=False reads it). A file shortened while mapped makes calls raise
        PackageError "<path>: changed while being read"; segment data are memoryviews into the
        mapping, which, as with numpy.memmap, fault (SIGBUS) when read past the new end."""
    @staticmethod
    def read(data: BytesLike) -> PackageView: ...
    def tile_image_into(self, physical_tile: int, out: BytesLike) -> None: ...
    def to_application(self) -> Application: ...
    def plan_columns(self) -> dict[str, Any]: ...
    def plans_to_pandas(self) -> Any: ...
    def close(self) -> None: ...
    def __enter__(self) -> PackageView: ...
    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> bool: ...''' + QUERIES


def enum_stub(cls):
    members = "\n".join(f"    {member.name} = {member.value}" for member in cls)
    return f"class {cls.__name__}(enum.Enum):\n{members}\n"


def main(output):
    parts = [HEADER]
    for name in vyr_package.__all__:
        member = getattr(vyr_package, name)
        if isinstance(member, type) and issubclass(member, enum.Enum):
            parts.append(enum_stub(member))
        elif hasattr(member, "__vyr_fields__"):
            parts.append(record_stub(member))
        elif member is vyr_package.PackageView:
            parts.append(package_view_stub())
    parts.append(FUNCTIONS)
    with open(output, "w", encoding="utf-8") as stub:
        stub.write("\n".join(parts))


if __name__ == "__main__":
    main(sys.argv[1])
