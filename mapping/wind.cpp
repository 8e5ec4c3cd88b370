#include "mapping/wind.hpp"

#include <algorithm>
#include <cmath>

namespace mapping {

namespace {

using model::pi_legacy;

// Library functions in double, results stored in single precision.
float fsin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float fcos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float fatan(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
float fsqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

}  // namespace

HarmonicWind harmonic_wind(const model::StormField& field) {
  const model::StormInput& s = field.input;
  return {field.winds,    s.rmax_m / 1000.0f,   s.translation_ms,
          s.latitude_deg, s.pressure_drop_mbar, field.vmax};
}

Azimuth azimuth(float theta) {
  const float theta2 = 2.0f * theta;
  return {fcos(theta), fsin(theta), fcos(theta2), fsin(theta2)};
}

float phiw(float r) {
  if (r <= 1.5f) return 0.9f;
  if (r <= 5.0f) return 0.9f - 0.1f * fsin((r - 2.0f) * pi_legacy / 6.0f);
  return 0.8f;
}

float most_over_azimuth(const model::Winds& w, int j, float c) {
  // Each harmonic's length is at most the root of its coefficients' squares (the translation is
  // part of wavenumber 1).
  return (fsqrt(w.uu[j] * w.uu[j] + w.vv[j] * w.vv[j]) +
          fsqrt(w.uc[j] * w.uc[j] + (w.us[j] + c) * (w.us[j] + c) + (w.vc[j] + c) * (w.vc[j] + c) +
                w.vs[j] * w.vs[j]) +
          fsqrt(w.uc2[j] * w.uc2[j] + w.us2[j] * w.us2[j] + w.vc2[j] * w.vc2[j] +
                w.vs2[j] * w.vs2[j])) *
         1.001f;
}

SurfacePeak strongest_surface_wind(const model::StormField& field) {
  SurfacePeak p;
  std::array<Azimuth, 360> az;
  for (int a = 0; a < 360; ++a) az[a] = azimuth(static_cast<float>(a) * radcon);
  const model::Winds& w = field.winds;
  const float c = field.input.translation_ms;
  for (int j = 2; j <= field.grid.points(); ++j) {
    const float r = field.grid.radius(j), reduction = phiw(r);
    // A point whose wind cannot pass the strongest so far at any azimuth is skipped (the result is
    // the same).
    if (reduction * most_over_azimuth(w, j, c) <= p.speed_ms) continue;
    for (int a = 0; a < 360; ++a) {
      float u, v;
      harmonic_sum(field.winds, j, az[a], u, v);
      add_translation(u, v, az[a], field.input.translation_ms);
      const float speed = reduction * fsqrt(u * u + v * v);
      if (speed > p.speed_ms) p = {speed, r, static_cast<float>(a)};
    }
  }
  return p;
}

bool in_window(float xi, float yi) { return std::fabs(xi) <= 3.0f && std::fabs(yi) < 3.0f; }

void place(float xi, float yi, float rmax, float y0, float x0, float& rlat, float& rlon) {
  rlat = y0 + rmax * yi / cnstlat;
  rlon = x0 - rmax * xi / (fcos(y0 * radcon) * cnstlat);
}

Rotation rotate(float vrad, float vtan, float vlat, float vlon) {
  Rotation q;
  const float rdist = fsqrt(vlat * vlat + vlon * vlon);
  if (vlon != 0.0f) {
    q.a1 = rdist * vrad / vlon;
    q.b1 = vlat / vlon;
  }
  if (vlat != 0.0f) {
    q.a2 = rdist * vtan / vlat;
    q.b2 = vlon / vlat;
    q.c1 = vlon / vlat;
    q.c2 = q.a2;
  }
  if (vlat != 0.0f && vlon != 0.0f) {
    q.den = q.b1 + q.b2;
    q.v_comp = q.den != 0.0f ? (q.a1 + q.a2) / q.den : 0.0f;
    q.u_comp = q.v_comp * q.c1 - q.c2;
  } else if (vlat == 0.0f && vlon == 0.0f) {
    q.u_comp = 0.0f;
    q.v_comp = 0.0f;
  } else if (vlat == 0.0f) {  // due east or west
    q.u_comp = vlon > 0.0f ? vrad : -vrad;
    q.v_comp = vlon > 0.0f ? vtan : -vtan;
  } else {  // due north or south
    q.u_comp = vlat > 0.0f ? -vtan : vtan;
    q.v_comp = vlat > 0.0f ? vrad : -vrad;
  }
  return q;
}

void uv2ds(float u, float v, float& d, float& s) {
  if (v < 0.0f) {
    d = fatan(u / v) * rad2deg;
    if (u >= 0.0f) d = d + 360.0f;
    s = fsqrt(u * u + v * v);
  } else if (v > 0.0f) {
    d = fatan(u / v) * rad2deg + 180.0f;
    s = fsqrt(u * u + v * v);
  } else if (u < 0.0f) {
    d = 90.0f;
    s = -u;
  } else if (u > 0.0f) {
    d = 270.0f;
    s = u;
  } else {
    d = 0.0f;
    s = 0.0f;
  }
}

namespace {

// The points of the polar grid in sweep order: azimuths ang = 0, 5, ..., 355 degrees (outer
// loop), grid points j = 2..70 (inner loop). For each point `emit(p, inside)` gets the placed,
// reduced wind and whether it lies in the window; with `window_only` a point outside the window
// is neither placed nor rotated.
template <class Emit>
void each_grid_point(const HarmonicWind& h, float dxkm, float y0, float x0, float storm_dir,
                     Translation translation, bool window_only, Emit emit) {
  const ReaderGrid g(dxkm, h.rmax);
  // The reduction factor depends on the radius alone: once per grid point, not per azimuth.
  std::array<float, jlast + 1> ph{};
  for (int j = 2; j <= jlast; ++j) ph[j] = phiw(g.r[j]);
  const float angcor = 360.0f - storm_dir;
  const bool translate = translation == Translation::added;
  const float cosy0 = fcos(y0 * radcon);

  for (int iang = 1; iang <= nazimuth; ++iang) {
    const float ang = static_cast<float>(5 * iang - 5);
    const Azimuth t = azimuth(ang * radcon);
    const float coscor = fcos((ang + angcor) * radcon);
    const float sincor = fsin((ang + angcor) * radcon);
    for (int j = 2; j <= jlast; ++j) {
      const float r = g.r[j];
      float u, v;
      harmonic_sum(h, j, t, u, v);
      if (translate) add_translation(u, v, t, h.c);
      const float xi = r * coscor;
      const float yi = r * sincor;
      const float vel = ph[j] * fsqrt(u * u + v * v);
      const bool inside = in_window(xi, yi);
      if (window_only && !inside) continue;

      SweepPoint p;
      place(xi, yi, h.rmax, y0, x0, p.rlat, p.rlon);
      const float dif_lat = p.rlat - y0;
      const float vlat = dif_lat * cnstlat;
      const float dif_lon = x0 - p.rlon;
      const float vlon = cosy0 * cnstlat * dif_lon;
      const Rotation q = rotate(u, v, vlat, vlon);
      p.vel = vel;
      p.uout = q.u_comp * ph[j];
      p.vout = q.v_comp * ph[j];
      emit(p, inside);
    }
  }
}

}  // namespace

void sweep(const HarmonicWind& h, float dxkm, float y0, float x0, float storm_dir,
           Translation translation, Sweep& out) {
  out.n = 0;
  each_grid_point(h, dxkm, y0, x0, storm_dir, translation, true,
                  [&out](const SweepPoint& p, bool) { out.p[out.n++] = p; });
}

void polar_grid(const HarmonicWind& h, float dxkm, float y0, float x0, float storm_dir,
                Translation translation, PolarGrid& out) {
  int k = 0;
  each_grid_point(h, dxkm, y0, x0, storm_dir, translation, false,
                  [&out, &k](const SweepPoint& p, bool inside) {
                    out.p[k] = p;
                    out.inside[k] = inside;
                    ++k;
                  });
}

namespace {

// Bearing of the offset (oside north, aside east, degrees) from the centre, radians
// counter-clockwise from east: atan(oside/aside) put into the right quadrant; on the axes east 0,
// north pi/2, west pi, south 3*pi/2; the centre (or an offset that is not a number) 0.
float bearing(float oside, float aside) {
  if (oside > 0.0f && aside > 0.0f) return fatan(oside / aside);
  if (oside > 0.0f && aside < 0.0f) return fatan(oside / aside) + pi_legacy;
  if (oside < 0.0f && aside > 0.0f) return fatan(oside / aside) + 2.0f * pi_legacy;
  if (oside < 0.0f && aside < 0.0f) return fatan(oside / aside) + pi_legacy;
  if (oside == 0.0f && aside < 0.0f) return pi_legacy;                // due west
  if (aside == 0.0f && oside > 0.0f) return pi_legacy / 2.0f;         // due north
  if (aside == 0.0f && oside < 0.0f) return 3.0f * pi_legacy / 2.0f;  // due south
  return 0.0f;                                                        // due east, the centre
}

// The grid point j (3..70) whose radius bracket holds rd: r(j-1) < rd < r(j), both strict;
// 0 if there is none.
int radial_bracket(const model::Field& r, float rd) {
  for (int j = 3; j <= jlast; ++j)
    if (r[j - 1] < rd && rd < r[j]) return j;
  return 0;
}

// The storm-relative wind at radius rd between grid points jb - 1 and jb, at the azimuth `t`:
// the harmonic sums of both points interpolated linearly in radius.
void interpolated_wind(const HarmonicWind& h, const model::Field& r, int jb, float rd,
                       const Azimuth& t, float& u, float& v) {
  float u1, v1, u2, v2;
  harmonic_sum(h, jb - 1, t, u1, v1);
  harmonic_sum(h, jb, t, u2, v2);
  const float r1 = r[jb - 1];
  const float r2 = r[jb];
  u = (u2 - u1) / (r2 - r1) * (rd - r1) + u1;
  v = (v2 - v1) / (r2 - r1) * (rd - r1) + v1;
}

// Fills in a reported point: the rotation's intermediates, the reduction `f`, the offsets and
// the reduced wind with its direction.
void report(ZipWind& z, const Rotation& q, float f, float vel, float aside, float oside) {
  z.reported = true;
  z.den = q.den;
  z.a1 = q.a1;
  z.a2 = q.a2;
  z.c1 = q.c1;
  z.c2 = q.c2;
  z.phiw = f;
  z.aside = aside;
  z.oside = oside;
  z.uout = q.u_comp * f;
  z.vout = q.v_comp * f;
  z.vel = vel;
  float s;
  uv2ds(z.uout, z.vout, z.d, s);
}

}  // namespace

bool wind_at(const model::Winds& w, const model::Field& radii, int points, float rd, float theta,
             float c, float& u, float& v) {
  if (!(rd > radii[2]) || !(rd <= radii[points])) return false;
  return wind_at(w, radii, points, rd, azimuth(theta), c, u, v);
}

bool wind_at(const model::Winds& w, const model::Field& radii, int points, float rd,
             const Azimuth& t, float c, float& u, float& v) {
  if (!(rd > radii[2]) || !(rd <= radii[points])) return false;
  float uu, vv;
  unreduced_wind(w, radii, bracket_of(radii, points, rd), rd, t, c, uu, vv);
  const float f = phiw(rd);
  u = f * uu;
  v = f * vv;
  return true;
}

ZipWind zip_point(const HarmonicWind& h, const ReaderGrid& g, float y0, float x0, float storm_dir,
                  float zlat, float zlon, ZipWindow window) {
  ZipWind z;
  z.zlat = zlat;
  z.zlon = -zlon;  // degrees west from here on
  const float oside = zlat - y0;
  const float aside = x0 - z.zlon;  // positive east of the centre
  const float ang = bearing(oside, aside);
  z.angle = ang * 180.0f / pi_legacy;
  z.rd = fsqrt(oside * oside + aside * aside) * cnstlat / h.rmax;

  const int jb = radial_bracket(g.r, z.rd);
  if (jb == 0) return z;
  const float angcor = (360.0f - storm_dir) * radcon;
  const Azimuth t = azimuth(ang - angcor);
  float u, v;
  interpolated_wind(h, g.r, jb, z.rd, t, u, v);
  add_translation(u, v, t, h.c);

  const float f = phiw(z.rd);
  const float vel = f * fsqrt(u * u + v * v);
  const float xi = z.rd * fcos(ang);
  const float yi = z.rd * fsin(ang);
  if (window == ZipWindow::square && !in_window(xi, yi)) return z;

  const float vlat = oside * cnstlat;
  const float vlon = fcos(y0 * radcon) * cnstlat * aside;
  report(z, rotate(u, v, vlat, vlon), f, vel, aside, oside);
  return z;
}

}  // namespace mapping
