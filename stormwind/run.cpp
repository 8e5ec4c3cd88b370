#include "stormwind/run.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "geo/geodesy.hpp"
#include "mapping/wind.hpp"
#include "platform/cpus.hpp"
#include "platform/threads.hpp"
#include "stormwind/exposure.hpp"
#include "stormwind/size.hpp"
#include "tracks/fields.hpp"
#include "tracks/utc.hpp"
#include "units/units.hpp"

namespace stormwind {

namespace {

using geo::earth_radius_m;
// The storm's field is taken to reach as far as its reduced surface wind reaches this (m/s) at
// some azimuth: below tropical-storm force (17.5 m/s), so no hour above 34 kt is lost; at most
// field_cap_m.
constexpr float reach_wind_ms = 10.0f;
constexpr double rad = units::radians_per_degree;

// Beyond the model's grid the wind is the edge's scaled by the forcing profile's decay: tabulated
// per time at this many radii evenly spaced from the edge to the cap, linear between them (within
// 1e-5 of the profile itself: test).
constexpr int scale_samples = 2048;

const double at_sea_gust = exposure::gust_ratio(false, 0.0);

// A time's bound on its wind by distance, tabulated in this many bins of the haversine of the
// distance's angle, from 0 to the reach's, and in this many sectors of bearing from the centre per
// quadrant (sector_of).
constexpr int bound_bins = 512;
constexpr int sectors_per_quadrant = 4;
constexpr int bound_sectors = 4 * sectors_per_quadrant;

// The largest 3-second gust over the marine 1-minute wind at any exposure (over water, and over
// land for any degree of transition), with a margin of 1 %: how far a place's gust can stand
// above its marine wind.
const double largest_gust_ratio = [] {
  double g = exposure::sustained_ratio(false, 0.0) * exposure::gust_ratio(false, 0.0);
  for (int i = 0; i <= 100; ++i) {
    const double t = i / 100.0;
    g = std::max(g, exposure::sustained_ratio(true, t) * exposure::gust_ratio(true, t));
  }
  return 1.01 * g;
}();

// One time's field, ready for evaluation, with the trigonometry that does not change over it.
struct TimeField {
  SurfaceWind surface;
  bool finite = false;
  double rmax_m = 0, reach_m = 0;
  double lat = 0, lon = 0, heading = 0;
  double weight_h = 0;              // hours this time stands for
  double reach_deg = 0;             // the reach as an angle at the earth's centre, degrees
  double sin_lat = 0, cos_lat = 1;  // of the centre's latitude
  double cos_h = 1, sin_h = 0;      // of 90 degrees + the heading: model azimuth = that - bearing
  double hav_reach = 0;             // the haversine of the reach's angle
  std::vector<float> scale;  // the profile's decay beyond the edge (scale_samples + 1; NaN beyond
                             // the reach)
  float scale_step = 0;      // between the samples, units of rmax
  // An upper bound (m/s) on the reduced earth-relative wind per bin of the haversine a of the
  // distance's angle (bound_bins of hav_reach / bound_bins each) and sector of the compass bearing
  // from the centre (sector_of): a place whose a falls in bin i and whose bearing lies in sector
  // o has no stronger wind than bound[bound_sectors i + o].
  std::vector<float> bound;
  double bins_per_hav = 0;
  // The profile's decay at rd (edge < rd <= cap), from the table.
  float beyond(float rd) const {
    const float x = (rd - surface.edge()) / scale_step;
    const int i = std::min(static_cast<int>(x), scale_samples - 1);
    const float w = x - static_cast<float>(i);
    return scale[static_cast<std::size_t>(i)] +
           w * (scale[static_cast<std::size_t>(i) + 1] - scale[static_cast<std::size_t>(i)]);
  }
};

double haversine(double angle_rad) {
  const double h = std::sin(angle_rad / 2);
  return h * h;
}

// The largest length of (a cos x + b sin x, c cos x + d sin x) over x: the larger singular value
// of the matrix [[a, b], [c, d]].
float largest_over_azimuth(float a, float b, float c, float d) {
  const double s = double(a) * a + double(b) * b + double(c) * c + double(d) * d;
  const double det = double(a) * d - double(b) * c;
  return static_cast<float>(std::sqrt(0.5 * (s + std::sqrt(std::max(s * s - 4 * det * det, 0.0)))));
}

// The largest of the mapping's reduction (mapping::phiw) over radii lo .. hi (units of rmax):
// 0.9 up to 1.5 rmax and non-increasing beyond, so phiw(lo) where lo lies beyond 1.5, else its
// value just beyond 1.5 (its largest, 0.926) where the range reaches past 1.5, else 0.9.
float largest_reduction(float lo, float hi) {
  const float joint = 1.5f;
  if (lo > joint) return mapping::phiw(lo);
  const float inside = mapping::phiw(joint);
  return hi > joint ? std::max(inside, mapping::phiw(std::nextafter(joint, 2.0f))) : inside;
}

// The sector of the compass bearing (x north, y east: bearing atan2(y, x)) from a centre: sector
// o holds the bearings w o .. w (o + 1) degrees, w = 90 / sectors_per_quadrant (a bearing on an
// edge may fall in either). Without branches: the quadrant from the signs, then the place within
// it from the ratio of the smaller component to the larger against the tangents of the sectors'
// edges (the angle from the quadrant's start is atan(|y| / |x|) in the north-east and south-west
// quadrants and atan(|x| / |y|) in the others).
const std::array<double, sectors_per_quadrant - 1> sector_tangents = [] {
  std::array<double, sectors_per_quadrant - 1> t{};
  for (int i = 1; i < sectors_per_quadrant; ++i)
    t[static_cast<std::size_t>(i - 1)] = std::tan(std::numbers::pi / 2 * i / sectors_per_quadrant);
  return t;
}();

inline int sector_of(double x, double y) {
  const bool north = x >= 0, east = y >= 0;
  const int quadrant = east ? (north ? 0 : 1) : (north ? 3 : 2);  // NE, SE, SW, NW
  const double ax = std::fabs(x), ay = std::fabs(y);
  const bool odd = (quadrant & 1) != 0;
  const double n = odd ? ax : ay, d = odd ? ay : ax;
  int within = 0;
  for (const double t : sector_tangents) within += n >= d * t ? 1 : 0;
  return sectors_per_quadrant * quadrant + within;
}

// The bound of t's wind per bin of distance and sector of bearing (TimeField::bound). At a grid
// point and sector: the harmonic sum with the translation (mapping::harmonic_sum, add_translation)
// at azimuths across the sector every 5.625 degrees, the largest, plus how far the wind can
// change within half the spacing: the wind changes with azimuth no faster than the largest lengths
// of wavenumber 1 (with the translation) and twice wavenumber 2's over azimuth (the larger
// singular values of their coefficients). Between two points the interpolated wind at an azimuth
// is no stronger than the stronger point's (the norm is convex); beyond the edge it is the edge's
// times the tabulated decay, whose largest value over a bin is at one of its samples. Then times
// the largest reduction over the bin; a margin of 0.1 % covers the rounding of single precision.
void wind_bounds(TimeField& t, const model::StormField& f) {
  const int n = f.grid.points();
  const model::Winds& w = f.winds;
  const model::Field& radii = t.surface.radii();
  const float c = f.input.translation_ms;
  constexpr double width = 90.0 / sectors_per_quadrant;  // degrees
  constexpr int samples = static_cast<int>(width / 5.625) + 1;
  constexpr double spacing = width / (samples - 1);  // degrees
  std::vector<float> b(bound_sectors * (static_cast<std::size_t>(n) + 1), 0.0f);
  for (int o = 0; o < bound_sectors; ++o) {
    std::array<mapping::Azimuth, samples> az;
    for (int k = 0; k < samples; ++k)
      az[static_cast<std::size_t>(k)] =
          mapping::azimuth(model_azimuth(width * o + spacing * k, t.heading));
    for (int j = 2; j <= n; ++j) {
      const float change = largest_over_azimuth(w.uc[j], w.us[j] + c, w.vc[j] + c, w.vs[j]) +
                           2.0f * largest_over_azimuth(w.uc2[j], w.us2[j], w.vc2[j], w.vs2[j]);
      float most = 0;
      for (const mapping::Azimuth& a : az) {
        float u, v;
        mapping::harmonic_sum(w, j, a, u, v);
        mapping::add_translation(u, v, a, c);
        most = std::max(most, mapping::speed_of(u, v));
      }
      b[bound_sectors * static_cast<std::size_t>(j) + static_cast<std::size_t>(o)] =
          most + change * static_cast<float>(0.5 * spacing * units::radians_per_degree);
    }
  }
  t.bound.assign(bound_sectors * static_cast<std::size_t>(bound_bins), 0.0f);
  t.bins_per_hav = t.hav_reach > 0 ? bound_bins / t.hav_reach : 0.0;
  const float edge = t.surface.edge(), cap = t.surface.cap();
  auto rd_of = [&t](double a) {
    return static_cast<float>(2.0 * earth_radius_m * std::asin(std::sqrt(std::min(a, 1.0))) /
                              t.rmax_m);
  };
  for (int i = 0; i < bound_bins; ++i) {
    // The bin's distances, widened by a part in 10^4 against rounding.
    const float lo = rd_of(t.hav_reach * i / bound_bins) * 0.9999f;
    const float hi = rd_of(t.hav_reach * (i + 1) / bound_bins) * 1.0001f;
    // Grid points from the last at or before lo to the first at or beyond min(hi, edge); the
    // decay's samples over the part beyond the edge.
    int j0 = 1, j1 = 0;
    if (lo <= edge) {
      const float* r = radii.data();
      j0 = std::clamp(static_cast<int>(std::upper_bound(r + 2, r + n + 1, lo) - r) - 1, 2, n);
      j1 = std::clamp(static_cast<int>(std::lower_bound(r + 2, r + n + 1, std::min(hi, edge)) - r),
                      2, n);
    }
    float scale = 0;
    if (hi > edge && lo <= cap) {
      const float from = std::max(lo, edge), to = std::min(hi, cap);
      const int s0 = std::clamp(static_cast<int>((from - edge) / t.scale_step), 0, scale_samples);
      const int s1 =
          std::clamp(static_cast<int>(std::ceil((to - edge) / t.scale_step)), 0, scale_samples);
      for (int k = s0; k <= s1; ++k) scale = std::max(scale, t.scale[static_cast<std::size_t>(k)]);
    }
    const float reduction = largest_reduction(lo, hi) * 1.001f;
    for (int o = 0; o < bound_sectors; ++o) {
      const std::size_t so = static_cast<std::size_t>(o);
      float most = 0;
      for (int j = j0; j <= j1; ++j)
        most = std::max(most, b[bound_sectors * static_cast<std::size_t>(j) + so]);
      most = std::max(most, scale * b[bound_sectors * static_cast<std::size_t>(n) + so]);
      t.bound[bound_sectors * static_cast<std::size_t>(i) + so] = most * reduction;
    }
  }
}

std::vector<TimeField> time_fields(const PreparedTrack& track, const std::vector<Solved>& solved) {
  std::vector<TimeField> tf(track.times.size());
  const std::size_t n = tf.size();
  for (std::size_t k = 0; k < n; ++k) {
    const model::StormField& f = solved[k].solution.field;
    TimeField& t = tf[k];
    t.surface = SurfaceWind(f);
    t.finite = f.outcome.finite;
    t.rmax_m = f.grid.rmax();
    t.reach_m = t.finite ? solved[k].reach_m : 0.0;
    t.lat = track.times[k].lat;
    t.lon = track.times[k].lon;
    t.heading = track.times[k].heading_deg;
    // Half the interval to each neighbour within the same stretch of modelled stages.
    const bool first = k == 0 || track.times[k].stretch_start;
    const bool last = k + 1 == n || track.times[k + 1].stretch_start;
    const std::int64_t before = first ? track.times[k].time_s : track.times[k - 1].time_s;
    const std::int64_t after = last ? track.times[k].time_s : track.times[k + 1].time_s;
    t.weight_h = static_cast<double>(after - before) / 2.0 / 3600.0;
    t.reach_deg = t.reach_m / earth_radius_m / rad;
    t.sin_lat = std::sin(t.lat * rad);
    t.cos_lat = std::cos(t.lat * rad);
    t.cos_h = std::cos((90.0 + t.heading) * rad);
    t.sin_h = std::sin((90.0 + t.heading) * rad);
    t.hav_reach = haversine(std::min(t.reach_m / earth_radius_m, std::numbers::pi));
    if (t.finite) {
      const float edge = t.surface.edge(), cap = t.surface.cap();
      t.scale_step = std::max(cap - edge, 1e-6f) / static_cast<float>(scale_samples);
      // Only the samples out to the reach are ever read (a place beyond it is not evaluated, and
      // the bounds' bins end there): those, with two samples' margin; the rest stay NaN.
      const double reach_rd = 1.001 * t.reach_m / t.rmax_m;
      const int used =
          static_cast<int>(std::clamp(std::ceil((reach_rd - edge) / t.scale_step) + 2.0, 0.0,
                                      double{scale_samples}));
      t.scale.assign(scale_samples + 1, std::numeric_limits<float>::quiet_NaN());
      for (int i = 0; i <= used; ++i)
        t.scale[static_cast<std::size_t>(i)] =
            t.surface.beyond_scale(edge + t.scale_step * static_cast<float>(i));
      wind_bounds(t, f);
    }
  }
  return tf;
}

// The trigonometry of a place's latitude, and of its longitude's difference from a centre's: the
// grid's rows and columns and the points take theirs from these same functions, so that a point
// on a grid node gets the node's values bit for bit.
struct Latitude {
  double deg, sin, cos;
};
Latitude latitude_of(double lat_deg) {
  return {lat_deg, std::sin(lat_deg * rad), std::cos(lat_deg * rad)};
}
struct Longitude {
  double sin, cos, hav;  // of the difference from the centre's
};
Longitude longitude_of(double lon_deg, double centre_lon_deg) {
  const double d = std::remainder(lon_deg - centre_lon_deg, 360.0) * rad;
  return {std::sin(d), std::cos(d), haversine(d)};
}

// How far a place's wind and gust at its exposure can stand above or below its marine wind: the
// largest of their ratios over the sectors a wind may blow from (1 and the at-sea gust factor
// over water), with a margin of 0.1 % for the rounding of single precision.
struct ExposureBounds {
  std::vector<float> site, gust;
};
ExposureBounds exposure_bounds(const SiteExposure& e, std::size_t places) {
  ExposureBounds b;
  b.site.assign(places, 1.001f);
  b.gust.assign(places, static_cast<float>(at_sea_gust * 1.001));
  for (std::size_t p = 0; p < places; ++p) {
    if (!e.land(p)) continue;
    float site = 0, gust = 0;
    for (int k = 0; k < e.sectors(); ++k) {
      site = std::max(site, e.sustained_in(p, 1.0f, k));
      gust = std::max(gust, e.gust_in(p, 1.0f, k));
    }
    b.site[p] = site * 1.001f;
    b.gust[p] = gust * 1.001f;
  }
  return b;
}

// The direction a wind blows from, compass degrees 0 .. 360.
float from_direction(double east, double north) {
  double from = std::atan2(-east, -north) / rad;
  if (from < 0) from += 360.0;
  return static_cast<float>(from);
}

// Takes one time's marine wind into a place's strongest winds: the marine wind with its time and
// its components (east, north: max_vector[2 p], [2 p + 1]; the direction is worked out from them
// once the times are all taken, directions_of_max), the wind and gust at the place's exposure. Of
// equal marine winds the earliest time's is kept, so the result does not depend on the order the
// times are taken in. With the fields the direction of this time is worked out too (dir_field);
// on land only the wind's sector. Returns the wind at the place's exposure.
float take_peak(Swath& s, const SiteExposure& e, std::size_t p, std::int64_t time, float speed,
                double east, double north, float* dir_field, double* max_vector) {
  const bool stronger = std::isnan(s.max_wind_ms[p]) || speed > s.max_wind_ms[p] ||
                        (speed == s.max_wind_ms[p] && time < s.max_time_s[p]);
  if (stronger) {
    s.max_wind_ms[p] = speed;
    s.max_time_s[p] = time;
    max_vector[2 * p] = east;
    max_vector[2 * p + 1] = north;
  }
  if (dir_field != nullptr) *dir_field = from_direction(east, north);
  float site = speed, gust = static_cast<float>(speed * at_sea_gust);
  if (e.land(p)) {
    const int k = e.sector(-east, -north);
    site = e.sustained_in(p, speed, k);
    gust = e.gust_in(p, speed, k);
  }
  if (std::isnan(s.max_site_ms[p]) || site > s.max_site_ms[p]) s.max_site_ms[p] = site;
  if (std::isnan(s.max_gust_ms[p]) || gust > s.max_gust_ms[p]) s.max_gust_ms[p] = gust;
  return site;
}

// The direction of every place's strongest wind from its components (take_peak).
void directions_of_max(Swath& s, const std::vector<double>& max_vector) {
  for (std::size_t p = 0; p < s.max_wind_ms.size(); ++p)
    if (!std::isnan(s.max_wind_ms[p]))
      s.max_dir_deg[p] = from_direction(max_vector[2 * p], max_vector[2 * p + 1]);
}

// Takes one time's marine wind into a place's swath: its strongest winds and its hours.
void take(Swath& s, const SiteExposure& e, std::size_t p, const TimeField& t, std::int64_t time,
          float speed, double east, double north, float* dir_field, double* max_vector) {
  const float site = take_peak(s, e, p, time, speed, east, north, dir_field, max_vector);
  const float w = static_cast<float>(t.weight_h);
  if (site >= units::kt34_ms) s.hours_34kt[p] += w;
  if (site >= units::kt50_ms) s.hours_50kt[p] += w;
  if (site >= units::kt64_ms) s.hours_64kt[p] += w;
}

// The columns [first, last] of grid row i within the reach of time t (none: first > last).
void row_window(const LatLonGrid& g, int i, const TimeField& t, int& first, int& last) {
  first = 1, last = 0;
  const double lat = g.lat(i);
  if (std::fabs(lat - t.lat) > t.reach_deg) return;
  // cos(delta) = sin(lat) sin(latc) + cos(lat) cos(latc) cos(dlon) on the circle of the reach.
  const double p = lat * rad, pc = t.lat * rad, delta = t.reach_deg * rad;
  const double denom = std::cos(p) * std::cos(pc);
  double half;  // half-width in longitude, degrees
  if (denom < 1e-9) {
    half = 180.0;
  } else {
    const double c = (std::cos(delta) - std::sin(p) * std::sin(pc)) / denom;
    half = c <= -1.0 ? 180.0 : c >= 1.0 ? 0.0 : std::acos(c) / rad;
  }
  half += g.dlon;  // a cell's width of margin; row_places decides exactly
  // Columns in the grid's own longitude frame (which may run past 180): the centre's meridian
  // taken within 180 degrees of the grid's middle, which is on the grid for a grid up to 360
  // degrees wide (taken from its west edge, a centre more than 180 degrees east of it fell off).
  const double middle = g.lon0 + 0.5 * (g.nlon - 1) * g.dlon;
  const double centre = middle + std::remainder(t.lon - middle, 360.0);
  first = std::max(0, static_cast<int>(std::ceil((centre - half - g.lon0) / g.dlon)));
  last = std::min(g.nlon - 1, static_cast<int>(std::floor((centre + half - g.lon0) / g.dlon)));
  // A window that runs off one edge of a grid nearly 360 degrees wide comes back on at the other
  // (the storm on the grid's seam): the whole row then, each cell tested by its distance.
  const double east = g.lon0 + (g.nlon - 1) * g.dlon;
  if (half >= 180.0 || centre - half + 360.0 <= east || centre + half - 360.0 >= g.lon0)
    first = 0, last = g.nlon - 1;
}

// One time along one row of places (a grid row, or a point alone): the products of the row's
// latitude and the centre's that the test of the places and their frames take, and what the test
// asks.
struct RowTime {
  double hav_dlat = 0;          // haversine of the latitudes' difference
  double cos_cos = 0;           // the row's latitude's cosine times the centre's
  double x_sin = 0;             // the centre's latitude's cosine times the row's sine
  double x_cos = 0;             // the centre's latitude's sine times the row's cosine
  double row_cos = 0;           // the row's latitude's cosine
  double cos_lat = 0;           // the centre's latitude's cosine
  double cos_h = 1, sin_h = 0;  // TimeField::cos_h, sin_h
  double hav_reach = 0, bins_per_hav = 0;
  const float* bound = nullptr;  // the time's bound table (TimeField::bound)
  bool bounded = false;  // places are passed over by the bound (not where the fields are kept)
  bool peaks = true;     // the strongest winds are taken (not in a fix's second look)
  bool hours = true;     // the hours are counted (not in the first look)
};
RowTime row_time(const TimeField& t, const Latitude& row) {
  RowTime r;
  r.hav_dlat = haversine((row.deg - t.lat) * rad);
  r.cos_cos = row.cos * t.cos_lat;
  r.x_sin = t.cos_lat * row.sin;
  r.x_cos = t.sin_lat * row.cos;
  r.row_cos = row.cos;
  r.cos_lat = t.cos_lat;
  r.cos_h = t.cos_h;
  r.sin_h = t.sin_h;
  r.hav_reach = t.hav_reach;
  r.bins_per_hav = t.bins_per_hav;
  r.bound = t.bound.data();
  return r;
}

// The places of one row's columns [first, last] that one time must evaluate: within its reach (a,
// the haversine of the angle at the earth's centre between the place and the time's centre, at
// most hav_reach) and, where bounded, not passed over by the bound: a time can change nothing of a
// place where the bound on its marine wind at the place's distance and sector of bearing is no
// higher than the place's strongest marine wind so far, the bound at the place's exposure lies
// below 34 kt (where hours are counted) and no higher than its strongest wind there so far, and
// the bound's gust no higher than its strongest gust so far (NaN so far: not yet reached, never
// passed over); in a fix's second look, where its wind at the exposure lies below 34 kt. Each
// column's haversine a and bearing from the centre (x north, y east: bearing atan2(y, x)) are kept
// for the places evaluated; returns how many there are, their columns in `keep`. The arrays hold
// the row's columns (lon_* those of the time's centre's longitude, longitude_of; site, gust:
// ExposureBounds; max_*: the swath's strongest winds). One loop without branches, cloned for
// AVX-512 and AVX2: the same operations in every clone, so the same places.
#if defined(__x86_64__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
int row_places(const RowTime& r, int first, int last, const double* __restrict lon_hav,
               const double* __restrict lon_cos, const double* __restrict lon_sin,
               const float* __restrict site, const float* __restrict gust,
               const float* __restrict max_wind, const float* __restrict max_site,
               const float* __restrict max_gust, double* __restrict a_out,
               double* __restrict x_out, double* __restrict y_out, std::uint8_t* __restrict flag,
               int* __restrict keep) {
  if (!r.bounded) {
    for (int col = first; col <= last; ++col) {
      const double a = r.hav_dlat + r.cos_cos * lon_hav[col];
      a_out[col] = a;
      x_out[col] = r.x_sin - r.x_cos * lon_cos[col];
      y_out[col] = lon_sin[col] * r.row_cos;
      flag[col] = a <= r.hav_reach ? 1 : 0;
    }
  } else {
    for (int col = first; col <= last; ++col) {
      const double a = r.hav_dlat + r.cos_cos * lon_hav[col];
      const double x = r.x_sin - r.x_cos * lon_cos[col];
      const double y = lon_sin[col] * r.row_cos;
      a_out[col] = a;
      x_out[col] = x;
      y_out[col] = y;
      const int bin = static_cast<int>(std::min(a * r.bins_per_hav, double{bound_bins - 1}));
      const float bound = r.bound[bound_sectors * bin + sector_of(x, y)];
      const float at_site = bound * site[col];
      const bool held = (bound <= max_wind[col]) & (at_site <= max_site[col]) &
                        (bound * gust[col] <= max_gust[col]);
      const bool nothing = ((at_site < units::kt34_ms) | !r.hours) & (held | !r.peaks);
      flag[col] = (a <= r.hav_reach) & !nothing ? 1 : 0;
    }
  }
  int n = 0;
  for (int col = first; col <= last; ++col) {
    keep[n] = col;
    n += flag[col];
  }
  return n;
}

// Where the places keep[0 .. n) of a row lie in the time's storm, but their distances (on a sphere
// of the earth's mean radius: 2 R asin of `half`, the sine of half the distance's angle, the
// arcsine being a call, is taken apart): the model azimuth's cosine and sine (no angle is formed:
// they follow from the bearing's by the difference formulas), the great circle's direction at the
// place (cos_b, sin_b: of its angle from north) and whether there is one (not at the centre, where
// there is no wind, nor its antipode); from each column's haversine a, bearing (x, y) and the
// longitude's sine and cosine. One loop without branches, cloned for AVX-512 and AVX2: the same
// operations in every clone, so the same values.
#if defined(__x86_64__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void row_frames(const RowTime& r, int n, const int* __restrict keep, const double* __restrict a,
                const double* __restrict bx, const double* __restrict by,
                const double* __restrict lon_sin, const double* __restrict lon_cos,
                double* __restrict half, float* __restrict az_cos, float* __restrict az_sin,
                double* __restrict cos_b, double* __restrict sin_b, std::uint8_t* __restrict ok) {
  for (int m = 0; m < n; ++m) {
    const int q = keep[m];
    half[m] = std::sqrt(std::min(a[q], 1.0));
    const double y = by[q], x = bx[q];
    const double y2 = lon_sin[q] * r.cos_lat, x2 = r.x_sin * lon_cos[q] - r.x_cos;
    const double h = std::sqrt(x * x + y * y), h2 = std::sqrt(x2 * x2 + y2 * y2);
    const double cb = x / h, sb = y / h;
    const double ct = r.cos_h * cb + r.sin_h * sb, st = r.sin_h * cb - r.cos_h * sb;
    az_cos[m] = static_cast<float>(ct);
    az_sin[m] = static_cast<float>(st);
    cos_b[m] = x2 / h2;
    sin_b[m] = y2 / h2;
    ok[m] = (h > 0) & (h2 > 0) ? 1 : 0;
  }
}

// The winds of the places m = 0 .. n of a row whose frames are made (row_frames and the arcsine):
// SurfaceWind::at's (mapping::wind_at's pieces: the unreduced wind at r[m], the radius within the
// model's grid, at the grid point bracket jb[m], times the reduction f[m] = phiw(r[m]), times the
// profile's decay beyond the grid scale[m], 1 within it), turned to the earth's east and north and
// their speed: the same operations as SurfaceWind::at's, so the same values. One loop without
// branches (the bracket and the reduction are found before), compiled for AVX-512 and AVX2 as well
// as for any processor (the same operations in each), the one this processor runs chosen once. It
// is one definition compiled three times rather than target_clones, whose
// clones g++ 12 leaves unvectorised here (the inlined harmonic sums get no vector types in them).
// Places without a wind (has, decided before) get values that are not used.
#define SLAB_ROW_WINDS(name, attributes)                                                 \
  attributes void name(const model::Winds& w, const model::Field& radii, float c, int n, \
                       const int* __restrict jb, const float* __restrict r,              \
                       const float* __restrict f, const float* __restrict scale,         \
                       const float* __restrict az_cos, const float* __restrict az_sin,   \
                       const double* __restrict cos_b, const double* __restrict sin_b,   \
                       float* __restrict speed, double* __restrict east,                 \
                       double* __restrict north) {                                       \
    for (int m = 0; m < n; ++m) {                                                        \
      const float ac = az_cos[m], as = az_sin[m];                                        \
      const mapping::Azimuth az{ac, as, ac * ac - as * as, 2.0f * as * ac};              \
      float uu, vv;                                                                      \
      mapping::unreduced_wind(w, radii, jb[m], r[m], az, c, uu, vv);                     \
      float u = f[m] * uu, v = f[m] * vv;                                                \
      u *= scale[m];                                                                     \
      v *= scale[m];                                                                     \
      const double e = u * sin_b[m] - v * cos_b[m], no = u * cos_b[m] + v * sin_b[m];    \
      east[m] = e;                                                                       \
      north[m] = no;                                                                     \
      speed[m] = static_cast<float>(std::sqrt(e * e + no * no));                         \
    }                                                                                    \
  }

#if defined(__x86_64__)
SLAB_ROW_WINDS(row_winds_v4, __attribute__((target("arch=x86-64-v4"))))
SLAB_ROW_WINDS(row_winds_avx2, __attribute__((target("avx2"))))
#endif
SLAB_ROW_WINDS(row_winds_plain, )
#undef SLAB_ROW_WINDS

// The row_winds this processor runs.
using RowWinds = decltype(&row_winds_plain);
RowWinds row_winds_for_this_processor() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("x86-64-v4")) return row_winds_v4;
  if (__builtin_cpu_supports("x86-64-v3")) return row_winds_avx2;
