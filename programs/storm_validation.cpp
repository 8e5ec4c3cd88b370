// storm_validation: the storm model against the best tracks. For every fix of hurricane strength
// of the storms in a HURDAT2 file, the modelled strongest surface wind with each way of setting
// the intensity, beside the best track's maximum wind; for every fix with wind radii, the
// modelled radii with the radii given and withheld, beside the best track's and a parametric
// baseline's; with a table of station observations, the modelled gust and wind at each station
// beside the observed; a Markdown table and an SVG picture.
//
//   storm_validation HURDAT2_FILE OUT_DIR [STATIONS_CSV]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geo/geodesy.hpp"
#include "mapping/wind.hpp"
#include "model/storm_model.hpp"
#include "stormwind/intensity.hpp"
#include "stormwind/pipeline.hpp"
#include "stormwind/points_csv.hpp"
#include "stormwind/prepare.hpp"
#include "stormwind/run.hpp"
#include "stormwind/size.hpp"
#include "stormwind/surface.hpp"
#include "tracks/hurdat2.hpp"
#include "tracks/motion.hpp"
#include "tracks/utc.hpp"
#include "units/units.hpp"

namespace {

struct Row {
  std::string storm, when;
  double observed_kt = 0, pressure_mb = 0, rmax_km = 0, b = 0, speed_ms = 0, lat = 0;
  bool rmax_estimated = false;
  double pressure_method_kt = 0, wind_method_kt = 0, reduced_method_kt = 0;
};

std::string fixed(double v, int d) {
  char b[32];
  std::snprintf(b, sizeof b, "%.*f", d, v);
  return b;
}

// The modelled strongest surface wind (kt) of one method along a storm's hurricane fixes.
struct Method {
  explicit Method(stormwind::Intensity m) : method(m) {}
  stormwind::Intensity method;
  stormwind::Solved last;
  bool have = false;
  int runs = 0;
  double run(const stormwind::TrackState& t) {
    stormwind::Solved r = stormwind::solve(t, method, {}, have ? &last : nullptr);
    runs += r.runs;
    last = r;
    have = r.solution.field.outcome.finite;
    return r.surface_peak_ms / units::ms_per_kt;
  }
};

std::vector<Row> validate(const tracks::Storm& storm) {
  std::vector<Row> rows;
  const auto motion = tracks::motion(storm.fixes);
  Method by_pressure(stormwind::Intensity::pressure), by_wind(stormwind::Intensity::wind),
      by_reduction(stormwind::Intensity::wind_reduction_only);
  for (std::size_t i = 0; i < storm.fixes.size(); ++i) {
    const tracks::Fix& f = storm.fixes[i];
    if (!(f.vmax_kt >= 64) || std::isnan(f.pressure_mb)) {
      // Warm starts only along a stretch of hurricane fixes.
      by_pressure.have = by_wind.have = by_reduction.have = false;
      continue;
    }
    Row r;
    r.storm = storm.name + " " + std::to_string(f.year);
    r.when = tracks::utc_text(f.time_s, tracks::UtcText::minutes);
    r.observed_kt = f.vmax_kt;
    r.pressure_mb = f.pressure_mb;
    r.lat = f.lat;
    r.speed_ms = motion[i].speed_ms;
    // rmax and B as the footprint takes them: the track's own where it gives them.
    const stormwind::FixSize size = stormwind::fix_size(f);
    r.rmax_estimated = size.rmax_estimated;
    r.rmax_km = size.rmax_m / 1000.0;
    r.b = size.b;
    stormwind::TrackState t;
    t.storm.rmax_m = r.rmax_km * 1000.0;
    t.storm.translation_ms = r.speed_ms;
    t.storm.latitude_deg = f.lat;
    t.storm.profile_exponent = model::profile_exponent_of(r.b);
    t.storm.outer =
        stormwind::climatological_outer(model::gradient_vmax_from_surface(
                                            static_cast<float>(f.vmax_kt * units::ms_per_kt)),
                                        t.storm.rmax_m, t.storm.latitude_deg,
                                        static_cast<float>(r.b));
    t.v10_ms = f.vmax_kt * units::ms_per_kt;
    t.pressure_drop_mbar = stormwind::environmental_pressure_mb - f.pressure_mb;
    t.b = r.b;
    r.pressure_method_kt = by_pressure.run(t);
    r.wind_method_kt = by_wind.run(t);
    r.reduced_method_kt = by_reduction.run(t);
    rows.push_back(r);
  }
  return rows;
}

// Mean ratio and RMSE (kt) of each method: wind (matched), pressure, wind (reduction only).
struct Summary {
  double mean[3] = {0, 0, 0}, rmse[3] = {0, 0, 0};
  int n = 0;
};
Summary summarise(const std::vector<Row>& rows) {
  Summary s;
  for (const Row& r : rows) {
    const double m[3] = {r.wind_method_kt, r.pressure_method_kt, r.reduced_method_kt};
    for (int k = 0; k < 3; ++k) {
      s.mean[k] += m[k] / r.observed_kt;
      s.rmse[k] += (m[k] - r.observed_kt) * (m[k] - r.observed_kt);
    }
    ++s.n;
  }
  for (int k = 0; k < 3 && s.n > 0; ++k) {
    s.mean[k] /= s.n;
    s.rmse[k] = std::sqrt(s.rmse[k] / s.n);
  }
  return s;
}

std::string table(const std::vector<Row>& rows) {
  std::string t =
      "| storm | time (UTC) | lat | p (mb) | rmax (km) | B | c (m/s) | best track (kt) | "
      "wind (kt) | ratio | pressure (kt) | ratio | reduction only (kt) | ratio |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  for (const Row& r : rows) {
    t += "| " + r.storm + " | " + r.when + " | " + fixed(r.lat, 1) + " | " +
         fixed(r.pressure_mb, 0) + " | " + fixed(r.rmax_km, 1) + (r.rmax_estimated ? "*" : "") +
         " | " + fixed(r.b, 2) + " | " + fixed(r.speed_ms, 1) + " | " + fixed(r.observed_kt, 0);
    for (double m : {r.wind_method_kt, r.pressure_method_kt, r.reduced_method_kt})
      t += " | " + fixed(m, 1) + " | " + fixed(m / r.observed_kt, 2);
    t += " |\n";
  }
  return t;
}

