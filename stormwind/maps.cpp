// The swath map and the page of a footprint; the isotachs by marching squares.
#include "stormwind/maps.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "mapping/wind.hpp"
#include "stormwind/catalog.hpp"
#include "tracks/utc.hpp"
#include "units/units.hpp"
#include "windmap/svg.hpp"

namespace stormwind {

using windmap::esc;
using windmap::fmt;
using windmap::lat_text;
using windmap::lon_text;
using windmap::Pixel;
using windmap::Svg;

namespace {

using units::ms_per_kt;
constexpr double deg = units::radians_per_degree;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Isotachs

std::vector<Polyline> isolines(const LatLonGrid& grid, const std::vector<float>& values,
                               double level) {
  std::vector<Polyline> lines;
  if (grid.nlat < 2 || grid.nlon < 2 || values.size() != grid.size()) return lines;
  // Edges between neighbouring cell centres: 2 c for the one east of cell c, 2 c + 1 for the one
  // north of it. Each crossing edge keeps its point and the (at most two) segments through it.
  struct Crossing {
    std::array<double, 2> lonlat;
    int seg[2] = {-1, -1};
  };
  std::unordered_map<std::size_t, Crossing> crossings;
  std::vector<std::array<std::size_t, 2>> segments;
  const auto value = [&](int i, int k) { return static_cast<double>(values[grid.index(i, k)]); };
  const auto crossing = [&](std::size_t edge, int i0, int k0, int i1, int k1) -> Crossing& {
    auto [it, fresh] = crossings.try_emplace(edge);
    if (fresh) {
      const double a = value(i0, k0), b = value(i1, k1);
      const double t = (level - a) / (b - a);  // a and b lie on either side: b != a
      it->second.lonlat = {grid.lon(k0) + t * (grid.lon(k1) - grid.lon(k0)),
                           grid.lat(i0) + t * (grid.lat(i1) - grid.lat(i0))};
    }
    return it->second;
  };
  for (int i = 0; i + 1 < grid.nlat; ++i) {
    for (int k = 0; k + 1 < grid.nlon; ++k) {
      // Corners counter-clockwise from the south-west: 0 (i,k), 1 (i,k+1), 2 (i+1,k+1), 3 (i+1,k).
      const double v[4] = {value(i, k), value(i, k + 1), value(i + 1, k + 1), value(i + 1, k)};
      if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]) || std::isnan(v[3])) continue;
      bool up[4];
      for (int c = 0; c < 4; ++c) up[c] = v[c] >= level;
      if (up[0] == up[1] && up[1] == up[2] && up[2] == up[3]) continue;
      // Sides: 0 south (corners 0-1), 1 east (1-2), 2 north (3-2), 3 west (0-3).
      const std::size_t c00 = grid.index(i, k), c01 = grid.index(i, k + 1),
                        c10 = grid.index(i + 1, k);
      const auto side = [&](int s) -> std::size_t {
        switch (s) {
          case 0: crossing(2 * c00, i, k, i, k + 1); return 2 * c00;
          case 1: crossing(2 * c01 + 1, i, k + 1, i + 1, k + 1); return 2 * c01 + 1;
          case 2: crossing(2 * c10, i + 1, k, i + 1, k + 1); return 2 * c10;
          default: crossing(2 * c00 + 1, i, k, i + 1, k); return 2 * c00 + 1;
        }
      };
      // A corner that differs from both its neighbours is cut off by a segment between its two
      // sides (corner c touches sides c - 1 and c).
      const bool saddle = up[0] == up[2] && up[1] == up[3];
      const bool centre_up = (v[0] + v[1] + v[2] + v[3]) / 4 >= level;
      std::vector<std::array<int, 2>> cuts;
      if (saddle) {
        for (int c = 0; c < 4; ++c)
          if (up[c] != centre_up) cuts.push_back({(c + 3) % 4, c});
      } else {
        // Two sides cross: those whose corners differ.
        int s[2] = {0, 0}, n = 0;
        for (int e = 0; e < 4; ++e)
          if (up[e] != up[(e + 1) % 4]) s[n++] = e;
        // Side e joins corners e and e+1 (south 0-1, east 1-2, north 2-3, west 3-0).
        cuts.push_back({s[0], s[1]});
      }
      for (const auto& cut : cuts) {
        const std::size_t ea = side(cut[0]), eb = side(cut[1]);
        const int id = static_cast<int>(segments.size());
        segments.push_back({ea, eb});
        for (std::size_t e : {ea, eb}) {
          Crossing& x = crossings[e];
          (x.seg[0] < 0 ? x.seg[0] : x.seg[1]) = id;
        }
      }
    }
  }
  // Join the segments: from an unused one walk forward through the edges, then backward.
  std::vector<char> used(segments.size(), 0);
  for (std::size_t s0 = 0; s0 < segments.size(); ++s0) {
    if (used[s0]) continue;
    used[s0] = 1;
    const auto walk = [&](std::size_t edge, Polyline& out) {
      for (int seg = static_cast<int>(s0);;) {
        const Crossing& x = crossings[edge];
        out.push_back(x.lonlat);
        const int next = x.seg[0] == seg ? x.seg[1] : x.seg[0];
        if (next < 0 || used[next]) return;
        used[next] = 1;
        seg = next;
        edge = segments[next][0] == edge ? segments[next][1] : segments[next][0];
      }
    };
    Polyline forward, backward;
    walk(segments[s0][1], forward);
    walk(segments[s0][0], backward);
    // A closed loop comes round in the forward walk, which then ends on the first crossing.
    Polyline line(backward.rbegin(), backward.rend());
    line.insert(line.end(), forward.begin(), forward.end());
    lines.push_back(std::move(line));
  }
  return lines;
}

