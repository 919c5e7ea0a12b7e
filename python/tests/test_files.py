"""Files: read_file and write_file for packages and reports, PackageView.open, any path-like,
writes all or nothing, and failures that are both PackageError and the matching OSError."""

import errno
import os
import pathlib

import pytest

import vyr_package as vp

PATH_FORMS = [str, os.fsencode, pathlib.Path]


@pytest.mark.parametrize("form", PATH_FORMS)
def test_packages_and_reports_round_trip_through_files(example, tmp_path, form):
    app, run = example
    report = app.profile_report(run, clock_hz=1.5e9)
    package_path, report_path = tmp_path / "a.vpkg", tmp_path / "a.report"
    assert app.write_file(form(package_path)) == package_path.stat().st_size
    assert report.write_file(form(report_path)) == report_path.stat().st_size
    assert report_path.read_bytes() == report.write()
    assert vp.Application.read_file(form(package_path)) == app
    assert vp.ProfileReport.read_file(form(report_path)) == report
    for mapped in (True, False):
        with vp.PackageView.open(form(package_path), map=mapped) as view:
            assert view.to_application() == app


def test_a_failed_write_leaves_the_old_file_and_nothing_else(example, tmp_path):
    app, _ = example
    target = tmp_path / "kept.vpkg"
    target.write_bytes(b"old bytes")
    broken = vp.Application.read(app.write())
    broken.tiles = []
    with pytest.raises(vp.PackageError, match="application has no tiles"):
        broken.write_file(target)
    assert target.read_bytes() == b"old bytes"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.vpkg"]


@pytest.mark.parametrize("record", [vp.ProfileReport(clock_hz=7), "package"])
def test_a_file_with_other_names_is_replaced_only_when_asked(example, tmp_path, record):
    record = example[0] if record == "package" else record
    first, second = tmp_path / "first", tmp_path / "second"
    first.write_bytes(b"old")
    os.link(first, second)
    with pytest.raises(vp.PackageError, match=r"other name\(s\).*pass replace_linked=True"):
        record.write_file(second)
    assert second.read_bytes() == b"old"
    record.write_file(second, replace_linked=True)
    assert first.read_bytes() == b"old" and second.read_bytes() == record.write()
    with pytest.raises(TypeError, match="replace_linked"):
        record.write_file(second, replace_linked="yes")


def _absent(tmp_path):
    return tmp_path / "absent" / "x.vpkg"


def _unreadable(tmp_path):
    if os.geteuid() == 0:
        pytest.skip("root reads any file")
    path = tmp_path / "locked.vpkg"
    path.write_bytes(b"")
    path.chmod(0)
    return path


# (what to do with a path, the path, the OSError subclass and errno expected)
FILE_FAILURES = [
    (vp.Application.read_file, _absent, FileNotFoundError, errno.ENOENT),
    (vp.ProfileReport.read_file, _absent, FileNotFoundError, errno.ENOENT),
    (vp.PackageView.open, _absent, FileNotFoundError, errno.ENOENT),
    (vp.Application.read_file, lambda tmp: tmp, IsADirectoryError, errno.EISDIR),
    (lambda path: vp.PackageView.open(path, map=False), lambda tmp: tmp, IsADirectoryError,
     errno.EISDIR),
    (lambda path: vp.ProfileReport().write_file(path), _absent, FileNotFoundError, errno.ENOENT),
    (lambda path: vp.ProfileReport().write_file(path), lambda tmp: tmp, IsADirectoryError,
     errno.EISDIR),
    (vp.Application.read_file, _unreadable, PermissionError, errno.EACCES),
]


@pytest.mark.parametrize("action, where, os_error, number", FILE_FAILURES)
def test_file_failures_are_os_errors_naming_the_file(tmp_path, action, where, os_error, number):
    path = where(tmp_path)
    for given in (str(path), path):
        with pytest.raises(os_error) as raised:
            action(given)
        error = raised.value
        assert isinstance(error, vp.PackageError) and error.kind == "Io"
        assert (error.errno, error.filename) == (number, str(path))
        assert error.strerror == os.strerror(number)
        assert str(path) in str(error)