std::string summary_table(const std::vector<std::vector<Row>>& storms,
                          const std::vector<Row>& all) {
  std::string t =
      "| storm | hurricane fixes | wind (default): mean ratio | RMSE (kt) | pressure: mean ratio | "
      "RMSE (kt) | reduction only: mean ratio | RMSE (kt) |\n|---|---|---|---|---|---|---|---|\n";
  auto line = [&t](const std::string& name, const Summary& s) {
    t += "| " + name + " | " + std::to_string(s.n);
    for (int k = 0; k < 3; ++k) t += " | " + fixed(s.mean[k], 3) + " | " + fixed(s.rmse[k], 1);
    t += " |\n";
  };
  for (const auto& rows : storms)
    if (!rows.empty()) line(rows.front().storm, summarise(rows));
  line("all", summarise(all));
  return t;
}

// Modelled against observed maximum wind, both methods, with the 1:1 line.
std::string picture(const std::vector<Row>& all) {
  const double lo = 60, hi = 200, w = 560, h = 560, m = 60;
  auto x = [&](double kt) { return m + (kt - lo) / (hi - lo) * w; };
  auto y = [&](double kt) { return m + h - (kt - lo) / (hi - lo) * h; };
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"760\" height=\"700\" "
      "font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"13\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  s += "<text x=\"60\" y=\"30\" font-size=\"16\" font-weight=\"bold\">Storm model against the best "
       "track: strongest surface wind per hurricane fix</text>\n";
  for (double v = lo; v <= hi + 1e-9; v += 20) {
    s += "<path d=\"M" + fixed(x(v), 1) + " " + fixed(y(lo), 1) + "V" + fixed(y(hi), 1) + "M" +
         fixed(x(lo), 1) + " " + fixed(y(v), 1) + "H" + fixed(x(hi), 1) +
         "\" stroke=\"#e0e0e0\"/>\n";
    s += "<text x=\"" + fixed(x(v), 1) + "\" y=\"" + fixed(y(lo) + 18, 1) +
         "\" text-anchor=\"middle\">" + fixed(v, 0) + "</text>\n";
    s += "<text x=\"" + fixed(x(lo) - 6, 1) + "\" y=\"" + fixed(y(v) + 4, 1) +
         "\" text-anchor=\"end\">" + fixed(v, 0) + "</text>\n";
  }
  s += "<path d=\"M" + fixed(x(lo), 1) + " " + fixed(y(lo), 1) + "L" + fixed(x(hi), 1) + " " +
       fixed(y(hi), 1) + "\" stroke=\"#424242\" stroke-dasharray=\"6 4\"/>\n";
  const char* styles[3] = {"r=\"3\" fill=\"#e65100\"", "r=\"3.5\" fill=\"none\" stroke=\"#1565c0\"",
                           "r=\"2.5\" fill=\"#9e9e9e\""};
  for (const Row& r : all) {
    const double m[3] = {r.wind_method_kt, r.pressure_method_kt, r.reduced_method_kt};
    for (int k = 2; k >= 0; --k)
      s += "<circle cx=\"" + fixed(x(r.observed_kt), 1) + "\" cy=\"" +
           fixed(y(std::clamp(m[k], lo, hi)), 1) + "\" " + styles[k] + "/>\n";
  }
  s += "<text x=\"" + fixed(m + w / 2, 1) + "\" y=\"" + fixed(m + h + 44, 1) +
       "\" text-anchor=\"middle\">best-track maximum wind (kt, 1-minute mean at 10 m)</text>\n";
  s += "<text transform=\"translate(18 " + fixed(m + h / 2, 1) +
       ") rotate(-90)\" text-anchor=\"middle\">modelled strongest surface wind (kt)</text>\n";
  const char* names[3] = {"intensity from the best-track maximum wind (default)",
                          "intensity from the central pressure (Holland B)",
                          "best-track wind undone by the reduction only (v10 / 0.9)"};
  for (int k = 0; k < 3; ++k)
    s += "<circle cx=\"90\" cy=\"" + std::to_string(80 + 20 * k) + "\" " + styles[k] +
         "/><text x=\"100\" y=\"" + std::to_string(84 + 20 * k) + "\">" + names[k] + "</text>\n";
  s += "</svg>\n";
  return s;
}