// ---------------------------------------------------------------------------------------------
// Outlines and names

const MapOutlines& builtin_map_outlines() {
  static const MapOutlines o{windmap::parse_outlines(builtin_world_outlines()),
                             windmap::parse_outlines(builtin_us_states())};
  return o;
}

OutputNames output_names(const PreparedTrack& track) {
  const std::string base = storm_file_stem(track.id, track.name);
  return {base + ".nc", base + "_points.csv", base + "_swath.svg", base + ".html", base + "_maps"};
}

namespace {

// "2022-09-28 19:05" (UTC).
std::string utc_text(std::int64_t t) { return tracks::utc_text(t, tracks::UtcText::minutes); }

std::string kt_text(double ms) { return fmt(ms / ms_per_kt, 0); }

// A number, or "?" when it is not finite (from an absurd grid).
std::string num(double v, int decimals) { return std::isfinite(v) ? fmt(v, decimals) : "?"; }

// A longitude in -180..180 for labels.
double wrap180(double lon) {
  const double w = std::fmod(lon + 180.0, 360.0);
  return (w < 0 ? w + 360.0 : w) - 180.0;
}

double clamp_finite(double v, double lo, double hi, double fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// The original fix with the strongest best-track wind (the earliest of equals), or -1.
int strongest_fix(const PreparedTrack& t) {
  int best = -1;
  for (std::size_t k = 0; k < t.times.size(); ++k)
    if (t.times[k].original && (best < 0 || t.times[k].v10_ms > t.times[best].v10_ms))
      best = static_cast<int>(k);
  return best;
}

// What a map's values are: "1-minute wind" or "3-second gust" at 10 m at each place's exposure.
std::string wind_name(MapWind wind) {
  return wind == MapWind::gust ? "3-second gust" : "1-minute wind";
}
const char* exposure_words =
    "at 10 m at each place's exposure (marine over water, open terrain "
    "over land)";

// The swath's values of a map.
const std::vector<float>& swath_values(const Footprint& f, MapWind wind) {
  return wind == MapWind::gust ? f.grid_swath.max_gust_ms : f.grid_swath.max_site_ms;
}

// The strongest value on the grid and its cell, or -1.
std::ptrdiff_t strongest_cell(const std::vector<float>& w) {
  std::ptrdiff_t best = -1;
  for (std::size_t c = 0; c < w.size(); ++c)
    if (!std::isnan(w[c]) && (best < 0 || w[c] > w[best])) best = static_cast<std::ptrdiff_t>(c);
  return best;
}

// ---------------------------------------------------------------------------------------------
// Map geometry

struct Frame {
  double west = 0, east = 0, south = 0, north = 0;  // the panel's box, degrees
  double px = 16, py = 84, pw = 0, ph = 0;          // the panel, pixels
  windmap::Projection pr;
  int width = 0, height = 0;    // of the whole image
  double bar_x = 0, bar_y = 0;  // the colour bar's top left
  Pixel to_px(double lat, double lon) const { return pr.to_px(lat, lon); }
  bool meets(double x0, double x1, double y0, double y1) const {
    return x1 >= px && x0 <= px + pw && y1 >= py && y0 <= py + ph;
  }
};

constexpr double max_panel_w = 960, max_panel_h = 720, bar_h = 400, bar_w = 22;

Frame frame(const LatLonGrid& g) {
  Frame m;
  double s = g.lat0 - g.dlat / 2, n = g.lat(std::max(g.nlat, 1) - 1) + g.dlat / 2;
  double w = g.lon0 - g.dlon / 2, e = g.lon(std::max(g.nlon, 1) - 1) + g.dlon / 2;
  if (s > n) std::swap(s, n);
  if (w > e) std::swap(w, e);
  s = clamp_finite(s, -90, 90, -1), n = clamp_finite(n, -90, 90, 1);
  w = clamp_finite(w, -540, 540, -1), e = clamp_finite(e, -540, 540, 1);
  e = std::min(e, w + 360);
  // At least 0.1 degrees each way, and no thinner than a quarter of the other way.
  const auto widen = [](double& lo, double& hi, double need, double floor, double ceil) {
    if (hi - lo >= need) return;
    need = std::min(need, ceil - floor);
    const double mid = (lo + hi) / 2;
    lo = mid - need / 2, hi = mid + need / 2;
    if (lo < floor) hi += floor - lo, lo = floor;
    if (hi > ceil) lo -= hi - ceil, hi = ceil;
  };
  widen(s, n, 0.1, -90, 90);
  widen(w, e, 0.1, -540, 540);
  double coslat = std::max(std::cos((s + n) / 2 * deg), 0.05);
  widen(s, n, (e - w) * coslat / 4, -90, 90);
  coslat = std::max(std::cos((s + n) / 2 * deg), 0.05);
  widen(w, e, std::min((n - s) / coslat / 4, 360.0), -540, 540);
  const double ppd = std::min(max_panel_w / ((e - w) * coslat), max_panel_h / (n - s));
  m.west = w, m.east = e, m.south = s, m.north = n;
  m.pw = std::round((e - w) * coslat * ppd), m.ph = std::round((n - s) * ppd);
  m.pr.lat_c = (s + n) / 2, m.pr.lon_c = (w + e) / 2;
  m.pr.cx = m.px + m.pw / 2, m.pr.cy = m.py + m.ph / 2;
  m.pr.px_per_deg = ppd, m.pr.coslat = coslat;
  m.bar_x = m.px + m.pw + 52, m.bar_y = m.py + 16;
  m.width = static_cast<int>(m.bar_x + bar_w + 150);
  m.height = static_cast<int>(m.py + std::max(m.ph, bar_h + 16 + 150) + 24);
  return m;
}

// A polyline's path data in pixels, dropping points within half a pixel of the last one kept.
void path_data(Svg& s, const Frame& m, const Polyline& line, double lon_shift, bool close) {
  double lx = 0, ly = 0;
  std::size_t kept = 0;
  for (std::size_t j = 0; j < line.size(); ++j) {
    const Pixel p = m.to_px(line[j][1], line[j][0] + lon_shift);
    if (kept > 0 && j + 1 < line.size() && std::fabs(p.x - lx) < 0.5 && std::fabs(p.y - ly) < 0.5)
      continue;
    s << (kept == 0 ? "M" : "L");
    s.point(p.x, p.y);
    lx = p.x, ly = p.y, ++kept;
  }
  if (close && kept > 0) s << "Z";
}

// Rings that meet the panel, each also 360 degrees east and west of where it is given.
void rings_path(Svg& s, const Frame& m, const std::vector<windmap::Ring>& rings) {
  for (const windmap::Ring& r : rings) {
    if (r.lonlat.size() < 3) continue;
    double w = 1e30, e = -1e30, so = 1e30, no = -1e30;
    for (const auto& ll : r.lonlat) {
      w = std::min(w, ll[0]), e = std::max(e, ll[0]);
      so = std::min(so, ll[1]), no = std::max(no, ll[1]);
    }
    for (const double shift : {0.0, -360.0, 360.0}) {
      const Pixel a = m.to_px(no, w + shift), b = m.to_px(so, e + shift);
      if (!m.meets(a.x, b.x, a.y, b.y)) continue;
      // A ring smaller than a pixel each way is left out.
      if (b.x - a.x < 1 && b.y - a.y < 1) continue;
      path_data(s, m, r.lonlat, shift, true);
    }
  }
}

void defs(Svg& s, const Frame& m, const MapOutlines& o) {
  s << "<defs><clipPath id=\"sw-panel\"><rect x=\"" << m.px << "\" y=\"" << m.py << "\" width=\""
    << m.pw << "\" height=\"" << m.ph << "\"/></clipPath>\n<path id=\"sw-land\" d=\"";
  rings_path(s, m, o.countries);
  s << "\"/>\n<path id=\"sw-states\" d=\"";
  rings_path(s, m, o.states);
  s << "\"/></defs>\n";
  s << "<rect x=\"" << m.px << "\" y=\"" << m.py << "\" width=\"" << m.pw << "\" height=\"" << m.ph
    << "\" fill=\"#eaf2f8\"/>\n";
  s << "<g clip-path=\"url(#sw-panel)\"><use href=\"#sw-land\" fill=\""
    << windmap::hex(windmap::land) << "\" stroke=\"none\" fill-rule=\"nonzero\"/></g>\n";
}

// The field in display cells (see the header), merged along rows into runs of one colour step;
// one path per colour. Returns the block size of a display cell, in grid cells (rows, columns).
std::array<int, 2> field(Svg& s, const Frame& m, const LatLonGrid& g, const std::vector<float>& w) {
  if (g.nlat < 1 || g.nlon < 1 || w.size() != g.size()) return {1, 1};
  const int by = std::max(1, static_cast<int>(std::ceil(g.nlat / std::max(m.ph, 1.0))));
  const int bx = std::max(1, static_cast<int>(std::ceil(g.nlon / std::max(m.pw, 1.0))));
  const int rows = (g.nlat + by - 1) / by, cols = (g.nlon + bx - 1) / bx;
  std::vector<float> d(static_cast<std::size_t>(rows) * cols,
                       std::numeric_limits<float>::quiet_NaN());
  for (int i = 0; i < g.nlat; ++i) {
    float* row = &d[static_cast<std::size_t>(i / by) * cols];
    const float* src = &w[g.index(i, 0)];
    for (int k = 0; k < g.nlon; ++k) {
      float& v = row[k / bx];
      if (!std::isnan(src[k]) && !(v >= src[k])) v = src[k];
    }
  }
  // Display cell edges in pixels: column c spans grid columns c bx .. (c + 1) bx - 1.
  std::vector<double> xe(cols + 1), ye(rows + 1);
  for (int c = 0; c <= cols; ++c)
    xe[c] = m.to_px(m.pr.lat_c, g.lon0 + (std::min(c * bx, g.nlon) - 0.5) * g.dlon).x;
  for (int r = 0; r <= rows; ++r)
    ye[r] = m.to_px(g.lat0 + (std::min(r * by, g.nlat) - 0.5) * g.dlat, m.pr.lon_c).y;
  std::map<std::string, std::string> paths;  // colour -> its runs as path data
  const auto put = [](std::string& p, char cmd, double v) {
    p += cmd;
    windmap::append_coordinate(p, v);
  };
  for (int r = 0; r < rows; ++r) {
    const float* row = &d[static_cast<std::size_t>(r) * cols];
    for (int c = 0; c < cols;) {
      if (std::isnan(row[c])) {
        ++c;
        continue;
      }
      const windmap::Rgb colour = windmap::step_colour(row[c]);
      int end = c + 1;
      while (end < cols && !std::isnan(row[end]) && windmap::step_colour(row[end]) == colour) ++end;
      std::string& p = paths[windmap::hex(colour)];
      put(p, 'M', xe[c]);
      put(p, ' ', ye[r]);
      put(p, 'H', xe[end]);
      put(p, 'V', ye[r + 1]);
      put(p, 'H', xe[c]);
      p += 'Z';
      c = end;
    }
  }
  s << "<g clip-path=\"url(#sw-panel)\" shape-rendering=\"crispEdges\">\n";
  for (const auto& [colour, p] : paths)
    s << "<path fill=\"" << colour << "\" d=\"" << p << "\"/>\n";
  s << "</g>\n";
  return {by, bx};
}

// Coastlines and borders, the state borders and the graticule with its labels.
void overlay(Svg& s, const Frame& m) {
  s << "<g clip-path=\"url(#sw-panel)\" fill=\"none\" stroke-linejoin=\"round\">\n"
    << "<use href=\"#sw-states\" stroke=\"#8d7b68\" stroke-width=\"0.5\"/>\n"
    << "<use href=\"#sw-land\" stroke=\"" << windmap::hex(windmap::outline)
    << "\" stroke-width=\"0.9\"/>\n";
  static constexpr double steps[] = {0.1, 0.2, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 45, 90};
  const double px_per_deg = m.pr.px_per_deg * m.pr.coslat;  // the narrower way
  double step = 90;
  for (double st : steps)
    if (st * px_per_deg >= 64) {
      step = st;
      break;
    }
  const int decimals = step < 0.25 ? 1 : (step < 1 ? 2 : 0);
  std::vector<std::pair<double, std::string>> lat_labels, lon_labels;
  s << "<path stroke=\"#7a7a7a\" stroke-width=\"0.6\" stroke-dasharray=\"2 3\" d=\"";
  // The box is at most 180 by 360 degrees and the step at least 0.1: at most 3600 lines.
  for (long n = static_cast<long>(std::ceil(m.south / step)); n * step <= m.north; ++n) {
    const double y = m.to_px(n * step, m.pr.lon_c).y;
    s << "M" << m.px << " " << y << "H" << m.px + m.pw;
    lat_labels.emplace_back(y, lat_text(n == 0 ? 0 : n * step, decimals));
  }
  for (long n = static_cast<long>(std::ceil(m.west / step)); n * step <= m.east; ++n) {
    const double x = m.to_px(m.pr.lat_c, n * step).x;
    s << "M" << x << " " << m.py << "V" << m.py + m.ph;
    const double lon = wrap180(n * step);
    lon_labels.emplace_back(x, std::fabs(lon) == 180 ? "180°" : lon_text(lon, decimals));
  }
  s << "\"/></g>\n<g font-size=\"11\" fill=\"#424242\" stroke=\"#ffffff\" stroke-width=\"3\" "
       "paint-order=\"stroke\">\n";
  for (const auto& [y, t] : lat_labels)
    if (y > m.py + 12 && y < m.py + m.ph - 16) s.text(m.px + 4, y - 3, t);
  for (const auto& [x, t] : lon_labels)
    if (x > m.px + 60 && x < m.px + m.pw - 30)
      s.text(x, m.py + m.ph - 5, t, "text-anchor=\"middle\"");
  s << "</g>\n";
}

struct IsotachStyle {
  const char* attrs;
};
constexpr IsotachStyle isotach_styles[] = {
    {"stroke=\"#37474f\" stroke-width=\"1\" stroke-dasharray=\"5 3\""},
    {"stroke=\"#263238\" stroke-width=\"1.5\""},
    {"stroke=\"#000000\" stroke-width=\"2.2\""},
};

void isotachs(Svg& s, const Frame& m, const LatLonGrid& g, const std::vector<float>& w) {
  s << "<g clip-path=\"url(#sw-panel)\" fill=\"none\" stroke-linejoin=\"round\">\n";
  for (std::size_t k = 0; k < units::thresholds_kt.size(); ++k) {
    s << "<path class=\"isotach\" data-kt=\"" << std::to_string(units::thresholds_kt[k]) << "\" "
      << isotach_styles[k].attrs << " d=\"";
    for (const Polyline& line : isolines(g, w, units::kt_to_ms(units::thresholds_kt[k])))
      path_data(s, m, line, 0, false);
    s << "\"/>\n";
  }
  s << "</g>\n";
}

// The storm's longitude brought next to the panel's middle (a grid may run beyond 180 east).
double near_panel(const Frame& m, double lon) {
  if (!std::isfinite(lon)) return lon;
  return lon + 360.0 * std::round((m.pr.lon_c - lon) / 360.0);
}

windmap::Rgb category_colour(double v10) {
  const int b = windmap::band_of(static_cast<float>(v10));
  return b < 0 ? windmap::no_wind : windmap::bands[b].dark;
}

// An arrow from p along the unit vector (dx, dy), `len` pixels, as path data.
void arrow(Svg& s, Pixel p, double dx, double dy, double len, double head) {
  const Pixel tip{p.x + dx * len, p.y + dy * len};
  const double c = std::cos(25 * deg), sn = std::sin(25 * deg);
  s << "M";
  s.point(p.x, p.y) << "L";
  s.point(tip.x, tip.y) << "M";
  s.point(tip.x - head * (dx * c - dy * sn), tip.y - head * (dy * c + dx * sn)) << "L";
  s.point(tip.x, tip.y) << "L";
  s.point(tip.x - head * (dx * c + dy * sn), tip.y - head * (dy * c - dx * sn));
}

// The track, its fixes and the heading arrow: of the whole track at its strongest fix (now < 0),
// or up to time `now` and at it (the rest of the track dashed, the centre marked).
void track(Svg& s, const Frame& m, const PreparedTrack& t, std::ptrdiff_t now = -1) {
  const std::size_t drawn = now < 0 ? t.times.size() : static_cast<std::size_t>(now) + 1;
  s << "<g clip-path=\"url(#sw-panel)\">\n<path class=\"track\" fill=\"none\" stroke=\"#212121\" "
       "stroke-width=\"1.6\" d=\"";
  for (std::size_t k = 0; k < drawn; ++k) {
    const Pixel p = m.to_px(t.times[k].lat, near_panel(m, t.times[k].lon));
    s << (k == 0 ? "M" : "L");
    s.point(p.x, p.y);
  }
  s << "\"/>\n";
  if (drawn < t.times.size()) {
    s << "<path class=\"track-ahead\" fill=\"none\" stroke=\"#616161\" stroke-width=\"1.2\" "
         "stroke-dasharray=\"4 4\" d=\"";
    for (std::size_t k = drawn - 1; k < t.times.size(); ++k) {
      const Pixel p = m.to_px(t.times[k].lat, near_panel(m, t.times[k].lon));
      s << (k == drawn - 1 ? "M" : "L");
      s.point(p.x, p.y);
    }
    s << "\"/>\n";
  }
  for (std::size_t k = 0; k < drawn; ++k) {
    const TrackTime& x = t.times[k];
    if (!x.original) continue;
    const Pixel p = m.to_px(x.lat, near_panel(m, x.lon));
    if (x.record == 'L')
      s << "<circle class=\"landfall\" cx=\"" << p.x << "\" cy=\"" << p.y
        << "\" r=\"7.5\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.8\"/>\n";
    s << "<circle class=\"fix\" cx=\"" << p.x << "\" cy=\"" << p.y << "\" r=\"4\" fill=\""
      << windmap::hex(category_colour(x.v10_ms))
      << "\" stroke=\"#000000\" stroke-width=\"0.8\"/>\n";
  }
  const std::ptrdiff_t k = now < 0 ? strongest_fix(t) : now;
  if (k >= 0) {
    const TrackTime& x = t.times[k];
    const Pixel p = m.to_px(x.lat, near_panel(m, x.lon));
    if (now >= 0)
      s << "<circle class=\"centre\" cx=\"" << p.x << "\" cy=\"" << p.y
        << "\" r=\"5\" fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"2\"/>\n";
    const double dx = std::sin(x.heading_deg * deg), dy = -std::cos(x.heading_deg * deg);
    s << "<path class=\"heading\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2.5\" d=\"";
    arrow(s, {p.x + dx * 8, p.y + dy * 8}, dx, dy, 46, 10);
    s << "\"/>\n";
    // The label beyond the arrow's head, moved along its line as far as it takes to lie whole
    // inside the panel (squeezed when the panel is narrower than the label).
    const std::string label =
        "heading " + fmt(x.heading_deg, 0) + "°, " + fmt(x.speed_ms, 1) + " m/s";
    const double room = std::max(m.pw - 4, 1.0);
    const double w = std::min(windmap::text_width(label, 11, true), room);
    const double left = std::clamp(p.x + dx * 66 - w / 2, m.px + 2, m.px + m.pw - 2 - w);
    s.text_within(left, p.y + dy * 66 + 4, label, 11, true, room,
                  "stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\"");
  }
  s << "</g>\n<rect x=\"" << m.px << "\" y=\"" << m.py << "\" width=\"" << m.pw << "\" height=\""
    << m.ph << "\" fill=\"none\" stroke=\"#424242\"/>\n";
}

// The colour bar: m/s on its left, kt on its right at the category edges and the isotachs, the
// band names beyond; the key of the lines and marks below.
void colour_bar(Svg& s, const Frame& m, bool at_time = false) {
  const double x = m.bar_x, y0 = m.bar_y, per_ms = bar_h / windmap::scale_top;
  const auto y_of = [&](double ms) { return y0 + bar_h - ms * per_ms; };
  s << "<g class=\"colour-bar\">\n<g shape-rendering=\"crispEdges\">\n";
  for (float lo = 0.0f; lo < windmap::scale_top;) {
    const windmap::Step st = windmap::step_of(lo);
    s << "<rect x=\"" << x << "\" y=\"" << y_of(st.upper) << "\" width=\"" << bar_w
      << "\" height=\"" << (st.upper - st.lower) * per_ms + 0.5 << "\" fill=\""
      << windmap::hex(windmap::step_colour(lo)) << "\"/>\n";
    lo = st.upper;
  }
  s << "</g>\n<rect x=\"" << x << "\" y=\"" << y0 << "\" width=\"" << bar_w << "\" height=\""
    << bar_h << "\" fill=\"none\" stroke=\"#424242\"/>\n";
  s.text(x - 4, y0 - 6, "m/s", "text-anchor=\"end\" font-weight=\"bold\"");
  s.text(x + bar_w + 4, y0 - 6, "kt", "font-weight=\"bold\"");
  s << "<g font-size=\"11\">\n";
  for (int v = 0; v <= 80; v += 10) {
    s << "<path d=\"M" << x - 3 << " " << y_of(v) << "H" << x << "\" stroke=\"#212121\"/>\n";
    s.text(x - 5, y_of(v) + 4, std::to_string(v), "text-anchor=\"end\"");
  }
  // The thresholds of the wind radii, then the edges of categories 2 to 5.
  static constexpr int kt_marks[] = {units::thresholds_kt[0],     units::thresholds_kt[1],
                                     units::thresholds_kt[2],     units::saffir_simpson_kt[2],
                                     units::saffir_simpson_kt[3], units::saffir_simpson_kt[4],
                                     units::saffir_simpson_kt[5]};
  for (int kt : kt_marks) {
    const double y = y_of(kt * ms_per_kt);
    s << "<path d=\"M" << x << " " << y << "H" << x + bar_w + 3 << "\" stroke=\"#212121\"/>\n";
    s.text(x + bar_w + 5, y + 4, std::to_string(kt));
  }
  for (std::size_t k = 0; k < windmap::bands.size(); ++k) {
    const double lo = windmap::bands[k].lower;
    const double hi =
        k + 1 < windmap::bands.size() ? windmap::bands[k + 1].lower : windmap::scale_top;
    s.text(x + bar_w + 34, y_of((lo + hi) / 2) + 4, windmap::bands[k].name,
           "font-style=\"italic\"");
  }
  s << "</g>\n";
  // The key.
  double y = y0 + bar_h + 30;
  const double kx = x - 30;
  for (std::size_t k = 0; k < units::thresholds_kt.size(); ++k, y += 20) {
    s << "<path d=\"M" << kx << " " << y << "H" << kx + 30 << "\" fill=\"none\" "
      << isotach_styles[k].attrs << "/>\n";
    s.text(kx + 38, y + 4, units::threshold_text(units::thresholds_kt[k], "m/s") + " isotach");
  }
  s << "<path d=\"M" << kx << " " << y << "H" << kx + 30
    << "\" stroke=\"#212121\" stroke-width=\"1.6\"/><circle cx=\"" << kx + 15 << "\" cy=\"" << y
    << "\" r=\"4\" fill=\"" << windmap::hex(windmap::bands[2].dark)
    << "\" stroke=\"#000000\" stroke-width=\"0.8\"/>\n";
  s.text(kx + 38, y + 4, "track, fixes by category");
  y += 20;
  s << "<circle cx=\"" << kx + 15 << "\" cy=\"" << y << "\" r=\"7.5\" fill=\"none\" "
    << "stroke=\"#000000\" stroke-width=\"1.8\"/>\n";
  s.text(kx + 38, y + 4, "landfall");
  y += 20;
  s.text(kx, y + 4, at_time ? "arrow: heading at this time" : "arrow: heading at the peak",
         "font-size=\"11\"");
  s << "</g>\n";
}

// The width a title line may take: the drawing's, less the left margin on both sides.
double title_room(const Frame& m) { return m.width - 2 * m.px; }

void title(Svg& s, const Frame& m, const Footprint& f, MapWind wind, std::array<int, 2> block) {
  const std::vector<float>& w = swath_values(f, wind);
  const PreparedTrack& t = f.track;
  std::string line1 = t.name + " (" + t.id + ")";
  if (!t.times.empty())
    line1 += " · " + utc_text(t.times.front().time_s) + " to " + utc_text(t.times.back().time_s) +
             " UTC";
  s.text_within(m.px, 24, line1, 17, true, title_room(m));
  std::string line2;
  if (const int k = strongest_fix(t); k >= 0)
    line2 = "peak best-track wind " + fmt(t.times[k].v10_ms, 1) + " m/s (" +
            kt_text(t.times[k].v10_ms) + " kt), " + utc_text(t.times[k].time_s) + " UTC";
  if (const std::ptrdiff_t c = strongest_cell(w); c >= 0) {
    const double ms = w[static_cast<std::size_t>(c)];
    const int i = static_cast<int>(c / std::max(f.grid.nlon, 1)),
              k = static_cast<int>(c % std::max(f.grid.nlon, 1));
    const double lat = f.grid.lat(i), lon = wrap180(f.grid.lon(k));
    line2 += std::string(line2.empty() ? "" : " · ") + "strongest modelled " +
             (wind == MapWind::gust ? "gust " : "wind ") + fmt(ms, 1) + " m/s (" + kt_text(ms) +
             " kt)";
    if (std::isfinite(lat) && std::isfinite(lon))
      line2 += " at " + lat_text(lat, 2) + " " + lon_text(lon, 2);
  }
  s.text_within(m.px, 46, line2, 14, false, title_room(m));
  std::string line3 = "strongest " + wind_name(wind) + " " + exposure_words +
                      " over the storm's life, " + std::to_string(f.grid.nlat) + " × " +
                      std::to_string(f.grid.nlon) + " cells of " + num(f.grid.dlat, 3) + "°";
  if (block[0] > 1 || block[1] > 1)
    line3 += "; drawn in blocks of " + std::to_string(block[0]) + " × " + std::to_string(block[1]) +
             " cells (strongest of each)";
  s.text_within(m.px, 66, line3, 12, false, title_room(m), "fill=\"#424242\"");
}

// The title of the map at time k: the time, the best track's and the model's winds and the
// motion then, the strongest wind on the grid at that time.
void time_title(Svg& s, const Frame& m, const Footprint& f, std::size_t k, MapWind wind,
                const std::vector<float>& w, std::array<int, 2> block) {
  const TrackTime& x = f.track.times[k];
  s.text_within(m.px, 24, f.track.name + " (" + f.track.id + ") · " + utc_text(x.time_s) + " UTC",
                17, true, title_room(m));
  std::string line2 = "best-track wind " + num(x.v10_ms, 1) + " m/s (" +
                      (std::isfinite(x.v10_ms) ? kt_text(x.v10_ms) : "?") + " kt) · heading " +
                      num(x.heading_deg, 0) + "°, " + num(x.speed_ms, 1) + " m/s";
  float peak = std::numeric_limits<float>::quiet_NaN();
  for (float v : w)
    if (!std::isnan(v) && !(peak >= v)) peak = v;
  if (!std::isnan(peak))
    line2 += std::string(" · strongest modelled ") + (wind == MapWind::gust ? "gust " : "wind ") +
             fmt(peak, 1) + " m/s (" + kt_text(peak) + " kt)";
  s.text_within(m.px, 46, line2, 14, false, title_room(m));
  std::string line3 = wind_name(wind) + " " + exposure_words + " at this time, " +
                      std::to_string(f.grid.nlat) + " × " + std::to_string(f.grid.nlon) +
                      " cells of " + num(f.grid.dlat, 3) + "°";
  if (block[0] > 1 || block[1] > 1)
    line3 += "; drawn in blocks of " + std::to_string(block[0]) + " × " + std::to_string(block[1]) +
             " cells (strongest of each)";
  s.text_within(m.px, 66, line3, 12, false, title_room(m), "fill=\"#424242\"");
}

}  // namespace

std::string swath_map_svg(const Footprint& f, const MapOutlines& outlines, MapWind wind) {
  const Frame m = frame(f.grid);
  Svg s(m.width, m.height);
  defs(s, m, outlines);
  const std::vector<float>& w = swath_values(f, wind);
  const std::array<int, 2> block = field(s, m, f.grid, w);
  overlay(s, m);
  isotachs(s, m, f.grid, w);
  track(s, m, f.track);
  colour_bar(s, m);
  title(s, m, f, wind, block);
  return s.done();
}

std::string time_map_svg(const Footprint& f, std::size_t k, const MapOutlines& outlines,
                         MapWind wind) {
  const std::size_t cells = f.grid.size();
  const std::vector<float>& speed = f.grid_swath.speed_ms;
  const std::vector<float>& dir = f.grid_swath.dir_deg;
  if (!f.fields || k >= f.track.times.size() || speed.size() != cells * f.track.times.size() ||
      dir.size() != speed.size())
    throw std::invalid_argument("time_map_svg: the footprint has no field at time " +
                                std::to_string(k));
  const bool exposed = f.exposure.places() == cells;
  std::vector<float> w(cells);
  for (std::size_t c = 0; c < cells; ++c) {
    const float v = speed[k * cells + c], d = dir[k * cells + c];
    if (std::isnan(v) || !exposed) {
      w[c] = wind == MapWind::gust && !std::isnan(v)
                 ? static_cast<float>(v * exposure::gust_ratio(false, 0))
                 : v;
      continue;
    }
    w[c] = wind == MapWind::gust ? f.exposure.gust(c, v, d) : f.exposure.sustained(c, v, d);
  }
  const Frame m = frame(f.grid);
  Svg s(m.width, m.height);
  defs(s, m, outlines);
  const std::array<int, 2> block = field(s, m, f.grid, w);
  overlay(s, m);
  isotachs(s, m, f.grid, w);
  track(s, m, f.track, static_cast<std::ptrdiff_t>(k));
  colour_bar(s, m, true);
  time_title(s, m, f, k, wind, w, block);
  return s.done();
}

std::string time_map_name(const PreparedTrack& track, std::size_t k) {
  // "2022-09-28 19:05" as "20220928T1905Z".
  const std::string t = utc_text(k < track.times.size() ? track.times[k].time_s : 0);
  const std::string stamp = t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + "T" +
                            t.substr(11, 2) + t.substr(14, 2) + "Z";
  const std::string stem = storm_file_stem(track.id, track.name);
  return stem + "_maps/" + stem + "_" + stamp + ".svg";
}

// ---------------------------------------------------------------------------------------------
// The page

namespace {

std::string cell(const std::string& v, bool left = false) {
  return (left ? "<td class=\"l\">" : "<td>") + v + "</td>";
}

std::string number_or_blank(double v, int decimals) {
  return std::isfinite(v) ? fmt(v, decimals) : std::string();
}

}  // namespace

std::string footprint_page_html(const Footprint& f, const MapOutlines& outlines, bool time_maps,
                                MapWind wind) {
  const PreparedTrack& t = f.track;
  const OutputNames names = output_names(t);
  std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<title>" + esc(t.name + " (" + t.id + ")") + ": modelled surface winds</title>\n";
  h += "<style>\n";
  h += windmap::page_style;
  h += R"(svg { display: block; max-width: 100%; height: auto; border: 1px solid #e0e0e0; }
</style>
</head>
<body>
)";
  h += "<h1>" + esc(t.name + " (" + t.id + ")") + ": modelled surface winds</h1>\n";
  h += "<p>The strongest " + wind_name(wind) + " " + exposure_words +
       " of the slab boundary-layer model run at every time of the best track, with the storm's "
       "own heading and speed (the model's reduced earth-relative surface wind, a marine "
       "1-minute mean at 10 m, brought to each place's exposure). Files: <a href=\"" +
       esc(names.netcdf) + "\">" + esc(names.netcdf) + "</a> (netCDF-4, the grid), <a href=\"" +
       esc(names.points) + "\">" + esc(names.points) + "</a> (the points), <a href=\"" +
       esc(names.swath_map) + "\">" + esc(names.swath_map) + "</a> (this map).</p>\n";
  h += "<h2>Swath</h2>\n" + swath_map_svg(f, outlines, wind);
  if (time_maps && !t.times.empty()) {
    h += "<h2>Maps per time</h2>\n<p>The wind at every time of the model run, in <a href=\"" +
         esc(names.maps_folder) + "/\">" + esc(names.maps_folder) +
         "/</a>:</p>\n<p class=\"maps\">";
    for (std::size_t k = 0; k < t.times.size(); ++k) {
      const std::string name = time_map_name(t, k);
      h += std::string(k == 0 ? "" : " · ") + "<a href=\"" + esc(name) + "\">" +
           esc(utc_text(t.times[k].time_s).substr(5)) + "</a>";
    }
    h += "</p>\n";
  }
  h += "<h2>Fixes of the best track</h2>\n<table id=\"fixes\">\n<tr><th>time (UTC)</th>"
       "<th>record</th><th>stage</th><th>latitude</th><th>longitude</th><th>heading<br>°</th>"
       "<th>speed<br>m/s</th><th>best-track wind<br>kt</th><th>best-track wind<br>m/s</th>"
       "<th>pressure<br>mb</th><th>rmax<br>km</th><th>modelled strongest<br>m/s</th>"
       "<th>modelled strongest<br>kt</th><th>size from</th><th>asymmetry<br>toward °</th></tr>\n";
  for (const TrackTime& x : t.times) {
    if (!x.original) continue;
    std::string rec =
        x.record == 'L' ? "L (landfall)" : std::string(x.record == ' ' ? 0 : 1, x.record);
    const char* size = x.size_source == SizeSource::radii         ? "wind radii"
                       : x.size_source == SizeSource::climatology ? "climatology"
                                                                  : "interpolated";
    h += "<tr class=\"fix\">" + cell(utc_text(x.time_s), true) + cell(esc(rec), true) +
         cell(esc(x.status), true) + cell(lat_text(x.lat, 2)) + cell(lon_text(wrap180(x.lon), 2)) +
         cell(number_or_blank(x.heading_deg, 0)) + cell(number_or_blank(x.speed_ms, 1)) +
         cell(number_or_blank(x.v10_ms / ms_per_kt, 0)) + cell(number_or_blank(x.v10_ms, 1)) +
         cell(number_or_blank(x.pressure_mb, 0)) +
         cell(number_or_blank(x.rmax_m / 1000, 0) + (x.rmax_estimated ? " (estimated)" : "")) +
         cell(number_or_blank(x.model_peak_ms, 1)) +
         cell(number_or_blank(x.model_peak_ms / ms_per_kt, 0)) + cell(size, true) +
         cell(x.asymmetry > 0 ? number_or_blank(x.asymmetry, 2) + " toward " +
                                    number_or_blank(x.asymmetry_bearing_deg, 0)
                              : std::string()) +
         "</tr>\n";
  }
  h += "</table>\n<p>rmax (estimated): not in the best track, from the published estimates "
       "(from the 34-kt radii where the fix gives them, else from the maximum wind). Size from: "
       "the storm's outer wind profile fitted to the fix's wind radii, or where it gives none to "
       "climatological radii (the 34-kt radius of Chavas and Knaff 2022, the 64-kt radius of "
       "Knaff and Zehr 2007). Asymmetry: with radii in every quadrant, the forcing's gradient wind "
       "varies as 1 + a cos(bearing − b) around the storm, a and the bearing b of its strongest "
       "side fitted to them (blank: none). The hours between the fixes take the fixes' fields "
       "blended in time; the map's track passes through all of them.</p>\n</body>\n</html>\n";
  return h;
}

}  // namespace stormwind
