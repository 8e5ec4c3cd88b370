#!/usr/bin/env python3
"""The event set as a user opens it: with xarray (Debian's python3-xarray and python3-netcdf4).

Runs stormwind batch and merge on two bundled storms and checks, with xarray alone, that the
event set decodes (dimensions, CF dates, frequencies) and that each event's intensity and gust are
its own storm file's strongest wind and gust at each place's own exposure placed on the catalog
grid by coordinates (0 where it did not reach), the land the union of the storm files', that the
gust over the wind is the exposure's gust factor (WMO/TD-No. 1555 Table 1.1: 1.30/1.11 over water,
1.45/1.17 to 1.75/1.28 over land), that each event's flags (synthetic, max_category, basin) decode
to their meanings, the category worked out here from the best track's winds, that the winds carry
their height as a coordinate, and that the return-period maps of the wind and of the gust are the
levels worked out here from the events.
Exit 77 (skipped) where xarray or its netCDF backend is missing.
"""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    import xarray as xr
    import netCDF4  # noqa: F401  (the backend xarray opens netCDF-4 with)
except ImportError as e:
    print(f"skipped: {e} (Debian packages python3-xarray and python3-netcdf4)")
    sys.exit(77)

exe, examples = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as d:
    catalog = os.path.join(d, "two.txt")
    with open(os.path.join(examples, "hurdat2_sample.txt")) as f:
        lines = f.read().splitlines()
    # Andrew 1992 and Ian 2022, the first and the fifth storm of the sample: neither one's grid
    # (the area its field reaches) holds the other's, so the catalog grid has cells neither reaches.
    starts = [i for i, l in enumerate(lines) if l.startswith("AL")]
    chosen = [starts[0], starts[4]]
    with open(catalog, "w") as f:
        for i in chosen:
            count = int(lines[i].split(",")[2])
            f.write("\n".join(lines[i:i + 1 + count]) + "\n")
    run = ["--res", "0.2", "--step", "3h"]
    out = os.path.join(d, "out")
    subprocess.run([exe, "batch", catalog, "-o", out] + run, check=True, stdout=subprocess.DEVNULL)
    subprocess.run([exe, "merge", catalog, "-o", out, "--years", "4", "--return-periods", "2,4"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ds = xr.open_dataset(os.path.join(out, "event_set.nc"))
    assert dict(ds.sizes)["event"] == 2, ds.sizes
    assert list(ds.event_name.values) == ["AL041992_ANDREW", "AL092022_IAN"], ds.event_name.values
    assert str(ds.date.values[0])[:16] == "1992-08-16T18:00", ds.date.values
    assert np.allclose(ds.frequency.values, 0.25)
    assert ds.intensity.attrs["units"] == "m s-1"

    # The flags, read as CF says: a value's meaning is the word of flag_meanings at its place in
    # flag_values.
    def meanings(var):
        words = dict(zip(var.attrs["flag_values"].tolist(), var.attrs["flag_meanings"].split()))
        return [words[int(v)] for v in var.values]

    # Saffir-Simpson from the strongest wind (kt) of each storm's lines in the file.
    def category(kt):
        return sum(kt >= t for t in (34, 64, 83, 96, 113, 137)) - 1

    peaks = []
    for i in chosen:
        count = int(lines[i].split(",")[2])
        peaks.append(max(int(l.split(",")[6]) for l in lines[i + 1:i + 1 + count]))
    names = ["tropical_depression", "tropical_storm"] + [f"category_{k}" for k in range(1, 6)]
    assert meanings(ds.synthetic) == ["historical", "historical"], ds.synthetic.values
    assert ds.synthetic.dtype == np.int8, ds.synthetic.dtype
    assert meanings(ds.max_category) == [names[category(kt) + 1] for kt in peaks], \
        (ds.max_category.values, peaks)
    assert meanings(ds.basin) == ["north_atlantic", "north_atlantic"], ds.basin.values
    assert float(ds.height) == 10 and ds.height.attrs["positive"] == "up"
    assert "height" in ds.intensity.coords and "height" in ds.point_intensity.coords

    assert "height" in ds.gust.coords and "height" in ds.point_gust.coords
    for var, name, averaging in [(ds.intensity, "wind_speed", "1 min"),
                                 (ds.gust, "wind_speed_of_gust", "3 s")]:
        assert var.attrs["standard_name"] == name and var.attrs["units"] == "m s-1", var.attrs
        assert var.attrs["averaging_period"] == averaging, var.attrs
        assert "open terrain" in var.attrs["exposure"], var.attrs
    assert ds.land.attrs["standard_name"] == "land_binary_mask" and ds.land.dtype == np.int8
    assert dict(zip(ds.land.attrs["flag_values"].tolist(),
                    ds.land.attrs["flag_meanings"].split())) == {0: "water", 1: "land"}

    # 0 where a storm did not reach, as a value: no fill value that xarray would mask, whether the
    # merge wrote the zeros or left the chunk unwritten (HDF5's fill value of the variable, 0).
    for var in (ds.intensity, ds.gust):
        assert "_FillValue" not in var.encoding and "_FillValue" not in var.attrs, var.encoding
        assert not np.isnan(var.values).any() and float(var.min()) == 0, var.name

    step = float(ds.latitude[1] - ds.latitude[0])
    covered = np.zeros(ds.land.shape, dtype=bool)
    land = np.zeros(ds.land.shape, dtype=np.int8)
    placed_land = []  # each storm's first row and column on the catalog grid, and its land
    for e, stem in enumerate(ds.event_name.values):
        storm = xr.open_dataset(os.path.join(out, "storms", stem + ".nc"))
        def placed(var):
            return var.isel(event=e).sel(latitude=storm.latitude, longitude=storm.longitude,
                                         method="nearest", tolerance=1e-6)
        for mine, own in [(ds.intensity, storm.max_wind_speed_site.fillna(0)),
                          (ds.gust, storm.max_wind_gust.fillna(0))]:
            assert np.array_equal(placed(mine).values, own.values), (stem, mine.name)
            # Nothing outside the storm's own grid.
            total = float(mine.isel(event=e).sum())
            assert abs(total - float(own.sum())) < 1e-3 * max(total, 1), (stem, mine.name, total)
        assert np.array_equal(ds.point_intensity.isel(event=e).values,
                              storm.point_max_wind_speed_site.fillna(0).values), stem
        assert np.array_equal(ds.point_gust.isel(event=e).values,
                              storm.point_max_wind_gust.fillna(0).values), stem
        i = round((float(storm.latitude[0]) - float(ds.latitude[0])) / step)
        k = round((float(storm.longitude[0]) - float(ds.longitude[0])) / step)
        here = (slice(i, i + storm.sizes["latitude"]), slice(k, k + storm.sizes["longitude"]))
        covered[here] = True
        land[here] = np.maximum(land[here], storm.land.values)
        placed_land.append((i, k, storm.land.values))
    # The land of every cell a storm covers is the union of the storms' land; 0 elsewhere.
    assert np.array_equal(ds.land.values, land)
    assert covered.sum() < covered.size and land.any()

    # The gust over the wind at each place: the gust factor of its exposure, the peak 3-second gust
    # over the peak 1-minute mean of an hour (Harper, Kepert and Ginger 2010, WMO/TD-No. 1555,
    # Table 1.1): at sea 1.30/1.11; over land between the off-sea 1.45/1.17 at the coast and the
    # in-land 1.75/1.28 as the flow adapts (the two maxima may come at different times: their
    # ratio stays between the two). Land as each storm's file has it: the two storms' files put a
    # cell on the coast (27.8 N, 82.4 W) on either side, at latitudes that differ in the last
    # bit, and the event set's land is the union. Float rounding: 1e-6.
    assert ((ds.intensity > 0) == (ds.gust > 0)).all()
    assert (ds.gust >= ds.intensity).all()
    over_land, over_water = [], []
    for e, (i, k, own_land) in enumerate(placed_land):
        wind = ds.intensity.isel(event=e).values[i:i + own_land.shape[0], k:k + own_land.shape[1]]
        gust = ds.gust.isel(event=e).values[i:i + own_land.shape[0], k:k + own_land.shape[1]]
        reached = wind > 0
        over_land.append(gust[reached & (own_land == 1)] / wind[reached & (own_land == 1)])
        over_water.append(gust[reached & (own_land == 0)] / wind[reached & (own_land == 0)])
    over_land, over_water = np.concatenate(over_land), np.concatenate(over_water)
    assert over_land.size > 1000 and over_water.size > 1000, (over_land.size, over_water.size)
    assert over_land.min() >= 1.45 / 1.17 - 1e-6 and over_land.max() <= 1.75 / 1.28 + 1e-6, \
        (over_land.min(), over_land.max())
    assert np.allclose(over_water, 1.30 / 1.11, rtol=1e-6, atol=0), \
        (over_water.min(), over_water.max())
    # Inland the flow has adapted: the open-terrain factor is reached.
    assert over_land.max() > 1.36, over_land.max()

    # Over 4 years, the 4-year wind is each cell's strongest event, the 2-year one its second; the
    # same of the gust; the gust's level at or above the wind's.
    rp = xr.open_dataset(os.path.join(out, "return_periods.nc"))
    for level, events in [(rp.return_period_wind, ds.intensity), (rp.return_period_gust, ds.gust),
                          (rp.point_return_period_wind, ds.point_intensity),
                          (rp.point_return_period_gust, ds.point_gust)]:
        assert np.allclose(level.sel(return_period=4).values, events.max(dim="event").values), \
            level.name
        assert np.allclose(level.sel(return_period=2).values, events.min(dim="event").values), \
            level.name
    assert (rp.return_period_gust >= rp.return_period_wind).all()
    assert (rp.point_return_period_gust >= rp.point_return_period_wind).all()
    assert rp.return_period_gust.attrs["standard_name"] == "wind_speed_of_gust"
print("ok")