// ---- Wind radii

// One quadrant radius of one threshold at a fix with best-track radii (nmi; the models' NaN
// where not computed).
struct RadiusRow {
  std::string storm, when;
  int threshold = 0, quadrant = 0;
  double best = 0, given = 0, withheld = 0, holland = 0;
};

// A plain parametric baseline: Holland's (1980) gradient wind with the fix's rmax and B, its peak
// v10 / 0.9 and the Coriolis term of the latitude, times 0.9 at the surface; symmetric. The
// radius (m) beyond rmax at which it falls to `v_ms`, 0 if its peak is below.
double holland_radius(double v10_ms, double rmax_m, double b, double lat, double v_ms) {
  const double vg = v10_ms / model::surface_reduction_at_rmax;
  const double f = model::coriolis(static_cast<float>(std::fabs(lat)));
  auto surface = [&](double r) {
    const double x = std::pow(rmax_m / r, b);
    const double c = vg * vg * x * std::exp(1.0 - x), h = r * f / 2.0;
    return model::surface_reduction_at_rmax * (std::sqrt(c + h * h) - h);
  };
  if (!(surface(rmax_m) >= v_ms)) return 0.0;
  double lo = rmax_m, hi = 5.0e6;
  for (int i = 0; i < 80; ++i) {
    const double mid = 0.5 * (lo + hi);
    (surface(mid) >= v_ms ? lo : hi) = mid;
  }
  return lo;
}

// The modelled radii (m) of a storm at its fixes, the size fitted to the radii or not.
std::vector<stormwind::QuadrantRadii> modelled_radii(const stormwind::PreparedTrack& track,
                                                     std::vector<std::size_t>& fixes) {
  stormwind::Options o;
  const auto solved = stormwind::solve_track(track, o);
  std::vector<stormwind::QuadrantRadii> out;
  fixes.clear();
  for (std::size_t k = 0; k < track.times.size(); ++k) {
    if (!track.times[k].original) continue;
    fixes.push_back(k);
    out.push_back(stormwind::wind_radii(stormwind::SurfaceWind(solved[k].solution.field),
                                        track.times[k].heading_deg));
  }
  return out;
}

