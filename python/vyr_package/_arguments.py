"""Call errors that fit Python: one line naming the function and its signature.

The extension checks each argument itself, naming it and the type it expects. What would be
left to pybind11, a wrong number of arguments or an unknown keyword, makes it raise a TypeError
listing the repr of every argument given, which may be a whole package and takes a second to
make at 16 MB. So each function of the module is wrapped: the call's shape is checked against
the signature the extension writes on the docstring's first line, before the call, and refused
in one line quoting that signature.
"""

import ast
import functools
import inspect
import re

_PYBIND_CALL_ERROR = re.compile(r"incompatible (function|constructor) arguments")
_SIGNATURE = re.compile(r"^\w+\((.*)\)( -> .*)?$")

# Methods whose arguments are never refused: wrapping them would only cost time.
_UNWRAPPED = {"__repr__", "__str__", "__eq__", "__hash__"}


def _split_parameters(text):
    """The parameters of a signature line, split at the commas outside brackets."""
    parts, depth, current = [], 0, ""
    for char in text:
        depth += char in "[(" and 1 or (char in "])" and -1 or 0)
        if char == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += char
    if current.strip():
        parts.append(current.strip())
    return parts


def _default(text):
    try:
        return ast.literal_eval(text.strip())
    except (ValueError, SyntaxError):
        return None


def _parameters(line, method):
    """inspect.Parameters of a signature line, or None when the docstring has none."""
    match = _SIGNATURE.match(line)
    if not match:
        return None
    kind = inspect.Parameter.POSITIONAL_OR_KEYWORD
    parameters = [inspect.Parameter("self", kind)] if method else []
    for part in _split_parameters(match.group(1)):
        if part == "*":
            kind = inspect.Parameter.KEYWORD_ONLY
            continue
        name = re.match(r"\**(\w+)", part).group(1)
        if part.startswith("**"):
            parameters.append(inspect.Parameter(name, inspect.Parameter.VAR_KEYWORD))
        elif part.startswith("*"):
            parameters.append(inspect.Parameter(name, inspect.Parameter.VAR_POSITIONAL))
            kind = inspect.Parameter.KEYWORD_ONLY
        else:
            default = _default(part.split("=", 1)[1]) if "=" in part else inspect.Parameter.empty
            parameters.append(inspect.Parameter(name, kind, default=default))
    return parameters


class _Shape:
    """What calls the signature admits, checked in a few steps on each call."""

    def __init__(self, parameters):
        self.signature = inspect.Signature(parameters)
        kinds = {p.kind for p in parameters}
        self.any_positional = inspect.Parameter.VAR_POSITIONAL in kinds
        self.any_keyword = inspect.Parameter.VAR_KEYWORD in kinds
        self.positional = [p.name for p in parameters
                           if p.kind == inspect.Parameter.POSITIONAL_OR_KEYWORD]
        self.keywords = {p.name for p in parameters if p.kind in (
            inspect.Parameter.POSITIONAL_OR_KEYWORD, inspect.Parameter.KEYWORD_ONLY)}
        self.required = {p.name for p in parameters if p.default is inspect.Parameter.empty
                         and p.kind not in (inspect.Parameter.VAR_POSITIONAL,
                                            inspect.Parameter.VAR_KEYWORD)}

    def problem(self, args, kwargs):
        """Why the call does not fit, or None."""
        fits = ((len(args) <= len(self.positional) or self.any_positional)
                and (self.any_keyword or all(k in self.keywords for k in kwargs))
                and self.required <= set(self.positional[:len(args)]) | kwargs.keys())
        if fits:
            return None
        try:
            self.signature.bind(*args, **kwargs)
        except TypeError as error:
            return str(error)
        return None


def _checked(function, owner, method):
    """`owner` is the class of a method or static method, None for a module function."""
    name = f"{owner.__name__}.{function.__name__}" if owner else function.__name__
    line = (function.__doc__ or "").split("\n", 1)[0].strip()
    parameters = _parameters(line, method)
    shape = _Shape(parameters) if parameters is not None else None

    def refused(reason):
        return TypeError(f"{name}(): {reason}; it takes {line or '(...)'}")

    @functools.wraps(function)
    def call(*args, **kwargs):
        reason = shape.problem(args, kwargs) if shape else None
        if reason:
            raise refused(reason)
        if method and not isinstance(args[0], owner):
            article = "an" if owner.__name__[0] in "AEIOU" else "a"
            raise refused(f"self must be {article} {owner.__name__}, got "
                          f"{type(args[0]).__name__}")
        try:
            return function(*args, **kwargs)
        except TypeError as error:
            # What the signature admits but pybind11 still refuses (self of another class).
            if not _PYBIND_CALL_ERROR.search(str(error)):
                raise
        raise refused("the arguments do not fit")
    call.__qualname__ = name
    if shape:
        call.__signature__ = shape.signature  # what help() and inspect show
    return call


def _native(function):
    return type(function).__name__ == "builtin_function_or_method"


def check_calls(cls):
    """Wraps the class's methods and static methods that the extension defines, in place."""
    for name, member in list(vars(cls).items()):
        if name in _UNWRAPPED:
            continue
        if isinstance(member, staticmethod) and _native(member.__func__):
            setattr(cls, name, staticmethod(_checked(member.__func__, cls, False)))
        elif type(member).__name__ == "instancemethod":
            setattr(cls, name, _checked(member.__func__, cls, True))


def check_function(function):
    """The module-level function, wrapped."""
    return _checked(function, None, False)
