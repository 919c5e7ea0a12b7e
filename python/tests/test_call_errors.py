"""Wrong arguments raise one line naming the function, the argument and the type expected,
never an argument's repr; whole floats count as ints where a count or frequency is expected."""

import pathlib

import numpy
import pytest

import vyr_package as vp

# (call on the example package and run output, exception, the message's start or a part of it)
WRONG_CALLS = [
    (lambda app, run: app.profile_report(run, clock_hz=app), TypeError,
     "Application.profile_report(): clock_hz must be an int (or a float with no fractional "
     "part), got Application"),
    (lambda app, run: app.profile_report(run, clock_hz=1.5), ValueError,
     "Application.profile_report(): clock_hz must be a whole number, got 1.5"),
    (lambda app, run: app.profile_report(run, clock_hz=float("nan")), ValueError,
     "clock_hz must be a whole number, got nan"),
    (lambda app, run: app.profile_report(run, clock_hz=-1), ValueError,
     "clock_hz must be from 0 to 18446744073709551615, got -1"),
    (lambda app, run: app.profile_report(run, clock_hz=10 ** 5000), ValueError,
     "clock_hz must be from 0 to 18446744073709551615, got an int of 16610 bits"),
    (lambda app, run: app.profile_report(run, clock_hz=True), TypeError,
     "clock_hz must be an int (or a float with no fractional part), got bool"),
    (lambda app, run: app.profile_report(app, 1), TypeError,
     "Application.profile_report(): run_output must be a contiguous bytes-like object"),
    (lambda app, run: app.profile_report("run-output.bin", 1), TypeError,
     "got str; a path names a file: pass its bytes (pathlib.Path(path).read_bytes())"),
    (lambda app, run: app.profile_report(run), TypeError,
     "Application.profile_report(): missing a required argument: 'clock_hz'; it takes "
     "profile_report(run_output: bytes-like, clock_hz: int) -> ProfileReport"),
    (lambda app, run: app.output("logits", run, True), TypeError,
     "Application.output(): too many positional arguments; it takes output(name: str, "
     "run_output: bytes-like, *, raw: bool = False) -> numpy.ndarray"),
    (lambda app, run: vp.PackageView.open(path="x", mapped=False), TypeError,
     "PackageView.open(): got an unexpected keyword argument 'mapped'"),
    (lambda app, run: vp.Application.write(run), TypeError,
     "Application.write(): self must be an Application, got bytes; it takes write() -> bytes"),
    (lambda app, run: app.tile_image(app), TypeError,
     "Application.tile_image(): physical_tile must be an int"),
    (lambda app, run: app.tile_image(2 ** 32), ValueError,
     "Application.tile_image(): physical_tile must be from 0 to 4294967295, got 4294967296"),
    (lambda app, run: app.output(app, run), TypeError,
     "Application.output(): name must be a str, got Application"),
    (lambda app, run: app.output("logits", run, raw=1), TypeError,
     "Application.output(): raw must be a bool, got int"),
    (lambda app, run: app.tensor(b"logits"), TypeError,
     "Application.tensor(): name must be a str, got bytes"),
    (lambda app, run: app.output_binding(None), TypeError,
     "Application.output_binding(): name must be a str, got NoneType"),
    (lambda app, run: vp.Application.read("x.vpkg"), TypeError,
     "Application.read(): data must be a contiguous bytes-like object (bytes, bytearray, "
     "memoryview, NumPy array), got str; to read a file, use Application.read_file(path)"),
    (lambda app, run: vp.Application.read(pathlib.Path("x.vpkg")), TypeError,
     "got PosixPath; to read a file, use Application.read_file(path)"),
    (lambda app, run: vp.ProfileReport.read("x.report"), TypeError,
     "got str; to read a file, use ProfileReport.read_file(path)"),
    (lambda app, run: vp.PackageView.read("x.vpkg"), TypeError,
     "got str; to read a file, use PackageView.open(path)"),
    (lambda app, run: vp.PackageView.open(app), TypeError,
     "PackageView.open(): path must be a path (str, bytes or os.PathLike), got Application"),
    (lambda app, run: vp.PackageView.open("x.vpkg", map="yes"), TypeError,
     "PackageView.open(): map must be a bool, got str"),
    (lambda app, run: vp.Application.read_file(run), ValueError,
     "Application.read_file(): path holds a NUL byte, which no path can"),
    (lambda app, run: vp.ProfileReport.read_file("x" * 5000), ValueError,
     "ProfileReport.read_file(): path is 5000 bytes long; the system allows 4095"),
    (lambda app, run: app.write_file(3), TypeError,
     "Application.write_file(): path must be a path (str, bytes or os.PathLike), got int"),
    (lambda app, run: vp.to_json(run), TypeError,
     "to_json(): app must be an Application, got bytes"),
    (lambda app, run: vp.from_json(app), TypeError, "from_json(): text must be a str, got "
                                                     "Application"),
    (lambda app, run: vp.from_json(pathlib.Path("package.json")), TypeError,
     "from_json(): text must be a str, got PosixPath; from_json takes the JSON text: pass "
     "pathlib.Path(path).read_text()"),
    (lambda app, run: vp.Segment(app), TypeError,
     "Segment.__init__(): too many positional arguments; it takes __init__(**fields) -> None"),
    (lambda app, run: vp.Segment(address=2 ** 200), ValueError,
     "Segment.address: expected an int from 0 to 4294967295, got an int of 201 bits"),
    (lambda app, run: vp.diff(app, run), TypeError, "diff() compares two Application or "
                                                     "PackageView objects, not bytes"),
]


@pytest.mark.parametrize("call, error, text", WRONG_CALLS)
def test_wrong_arguments_raise_one_line_without_reprs(example, call, error, text):
    app, run = example
    with pytest.raises(error) as raised:
        call(app, run)
    message = str(raised.value)
    assert text in message
    assert "\n" not in message and "Invoked with" not in message and len(message) < 400
    assert not isinstance(raised.value, vp.PackageError)


def test_a_path_given_as_json_text_points_to_reading_the_file():
    with pytest.raises(vp.PackageError) as raised:
        vp.from_json("examples/package.json")
    assert str(raised.value).startswith("the text is not JSON but looks like a file's path (")
    assert str(raised.value).endswith("from_json takes the JSON text: pass "
                                      "pathlib.Path(path).read_text()")
    with pytest.raises(vp.PackageError) as raised:
        vp.from_json('{"tiles": 3}')
    assert "looks like a file's path" not in str(raised.value)


@pytest.mark.parametrize("clock", [1.5e9, numpy.float64(1.5e9), numpy.uint64(1_500_000_000),
                                   numpy.int32(1_500_000_000)])
def test_whole_numbers_of_any_numeric_type_are_counts(example, clock):
    app, run = example
    assert app.profile_report(run, clock_hz=clock) == app.profile_report(run, 1_500_000_000)
    assert (app.tile_image(numpy.int16(3)) == app.tile_image(3.0)).all()