std::vector<RadiusRow> radii_rows(const tracks::Storm& storm) {
  std::vector<RadiusRow> rows;
  // Six-hourly: the fixes and few times between them.
  stormwind::PreparedTrack track = stormwind::prepare(storm, 6 * 3600.0);
  std::vector<std::size_t> fixes;
  const auto given = modelled_radii(track, fixes);
  // Withheld: the radii taken out of the track before it is prepared (rmax then comes from the
  // maximum wind alone).
  tracks::Storm without = storm;
  for (auto& f : without.fixes) f.radii_nmi.fill(std::numeric_limits<double>::quiet_NaN());
  const stormwind::PreparedTrack blind = stormwind::prepare(without, 6 * 3600.0);
  const auto withheld = modelled_radii(blind, fixes);
  for (std::size_t i = 0; i < fixes.size(); ++i) {
    const stormwind::TrackTime& t = track.times[fixes[i]];
    for (int k = 0; k < 3; ++k)
      for (int q = 0; q < 4; ++q) {
        const std::size_t at = static_cast<std::size_t>(4 * k + q);
        if (!(t.radii_m[at] > 0)) continue;
        RadiusRow r;
        r.storm = storm.name + " " + storm.id.substr(4);
        r.when = tracks::utc_text(t.time_s, tracks::UtcText::minutes);
        r.threshold = units::thresholds_kt[static_cast<std::size_t>(k)];
        r.quadrant = q;
        r.best = t.radii_m[at] / units::nmi_m;
        r.given = given[i][at] / units::nmi_m;
        r.withheld = withheld[i][at] / units::nmi_m;
        r.holland = holland_radius(t.v10_ms, t.rmax_m, t.b, t.lat, units::kt_to_ms(r.threshold)) /
                    units::nmi_m;
        rows.push_back(r);
      }
  }
  return rows;
}

