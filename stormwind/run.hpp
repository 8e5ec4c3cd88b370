// From a prepared track to its footprint: the storm model at every time (in sequence, each time
// warm-started from the one before), then the winds at every grid cell and point, on the CPUs this
// process may use. The bytes of the result do not depend on the number of threads.
#pragma once

#include <string>
#include <vector>

#include "stormwind/footprint.hpp"
#include "stormwind/intensity.hpp"

namespace stormwind {

struct Options {
  Intensity intensity = Intensity::wind;
  double resolution_deg = 0.05;  // of the default grid
  bool fields = false;           // also the wind at every time
  unsigned threads = 0;          // 0: the CPUs this process may use
  model::StormModelSettings model;
};

// The storm model at every time of the track: the fixes first, in order (each fix's size fitted
// to its wind radii where usable, else from the climatology: stormwind/size.hpp), then the times
// between them with their outer profiles interpolated. Intensity::pressure needs a pressure at
// every time (a time without one falls back to the wind); it takes the climatological size.
std::vector<Solved> solve_track(const PreparedTrack& track, const Options& options);

// The grid over the area the storm's field reaches: every cell within, at some time, the radius
// out to which the surface wind (SurfaceWind: the model's field, continued beyond its grid)
// reaches 10 m/s at some azimuth, at most field_cap_m (the same radius limits the evaluation:
// beyond it a place counts as not reached), at `resolution_deg`, aligned to whole multiples of it.
// The warnings of a solved track, one line each: a time's note, and one line for each run of
// consecutive times whose peak could not be brought to the best track's (storm, first and last
// time, how many, the ranges of the peaks, the best track's winds and the speeds, m/s).
std::vector<std::string> time_warnings(const PreparedTrack& track,
                                       const std::vector<Solved>& solved);

LatLonGrid reach_grid(const PreparedTrack& track, const std::vector<Solved>& solved,
                      double resolution_deg);

// The swath of `grid` with its exposure `e` (grid_exposure), on `threads` threads (at least 1),
// with `fields` the wind at every time; `cell_times`, when given, receives the number of cell-times
// evaluated (those within each time's reach along the rows). The grid-wind kernel: per time the
// centre's trigonometry and the columns' longitude differences, per row its latitude's, per cell
// the haversine distance, the bearing and the direction at the cell from their sines and cosines
// (no angle formed), the wind from the model's harmonics (mapping::wind_at, the radial bracket from
// the grid's formula) and beyond the model's grid the tabulated profile decay; the direction only
// where it is needed (a new maximum, a cell on land, the fields).
Swath grid_swath(const PreparedTrack& track, const std::vector<Solved>& solved,
                 const LatLonGrid& grid, const SiteExposure& e, bool fields, unsigned threads,
                 std::size_t* cell_times = nullptr);

// The swaths of `grid` and `points`, and with options.fields the winds at every time. With a
// cache, the grid's and the points' exposures come from it (made there once for the storms that
// share them), else they are made here.
Footprint footprint(const PreparedTrack& track, const std::vector<Solved>& solved,
                    const LatLonGrid& grid, const std::vector<Point>& points,
                    const Options& options, ExposureCache* cache = nullptr);

}  // namespace stormwind
