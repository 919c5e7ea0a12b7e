"""check_installed_module.py VERSION EXAMPLES_DIR: the vyr_package module that this interpreter
imports is an installed one, complete and working: run from outside the source tree."""

import pathlib
import sys

import vyr_package as vp


def main(version, examples):
    package_dir = pathlib.Path(vp.__file__).parent
    assert package_dir.is_relative_to(sys.prefix), f"{package_dir} is not installed in {sys.prefix}"
    assert vp.__version__ == version, f"__version__ {vp.__version__}, expected {version}"
    # Type checkers find the stubs and the marker beside the module.
    for name in ("py.typed", "__init__.pyi"):
        assert (package_dir / name).is_file(), f"{name} is missing from {package_dir}"
    app = vp.from_json((examples / "package.json").read_text(encoding="utf-8"))
    report = app.profile_report((examples / "run-output.bin").read_bytes(), clock_hz=1_500_000_000)
    assert report.to_records(), "the example's report has no samples"
    print(f"vyr_package {vp.__version__} from {package_dir}: the example's report has "
          f"{len(report.to_records())} samples")


if __name__ == "__main__":
    main(sys.argv[1], pathlib.Path(sys.argv[2]))