// Mean ratio (modelled / best track) and RMSE (nmi) over the quadrant radii the best track gives
// (above 0), per threshold, for the rows `keep` accepts.
template <class Keep>
std::string radii_lines(const std::vector<RadiusRow>& rows, const std::string& name, Keep keep) {
  std::string t;
  for (int kt : units::thresholds_kt) {
    double ratio[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
    int n = 0;
    for (const RadiusRow& r : rows) {
      if (r.threshold != kt || !keep(r)) continue;
      const double m[3] = {r.given, r.withheld, r.holland};
      for (int j = 0; j < 3; ++j) {
        ratio[j] += m[j] / r.best;
        sq[j] += (m[j] - r.best) * (m[j] - r.best);
      }
      ++n;
    }
    if (n == 0) continue;
    t += "| " + name + " | " + std::to_string(kt) + " kt | " + std::to_string(n);
    for (int j = 0; j < 3; ++j)
      t += " | " + fixed(ratio[j] / n, 2) + " | " + fixed(std::sqrt(sq[j] / n), 0);
    t += " |\n";
  }
  return t;
}

std::string radii_summary(const std::vector<RadiusRow>& rows) {
  std::string t =
      "| storm | threshold | quadrant radii | radii given: mean ratio | RMSE (nmi) | radii "
      "withheld: mean ratio | RMSE (nmi) | Holland 1980 x 0.9: mean ratio | RMSE (nmi) |\n"
      "|---|---|---|---|---|---|---|---|---|\n";
  t += radii_lines(rows, "all", [](const RadiusRow&) { return true; });
  std::vector<std::string> storms;
  for (const RadiusRow& r : rows)
    if (storms.empty() || storms.back() != r.storm) storms.push_back(r.storm);
  for (const std::string& s : storms)
    t += radii_lines(rows, s, [&s](const RadiusRow& r) { return r.storm == s; });
  return t;
}

// ---- Durations

// Hours above each threshold on a 0.25-degree grid over a storm's reach, modelled (the marine
// 1-minute wind of every hourly time) against the best track's wind radii: a cell counts a time
// when it lies within the radius of its quadrant (from the centre's position, the radii linear in
// time between the fixes that give them all), the time standing for half the interval to each
// neighbour, as the swath counts it. Only times between two fixes with radii count for either.
struct Durations {
  std::string storm;
  int threshold = 0;
  int cells = 0;                      // cells either way above the threshold for some time
  double modelled_h = 0, best_h = 0;  // summed over the cells
  double model_radii_h = 0;           // the model's own quadrant radii taken as the best track's
  double sq = 0;                      // summed squared difference, h^2
};

std::vector<Durations> durations(const tracks::Storm& storm, const std::string& file) {
  const stormwind::PreparedTrack track = stormwind::runnable_track(storm, file, 3600.0);
  const std::size_t n = track.times.size();
  // The radii of each time, NaN where the fixes around it do not give them all.
  std::vector<stormwind::QuadrantRadii> radii(n);
  std::vector<std::size_t> fixes;
  for (std::size_t k = 0; k < n; ++k)
    if (track.times[k].original) fixes.push_back(k);
  for (auto& r : radii) r.fill(std::numeric_limits<double>::quiet_NaN());
  for (std::size_t f = 0; f + 1 < fixes.size(); ++f) {
    const stormwind::TrackTime &a = track.times[fixes[f]], &b = track.times[fixes[f + 1]];
    bool all = true;
    for (int j = 0; j < 12; ++j) all = all && a.radii_m[j] >= 0 && b.radii_m[j] >= 0;
    if (!all) continue;
    for (std::size_t k = fixes[f]; k <= fixes[f + 1]; ++k) {
      const double w = static_cast<double>(track.times[k].time_s - a.time_s) /
                       static_cast<double>(b.time_s - a.time_s);
      for (int j = 0; j < 12; ++j) radii[k][j] = a.radii_m[j] + w * (b.radii_m[j] - a.radii_m[j]);
    }
  }
  bool any = false;
  for (const auto& r : radii) any = any || !std::isnan(r[0]);
  if (!any) return {};
  stormwind::Options o;
  o.fields = true;
  o.resolution_deg = 0.25;
  const auto solved = stormwind::solve_track(track, o);
  const stormwind::LatLonGrid g = stormwind::reach_grid(track, solved, o.resolution_deg);
  const stormwind::Footprint fp = stormwind::footprint(track, solved, g, {}, o);
  std::vector<stormwind::QuadrantRadii> own(n);
  for (std::size_t j = 0; j < n; ++j)
    own[j] = stormwind::wind_radii(stormwind::SurfaceWind(solved[j].solution.field),
                                   track.times[j].heading_deg);
  std::vector<Durations> out;
  for (int t = 0; t < 3; ++t) {
    const double v = units::kt_to_ms(units::thresholds_kt[static_cast<std::size_t>(t)]);
    Durations d;
    d.storm = storm.name + " " + storm.id.substr(4);
    d.threshold = units::thresholds_kt[static_cast<std::size_t>(t)];
    for (int i = 0; i < g.nlat; ++i)
      for (int k = 0; k < g.nlon; ++k) {
        const std::size_t c = g.index(i, k);
        double model = 0, best = 0, model_radii = 0;
        for (std::size_t j = 0; j < n; ++j) {
          if (std::isnan(radii[j][0])) continue;
          const double before = j == 0 ? 0 : track.times[j].time_s - track.times[j - 1].time_s;
          const double after = j + 1 == n ? 0 : track.times[j + 1].time_s - track.times[j].time_s;
          const double hours = (before + after) / 2 / 3600;
          const float speed = fp.grid_swath.speed_ms[j * g.size() + c];
          if (speed >= v) model += hours;
          const geo::SphereLeg leg =
              geo::sphere_leg(track.times[j].lat, track.times[j].lon, g.lat(i), g.lon(k));
          const int q =
              static_cast<int>(std::fmod(leg.bearing_start_deg + 360.0, 360.0) / 90.0) % 4;
          const std::size_t at = static_cast<std::size_t>(4 * t + q);
          if (leg.distance_m <= radii[j][at]) best += hours;
          if (leg.distance_m <= own[j][at]) model_radii += hours;
        }
        d.model_radii_h += model_radii;
        if (model == 0 && best == 0) continue;
        ++d.cells;
        d.modelled_h += model;
        d.best_h += best;
        d.sq += (model - best) * (model - best);
      }
    out.push_back(d);
  }
  return out;
}

std::string durations_text(const std::vector<Durations>& rows) {
  std::string t =
      "| storm | threshold | cells | modelled hours / best-track-radii hours | RMSE per cell (h) "
      "| the model's own quadrant radii: hours / best-track-radii hours |\n"
      "|---|---|---|---|---|---|\n";
  auto ratio = [](double a, double b) { return b > 0 ? fixed(a / b, 2) : std::string("-"); };
  auto line = [&](const std::string& name, int kt, int cells, double m, double b, double sq,
                  double own) {
    t += "| " + name + " | " + std::to_string(kt) + " kt | " + std::to_string(cells) + " | " +
         ratio(m, b) + " | " + (cells > 0 ? fixed(std::sqrt(sq / cells), 1) : std::string("-")) +
         " | " + ratio(own, b) + " |\n";
  };
  for (int kt : units::thresholds_kt) {
    int cells = 0;
    double m = 0, b = 0, sq = 0, own = 0;
    for (const Durations& d : rows)
      if (d.threshold == kt)
        cells += d.cells, m += d.modelled_h, b += d.best_h, sq += d.sq, own += d.model_radii_h;
    line("all", kt, cells, m, b, sq, own);
  }
  for (const Durations& d : rows)
    line(d.storm, d.threshold, d.cells, d.modelled_h, d.best_h, d.sq, d.model_radii_h);
  return t;
}

// ---- Station observations

// An observation of a landfall at a station with a known position (examples/
// station_observations.csv): its strongest sustained wind and gust as the report gives them (kt,
// NaN where not given) and the anemometer's height (m, NaN where not stated: an airport's 10 m).
struct Station {
  std::string storm_id, name, network, source;
  double lat = 0, lon = 0, height_m = 0, sustained_kt = 0, gust_kt = 0;
};

double field_number(const std::string& s) {
  if (s.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::size_t used = 0;
  const double v = std::stod(s, &used);
  if (used != s.size()) throw std::invalid_argument(s);
  return v;
}

std::vector<Station> read_stations(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open for reading");
  std::stringstream text;
  text << in.rdbuf();
  const auto records = stormwind::read_csv(text.str(), path);
  if (records.empty()) throw std::runtime_error(path + ": no header line");
  const std::vector<std::string>& head = records.front().fields;
  auto column = [&](const char* name) {
    const auto it = std::find(head.begin(), head.end(), name);
    if (it == head.end()) throw std::runtime_error(path + ": no column " + name);
    return static_cast<std::size_t>(it - head.begin());
  };
  const std::size_t id = column("storm_id"), station = column("station"),
                    network = column("network"), lat = column("lat"), lon = column("lon"),
                    height = column("anemometer_height_m"), sustained = column("sustained_kt"),
                    gust = column("gust_kt"), source = column("source");
  std::vector<Station> out;
  for (std::size_t r = 1; r < records.size(); ++r) {
    const std::vector<std::string>& f = records[r].fields;
    if (f.size() != head.size())
      throw std::runtime_error(path + ", line " + std::to_string(records[r].line) + ": " +
                               std::to_string(f.size()) + " fields, the header has " +
                               std::to_string(head.size()));
    try {
      Station s{f[id],
                f[station],
                f[network],
                f[source],
                field_number(f[lat]),
                field_number(f[lon]),
                field_number(f[height]),
                field_number(f[sustained]),
                field_number(f[gust])};
      if (std::isnan(s.lat) || std::isnan(s.lon)) continue;  // no position: not compared
      out.push_back(std::move(s));
    } catch (const std::invalid_argument&) {
      throw std::runtime_error(path + ", line " + std::to_string(records[r].line) +
                               ": a value that is not a number");
    }
  }
  return out;
}

// A station beside the model at its place, hourly runs with the default intensity method: the
// strongest 1-minute wind (marine exposure and the station's own) and 3-second gust there (kt).
struct StationRow {
  Station station;
  bool land = false;
  double marine_kt = 0, site_kt = 0, gust_kt = 0;
  // Compared: a gust observed at 10 m (or at a station whose height is not stated: an airport's
  // standard 10 m).
  bool at_10m() const {
    return std::isnan(station.height_m) || std::fabs(station.height_m - 10) < 1;
  }
};

std::vector<StationRow> station_rows(const std::vector<tracks::Storm>& storms,
                                     const std::vector<Station>& stations,
                                     const std::string& file) {
  std::vector<StationRow> rows;
  for (const tracks::Storm& storm : storms) {
    std::vector<stormwind::Point> points;
    std::vector<const Station*> here;
    for (const Station& s : stations)
      if (s.storm_id == storm.id) {
        points.push_back({s.name, s.lat, s.lon});
        here.push_back(&s);
      }
    if (points.empty()) continue;
    const stormwind::PreparedTrack track = stormwind::runnable_track(storm, file, 3600.0);
    stormwind::Options o;
    const auto solved = stormwind::solve_track(track, o);
    const stormwind::Footprint f =
        stormwind::footprint(track, solved, stormwind::LatLonGrid{}, points, o);
    const stormwind::Swath& w = f.point_swath;
    for (std::size_t p = 0; p < points.size(); ++p) {
      StationRow r;
      r.station = *here[p];
      r.land = w.land[p] != 0;
      r.marine_kt = w.max_wind_ms[p] / units::ms_per_kt;
      r.site_kt = w.max_site_ms[p] / units::ms_per_kt;
      r.gust_kt = w.max_gust_ms[p] / units::ms_per_kt;
      rows.push_back(r);
    }
  }
  return rows;
}

// The geometric mean of modelled over observed, and how many: over the rows `keep` accepts with
// both values finite and positive.
template <class Value, class Keep>
std::pair<double, int> geometric_mean(const std::vector<StationRow>& rows, Value value, Keep keep) {
  double sum = 0;
  int n = 0;
  for (const StationRow& r : rows) {
    if (!keep(r)) continue;
    const auto [model, observed] = value(r);
    if (!(model > 0) || !(observed > 0)) continue;
    sum += std::log(model / observed);
    ++n;
  }
  return {n > 0 ? std::exp(sum / n) : std::numeric_limits<double>::quiet_NaN(), n};
}

std::string stations_text(const std::vector<StationRow>& rows) {
  auto line = [&](const std::string& what, auto value, auto keep) {
    const auto [g, n] = geometric_mean(rows, value, keep);
    return "| " + what + " | " + std::to_string(n) + " | " + (n > 0 ? fixed(g, 2) : "-") + " |\n";
  };
  const auto gust = [](const StationRow& r) { return std::pair{r.gust_kt, r.station.gust_kt}; };
  const auto marine_gust = [](const StationRow& r) {
    return std::pair{r.marine_kt, r.station.gust_kt};
  };
  const auto sustained = [](const StationRow& r) {
    return std::pair{r.site_kt, r.station.sustained_kt};
  };
  const auto marine_sustained = [](const StationRow& r) {
    return std::pair{r.marine_kt, r.station.sustained_kt};
  };
  const auto at10 = [](const StationRow& r) { return r.at_10m(); };
  std::string t =
      "| compared | observations | geometric-mean ratio, modelled / observed |\n|---|---|---|\n";
  t += line("3-s gust at the station's exposure / observed gust", gust, at10);
  t += line("... at stations on land", gust,
            [](const StationRow& r) { return r.at_10m() && r.land; });
  t += line("... at stations on water", gust,
            [](const StationRow& r) { return r.at_10m() && !r.land; });
  t += line("1-min wind at the station's exposure / observed sustained", sustained, at10);
  t += line("marine 1-min wind (no exposure) / observed gust", marine_gust, at10);
  t += line("marine 1-min wind (no exposure) / observed sustained", marine_sustained, at10);
  t +=
      "\n| storm | station | network | lat | lon | height (m) | exposure | observed sustained (kt) "
      "| observed gust (kt) | modelled marine 1-min (kt) | modelled 1-min at exposure (kt) | "
      "modelled 3-s gust (kt) | gust ratio "
      "|\n|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  auto kt = [](double v) { return std::isnan(v) ? std::string("-") : fixed(v, 0); };
  for (const StationRow& r : rows) {
    const Station& s = r.station;
    std::string name = s.name;
    for (char& c : name)
      if (c == '|') c = '/';
    t += "| " + s.storm_id + " | " + name + " | " + s.network.substr(0, s.network.find(" (")) +
         " | " + fixed(s.lat, 3) + " | " + fixed(s.lon, 3) + " | " +
         (std::isnan(s.height_m) ? std::string("-") : fixed(s.height_m, 1)) + " | " +
         (r.land ? "land" : "water") + " | " + kt(s.sustained_kt) + " | " + kt(s.gust_kt) + " | " +
         kt(r.marine_kt) + " | " + kt(r.site_kt) + " | " + kt(r.gust_kt) + " | " +
         (s.gust_kt > 0 && r.gust_kt > 0 && r.at_10m() ? fixed(r.gust_kt / s.gust_kt, 2)
                                                       : std::string("-")) +
         " |\n";
  }
  return t;
}

void write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
  if (!f) throw std::runtime_error(p.string() + ": cannot write");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: storm_validation HURDAT2_FILE OUT_DIR [STATIONS_CSV]\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string(argv[1]) + ": cannot open for reading");
    std::stringstream text;
    text << in.rdbuf();
    const auto storms = tracks::read_hurdat2(text.str(), argv[1]);
    std::vector<std::vector<Row>> per_storm;
    std::vector<Row> all;
    for (const auto& s : storms) {
      per_storm.push_back(validate(s));
      all.insert(all.end(), per_storm.back().begin(), per_storm.back().end());
    }
    std::vector<RadiusRow> radii;
    for (const auto& s : storms) {
      const auto r = radii_rows(s);
      radii.insert(radii.end(), r.begin(), r.end());
    }
    std::fputs(radii_summary(radii).c_str(), stdout);
    const std::filesystem::path out(argv[2]);
    std::filesystem::create_directories(out);
    const std::string radii_text =
        "## Wind radii\n\n"
        "The modelled 34, 50 and 64 kt radii per compass quadrant (the outermost distance at "
        "which the surface wind reaches the threshold, bearings every 2.5 degrees) against the "
        "best track's, at every fix that gives them (a quadrant the best track gives as 0 is "
        "left out), six-hourly runs with the default intensity method. Radii given: the size "
        "and the forcing's wavenumber-1 asymmetry fitted to the fix's radii (and rmax, where the "
        "track has none, from its 34-kt radii, Chavas and Knaff 2022). Radii withheld: the radii "
        "taken out of the track first (rmax from the maximum wind, Willoughby et al. 2006; the "
        "climatological outer profile fitted to climatological radii: the 34-kt radius of "
        "Chavas and Knaff 2022 for that rmax, the 64-kt radius of a modified Rankine vortex "
        "with the decay exponent of Knaff and Zehr 2007). "
        "Holland 1980 x 0.9: the parametric baseline, Holland's gradient wind with the fix's "
        "rmax and B, its peak v10 / 0.9 and the Coriolis term, times 0.9, symmetric. Mean "
        "ratio: modelled over best track; RMSE in nmi.\n\n" +
        radii_summary(radii) + "\n";
    std::vector<Durations> hours;
    for (const auto& s : storms) {
      const auto d = durations(s, argv[1]);
      hours.insert(hours.end(), d.begin(), d.end());
    }
    const std::string durations_section =
        "## Durations\n\n"
        "Hours at or above 34, 50 and 64 kt on a 0.25-degree grid over each storm's reach, "
        "hourly runs with the radii given: the model's marine 1-minute wind against the best "
        "track's wind radii (a cell counts a time when it lies within its quadrant's radius, the "
        "radii linear in time between fixes), over the times between two fixes that give all "
        "their radii and the cells either way reaches. The ratio is of the hours summed over the "
        "cells.\n\n" +
        durations_text(hours) + "\n";
    std::string stations;
    if (argc == 4) {
      const std::vector<StationRow> rows = station_rows(storms, read_stations(argv[3]), argv[1]);
      stations =
          "## Station observations\n\n"
          "The strongest wind and gust reported at stations of the bundled landfalls (NWS and NHC "
          "reports and what quotes them, gathered in examples/station_observations.csv with the "
          "source of each; stations with a position only) beside the model's at the station, "
          "hourly runs with the default intensity method. The model's 3-second gust and 1-minute "
          "wind are at the station's own exposure: marine over water, open terrain over land with "
          "the transition from the coast (docs/storm-model.md, \"Exposure and gusts\"). Observed "
          "sustained winds are as reported (airports' 2-minute means mostly; the averaging "
          "period is rarely stated). The ratios leave out the station whose anemometer is not at "
          "10 m (Fowey Rocks, 43.9 m); a station whose height is not stated is taken at an "
          "airport's 10 m. Many reports are of stations that failed or stopped reporting before "
          "the peak, so an observation can be below the storm's strongest wind there.\n\n" +
          stations_text(rows) + "\n";
      const auto [g, n] = geometric_mean(
          rows,
          [](const StationRow& r) {
            return std::pair{r.gust_kt, r.station.gust_kt};
          },
          [](const StationRow& r) { return r.at_10m(); });
      std::printf("stations: %d gusts, geometric-mean ratio %.2f\n", n, g);
    }
    write(out / "validation.md", "# The storm model against the best tracks\n\n" + radii_text +
                                     durations_section + stations + "## Intensity\n\n" +
                                     summary_table(per_storm, all) + "\n" + table(all));
    write(out / "validation.svg", picture(all));
    std::fputs(summary_table(per_storm, all).c_str(), stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "storm_validation: %s\n", e.what());
    return 1;
  }
  return 0;
}