#endif
  return row_winds_plain;
}
const RowWinds row_winds = row_winds_for_this_processor();

// What the places of a swath are taken into, and how (evaluate_grid, evaluate_all).
struct Taking {
  const PreparedTrack& track;
  const SiteExposure& e;
  const ExposureBounds& bounds;  // none where the fields are kept
  Swath& s;
  std::vector<double>& max_vector;  // take_peak's
  bool fields = false;              // every time's wind and direction kept (nothing passed over)
  bool looked = false;              // a first look has taken the fixes' strongest winds
  bool first_look = false;          // this is that first look: strongest winds only
};

// A thread's room for one row of up to `columns` places (take_time).
struct RowWork {
  explicit RowWork(std::size_t columns)
      : a(columns),
        x(columns),
        y(columns),
        half(columns),
        cos_b(columns),
        sin_b(columns),
        east(columns),
        north(columns),
        az_cos(columns),
        az_sin(columns),
        r(columns),
        reduction(columns),
        scale(columns),
        speed(columns),
        keep(columns),
        jb(columns),
        flag(columns),
        ok(columns),
        has(columns) {}
  std::vector<double> a, x, y, half, cos_b, sin_b, east, north;
  std::vector<float> az_cos, az_sin, r, reduction, scale, speed;
  std::vector<int> keep, jb;
  std::vector<std::uint8_t> flag, ok, has;
};

