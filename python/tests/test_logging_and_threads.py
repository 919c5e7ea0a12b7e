"""The library's events in Python's logging, and several threads using the module at once."""

import logging
from concurrent.futures import ThreadPoolExecutor

import vyr_package as vp

TRACE = 5


def _events(caplog):
    return [(record.levelno, record.getMessage()) for record in caplog.records
            if record.name == "vyr_package"]


def test_events_reach_logging_with_their_fields(package, caplog):
    data = package.write()
    with caplog.at_level(logging.INFO, logger="vyr_package"):
        vp.Application.read(data)
    assert _events(caplog) == [(logging.INFO, "reading application package"),
                               (logging.INFO, "application package read")]
    read_event = caplog.records[-1]
    assert (read_event.tiles, read_event.compiler) == (2, "0.1.0")

    caplog.clear()
    with caplog.at_level(TRACE, logger="vyr_package"):
        package.tile_image(1)
    [image_event] = caplog.records
    assert (image_event.levelno, image_event.physical_tile, image_event.image_bytes) == (TRACE, 1, 8)
    assert image_event.load_base == "0x4c000"


def test_nothing_is_emitted_below_the_loggers_level(package, caplog):
    data = package.write()
    with caplog.at_level(logging.WARNING, logger="vyr_package"):
        vp.Application.read(data)
        package.tile_image(0)
    assert _events(caplog) == []


def test_threads_read_and_share_packages(package):
    data = package.write()
    shared = vp.Application.read(data)

    def work(_):
        read = vp.Application.read(data)
        return read == package, shared.tile_image(1).tolist(), shared.write() == data

    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(work, range(64)))
    assert results == [(True, [1, 2, 3, 4, 0, 0, 0, 0], True)] * 64


# Run in a fresh interpreter whose code has not imported NumPy: the first NumPy-returning calls are
# made by several threads at once. A hang is cut short by the timeout and fails the test.
_FIRST_ARRAYS_AT_ONCE = r"""
import sys, threading
sys.path[:0] = {path!r}
import vyr_package as vp
from conftest import small_package
data = small_package().write()
app = vp.Application.read(data)
view = vp.PackageView.read(data)
output = bytes(8)
calls = [lambda: app.tile_image(0), lambda: app.output("values", output),
         lambda: view.tile_image(1), lambda: app.tile_image(1)]
start = threading.Barrier(len(calls))
def run(call):
    start.wait()
    call()
threads = [threading.Thread(target=run, args=(call,)) for call in calls]
for thread in threads: thread.start()
for thread in threads: thread.join()
print("done")
"""


def test_first_arrays_from_several_threads_at_once():
    import os
    import pathlib
    import subprocess
    import sys
    path = [str(pathlib.Path(__file__).parent)] + [p for p in sys.path if p]
    for attempt in range(5):
        done = subprocess.run([sys.executable, "-c", _FIRST_ARRAYS_AT_ONCE.format(path=path)],
                              capture_output=True, text=True, timeout=60, env=os.environ)
        assert (done.returncode, done.stdout) == (0, "done\n"), (attempt, done.stderr)
