// A storm's wind footprint: the prepared track (every time the storm model runs), the places the
// wind is evaluated at (a regular latitude-longitude grid and a list of points), and per place
// the strongest wind, its direction and time, and the hours above the 34, 50 and 64 kt
// thresholds; optionally the wind at every time. Values only: the output modules render files
// from them.
//
// Winds are the reduced earth-relative surface winds of the mapping (the model's boundary-layer
// wind times the radial reduction, translation included), taken as 1-minute means at 10 m (the
// best track's convention). Units: m/s, degrees (latitude north, longitude east in -180..180,
// directions meteorological: where the wind blows from, clockwise from north), seconds since
// 1970-01-01 00:00 UTC.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/version.hpp"
#include "stormwind/exposure.hpp"

namespace stormwind {

// Where a time's size (the outer profile of its forcing) came from.
enum class SizeSource : signed char {
  climatology = 0,  // the fix gives no usable wind radii: the climatological profile
  radii = 1,        // fitted to the fix's wind radii
  interpolated = 2  // between fixes: linear in time between theirs
};

// One time of the prepared track.
struct TrackTime {
  std::int64_t time_s = 0;
  double lat = 0, lon = 0;      // centre, degrees north and east
  double heading_deg = 0;       // compass degrees toward which the storm moves
  double speed_ms = 0;          // translation speed, m/s
  double v10_ms = 0;            // best-track maximum wind (1-minute, 10 m), m/s
  double pressure_mb = 0;       // central pressure, mb (NaN if unknown)
  double rmax_m = 0;            // radius of maximum winds, m
  double b = 0;                 // Holland's profile shape B
  bool rmax_estimated = false;  // rmax from the published estimate, not the track
  bool original = false;        // a fix of the track itself (else interpolated)
  bool stretch_start = false;   // the first time after stages left out (not the track's first)
  char record = ' ';            // the fix's record identifier (L landfall, ...), ' ' if none
  std::string status;           // the fix's stage ("HU", "TS", "EX", ...), empty between fixes
  // The fix's wind radii (m) for the 34, 50 and 64 kt thresholds, each NE SE SW NW: NaN where
  // not given, 0 where not reached; radii_usable when they can set the size (stormwind/size.hpp).
  std::array<double, 12> radii_m{};
  bool radii_usable = false;
  SizeSource size_source = SizeSource::interpolated;  // filled by the model's solution
  // The wavenumber-1 asymmetry of the model's forcing (model::Asymmetry), filled by the model's
  // solution: its amplitude (a part of the mean gradient wind, 0 .. 0.6) and the compass bearing
  // from the centre of its strongest side, degrees (NaN where the amplitude is 0).
  double asymmetry = 0;
  double asymmetry_bearing_deg = std::numeric_limits<double>::quiet_NaN();
  // The storm model's strongest reduced surface wind at this time, m/s (NaN if not modelled).
  double model_peak_ms = std::numeric_limits<double>::quiet_NaN();
};

struct PreparedTrack {
  std::string id;    // "AL092022"
  std::string name;  // "IAN"
  // Where the track came from and how its winds were made the 1-minute mean at 10 m
  // (tracks::Storm::track_source, wind_conversion): global attributes of the storm's file.
  std::string track_source, wind_conversion;
  std::vector<TrackTime> times;
  // What was used with a warning: "<file>, line <n>: ..." each.
  std::vector<std::string> warnings;
};

// A regular latitude-longitude grid of cell centres: lat0 + i dlat (i < nlat, south to north),
// lon0 + k dlon (k < nlon, west to east; lon0 may be beyond 180 east for a grid that crosses the
// date line: longitudes are then given in 0..360 as CF allows).
struct LatLonGrid {
  double lat0 = 0, lon0 = 0, dlat = 0.05, dlon = 0.05;
  int nlat = 0, nlon = 0;
  double lat(int i) const { return lat0 + i * dlat; }
  double lon(int k) const { return lon0 + k * dlon; }
  std::size_t size() const { return static_cast<std::size_t>(nlat) * nlon; }
  std::size_t index(int i, int k) const { return static_cast<std::size_t>(i) * nlon + k; }
};

// A named point.
struct Point {
  std::string id;
  double lat = 0, lon = 0;  // degrees north and east
};

// Per place (grid cells in index order, or points in their order). A place the storm's field
// never reached has max_wind_ms NaN, direction NaN, time -1 and 0 hours.
//
// Three winds (stormwind/exposure.hpp): the marine-exposure 1-minute wind (max_wind_ms, with its
// direction and time), the 1-minute wind at the place's own exposure (max_site_ms: marine over
// water, open terrain over land with the transition from the coast) and the 3-second gust at the
// place's exposure (max_gust_ms). The hours above the thresholds count the wind at the place's
// own exposure.
struct Swath {
  std::vector<float> max_wind_ms;
  std::vector<float> max_dir_deg;
  std::vector<std::int64_t> max_time_s;
  std::vector<float> max_site_ms, max_gust_ms;
  std::vector<std::uint8_t> land;  // 1 land, 0 water
  std::vector<float> hours_34kt, hours_50kt, hours_64kt;
  // With fields: speed and direction at every time, [time][place] (NaN outside the field).
  std::vector<float> speed_ms, dir_deg;
  void resize(std::size_t places);
};

// The model settings a footprint was made with, for the outputs' metadata.
struct RunSettings {
  std::string intensity = "wind";  // "wind" or "pressure"
  double step_s = 3600;            // time step of the prepared track
  double resolution_deg = 0.05;
  std::string grid = "auto";   // "auto" (the area the storm's field reaches) or a box "W,S,E,N"
  std::string stages = "all";  // the best-track stages modelled: "all" or a list, "TD,TS,HU"
  // "stormwind 0.9.0 (3f77390)": the program and build, the start of the `source` attribute.
  std::string version = platform::version_line("stormwind");
};

struct Footprint {
  PreparedTrack track;
  RunSettings settings;
  LatLonGrid grid;
  Swath grid_swath;  // per grid cell
  std::vector<Point> points;
  Swath point_swath;    // per point
  bool fields = false;  // speed_ms and dir_deg filled at every time
  // The grid cells' exposure (land and the sea-to-land transition by direction): the wind at each
  // cell's own exposure at any time from the marine field there (SiteExposure::sustained, gust).
  SiteExposure exposure;
  // Times the model could not solve as asked, and what was done: one line each, naming the storm
  // and the time.
  std::vector<std::string> warnings;
};

// The hours above the thresholds count, for each time at which a place's wind is at or above the
// threshold (units::kt34_ms, kt50_ms, kt64_ms), the time step it stands for (half the interval to
// each neighbouring time).

}  // namespace stormwind
