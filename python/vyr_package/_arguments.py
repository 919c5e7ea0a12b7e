"""Call errors that fit Python: one line naming the function and its signature.

The extension checks each argument itself, naming it and the type it expects. What is left to
pybind11, a wrong number of arguments or an unknown keyword, raises a TypeError listing the
repr of every argument given, which may be a whole package. Each function of the module is
wrapped so that such an error becomes one line quoting the signature instead.
"""

import functools
import re

_PYBIND_CALL_ERROR = re.compile(r"incompatible (function|constructor) arguments")

# Methods whose arguments are never refused: wrapping them would only cost time.
_UNWRAPPED = {"__repr__", "__str__", "__eq__", "__hash__", "__getattribute__", "__setattr__"}


def _signature(function):
    """The first line of the docstring, where the extension writes the signature."""
    doc = getattr(function, "__doc__", None) or ""
    return doc.split("\n", 1)[0].strip() or f"{function.__name__}(...)"


def _checked(function, owner, method):
    name = f"{owner}.{function.__name__}" if owner else function.__name__
    signature = _signature(function)
    bound = 1 if method else 0  # self is not the caller's argument

    @functools.wraps(function)
    def call(*args, **kwargs):
        try:
            return function(*args, **kwargs)
        except TypeError as error:
            if not _PYBIND_CALL_ERROR.search(str(error)):
                raise
            message = (f"{name}() got {max(len(args) - bound, 0)} positional and {len(kwargs)} "
                       f"keyword arguments that do not fit; it takes {signature}")
        raise TypeError(message)
    return call


def _native(function):
    return type(function).__name__ == "builtin_function_or_method"


def check_calls(cls):
    """Wraps the class's methods and static methods that the extension defines, in place."""
    for name, member in list(vars(cls).items()):
        if name in _UNWRAPPED:
            continue
        if isinstance(member, staticmethod) and _native(member.__func__):
            setattr(cls, name, staticmethod(_checked(member.__func__, cls.__name__, False)))
        elif type(member).__name__ == "instancemethod":
            setattr(cls, name, _checked(member.__func__, cls.__name__, True))


def check_function(function):
    """The module-level function, wrapped."""
    return _checked(function, None, False)
