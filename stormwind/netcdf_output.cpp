#include "stormwind/netcdf_output.hpp"

#include <netcdf.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "stormwind/netcdf_file.hpp"

namespace stormwind {
namespace {

using netcdf::Writer;

constexpr double no_time_fill = -1;  // time_of_max_wind where the field never reached

// The swath of one kind of place; `prefix` names its variables ("" on the grid, "point_" at
// points).
void put_swath(Writer& w, const std::string& prefix, const Swath& s, bool fields) {
  w.put(prefix + "max_wind_speed", s.max_wind_ms);
  w.put(prefix + "max_wind_from_direction", s.max_dir_deg);
  std::vector<double> t(s.max_time_s.size());
  for (std::size_t j = 0; j < t.size(); ++j)
    t[j] = s.max_time_s[j] == -1 ? no_time_fill : static_cast<double>(s.max_time_s[j]);
  w.put(prefix + "time_of_max_wind", t);
  w.put(prefix + "max_wind_speed_site", s.max_site_ms);
  w.put(prefix + "max_wind_gust", s.max_gust_ms);
  w.put(prefix + "land", std::vector<signed char>(s.land.begin(), s.land.end()));
  w.put(prefix + "hours_above_34kt", s.hours_34kt);
  w.put(prefix + "hours_above_50kt", s.hours_50kt);
  w.put(prefix + "hours_above_64kt", s.hours_64kt);
  if (fields) {
    w.put(prefix + "wind_speed", s.speed_ms);
    w.put(prefix + "wind_from_direction", s.dir_deg);
  }
}

void check_sizes(const Swath& s, std::size_t places, std::size_t times, bool fields,
                 const char* what) {
  const bool ok =
      s.max_wind_ms.size() == places && s.max_dir_deg.size() == places &&
      s.max_time_s.size() == places && s.max_site_ms.size() == places &&
      s.max_gust_ms.size() == places && s.land.size() == places && s.hours_34kt.size() == places &&
      s.hours_50kt.size() == places && s.hours_64kt.size() == places &&
      (!fields || (s.speed_ms.size() == times * places && s.dir_deg.size() == times * places));
  if (!ok)
    throw std::invalid_argument(std::string("write_netcdf: the ") + what +
                                " swath does not match its places and times");
}

std::string intensity_words(const std::string& method) {
  if (method == "wind")
    return "wind: the model's strongest reduced surface wind matched to the best track's maximum "
           "wind";
  if (method == "pressure")
    return "pressure: Holland (1980) gradient wind at rmax from the central pressure";
  return method;
}

// The file's layout is netcdf::footprint_schema() (netcdf_schema.cpp); here its values.
void define_and_write(Writer& w, const Footprint& f) {
  const LatLonGrid& g = f.grid;
  const std::vector<TrackTime>& track = f.track.times;
  const std::size_t nt = track.size(), np = f.points.size();
  const bool grid = g.nlat > 0 && g.nlon > 0;
  // Point fields are written when the footprint holds them.
  const bool point_fields = f.fields && np > 0 && !f.point_swath.speed_ms.empty();

  const std::string name =
      f.track.name.empty() ? f.track.id : f.track.name + " (" + f.track.id + ")";
  std::set<std::string> parts;
  if (f.fields) parts.insert("fields");
  if (point_fields) parts.insert("point_fields");
  w.define(netcdf::footprint_schema(),
           {{"latitude", grid ? static_cast<std::size_t>(g.nlat) : 0},
            {"longitude", grid ? static_cast<std::size_t>(g.nlon) : 0},
            {"time", nt},
            {"point", np}},
           parts,
           {{"title", "Wind footprint of " + name},
            {"source",
             f.settings.version +
                 ": steady-state slab boundary-layer model of a translating tropical "
                 "cyclone, run at every fix of the prepared best track, the times between "
                 "blended from the fixes' fields"},
            // No clock time: the same footprint gives the same bytes (catalog runs compare
            // files).
            {"history", "created by " + f.settings.version},
            {"storm_id", f.track.id},
            {"storm_name", f.track.name},
            {"intensity_method", intensity_words(f.settings.intensity)},
            {"time_step_seconds", f.settings.step_s},
            {"grid_resolution_degrees", f.settings.resolution_deg},
            {"grid_extent", f.settings.grid},
            {"stages_modelled", f.settings.stages},
            {"track_source", f.track.track_source.empty() ? "unknown" : f.track.track_source},
            {"wind_conversion",
             f.track.wind_conversion.empty() ? "unknown" : f.track.wind_conversion}});

  w.put("height", std::vector<double>{10.0});
  if (grid) {
    std::vector<double> v(g.nlat);
    for (int i = 0; i < g.nlat; ++i) v[i] = g.lat(i);
    w.put("latitude", v);
    v.resize(g.nlon);
    for (int k = 0; k < g.nlon; ++k) v[k] = g.lon(k);
    w.put("longitude", v);
    put_swath(w, "", f.grid_swath, f.fields && nt > 0);
  }
  if (nt > 0) {
    const auto each = [&track](auto value) {
      std::vector<decltype(value(track[0]))> v;
      for (const TrackTime& x : track) v.push_back(value(x));
      return v;
    };
    w.put("time", each([](const TrackTime& x) { return static_cast<double>(x.time_s); }));
    w.put("storm_latitude", each([](const TrackTime& x) { return x.lat; }));
    w.put("storm_longitude", each([](const TrackTime& x) { return x.lon; }));
    w.put("storm_heading", each([](const TrackTime& x) { return x.heading_deg; }));
    w.put("storm_speed", each([](const TrackTime& x) { return x.speed_ms; }));
    w.put("storm_max_wind", each([](const TrackTime& x) { return x.v10_ms; }));
    w.put("storm_pressure", each([](const TrackTime& x) { return x.pressure_mb; }));
    w.put("storm_rmax", each([](const TrackTime& x) { return x.rmax_m; }));
    w.put("storm_holland_b", each([](const TrackTime& x) { return x.b; }));
    w.put("storm_original_fix",
          each([](const TrackTime& x) { return static_cast<signed char>(x.original ? 1 : 0); }));
    w.put("storm_rmax_estimated", each([](const TrackTime& x) {
            return static_cast<signed char>(x.rmax_estimated ? 1 : 0);
          }));
    w.put("storm_size_source",
          each([](const TrackTime& x) { return static_cast<signed char>(x.size_source); }));
    w.put("storm_wind_asymmetry", each([](const TrackTime& x) { return x.asymmetry; }));
    w.put("storm_wind_asymmetry_bearing",
          each([](const TrackTime& x) { return x.asymmetry_bearing_deg; }));
    w.put("storm_status", each([](const TrackTime& x) { return x.status; }));
    w.put("storm_record_identifier", each([](const TrackTime& x) {
            return x.record == ' ' ? std::string() : std::string(1, x.record);
          }));
  }
  if (np > 0) {
    std::vector<std::string> ids;
    std::vector<double> la, lo;
    for (const Point& p : f.points) {
      ids.push_back(p.id);
      la.push_back(p.lat);
      lo.push_back(p.lon);
    }
    w.put("point_id", ids);
    w.put("point_latitude", la);
    w.put("point_longitude", lo);
    put_swath(w, "point_", f.point_swath, point_fields);
  }
}

}  // namespace

void write_netcdf(const Footprint& f, const std::string& path) {
  const std::size_t nt = f.track.times.size();
  const bool grid = f.grid.nlat > 0 && f.grid.nlon > 0;
  check_sizes(f.grid_swath, grid ? f.grid.size() : 0, nt, f.fields && grid, "grid");
  check_sizes(f.point_swath, f.points.size(), nt,
              f.fields && !f.points.empty() && !f.point_swath.speed_ms.empty(), "point");
  if (f.grid.nlat < 0 || f.grid.nlon < 0)
    throw std::invalid_argument("write_netcdf: a grid of negative size");

  netcdf::write_netcdf_file(path, [&f](Writer& w) { define_and_write(w, f); });
}

}  // namespace stormwind