// Takes time k (its field t) into the places of one row at latitude `row`, columns [first, last]
// (place p0 + column; lon_* the columns' longitudes from the time's centre, longitude_of): finds
// those it must evaluate (row_places), where they lie in its storm (row_frames, the distances),
// their winds (row_winds), then their swaths, each step a loop of its own so that independent
// places overlap in the processor.
void take_time(const Taking& x, const TimeField& t, std::size_t k, const Latitude& row, int first,
               int last, const double* lon_hav, const double* lon_cos, const double* lon_sin,
               std::size_t p0, RowWork& w) {
  if (!t.finite) return;  // reaches nothing
  RowTime r = row_time(t, row);
  r.bounded = !x.fields;
  r.peaks = x.first_look || !(x.looked && x.track.times[k].original);
  r.hours = !x.first_look;
  Swath& s = x.s;
  const float* none = nullptr;
  const int n =
      row_places(r, first, last, lon_hav, lon_cos, lon_sin, x.fields ? none : &x.bounds.site[p0],
                 x.fields ? none : &x.bounds.gust[p0], &s.max_wind_ms[p0], &s.max_site_ms[p0],
                 &s.max_gust_ms[p0], w.a.data(), w.x.data(), w.y.data(), w.flag.data(),
                 w.keep.data());
  row_frames(r, n, w.keep.data(), w.a.data(), w.x.data(), w.y.data(), lon_sin, lon_cos,
             w.half.data(), w.az_cos.data(), w.az_sin.data(), w.cos_b.data(), w.sin_b.data(),
             w.ok.data());
  // The distances, and where the wind is taken within the model's grid (SurfaceWind::at: at the
  // edge beyond it, scaled by the profile's decay; none beyond the cap).
  const model::StormField& field = t.surface.field();
  const model::Field& radii = t.surface.radii();
  const int points = field.grid.points();
  const float edge = t.surface.edge(), cap = t.surface.cap();
  for (int m = 0; m < n; ++m) {
    const std::size_t u = static_cast<std::size_t>(m);
    w.has[u] = 0;
    w.jb[u] = 3;
    if (w.ok[u] == 0) continue;
    const double distance = 2.0 * earth_radius_m * std::asin(w.half[u]);
    const float rd = static_cast<float>(distance / t.rmax_m);
    w.scale[u] = rd > edge && rd <= cap ? t.beyond(rd) : 1.0f;
    const float at = rd <= edge ? rd : edge;
    w.r[u] = at;
    if (!(rd <= cap) || !(at > radii[2]) || !(at <= radii[points])) continue;
    w.has[u] = 1;
    w.jb[u] = mapping::bracket_of(radii, points, at);
    w.reduction[u] = mapping::phiw(at);
  }
  row_winds(field.winds, radii, field.input.translation_ms, n, w.jb.data(), w.r.data(),
            w.reduction.data(), w.scale.data(), w.az_cos.data(), w.az_sin.data(), w.cos_b.data(),
            w.sin_b.data(), w.speed.data(), w.east.data(), w.north.data());
  const std::size_t places = s.max_wind_ms.size();
  const std::int64_t time = x.track.times[k].time_s;
  for (int m = 0; m < n; ++m) {
    const std::size_t u = static_cast<std::size_t>(m);
    if (!w.has[u]) continue;
    const std::size_t p = p0 + static_cast<std::size_t>(w.keep[u]);
    if (x.first_look) {
      take_peak(s, x.e, p, time, w.speed[u], w.east[u], w.north[u], nullptr, x.max_vector.data());
      continue;
    }
    if (x.fields) s.speed_ms[k * places + p] = w.speed[u];
    take(s, x.e, p, t, time, w.speed[u], w.east[u], w.north[u],
         x.fields ? &s.dir_deg[k * places + p] : nullptr, x.max_vector.data());
  }
}

