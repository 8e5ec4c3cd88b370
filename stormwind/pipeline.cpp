#include "stormwind/pipeline.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "stormwind/prepare.hpp"
#include "stormwind/run.hpp"

namespace stormwind {

namespace {

std::string text(double v) {
  char b[32];
  const auto r = std::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}

}  // namespace

LatLonGrid box_grid(const GridBox& box, double res) {
  LatLonGrid g;
  g.dlat = g.dlon = res;
  const double west = box.west, east = box.east_from_west();
  g.lat0 = std::ceil(box.south / res) * res;
  g.lon0 = std::ceil(west / res) * res;
  g.nlat = static_cast<int>(std::floor((box.north - g.lat0) / res + 1e-9)) + 1;
  g.nlon = static_cast<int>(std::floor((east - g.lon0) / res + 1e-9)) + 1;
  // A box 360 degrees wide: its east edge is its west edge again, taken once.
  const int circle = static_cast<int>(std::ceil(360 / res - 1e-9));
  g.nlon = std::min(g.nlon, circle);
  g.nlat = std::max(g.nlat, 0);
  g.nlon = std::max(g.nlon, 0);
  return g;
}

std::string box_text(const GridBox& box) {
  return text(box.west) + "," + text(box.south) + "," + text(box.east) + "," + text(box.north);
}

PreparedTrack runnable_track(const tracks::Storm& storm, const std::string& file, double step_s,
                             const Stages& stages) {
  PreparedTrack track;
  try {
    track = prepare(storm, step_s, stages);
  } catch (const tracks::InputError& e) {  // no usable fix, or a span of too many times
    throw TrackCannotRun::from_input(file, storm.line, e.what());
  }
  // The storm's record in `file` (the path the catalog names it by).
  tracks::Storm named;
  named.file = file;
  named.line = storm.line;
  named.storm_index = storm.storm_index;
  if (track.times.empty())
    throw TrackCannotRun::from_input(file, storm.line,
                                     tracks::storm_record(named) + ": storm " + storm.id +
                                         " has no fix of the stages chosen (--stages)");
  if (track.times.size() < 2 || track.times.front().time_s == track.times.back().time_s)
    throw TrackCannotRun::from_input(file, storm.line,
                                     tracks::storm_record(named) + ": storm " + storm.id +
                                         " has one fix: a track needs two to move");
  return track;
}

Footprint storm_footprint(const PreparedTrack& track, const std::string& file,
                          const FootprintSettings& settings, const std::vector<Point>& points,
                          bool empty_grid, const std::function<void()>& model_done,
                          ExposureCache* cache) {
  Options opt;
  opt.intensity = settings.intensity;
  opt.fields = settings.fields;
  opt.resolution_deg = settings.resolution_deg;
  opt.threads = settings.threads;
  const auto solved = solve_track(track, opt);
  if (model_done) model_done();
  const LatLonGrid grid = settings.box ? box_grid(*settings.box, settings.resolution_deg)
                                       : reach_grid(track, solved, settings.resolution_deg);
  if (grid.size() == 0 && !empty_grid) throw std::runtime_error(file + ": the grid has no cells");
  Footprint f = footprint(track, solved, grid, points, opt, cache);
  f.settings.step_s = settings.step_s;  // not the first two times: an off-hour fix may come between
  f.settings.grid = settings.box ? box_text(*settings.box) : "auto";
  if (!settings.stages.empty()) {
    f.settings.stages.clear();
    for (const std::string& c : settings.stages)
      f.settings.stages += (f.settings.stages.empty() ? "" : ",") + c;
  }
  return f;
}

}  // namespace stormwind
