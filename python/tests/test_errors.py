"""Every kind of PackageError, with its attributes, and hostile input failing quickly."""

import errno

import pytest

import vyr_package as vp
from conftest import hostile_inputs


def _differing_offset(one, other):
    assert len(one) == len(other)
    [offset] = [i for i, (a, b) in enumerate(zip(one, other)) if a != b]
    return offset


def _report(kind):
    step = vp.ProfileStep(kind=kind)
    return vp.ProfileReport(tiles=[vp.TileProfile(samples=[vp.CycleSample(step=step)])]).write()


def test_schema_enum_error_carries_the_value():
    # Two reports that differ only in a step's kind locate the kind in the message.
    data = bytearray(_report(vp.StepKind.Compute))
    data[_differing_offset(data, _report(vp.StepKind.Idle))] = 9
    with pytest.raises(vp.PackageError) as raised:
        vp.ProfileReport.read(data)
    error = raised.value
    assert (error.kind, error.value, error.valid_up_to) == ("SchemaEnum", 9, None)
    assert error.message == "enumeration value 9 is not in the schema"
    assert error.field_path == "tiles[0].samples[0].step.kind"
    assert str(error) == "tiles[0].samples[0].step.kind: enumeration value 9 is not in the schema"


def test_utf8_error_carries_where(package):
    package.compiler_version = "vyrc-ZZ"
    data = package.write().replace(b"vyrc-ZZ", b"vyrc-\xff\xfe")
    with pytest.raises(vp.PackageError) as raised:
        vp.Application.read(data)
    error = raised.value
    assert (error.kind, error.valid_up_to, error.error_len, error.value) == ("Utf8", 5, 1, None)
    assert error.field_path == "compiler_version"
    assert isinstance(error, ValueError)


def test_invalid_error_is_the_rule_word_for_word():
    with pytest.raises(vp.PackageError) as raised:
        vp.Application().write()
    assert (raised.value.kind, str(raised.value)) == ("Invalid", "application has no tiles")
    assert raised.value.field_path is None


@pytest.mark.parametrize("read_file", [vp.Application.read_file, vp.ProfileReport.read_file,
                                       vp.PackageView.open,
                                       lambda path: vp.PackageView.open(path, map=False)])
def test_io_errors_name_the_path(tmp_path, read_file):
    absent = tmp_path / "absent.vpkg"
    with pytest.raises(vp.PackageError) as raised:
        read_file(absent)
    assert (raised.value.kind, raised.value.errno) == ("Io", errno.ENOENT)
    assert str(absent) in str(raised.value)
    with pytest.raises(vp.PackageError, match="directory"):
        read_file(tmp_path)


def test_output_past_the_run_output_is_refused(package):
    with pytest.raises(vp.PackageError, match="runtime output holds 7 bytes, but output values"):
        package.output("values", bytes(7))
    with pytest.raises(vp.PackageError, match="application has no absent output binding"):
        package.output_binding("absent")


def test_hostile_input_raises_package_error(package):
    valid = package.write()
    for data in hostile_inputs(valid):
        try:
            read = vp.Application.read(data)
        except vp.PackageError as error:
            assert error.kind in ("Capnp", "Utf8", "SchemaEnum", "Invalid")
            continue
        read.validate()  # what reads is valid
    with pytest.raises(vp.PackageError) as raised:
        vp.ProfileReport.read(b"\x00\x00\x00\x00\xff\xff\xff\x1f")
    assert raised.value.kind == "Capnp"
    with pytest.raises(TypeError, match="bytes-like"):
        vp.Application.read("not bytes")


@pytest.mark.parametrize("byte", [0xFF, 0xC3, 0x80])
def test_messages_quoting_bytes_that_are_not_utf8(package, byte):
    # The message layer quotes the byte that should end a text: here one that is not UTF-8.
    data = bytearray(package.write())
    terminator = data.index(b"0.1.0\x00") + 5
    data[terminator] = byte
    for read in (vp.Application.read, vp.PackageView.read):
        with pytest.raises(vp.PackageError) as raised:
            read(bytes(data))
        assert raised.value.kind == "Capnp"
        assert f"\\x{byte:02x}" in raised.value.message
        assert f"\\x{byte:02x}" in str(raised.value)