// A swath's arrays for `places` places, and the bounds on their exposures (none with the fields).
ExposureBounds prepared_swath(const std::vector<TimeField>& tf, const SiteExposure& e, Swath& s,
                              bool fields, std::size_t places) {
  s.resize(places);
  s.land = e.land_flags();
  if (fields) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s.speed_ms.assign(tf.size() * places, nan);
    s.dir_deg.assign(tf.size() * places, nan);
  }
  return fields ? ExposureBounds{} : exposure_bounds(e, places);
}

// The grid's swath: rows interleaved over the threads, each row's cells taken time by time.
std::size_t evaluate_grid(const std::vector<TimeField>& tf, const PreparedTrack& track,
                          const LatLonGrid& g, const SiteExposure& e, Swath& s, bool fields,
                          unsigned threads) {
  std::vector<std::size_t> counted(threads, 0);
  const std::size_t places = g.size();
  const ExposureBounds bounds = prepared_swath(tf, e, s, fields, places);
  std::vector<double> max_vector(2 * places);
  Taking x{track, e, bounds, s, max_vector, fields, !fields, false};
  // The times in chunks: for each, the columns' longitudes relative to each time's centre, made
  // once for every row (memory: a chunk's times by the grid's columns); then the rows on the
  // threads. A place takes its times in order. Without the fields a first look at the track's
  // fixes takes only their strongest winds (no hours), so that the times around them find most
  // weak places already holding more than those times can bring; the full pass then takes every
  // time, a fix's winds only where they may count hours (its strongest winds are in already).
  constexpr std::size_t chunk = 64;
  const std::size_t nlon = static_cast<std::size_t>(g.nlon);
  std::vector<double> lon_hav, lon_cos, lon_sin;
  std::vector<std::size_t> times;
  std::size_t c0 = 0, c1 = 0;  // the chunk: times[c0 .. c1)
  auto rows = [&](int begin) {
    RowWork w(nlon);
    for (int i = begin; i < g.nlat; i += static_cast<int>(threads)) {
      const Latitude row = latitude_of(g.lat(i));
      for (std::size_t c = c0; c < c1; ++c) {
        const std::size_t k = times[c];
        int first, last;
        row_window(g, i, tf[k], first, last);
        if (first > last) continue;
        if (!x.first_look)
          counted[static_cast<std::size_t>(begin)] += static_cast<std::size_t>(last - first + 1);
        const std::size_t at = (c - c0) * nlon;
        take_time(x, tf[k], k, row, first, last, &lon_hav[at], &lon_cos[at], &lon_sin[at],
                  g.index(i, 0), w);
      }
    }
  };
  auto pass = [&](bool look) {
    x.first_look = look;
    for (c0 = 0; c0 < times.size(); c0 = c1) {
      c1 = std::min(times.size(), c0 + chunk);
      const std::size_t cells = (c1 - c0) * nlon;
      lon_hav.resize(cells);
      lon_cos.resize(cells);
      lon_sin.resize(cells);
      for (std::size_t c = c0; c < c1; ++c)
        for (std::size_t col = 0; col < nlon; ++col) {
          const Longitude l = longitude_of(g.lon(static_cast<int>(col)), tf[times[c]].lon);
          lon_hav[(c - c0) * nlon + col] = l.hav;
          lon_cos[(c - c0) * nlon + col] = l.cos;
          lon_sin[(c - c0) * nlon + col] = l.sin;
        }
      platform::on_threads(threads, [&](unsigned w) { rows(static_cast<int>(w)); });
    }
  };
  if (!fields) {
    for (std::size_t k = 0; k < tf.size(); ++k)
      if (track.times[k].original) times.push_back(k);
    pass(true);
  }
  times.resize(tf.size());
  for (std::size_t k = 0; k < tf.size(); ++k) times[k] = k;
  pass(false);
  directions_of_max(s, max_vector);
  std::size_t all = 0;
  for (std::size_t c : counted) all += c;
  return all;
}

