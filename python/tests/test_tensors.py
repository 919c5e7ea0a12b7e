"""Bindings' values read from the package through their slices, as NumPy arrays."""

import numpy as np
import pytest

import vyr_package as vp


def _weights_package():
    """A f32 weight split across two tiles; the second half lies in a segment's zeroed tail."""
    values = np.arange(1, 5, dtype="<f4")
    return vp.Application(
        tiles=[vp.TileImage(physical_tile=0, segments=[
                   vp.Segment(address=0x4c000, memory_size=16, data=values[:2].tobytes())]),
               vp.TileImage(physical_tile=1, segments=[
                   vp.Segment(address=0x4c000, memory_size=16, data=values[2:].tobytes())])],
        weights=[vp.Binding(name="conv1.w", dtype="f32", shape=[2, 3], slices=[
            vp.RegionSlice(tile=0, tile_address=0x4c000, file_offset=0, size=12),
            vp.RegionSlice(tile=1, tile_address=0x4c000, file_offset=12, size=12)])])


@pytest.mark.parametrize("reader", ["application", "view"])
def test_tensor_gathers_slices_across_tiles(reader):
    app = _weights_package()
    package = app if reader == "application" else vp.PackageView.read(app.write())
    weight = package.tensor("conv1.w")
    assert weight.dtype == np.dtype("<f4")
    np.testing.assert_array_equal(weight, [[1, 2, 0], [3, 4, 0]])
    weight[0, 0] = 9  # the array owns its bytes: the package is untouched
    np.testing.assert_array_equal(package.tensor("conv1.w")[0], [1, 2, 0])


def test_tensor_errors_name_the_problem():
    app = _weights_package()
    with pytest.raises(vp.PackageError, match=r"no binding named conv1\.x; nearest: conv1\.w"):
        app.tensor("conv1.x")
    app.weights[0].dtype = "complex64"
    with pytest.raises(vp.PackageError, match="has no array type"):
        app.tensor("conv1.w")
    app.weights[0].dtype = "f32"
    app.weights[0].slices[1].size = 20
    with pytest.raises(vp.PackageError, match="lies outside the tile's image"):
        app.tensor("conv1.w")


def test_tensor_that_reads_the_same_memory_over_and_over_is_refused():
    """A few kilobytes of package cannot ask for hundreds of megabytes of array."""
    window = 0x9c000
    app = vp.Application(
        tiles=[vp.TileImage(physical_tile=0, segments=[
            vp.Segment(address=0x4c000, memory_size=window)])],
        weights=[vp.Binding(name="w", dtype="u8", shape=[1000, window], slices=[
            vp.RegionSlice(tile=0, tile_address=0x4c000, file_offset=i * window, size=window)
            for i in range(1000)])])
    view = vp.PackageView.read(app.write())
    for package in (app, view):
        with pytest.raises(vp.PackageError, match=r"binding w: its slices read 638976000 bytes "
                                                  r"from 638976 distinct bytes of tile memory"):
            package.tensor("w")
