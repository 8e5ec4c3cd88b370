#include "stormwind/surface.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "mapping/wind.hpp"
#include "units/units.hpp"

namespace stormwind {

namespace {

// Beyond the grid the samples of a radial scan are spaced by this factor.
constexpr float outer_sample_factor = 1.04f;

// A radial scan's samples: the radii (units of rmax), the grid's points from the third outward,
// then geometric steps beyond its edge up to the cap; and at each the profile's decay beyond the
// edge (1 within it), the same at every azimuth. With them a bound of the wind speed over every
// azimuth at each sample (m/s; mapping::most_over_azimuth of its bracket's two points, the
// reduction, below 1, left out), and the largest bound at that sample or inside it: where
// these lie below a threshold, no azimuth reaches it, and a scan passes over the samples.
// At each sample too what SurfaceWind::at takes there, the same at every azimuth: the radius
// within the grid (the edge's beyond it), its bracket and its reduction.
struct Scan {
  std::vector<float> r, scale, bound, bound_inside;
  std::vector<float> at, reduction;
  std::vector<int> jb;
};

Scan scan_of(const SurfaceWind& s) {
  Scan scan;
  const model::StormField& f = s.field();
  const int n = f.grid.points();
  scan.r.assign(s.radii().begin() + 3, s.radii().begin() + n + 1);
  const float cap = static_cast<float>(field_cap_m / s.rmax_m());
  for (float x = scan.r.back() * outer_sample_factor; x < cap; x *= outer_sample_factor)
    scan.r.push_back(x);
  scan.r.push_back(cap);
  scan.scale.resize(scan.r.size());
  scan.bound.resize(scan.r.size());
  scan.bound_inside.resize(scan.r.size());
  scan.at.resize(scan.r.size());
  scan.reduction.resize(scan.r.size());
  scan.jb.resize(scan.r.size());
  const float c = f.input.translation_ms;
  for (std::size_t i = 0; i < scan.r.size(); ++i) {
    scan.scale[i] = scan.r[i] > s.edge() ? s.beyond_scale(scan.r[i]) : 1.0f;
    // The wind at a sample is interpolated between the two points of its bracket (the edge's
    // beyond it), reduced, and scaled beyond the edge.
    scan.at[i] = std::min(scan.r[i], s.edge());
    scan.reduction[i] = mapping::phiw(scan.at[i]);
    const int jb = scan.jb[i] = mapping::bracket_of(s.radii(), n, scan.at[i]);
    const float most = std::max(mapping::most_over_azimuth(f.winds, jb - 1, c),
                                mapping::most_over_azimuth(f.winds, jb, c));
    const float b = most * scan.scale[i];
    scan.bound[i] = f.outcome.finite && std::isfinite(b) ? b : 0.0f;
    scan.bound_inside[i] =
        i == 0 ? scan.bound[i] : std::max(scan.bound[i], scan.bound_inside[i - 1]);
  }
  return scan;
}

// The outermost radius (units of rmax) along model azimuth theta at which the wind speed (m/s; 0
// where there is none) reaches each of `thresholds` (increasing) among the samples of `scan`,
// interpolated linearly toward the next sample out; 0 where none does. The samples are taken
// from the outside in, and only until the last threshold is found.
template <std::size_t N>
std::array<double, N> outermost_at(const SurfaceWind& s, const Scan& scan, float theta,
                                   const std::array<float, N>& thresholds) {
  std::array<double, N> x{};
  const model::StormField& f = s.field();
  if (!f.outcome.finite) return x;
  const mapping::Azimuth az = mapping::azimuth(theta);
  const std::vector<float>& r = scan.r;
  const model::Field& radii = s.radii();
  std::size_t found = 0;
  float out = 0;  // the speed at the sample beyond
  // SurfaceWind::at's operations at each sample, from what the scan holds: the harmonic sum at
  // the inner point of the last bracket (the outer point of the next, one point in) and the
  // reduced wind of the last sample (the same at every sample beyond the edge) are kept.
  int held_j = -1, last_j = -1;
  float held_u = 0, held_v = 0, last_at = 0, last_u = 0, last_v = 0;
  // Outside the outermost sample whose bound reaches the least threshold nothing is found; the
  // sample beyond it gives the speed to interpolate toward.
  std::size_t top = r.size();
  while (top > 0 && scan.bound[top - 1] < thresholds[0]) --top;
  top = std::min(top + 1, r.size());
  for (std::size_t i = top; i-- > 0 && found < N && scan.bound_inside[i] >= thresholds[found];) {
    if (!(r[i] <= s.cap())) {  // none beyond the cap (a grid may reach past it)
      out = 0;
      continue;
    }
    const int j = scan.jb[i];
    if (j != last_j || scan.at[i] != last_at) {
      float u1, v1, u2, v2;
      if (j == held_j) {
        u2 = held_u, v2 = held_v;
      } else {
        mapping::harmonic_sum(f.winds, j, az, u2, v2);
      }
      mapping::harmonic_sum(f.winds, j - 1, az, u1, v1);
      held_j = j - 1, held_u = u1, held_v = v1;
      float uu, vv;
      mapping::unreduced_wind(u1, v1, u2, v2, radii[j - 1], radii[j], scan.at[i], az,
                              f.input.translation_ms, uu, vv);
      last_u = scan.reduction[i] * uu;
      last_v = scan.reduction[i] * vv;
      last_j = j, last_at = scan.at[i];
    }
    float u = last_u, v = last_v;
    if (r[i] > s.edge()) {
      u *= scan.scale[i];
      v *= scan.scale[i];
    }
    const float speed = mapping::speed_of(u, v);
    for (; found < N && speed >= thresholds[found]; ++found) {
      if (i + 1 == r.size()) {
        x[found] = r[i];
        continue;
      }
      const double w = (speed - thresholds[found]) / static_cast<double>(speed - out);
      x[found] = r[i] + w * (r[i + 1] - r[i]);
    }
    out = speed;
  }
  return x;
}

}  // namespace

SurfaceWind::SurfaceWind(const model::StormField& field)
    : field_(&field), radii_(field.grid.radii()) {
  const model::StormInput& in = field.input;
  fit_ = model::fit_profile(in.outer, in.profile_exponent);
  edge_ = radii_[field.grid.points()];
  edge_wind_ = model::profile_wind(fit_, edge_, in.outer, in.profile_exponent).vc;
  cap_ = static_cast<float>(field_cap_m / field.grid.rmax());
}

bool SurfaceWind::at(float rd, float theta, float& u, float& v) const {
  if (field_ == nullptr || !field_->outcome.finite || !(rd <= cap_)) return false;
  return at(rd, mapping::azimuth(theta), rd > edge_ ? beyond_scale(rd) : 1.0f, u, v);
}

bool SurfaceWind::at(float rd, const mapping::Azimuth& t, float scale, float& u, float& v) const {
  if (field_ == nullptr || !field_->outcome.finite || !(rd <= cap_)) return false;
  const model::StormField& f = *field_;
  if (rd <= edge_)
    return mapping::wind_at(f.winds, radii_, f.grid.points(), rd, t, f.input.translation_ms, u, v);
  if (!mapping::wind_at(f.winds, radii_, f.grid.points(), edge_, t, f.input.translation_ms, u, v))
    return false;
  u *= scale;
  v *= scale;
  return true;
}

float SurfaceWind::beyond_scale(float rd) const {
  const model::StormInput& in = field_->input;
  return model::profile_wind(fit_, rd, in.outer, in.profile_exponent).vc / edge_wind_;
}

float model_azimuth(double bearing_deg, double heading_deg) {
  return static_cast<float>((90.0 - bearing_deg + heading_deg) * units::radians_per_degree);
}

QuadrantRadii wind_radii(const SurfaceWind& s, double heading_deg) {
  QuadrantRadii out{};
  const Scan scan = scan_of(s);
  std::array<float, 3> thresholds;
  for (std::size_t k = 0; k < 3; ++k)
    thresholds[k] = static_cast<float>(units::kt_to_ms(units::thresholds_kt[k]));
  for (int q = 0; q < 4; ++q)
    for (int a = 0; a <= quadrant_samples; ++a) {
      const std::array<double, 3> x =
          outermost_at(s, scan, model_azimuth(quadrant_bearing(q, a), heading_deg), thresholds);
      for (std::size_t k = 0; k < 3; ++k) {
        double& kept = out[4 * k + static_cast<std::size_t>(q)];
        kept = std::max(kept, x[k] * s.rmax_m());
      }
    }
  return out;
}

double reach_m(const SurfaceWind& s, float speed_ms) {
  const Scan scan = scan_of(s);
  double best = 0;
  for (int a = 0; a < 36; ++a)
    best =
        std::max(best, outermost_at(s, scan, static_cast<float>(a * 10 * units::radians_per_degree),
                                    std::array<float, 1>{speed_ms})[0]);
  return best * s.rmax_m();
}

}  // namespace stormwind