// A list of places' swath: each place a row of one, its times in order (whatever thread takes it);
// the places interleaved over the threads.
template <class Place>
void evaluate_all(const std::vector<TimeField>& tf, const PreparedTrack& track,
                  const SiteExposure& e, Swath& s, bool fields, std::size_t places,
                  unsigned threads, Place place) {
  const ExposureBounds bounds = prepared_swath(tf, e, s, fields, places);
  std::vector<double> max_vector(2 * places);
  const Taking x{track, e, bounds, s, max_vector, fields, false, false};
  platform::on_threads(threads, [&](unsigned thread) {
    RowWork w(1);
    for (std::size_t p = thread; p < places; p += threads) {
      double lat, lon;
      place(p, lat, lon);
      const Latitude pl = latitude_of(lat);
      for (std::size_t k = 0; k < tf.size(); ++k) {
        const Longitude l = longitude_of(lon, tf[k].lon);
        take_time(x, tf[k], k, pl, 0, 0, &l.hav, &l.cos, &l.sin, p, w);
      }
    }
  });
  directions_of_max(s, max_vector);
}

}  // namespace

namespace {

// The model's state at one time of the track, with the outer profile `outer`.
TrackState state_of(const TrackTime& t, const model::OuterProfile& outer) {
  TrackState s;
  s.storm.rmax_m = static_cast<float>(t.rmax_m);
  s.storm.translation_ms = static_cast<float>(t.speed_ms);
  s.storm.latitude_deg = static_cast<float>(t.lat);
  s.storm.profile_exponent = model::profile_exponent_of(static_cast<float>(t.b));
  s.storm.outer = outer;
  s.v10_ms = static_cast<float>(t.v10_ms);
  s.b = static_cast<float>(t.b);
  s.pressure_drop_mbar = static_cast<float>(environmental_pressure_mb - t.pressure_mb);
  s.heading_deg = t.heading_deg;
  return s;
}

// The intensity method of a time: one without the chosen intensity takes the other one.
Intensity method_of(const TrackTime& t, Intensity chosen) {
  if (chosen == Intensity::pressure && std::isnan(t.pressure_mb)) return Intensity::wind;
  if (chosen != Intensity::pressure && std::isnan(t.v10_ms)) return Intensity::pressure;
  return chosen;
}

// The climatological outer profile of a time, from the forcing's first guess of its peak.
model::OuterProfile climatology_of(const TrackState& s, Intensity method) {
  const float vmax =
      method == Intensity::pressure
          ? model::holland_vmax(s.pressure_drop_mbar, s.storm.rmax_m, s.storm.latitude_deg, s.b)
          : model::gradient_vmax_from_surface(s.v10_ms);
  return climatological_outer(vmax, s.storm.rmax_m, s.storm.latitude_deg, s.b);
}

}  // namespace

