"""Every public name says what it does, in the module's own words, and is in the type stubs."""

import ast
import inspect
import pathlib
import shutil

import pytest

import vyr_package as vp
from conftest import EXAMPLES

STUBS = pathlib.Path(vp.__file__).with_name("__init__.pyi")


def _public_classes():
    return [getattr(vp, name) for name in vp.__all__ if inspect.isclass(getattr(vp, name))]


def _members(cls):
    """The class's own public methods and properties (those of list, enum and Exception aside)."""
    inherited = set()
    for base in cls.__mro__[1:]:
        if base.__module__ in ("builtins", "enum"):
            inherited |= set(vars(base))
    return {name: member for name, member in vars(cls).items()
            if (not name.startswith("_") or name in ("__init__", "_repr_html_"))
            and name not in inherited and (callable(member) or isinstance(member, property)
                                           or isinstance(member, staticmethod))}


def _stub_names():
    tree = ast.parse(STUBS.read_text(encoding="utf-8"))
    names = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            names[node.name] = {getattr(item, "name", None) or getattr(
                getattr(item, "target", None), "id", None) or getattr(
                getattr(item, "targets", [None])[0], "id", None) for item in node.body}
        elif isinstance(node, ast.FunctionDef):
            names[node.name] = set()
        elif isinstance(node, (ast.AnnAssign, ast.Assign)):
            target = node.target if isinstance(node, ast.AnnAssign) else node.targets[0]
            names[target.id] = set()
    return names


def test_every_public_name_has_a_docstring_in_the_modules_own_words():
    assert vp.__doc__
    for name in vp.__all__:
        member = getattr(vp, name)
        assert (member.__doc__ or "").strip(), name
        assert "C++" not in member.__doc__, name
        if inspect.isclass(member) and not issubclass(member, BaseException):
            for attribute, value in _members(member).items():
                doc = inspect.getdoc(getattr(member, attribute)) or ""
                assert doc.strip(), f"{name}.{attribute}"
                assert "C++" not in doc, f"{name}.{attribute}"


def test_native_methods_start_with_their_signature():
    # The call check reads it, and help() shows it in Python's types.
    for cls in (vp.Application, vp.PackageView, vp.ProfileReport):
        for name, member in _members(cls).items():
            function = getattr(cls, name)
            if isinstance(member, property) or not hasattr(function, "__wrapped__"):
                continue
            first_line = function.__doc__.split("\n", 1)[0]
            assert first_line.startswith(f"{name}(") and " -> " in first_line, first_line


def test_every_public_name_and_member_is_in_the_stubs():
    stubs = _stub_names()
    assert "__version__" in stubs
    for name in vp.__all__:
        assert name in stubs, name
        member = getattr(vp, name)
        if inspect.isclass(member) and not issubclass(member, BaseException):
            missing = set(_members(member)) - stubs[name] - {"__init__"}
            assert not missing, f"{name}: {sorted(missing)}"
    assert "-> object" not in STUBS.read_text(encoding="utf-8")


def test_the_typing_example_runs(tmp_path):
    import typing_example

    package = tmp_path / "example.vpkg"
    vp.from_json((EXAMPLES / "package.json").read_text(encoding="utf-8")).write_file(package)
    shutil.copy(EXAMPLES / "run-output.bin", tmp_path)
    text = typing_example.describe(package, (tmp_path / "run-output.bin").read_bytes())
    assert text.startswith("Application: 4 tiles") and text.endswith("0")


@pytest.mark.parametrize("cls", [vp.Application, vp.PackageView, vp.ProfileReport])
def test_help_renders(cls):
    import pydoc

    text = pydoc.render_doc(cls, renderer=pydoc.plaintext)
    assert "read(" in text and "C++" not in text
