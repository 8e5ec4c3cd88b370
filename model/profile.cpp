// Radial wind profile (linear inside, cubic patch across the radius of maximum winds, power law
// outside) and the initial mean wind built from it.
#include <cmath>

#include "model/parts.hpp"

namespace model {

ProfileFit fit_profile(float exponent) {
  const float en = exponent, eni = inner_profile_exponent;
  const float rp = 1.0f + profile_patch_half_width;
  const float rm = 1.0f - profile_patch_half_width;
  // Unknowns a(1..4), sg1, sg2; amat stored by columns.
  float amat[36];
  float ul[36];
  float b[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  auto A = [&amat](int i, int j) -> float& { return amat[(i - 1) + (j - 1) * 6]; };
  const float rp2 = rp * rp, rp3 = rp * rp2;
  const float rm2 = rm * rm, rm3 = rm * rm2;
  const float rows[6][6] = {
      {1.0f, rp, rp2, rp3, -1.0f, 0.0f},                     // p(r+) = sg1
      {1.0f, rm, rm2, rm3, 0.0f, -1.0f},                     // p(r-) = sg2
      {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},                  // p(1) = 1
      {0.0f, 1.0f, 2.0f * rp, 3.0f * rp2, en / rp, 0.0f},    // outer slope at r+
      {0.0f, 1.0f, 2.0f * rm, 3.0f * rm2, 0.0f, -eni / rm},  // inner slope at r-
      {0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f},                  // p'(1) = 0
  };
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) A(i, j) = rows[i - 1][j - 1];
  ProfileFit fit;
  solve(6, amat, ul, b, fit.coefficients.data());
  fit.outer = fit.coefficients[4];
  fit.inner = fit.coefficients[5];
  return fit;
}

ProfileWind profile_wind(const ProfileFit& fit, float r, float exponent) {
  const float en = exponent, eni = inner_profile_exponent;
  const float rp = 1.0f + profile_patch_half_width;
  const float rm = 1.0f - profile_patch_half_width;
  const auto& a = fit.coefficients;
  ProfileWind w;
  if (r > rp) {
    w.vc = fit.outer *
           static_cast<float>(std::pow(static_cast<double>(rp / r), static_cast<double>(en)));
    w.dvcdr = -en * w.vc / r;
  } else if (r < rm) {
    w.vc = fit.inner *
           static_cast<float>(std::pow(static_cast<double>(r / rm), static_cast<double>(eni)));
    w.dvcdr = w.vc * eni / r;
  } else {
    w.vc = a[0] + r * (a[1] + r * (a[2] + r * a[3]));
    w.dvcdr = a[1] + r * (2.0f * a[2] + r * (3.0f * a[3]));
  }
  return w;
}

namespace {

// ln G(r) of the outer profile and its slope d ln G / dr, r > 0 in units of rmax (double
// precision: the profile's powers and exponentials).
struct LogWind {
  double value = 0, slope = 0;
};
LogWind outer_log_wind(const OuterProfile& o, double r, const ShapeLog& l) {
  double dx = 0;
  const double x = o.exponent(r, &dx);
  return {x * l.value, dx * l.value + x * l.slope};
}
LogWind outer_log_wind(const OuterProfile& o, double r) {
  return outer_log_wind(o, r, shape_log(o.b, r));
}

}  // namespace

double OuterProfile::exponent(double radius, double* slope) const {
  double r0 = 1.0, x0 = 0.5;
  if (slope != nullptr) *slope = 0;
  if (radius <= r0) return x0;
  for (int i = 0; i < nodes; ++i) {
    const double r1 = r[static_cast<std::size_t>(i)], x1 = x[static_cast<std::size_t>(i)];
    if (radius < r1) {
      const double s = (x1 - x0) / (r1 - r0);
      if (slope != nullptr) *slope = s;
      return x0 + (radius - r0) * s;
    }
    r0 = r1, x0 = x1;
  }
  return x0;
}

ShapeLog shape_log(double b, double r) {
  const double rb = std::pow(r, -b);
  return {-b * std::log(r) + 1.0 - rb, b / r * (rb - 1.0)};
}

float outer_exponent(const OuterProfile& outer, float r, const ShapeLog& l) {
  return static_cast<float>(-static_cast<double>(r) * outer_log_wind(outer, r, l).slope);
}

float outer_exponent(const OuterProfile& outer, float r) {
  return outer_exponent(outer, r, shape_log(outer.b, r));
}

ProfileFit fit_profile(const OuterProfile& outer, float profile_exponent) {
  if (!(outer.b > 0.0f)) return fit_profile(profile_exponent);
  return fit_profile(outer_exponent(outer, 1.0f + profile_patch_half_width));
}

ProfileWind profile_wind(const ProfileFit& fit, float r, const OuterProfile& outer,
                         float profile_exponent) {
  if (!(outer.b > 0.0f)) return profile_wind(fit, r, profile_exponent);
  const float rp = 1.0f + profile_patch_half_width;
  if (r <= rp) return profile_wind(fit, r, outer_exponent(outer, rp));
  const LogWind at = outer_log_wind(outer, r), edge = outer_log_wind(outer, rp);
  const double vc = fit.outer * std::exp(at.value - edge.value);
  return {static_cast<float>(vc), static_cast<float>(vc * at.slope)};
}

void initial_mean_wind(const StormInput& storm, const RadialGrid& grid, float coriolis, float vmax,
                       Winds& winds) {
  const float e = storm.drag.e, f = storm.drag.f, xh = storm.depth_m;
  const float f0 = coriolis, fc = profile_wind_factor, rmax = grid.rmax();
  // The outer profile shapes the storm model's forcing only; the ten programs' runs keep their
  // power law.
  const OuterProfile outer = storm.forcing == Forcing::gradient_wind ? storm.outer : OuterProfile{};
  const ProfileFit fit = fit_profile(outer, storm.profile_exponent);
  for (int jr = 2; jr <= grid.points(); ++jr) {
    float r = grid.radius(jr);
    const ProfileWind p = profile_wind(fit, r, outer, storm.profile_exponent);
    const float vc = p.vc * vmax;
    const float dvcdr = vmax * p.dvcdr / rmax;
    r = r * rmax;
    if (storm.forcing == Forcing::gradient_wind) {
      // The profile wind is the gradient wind.
      const float z0 = vc / r + dvcdr + f0;
      winds.vv[jr] = vc;
      winds.uu[jr] = -((e * vc + f * vc * vc) / xh * vc / z0);
      continue;
    }
    const float vc2 = vc * vc;
    const float vz2 = vc2 * fc * fc;
    const float half = f0 * r / 2.0f;
    const float rad = static_cast<float>(std::sqrt(static_cast<double>(half * half + vz2)));
    const float v = rad - f0 * r / 2.0f;
    const float dvf2r = vc * dvcdr * fc * fc;
    const float drd = f0 * r * f0 / 4.0f + dvf2r;
    const float dvr = drd / rad - 0.5f * f0;
    const float z0 = v / r + dvr + f0;
    winds.vv[jr] = v;
    const float g = (e * v + f * v * v) / xh;
    winds.uu[jr] = -(g * v / z0);
  }
  winds.vv[1] = 0.0f;
  winds.uu[1] = 0.0f;
}

}  // namespace model
