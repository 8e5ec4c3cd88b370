// One storm from its best track to its footprint, the way stormwind's commands run it: the track
// prepared at a step and checked that it can run, the storm model along it, the grid (the area its
// field reaches, or a box), and the winds on the grid and at the points.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stormwind/error.hpp"
#include "stormwind/footprint.hpp"
#include "stormwind/intensity.hpp"
#include "stormwind/prepare.hpp"
#include "tracks/storm.hpp"

namespace stormwind {

// A box of the grid, degrees east and north: -360 <= west, east <= 360, -90 <= south < north <=
// 90, at most 360 degrees wide; east < west crosses the 180th meridian.
struct GridBox {
  double west = 0, south = 0, east = 0, north = 0;
  // The east edge in the frame of the west edge (past it by up to 360 degrees).
  double east_from_west() const { return east > west ? east : east + 360; }
};

// The cells of `box` at `res` degrees: on whole multiples of res, west to east (continuing past
// 180 east across the date line), never the same meridian twice (a box 360 degrees wide holds its
// west edge once). A box that holds no cell centre has 0 rows or columns.
LatLonGrid box_grid(const GridBox& box, double res);
// The box as the storm files record it: "W,S,E,N", each number in its shortest exact form.
std::string box_text(const GridBox& box);

// How a storm is run: the settings of one storm's footprint.
struct FootprintSettings {
  double step_s = 3600;  // the prepared track's step, s
  Intensity intensity = Intensity::wind;
  double resolution_deg = 0.05;
  std::optional<GridBox> box;  // none: the area the storm's field reaches (reach_grid)
  unsigned threads = 0;        // 0: the CPUs this process may use
  bool fields = false;         // also the wind at every time
  Stages stages;               // the best-track stages modelled (prepare); empty: all
};

// The prepared track of `storm` at `step_s`. Throws TrackCannotRun naming `file` and the line of
// the storm when it cannot be run: no usable fix or a gap of too many times (prepare's refusals),
// or fewer than two distinct times ("storm X has one fix: a track needs two to move").
PreparedTrack runnable_track(const tracks::Storm& storm, const std::string& file, double step_s,
                             const Stages& stages = {});

// The footprint of `track` with `settings`: the storm model at every time (then `model_done()`,
// when given), the winds on the grid and at `points`. A storm whose field reaches no cell centre
// has no grid cells: with `empty_grid` its footprint has none, else that throws
// std::runtime_error "<file>: the grid has no cells". The footprint's settings record the step, the
// resolution, the intensity method and the grid ("auto" or the box). With a cache (the storms of
// one run), the grid's and the points' exposures come from it.
Footprint storm_footprint(const PreparedTrack& track, const std::string& file,
                          const FootprintSettings& settings, const std::vector<Point>& points,
                          bool empty_grid, const std::function<void()>& model_done = {},
                          ExposureCache* cache = nullptr);

}  // namespace stormwind
