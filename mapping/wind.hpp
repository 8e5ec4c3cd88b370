// Harmonic wind reconstruction: from the storm-relative harmonics of a model run to reduced winds
// in earth coordinates at geographic points.
//
// Everything here is computation: the harmonics come from a model run in memory (harmonic_wind)
// or from a harmonic wind file (legacy/harmonic_file.hpp).
// Units: radii in units of `rmax` unless stated, `rmax` in km, winds in m/s, latitudes in degrees
// north, longitudes in degrees WEST (positive westward) except where a zip-code longitude (positive
// east) is taken in. Every stored real is single precision; sin, cos, atan and square roots are
// evaluated in double and stored as float. Formulas are evaluated in the order written, left to
// right, so results match the single-precision arithmetic of the other programs of the system.
#pragma once

#include <cmath>

#include <algorithm>
#include <array>

#include "model/grid.hpp"
#include "model/model.hpp"
#include "model/parts.hpp"

namespace mapping {

// Every angle here is worked with model::pi_legacy, not the full-precision value.
inline constexpr float radcon = model::pi_legacy / 180.0f;  // degrees to radians
inline constexpr float cnstlat = 111.1f;                    // km per degree of latitude
inline constexpr float rad2deg = 57.29578f;                 // radians to degrees (uv2ds)
inline constexpr int jlast = 70;     // outermost grid point the mapping evaluates
inline constexpr int nazimuth = 72;  // sweep azimuths 0, 5, ..., 355 degrees
inline constexpr int maxpoints = nazimuth * (jlast - 1);  // 4968 points at most per sweep

// The harmonic data of one model run, as the harmonic wind file holds it: the header values and
// the ten fields of model::Winds (storm-relative, m/s, indexed by the grid index j = 1..91).
struct HarmonicWind : model::Winds {
  float rmax = 0;  // radius of maximum winds, km (must be positive)
  float c = 0;     // translation speed, m/s
  float alat = 0;  // latitude of the run, degrees (not used here)
  float dp = 0;    // central pressure drop, mbar (not used here)
  float vmax = 0;  // maximum wind, m/s (not used here)
};

// The harmonic wind of a model run in memory, with the values its harmonic wind file holds:
// rmax = rmax_m / 1000 (km), the translation, latitude and pressure drop of the storm, the run's
// vmax and its final winds.
HarmonicWind harmonic_wind(const model::StormField& field);

// The grid of a reader of a harmonic wind file, which does not store its step: the model's grid
// rebuilt with step `dxkm` km from `rmax` km, and its radii r(1..91) in units of rmax. Correct
// only if dxkm is the step of the run that wrote the file (2 km for slabtrack).
struct ReaderGrid {
  ReaderGrid(float dxkm, float rmax) : grid(dxkm, rmax), r(grid.radii()) {}
  model::RadialGrid grid;
  model::Field r;
};

// cos and sin of an azimuth theta (radians) and of 2*theta, as the harmonic sum uses them.
struct Azimuth {
  float cosang, sinang, cos2ng, sin2ng;
};
Azimuth azimuth(float theta);

// Whether the storm translation is added to the storm-relative wind.
enum class Translation { added, omitted };

// Storm-relative (u, v) at grid point j (2..points) and azimuth `t`: mean plus wavenumbers 1 and
// 2 (of a harmonic wind file or a model run in memory).
inline void harmonic_sum(const model::Winds& h, int j, const Azimuth& t, float& u, float& v) {
  u = h.uu[j] + h.uc[j] * t.cosang + h.us[j] * t.sinang + h.uc2[j] * t.cos2ng + h.us2[j] * t.sin2ng;
  v = h.vv[j] + h.vc[j] * t.cosang + h.vs[j] * t.sinang + h.vc2[j] * t.cos2ng + h.vs2[j] * t.sin2ng;
}

// Adds the storm translation `c` (m/s) pointing toward model azimuth 90 degrees:
// v += c*cos(theta), then u += c*sin(theta).
inline void add_translation(float& u, float& v, const Azimuth& t, float c) {
  v = v + c * t.cosang;
  u = u + c * t.sinang;
}

// The length of (u, v), m/s: the same value as std::hypot(u, v) for finite u and v (the squares
// summed exactly in double, the root rounded once to float, as the C library's hypotf does;
// checked against it on 2e8 random pairs), without the library call: it inlines into loops.
inline float speed_of(float u, float v) {
  return static_cast<float>(std::sqrt(double{u} * u + double{v} * v));
}

// Radial reduction factor at radius r (units of rmax): 0.9 up to r = 1.5 inclusive,
// 0.9 - 0.1*sin((r-2)*pi/6) up to r = 5 inclusive, 0.8 beyond. It jumps at r = 1.5 (0.9 to
// about 0.926) and is continuous at 2 (0.9) and 5 (0.8). NaN gives 0.8.
float phiw(float r);

// The most the wind of grid point j (2 .. points) can be at any azimuth before the reduction, m/s:
// the harmonic sum with the translation c (m/s) added, bounded by the sum of each harmonic's
// largest length, with a part in 10^3 against rounding.
float most_over_azimuth(const model::Winds& w, int j, float c);

// The strongest reduced earth-relative wind of a model run in memory over its whole grid: the
// harmonic sum with the translation added, reduced by phiw, at every grid point and every whole
// degree of azimuth. Speed in m/s, radius in units of rmax, model azimuth in degrees (the storm
// moves toward 90; right of the motion is 0).
struct SurfacePeak {
  float speed_ms = 0, r = 0, azimuth_deg = 0;
};
SurfacePeak strongest_surface_wind(const model::StormField& field);

// The reduced wind of a model run at a place given storm-relatively: its distance rd (units of
// rmax, as `radii` are) and its model azimuth theta (radians; the storm moves toward pi/2, right
// of the motion is 0). The harmonic sums of the two grid points around rd are interpolated
// linearly in radius (r(j-1) < rd <= r(j), j = 3 .. points), the translation c (m/s) is added at
// theta, and the wind is reduced by phiw(rd). `u` is radial (outward), `v` tangential
// (counter-clockwise), both reduced, m/s. False, with u and v untouched, where rd lies inside
// r(2) or beyond the outer point (the run has no wind there).
bool wind_at(const model::Winds& w, const model::Field& radii, int points, float rd, float theta,
             float c, float& u, float& v);
// The same at an azimuth given by its cosines and sines (azimuth(theta) gives the same result as
// theta above), for callers that have them without the angle. `radii` must be a model grid's
// (model::RadialGrid::radii: r = x below 2, 1 + x^2 / 4 beyond, x = (j - 1) dr): the bracket is
// found from that formula, corrected to the first point at or beyond rd, without a search.
bool wind_at(const model::Winds& w, const model::Field& radii, int points, float rd,
             const Azimuth& t, float c, float& u, float& v);

// The two pieces of wind_at (below), for callers that take many places a piece at a time:
// the grid point j (3 .. points) whose bracket holds rd, r(j - 1) < rd <= r(j), for rd within
// (r(2), r(points)], from the grid's formula corrected by the radii themselves; and the harmonic
// sums of points j - 1 and j interpolated linearly in radius to rd, with the translation c added
// at azimuth t: the wind before the reduction phiw(rd). The second also from the two sums
// (u1, v1) at r1 = r(j - 1) and (u2, v2) at r2 = r(j), for callers that hold them already.
inline int bracket_of(const model::Field& radii, int points, float rd) {
  const float dr = radii[2];
  const float x = rd < 2.0f ? rd : 2.0f * std::sqrt(rd - 1.0f);
  int jb = std::clamp(static_cast<int>(x / dr) + 2, 3, points);
  while (jb < points && radii[jb] < rd) ++jb;
  while (jb > 3 && radii[jb - 1] >= rd) --jb;
  return jb;
}
inline void unreduced_wind(float u1, float v1, float u2, float v2, float r1, float r2, float rd,
                           const Azimuth& t, float c, float& u, float& v) {
  u = (u2 - u1) / (r2 - r1) * (rd - r1) + u1;
  v = (v2 - v1) / (r2 - r1) * (rd - r1) + v1;
  add_translation(u, v, t, c);
}
inline void unreduced_wind(const model::Winds& w, const model::Field& radii, int jb, float rd,
                           const Azimuth& t, float c, float& u, float& v) {
  float u1, v1, u2, v2;
  harmonic_sum(w, jb - 1, t, u1, v1);
  harmonic_sum(w, jb, t, u2, v2);
  unreduced_wind(u1, v1, u2, v2, radii[jb - 1], radii[jb], rd, t, c, u, v);
}

// The window of the mapping programs: a square of half-side 3 rmax around the centre, with the
// east-west bound inclusive and the north-south bound exclusive (|xi| <= 3 and |yi| < 3; xi east,
// yi north, units of rmax). NaN is outside.
bool in_window(float xi, float yi);

// Latitude and longitude (degrees west) of the storm-relative offset (xi east, yi north, units of
// rmax) from the centre (y0 north, x0 west); rmax in km. A point east of the centre gets a
// smaller west longitude.
void place(float xi, float yi, float rmax, float y0, float x0, float& rlat, float& rlon);

// Radial and tangential wind (vrad, vtan) at a point offset vlat km north and vlon km east of the
// centre, turned into eastward u_comp and northward v_comp by eliminating between the two
// projection equations. Off the axes the result is (vrad*vlon - vtan*vlat)/rdist,
// (vrad*vlat + vtan*vlon)/rdist up to rounding. On an axis: due east (vrad, vtan), due west
// (-vrad, -vtan), due north (-vtan, vrad), due south (vtan, -vrad), at the centre (0, 0).
// Intermediates that the case does not compute are 0: a1, b1 exist when vlon != 0; a2, b2, c1,
// c2 when vlat != 0; den off the axes only.
struct Rotation {
  float u_comp = 0, v_comp = 0;
  float a1 = 0, b1 = 0, a2 = 0, b2 = 0, c1 = 0, c2 = 0, den = 0;
};
Rotation rotate(float vrad, float vtan, float vlat, float vlon);

// Meteorological direction `d` (where the wind blows from, degrees clockwise from north, in
// (0, 360]) and speed `s` of the eastward u and northward v. A northerly wind gives 360, calm
// gives d = 0, s = 0 (also NaN input: d = 0, s = 0 unless v is a number).
void uv2ds(float u, float v, float& d, float& s);

// One accepted point of the polar-grid sweep: position (degrees north, degrees west) and the
// reduced wind (speed, eastward, northward; m/s).
struct SweepPoint {
  float rlat, rlon, vel, uout, vout;
};
struct Sweep {
  std::array<SweepPoint, maxpoints> p;
  int n = 0;
};

// The polar-grid sweep around the centre (y0, x0) of a storm moving toward compass heading
// `storm_dir` (degrees): azimuths ang = 0, 5, ..., 355 degrees (outer loop), grid points
// j = 2..70 (inner loop), harmonics at ang, the translation added or not, reduced by phiw(r(j)).
// Grid azimuth ang lies at the earth angle ang + 360 - storm_dir, counter-clockwise from east,
// so the direction of motion (ang = 90) points along storm_dir. A point is kept only
// inside the window |xi| <= 3, |yi| < 3 (units of rmax; inclusive in x, exclusive in y). The
// points are stored in `out` in sweep order; out.n of them (at most 4968).
void sweep(const HarmonicWind& h, float dxkm, float y0, float x0, float storm_dir,
           Translation translation, Sweep& out);

// Every point of the polar grid, in the sweep's order and computed as the sweep computes it, with
// whether the sweep keeps it: index (iang-1)*69 + (j-2) for azimuth ang = 5*(iang-1) degrees and
// grid point j = 2..70. For drawing the whole modelled field, not only the window.
struct PolarGrid {
  std::array<SweepPoint, maxpoints> p;
  std::array<bool, maxpoints> inside{};
};
void polar_grid(const HarmonicWind& h, float dxkm, float y0, float x0, float storm_dir,
                Translation translation, PolarGrid& out);

// The wind at one zip-code point.
struct ZipWind {
  bool reported = false;
  float angle = 0;  // bearing from the centre, degrees counter-clockwise from east
  float rd = 0;     // distance from the centre, units of rmax
  float zlat = 0;   // the point's latitude, degrees north
  float zlon = 0;   // the point's longitude, degrees WEST
  // Set for reported points only:
  float den = 0, a1 = 0, a2 = 0, c1 = 0, c2 = 0;  // rotation intermediates (0 if not computed)
  float phiw = 0;
  float aside = 0, oside = 0;                // east and north offsets from the centre, degrees
  float uout = 0, vout = 0, vel = 0, d = 0;  // reduced wind: east, north, speed (m/s), direction
};

// Whether a zip point must also lie in the window of the mapping programs to be reported
// (`square`, as zipwind reports), or anywhere inside the grid (`none`).
enum class ZipWindow { square, none };

// Evaluates the wind at the zip point (zlat degrees north, zlon degrees EAST as the zip-code
// table gives it) for the storm centred at (y0 north, x0 west) moving toward compass heading
// `storm_dir` (degrees), on the grid `g` of the file's step. The heading correction is
// angcor = (360 - storm_dir)*radcon radians.
//   Bearing `ang` from the degree offsets (oside north, aside east): atan(oside/aside) put into
//   the right quadrant; on the axes east 0, north pi/2, west pi, south 3*pi/2; the centre 0.
//   Distance rd = sqrt(oside^2 + aside^2)*cnstlat/rmax.
//   The point lies at model azimuth theta = ang - angcor. The harmonic winds of the two grid
//   points around rd are interpolated linearly in radius (r(j-1) < rd < r(j), both strict, j in
//   3..70: a point inside r(2), beyond r(70) or exactly on a grid radius is not reported), the
//   translation is added at theta, and the wind is reduced by phiw(rd).
//   Window (`square`): the point is reported only if |rd*cos(ang)| <= 3 and |rd*sin(ang)| < 3,
//   the same earth-aligned square as the sweep. With `none` every bracketed point is reported.
// Bearing and distance are taken on the degree offsets with no cos(latitude) factor on the
// longitude offset (the reports print those offsets). Where that factor is 1 (at the equator) a
// zip point on a sweep point gets the sweep's wind, translation included; away from it the
// east-west distance is read longer by 1/cos(y0).
ZipWind zip_point(const HarmonicWind& h, const ReaderGrid& g, float y0, float x0, float storm_dir,
                  float zlat, float zlon, ZipWindow window = ZipWindow::square);

}  // namespace mapping