std::vector<Solved> solve_track(const PreparedTrack& track, const Options& options) {
  const std::size_t n = track.times.size();
  std::vector<Solved> solved(n);
  // The fixes first, in order, each warm-started from the fix before: their sizes, fitted to
  // their radii or from the climatology, are what the times between them interpolate.
  std::vector<std::size_t> fixes;
  for (std::size_t k = 0; k < n; ++k)
    if (track.times[k].original || k == 0 || k + 1 == n) fixes.push_back(k);
  const Solved* previous = nullptr;
  const Solved* fitted = nullptr;
  const Solved* clim_fitted = nullptr;  // the fix before, if fitted to climatological radii
  // The climatological radii of the fixes without their own (climatological_radii).
  std::vector<QuadrantRadii> climatological(n);
  for (std::size_t k : fixes) {
    const TrackTime& t = track.times[k];
    const Intensity method = method_of(t, options.intensity);
    TrackState s = state_of(t, {});
    s.storm.outer = climatology_of(s, method);
    SizeSource source = SizeSource::climatology;
    if (t.radii_usable && method != Intensity::pressure) {
      s.radii = &t.radii_m;
      source = SizeSource::radii;
      // The asymmetry of the motion's frame changes slowly: the last fix fitted to radii is the
      // first guess.
      if (fitted != nullptr) s.storm.asymmetry = fitted->solution.field.input.asymmetry;
    } else if (method != Intensity::pressure) {
      // Without radii the climatological outer profile is the first guess of a fit to the
      // climatological radii, the model's own asymmetry kept.
      climatological[k] = climatological_radii(t.v10_ms, t.rmax_m, t.lat);
      if (std::any_of(climatological[k].begin(), climatological[k].end(),
                      [](double r) { return r > 0; })) {
        s.radii = &climatological[k];
        s.fit_asymmetry = false;
        // A fix right after one fitted so starts from that fix's fitted profile: the
        // climatological radii change little from fix to fix (the STORM sample's fixes take
        // a tenth less model time; the radii withheld come out within 0.02 of the start from
        // the climatological profile).
        if (clim_fitted != nullptr && clim_fitted->solution.field.outcome.finite)
          s.storm.outer = clim_fitted->solution.field.input.outer;
      }
    }
    solved[k] = solve(s, method, options.model, previous);
    if (source == SizeSource::radii) fitted = &solved[k];
    clim_fitted = s.radii != nullptr && !s.fit_asymmetry ? &solved[k] : nullptr;
    solved[k].size_source = source;
    previous = &solved[k];
  }
  // The times between: the outer profile and the asymmetry (in the frame of the motion) linear in
  // time between the fixes around them, and the field the fixes' fields blended in that frame
  // (stormwind::between), its peak brought to the best track's; a time whose fixes cannot be
  // blended (a field not finite, the equator crossed) is solved, warm-started from the time before.
  for (std::size_t f = 0; f + 1 < fixes.size(); ++f) {
    const std::size_t a = fixes[f], b = fixes[f + 1];
    const model::OuterProfile oa = solved[a].solution.field.input.outer,
                              ob = solved[b].solution.field.input.outer;
    for (std::size_t k = a + 1; k < b; ++k) {
      const TrackTime& t = track.times[k];
      const double w = static_cast<double>(t.time_s - track.times[a].time_s) /
                       static_cast<double>(track.times[b].time_s - track.times[a].time_s);
      const model::OuterProfile outer = blend(oa, ob, w);
      const Intensity method = method_of(t, options.intensity);
      TrackState s = state_of(t, outer);
      s.storm.asymmetry = blend(solved[a].solution.field.input.asymmetry,
                                solved[b].solution.field.input.asymmetry, w);
      const bool blend_fields = solved[a].solution.field.outcome.finite &&
                                solved[b].solution.field.outcome.finite &&
                                solved[a].solution.southern == solved[b].solution.southern &&
                                (t.lat < 0) == solved[a].solution.southern;
      solved[k] = blend_fields ? between(s, method, solved[a], solved[b], w, options.model)
                               : solve(s, method, options.model, &solved[k - 1]);
      solved[k].size_source = SizeSource::interpolated;
    }
  }
  // Every time solved or said: a time whose model run has no finite field takes the field of the
  // nearest time that has one (the earlier of two as near); one whose peak could not be brought
  // within 10 % of the best track's wind keeps the nearest it came, with a note.
  const std::string storm = tracks::shown(track.id) + " " + tracks::shown(track.name);
  auto at = [&track](std::size_t k) {
    return tracks::utc_text(track.times[k].time_s, tracks::UtcText::minutes);
  };
  for (std::size_t k = 0; k < n; ++k) {
    if (solved[k].solution.field.outcome.finite) continue;
    std::size_t from = n;
    for (std::size_t d = 1; d < n && from == n; ++d) {
      if (d <= k && solved[k - d].solution.field.outcome.finite) from = k - d;
      else if (k + d < n && solved[k + d].solution.field.outcome.finite) from = k + d;
    }
    if (from == n)
      throw std::runtime_error("storm " + storm + ": the model found no steady state at any time");
    const SizeSource source = solved[k].size_source;
    solved[k] = solved[from];
    solved[k].size_source = source;
    solved[k].note = "storm " + storm + " at " + at(k) +
                     ": the model found no steady state (not even with 16 times the "
                     "diffusivity); the field of " +
                     at(from) + " is used";
  }
  for (std::size_t k = 0; k < n; ++k) {
    const Solved& x = solved[k];
    const double v10 = track.times[k].v10_ms;
    if (!x.note.empty() || x.matched || !(std::fabs(x.surface_peak_ms - v10) > 0.1 * v10)) continue;
    solved[k].peak_unmatched = true;
    solved[k].note = "storm " + storm + " at " + at(k) + ": the modelled peak " +
                     units::number_text(x.surface_peak_ms, 1) +
                     " m/s could not be brought to the best track's " + units::number_text(v10, 1) +
                     " m/s (the storm moves at " + units::number_text(track.times[k].speed_ms, 1) +
                     " m/s); the nearest run is used";
  }
  for (Solved& x : solved)
    x.reach_m = x.solution.field.outcome.finite
                    ? reach_m(SurfaceWind(x.solution.field), reach_wind_ms)
                    : 0.0;
  return solved;
}

