"""A small program written against the public API, which mypy checks against the stubs (the
python_typing test); run, it goes the analyst's road on a package given on the command line."""

import pathlib
import sys

import numpy
import numpy.typing

import vyr_package as vp


def describe(path: pathlib.Path, run_output: bytes) -> str:
    app: vp.Application = vp.Application.read_file(path)
    with vp.PackageView.open(path, map=False) as view:
        assert view.summary() == app.summary().replace("Application", "PackageView", 1)
        geometry: vp.TileGeometry = view.tile_image_geometry(view.tiles[0].physical_tile)
    image: numpy.typing.NDArray[numpy.uint8] = app.tile_image(app.tiles[0].physical_tile)
    assert len(image) == geometry.image_size
    report: vp.ProfileReport = app.profile_report(run_output, clock_hz=1.5e9)
    written: int = report.write_file(path.with_suffix(".report"))
    again = vp.ProfileReport.read_file(path.with_suffix(".report"))
    assert again == report and written > 0
    try:
        vp.Application.read_file(path.with_suffix(".absent"))
    except FileNotFoundError as error:
        assert isinstance(error, vp.PackageError) and error.filename
    frozen: vp.FrozenApplication = vp.Application.read_frozen_file(path)
    kernels: set[str] = {step.kernel for plan in frozen.profile_tiles for step in plan.steps}
    assert frozen.thaw() == app and len(kernels) > 0 and frozen.tiles[0:1][0] == frozen.tiles[0]
    changes: list[vp.Difference] = vp.diff(app, vp.Application.read(app.write()))
    return app.summary() + report.summary_text() + str(len(changes))


if __name__ == "__main__":
    print(describe(pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).read_bytes()))