LatLonGrid reach_grid(const PreparedTrack& track, const std::vector<Solved>& solved, double res) {
  double south = 90, north = -90, west = 1e9, east = -1e9;
  // Longitudes unwrapped along the track, so a track across the date line stays contiguous.
  double prev = track.times.empty() ? 0 : track.times.front().lon;
  for (std::size_t k = 0; k < track.times.size(); ++k) {
    const TrackTime& t = track.times[k];
    const model::StormField& f = solved[k].solution.field;
    const double reach = f.outcome.finite ? solved[k].reach_m : 0.0;
    const double dlat = reach / (earth_radius_m * rad);
    const double lon = prev + std::remainder(t.lon - prev, 360.0);
    prev = lon;
    const double coslat = std::max(std::cos(std::min(89.0, std::fabs(t.lat) + dlat) * rad), 0.02);
    const double dlon = std::min(dlat / coslat, 180.0);
    south = std::min(south, t.lat - dlat);
    north = std::max(north, t.lat + dlat);
    west = std::min(west, lon - dlon);
    east = std::max(east, lon + dlon);
  }
  south = std::max(south, -90.0);
  north = std::min(north, 90.0);
  LatLonGrid g;
  g.dlat = g.dlon = res;
  g.lat0 = std::ceil(south / res) * res;
  g.lon0 = std::ceil(west / res) * res;
  if (g.lon0 < -180) g.lon0 += 360;  // west of the date line: longitudes in 0..360
  g.nlat = std::max(0, static_cast<int>(std::floor((north - g.lat0) / res)) + 1);
  g.nlon = std::max(0, std::min(static_cast<int>(std::floor((east - west) / res)) + 1,
                                static_cast<int>(std::lround(360.0 / res))));
  return g;
}

Swath grid_swath(const PreparedTrack& track, const std::vector<Solved>& solved,
                 const LatLonGrid& grid, const SiteExposure& e, bool fields, unsigned threads,
                 std::size_t* cell_times) {
  Swath s;
  const std::size_t n =
      evaluate_grid(time_fields(track, solved), track, grid, e, s, fields, std::max(threads, 1u));
  if (cell_times != nullptr) *cell_times = n;
  return s;
}

std::vector<std::string> time_warnings(const PreparedTrack& track,
                                       const std::vector<Solved>& solved) {
  std::vector<std::string> out;
  const std::size_t n = std::min(track.times.size(), solved.size());
  auto at = [&track](std::size_t k) {
    return tracks::utc_text(track.times[k].time_s, tracks::UtcText::minutes);
  };
  // "a m/s" or "a-b m/s" over the times first..last.
  auto span = [&](std::size_t first, std::size_t last, auto value) {
    double lo = value(first), hi = lo;
    for (std::size_t k = first + 1; k <= last; ++k)
      lo = std::min(lo, value(k)), hi = std::max(hi, value(k));
    const std::string a = units::number_text(lo, 1), b = units::number_text(hi, 1);
    return (a == b ? a : a + "-" + b) + " m/s";
  };
  for (std::size_t k = 0; k < n; ++k) {
    if (solved[k].note.empty()) continue;
    std::size_t last = k;
    while (solved[k].peak_unmatched && last + 1 < n && solved[last + 1].peak_unmatched) ++last;
    if (last == k) {
      out.push_back(solved[k].note);
      continue;
    }
    out.push_back("storm " + tracks::shown(track.id) + " " + tracks::shown(track.name) + " from " +
                  at(k) + " to " + at(last) + " (" + std::to_string(last - k + 1) +
                  " times): the modelled peak " +
                  span(k, last, [&](std::size_t j) { return double{solved[j].surface_peak_ms}; }) +
                  " could not be brought to the best track's " +
                  span(k, last, [&](std::size_t j) { return track.times[j].v10_ms; }) +
                  " (the storm moves at " +
                  span(k, last, [&](std::size_t j) { return track.times[j].speed_ms; }) +
                  "); the nearest runs are used");
    k = last;
  }
  return out;
}

Footprint footprint(const PreparedTrack& track, const std::vector<Solved>& solved,
                    const LatLonGrid& grid, const std::vector<Point>& points,
                    const Options& options, ExposureCache* cache) {
  Footprint f;
  f.track = track;
  for (std::size_t t = 0; t < f.track.times.size() && t < solved.size(); ++t) {
    f.track.times[t].model_peak_ms = solved[t].surface_peak_ms;
    f.track.times[t].size_source = solved[t].size_source;
    // The single node the fit and the interpolation between fixes make (at rmax).
    const model::Asymmetry::Value a = solved[t].solution.field.input.asymmetry.at(1.0);
    TrackTime& x = f.track.times[t];
    x.asymmetry = std::hypot(a.c, a.s);
    if (x.asymmetry > 0)
      x.asymmetry_bearing_deg =
          std::fmod(90.0 + x.heading_deg - std::atan2(a.s, a.c) / units::radians_per_degree + 720.0,
                    360.0);
  }
  f.warnings = time_warnings(track, solved);
  f.grid = grid;
  f.points = points;
  f.fields = options.fields;
  f.settings.intensity = options.intensity == Intensity::pressure ? "pressure" : "wind";
  f.settings.resolution_deg = grid.dlat;
  if (track.times.size() > 1)
    f.settings.step_s = static_cast<double>(track.times[1].time_s - track.times[0].time_s);
  const unsigned threads = options.threads > 0 ? options.threads : platform::usable_cpus();
  const std::vector<TimeField> tf = time_fields(track, solved);
  f.exposure = cache != nullptr ? cache->grid(grid, threads) : grid_exposure(grid, threads);
  evaluate_grid(tf, track, grid, f.exposure, f.grid_swath, options.fields, threads);
  std::vector<geo::LatLon> at(points.size());
  for (std::size_t p = 0; p < points.size(); ++p) at[p] = {points[p].lat, points[p].lon};
  evaluate_all(tf, track, cache != nullptr ? cache->points(at) : point_exposure(at), f.point_swath,
               false, points.size(), threads, [&points](std::size_t p, double& lat, double& lon) {
                 lat = points[p].lat;
                 lon = points[p].lon;
               });
  return f;
}

}  // namespace stormwind
