// The storm model: grid, time step, steady state, warm starts, diffusivity where needed, and the
// southern hemisphere by mirror symmetry.
#include "model/storm_model.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/parts.hpp"

namespace model {

namespace {

// Stability limits of the scheme, measured (README, "Storm model"): the harmonics at the
// innermost point blow up beyond K dt / dr^2 = 0.125; large storms, whose time step the diffusion
// does not limit, beyond an advective Courant number (vmax + c) dt / dr of about 1.
constexpr float diffusion_limit = 0.125f;
constexpr float advection_limit = 1.0f;
// A forcing weaker than this (m/s) is no storm: the model's drag has no direction to act in.
constexpr float calm_ms = 0.5f;

// The fields of `from` (a solution on its own grid) on `grid`, scaled by `scale`, at the same
// radius in units of rmax; with `shift`, so only out to rmax and beyond it at the same distance
// from rmax in metres (the outer wind stays where it is while the core follows rmax). Beyond the
// outer point of `from`, its outer values.
Winds regridded(const StormField& from, const RadialGrid& grid, float scale, bool shift = false) {
  const Winds& a = from.winds;
  const int na = from.grid.points();
  const Field ra = from.grid.radii();
  // The ratio of the two rmax: a distance beyond rmax in units of `grid`'s rmax, in those of
  // `from`'s.
  const float stretch = grid.rmax() / from.grid.rmax();
  Winds w;
  const Field* src[] = {&a.uu, &a.vv, &a.uc, &a.us, &a.vc, &a.vs, &a.uc2, &a.us2, &a.vc2, &a.vs2};
  Field* dst[] = {&w.uu, &w.vv, &w.uc, &w.us, &w.vc, &w.vs, &w.uc2, &w.us2, &w.vc2, &w.vs2};
  int k = 2;
  for (int j = 2; j <= grid.points(); ++j) {
    const float x = grid.radius(j);
    const float r = shift && x > 1.0f ? 1.0f + (x - 1.0f) * stretch : x;
    while (k < na && ra[k] < r) ++k;  // ra[k - 1] < r <= ra[k], or the outer point
    const float t = std::clamp((r - ra[k - 1]) / (ra[k] - ra[k - 1]), 0.0f, 1.0f);
    for (int f = 0; f < 10; ++f) {
      const Field& s = *src[f];
      (*dst[f])[j] = scale * (s[k - 1] + t * (s[k] - s[k - 1]));
    }
  }
  return w;
}

}  // namespace

GridChoice choose_grid(float rmax_m, const StormModelSettings& s) {
  const float reach = std::max(s.domain_rmax * rmax_m, s.domain_min_m) / rmax_m;  // units of rmax
  // The outer point j lies at x = (j - 1) dr with 1 + x^2 / 4 = reach.
  const float x = 2.0f * std::sqrt(std::max(reach - 1.0f, 1.0f));
  float dr = 1.0f / s.points_per_rmax;
  int points = static_cast<int>(std::ceil(x / dr)) + 1;
  if (points > max_grid_points) {
    points = max_grid_points;
    dr = x / static_cast<float>(points - 1);
  }
  return {dr * rmax_m, std::max(points, 3)};
}

float choose_time_step(float dr_m, float diffusivity, float vmax_ms, float translation_ms,
                       float safety) {
  const float diffusion = diffusion_limit * dr_m * dr_m / diffusivity;
  const float advection = advection_limit * dr_m / std::max(vmax_ms + translation_ms, 1.0f);
  return safety * std::min(diffusion, advection);
}

Winds mirrored(const Winds& w) {
  Winds m = w;
  for (int j = 0; j <= max_grid_points; ++j) {
    m.uc[j] = -w.uc[j];
    m.us2[j] = -w.us2[j];
    m.vv[j] = -w.vv[j];
    m.vs[j] = -w.vs[j];
    m.vc2[j] = -w.vc2[j];
  }
  return m;
}

namespace {

// The model's input for the northern twin of the storm.
StormInput northern_input(const StormState& storm, const StormModelSettings& settings) {
  StormInput in;
  in.rmax_m = storm.rmax_m;
  in.translation_ms = storm.translation_ms;
  in.latitude_deg = std::fabs(storm.latitude_deg);
  in.drag = settings.drag;
  in.depth_m = settings.depth_m;
  in.profile_exponent = storm.profile_exponent;
  in.outer = storm.outer;
  in.forcing = Forcing::gradient_wind;
  in.vmax_ms = storm.vmax_ms;
  // The twin is the mirror image across the direction of motion: theta -> 180 - theta turns the
  // cosine of the asymmetry and keeps its sine.
  in.asymmetry = storm.asymmetry;
  if (storm.latitude_deg < 0.0f)
    for (float& c : in.asymmetry.c) c = -c;
  return in;
}

// No storm: the boundary layer at rest, which storm-relative is the uniform flow -c.
StormField at_rest(const StormInput& in, const GridChoice& g) {
  StormField f;
  f.input = in;
  f.grid = RadialGrid(g.step_m, in.rmax_m, g.points);
  f.coriolis = coriolis(in.latitude_deg);
  f.vmax = in.vmax_ms;
  f.converged = true;
  f.winds.us.fill(-in.translation_ms);
  f.winds.vc.fill(-in.translation_ms);
  return f;
}

Numerics numerics_for(const StormState& storm, const GridChoice& g, float diffusivity,
                      const StormModelSettings& settings) {
  Numerics num;
  num.grid_step_m = g.step_m;
  num.grid_points = g.points;
  num.diffusivity = diffusivity;
  num.diffusion_metric = DiffusionMetric::consistent;
  // Beyond the grid the mean wind falls off as the forcing's own outer law does at its edge.
  num.outer_decay =
      storm.outer.b > 0.0f
          ? outer_exponent(storm.outer,
                           RadialGrid(g.step_m, storm.rmax_m, g.points).radius(g.points))
          : storm.profile_exponent;
  num.time_step_s = choose_time_step(g.step_m, diffusivity, storm.vmax_ms, storm.translation_ms,
                                     settings.stability_safety);
  num.tolerance_ms_per_hour = settings.tolerance_ms_per_hour;
  if (settings.local_time_steps)
    num.local = {diffusion_limit, advection_limit,
                 std::max(storm.vmax_ms + storm.translation_ms, 1.0f), settings.stability_safety};
  num.check_interval_s = settings.check_interval_s;
  num.iterations = static_cast<int>(settings.max_hours * 3600.0f / num.time_step_s) * 2;
  // A value three times the strongest wind the storm can hold is no steady state.
  num.runaway_ms = 3.0f * (storm.vmax_ms + storm.translation_ms) + 10.0f;
  return num;
}

// The previous solution in its northern form on this grid, scaled to this time's intensity, with
// its mean wind's departure from its own forcing's gradient wind (and that wind's balanced
// inflow) carried over onto this time's: where the forcing's profile has changed shape (a size
// fitted or interpolated between fixes) the start is this forcing's vortex with the previous
// boundary layer's response, not the previous vortex, whose outer part would take the slow
// spin-up of weak outer winds to adjust.
Winds warm_start(const StormSolution& previous, const GridChoice& g, const StormState& storm,
                 const StormModelSettings& settings) {
  const RadialGrid grid(g.step_m, storm.rmax_m, g.points);
  StormField north = previous.field;
  if (previous.southern) north.winds = mirrored(previous.field.winds);
  const float scale = storm.vmax_ms / previous.field.vmax;
  Winds w = regridded(north, grid, scale);
  StormInput now = northern_input(storm, settings), before = previous.field.input;
  before.latitude_deg = std::fabs(before.latitude_deg);
  before.rmax_m = storm.rmax_m;
  Winds balanced_now, balanced_before;
  initial_mean_wind(now, grid, coriolis(now.latitude_deg), storm.vmax_ms, balanced_now);
  initial_mean_wind(before, grid, coriolis(before.latitude_deg), previous.field.vmax,
                    balanced_before);
  for (int j = 2; j <= grid.points(); ++j) {
    w.vv[j] += balanced_now.vv[j] - scale * balanced_before.vv[j];
    w.uu[j] += balanced_now.uu[j] - scale * balanced_before.uu[j];
  }
  return w;
}

}  // namespace

StormSolution solve_storm(const StormState& storm, const StormModelSettings& settings,
                          const StormSolution* previous) {
  const StormInput in = northern_input(storm, settings);
  const GridChoice g = choose_grid(storm.rmax_m, settings);
  StormSolution out;
  out.southern = storm.latitude_deg < 0.0f;
  if (storm.vmax_ms < calm_ms) {
    out.field = at_rest(in, g);
    out.numerics.diffusivity = settings.diffusivity;
  } else {
    Winds start;
    const bool warm =
        previous != nullptr && previous->field.outcome.finite && previous->field.vmax > 0.0f;
    if (warm) start = warm_start(*previous, g, storm, settings);
    float k = std::max(settings.diffusivity, warm ? previous->numerics.diffusivity : 0.0f);
    for (int attempt = 0; attempt <= settings.diffusivity_doublings; ++attempt, k *= 2.0f) {
      out.numerics = numerics_for(storm, g, k, settings);
      out.field = run(in, out.numerics, nullptr, warm ? &start : nullptr);
      out.attempts = attempt + 1;
      if (out.field.outcome.finite && out.field.converged) break;
    }
  }
  if (out.southern) {
    out.field.winds = mirrored(out.field.winds);
    out.field.input.latitude_deg = storm.latitude_deg;
    out.field.input.asymmetry = storm.asymmetry;
  }
  return out;
}

StormSolution interpolated(const StormSolution& a, const StormSolution& b, float w,
                           const StormState& storm, const StormModelSettings& settings,
                           float scale) {
  const GridChoice g = choose_grid(storm.rmax_m, settings);
  StormSolution out;
  out.southern = storm.latitude_deg < 0.0f;
  StormState now = storm;
  now.vmax_ms = scale * ((1.0f - w) * a.field.vmax + w * b.field.vmax);
  const StormInput in = northern_input(now, settings);
  // The numerics a run of this storm would take (a warm start from this field takes its
  // diffusivity).
  const float diffusivity = std::max(a.numerics.diffusivity, b.numerics.diffusivity);
  out.numerics = numerics_for(now, g, diffusivity, settings);
  StormField& f = out.field;
  f.input = in;
  f.grid = RadialGrid(g.step_m, storm.rmax_m, g.points);
  f.coriolis = coriolis(in.latitude_deg);
  f.vmax = in.vmax_ms;
  f.converged = a.field.converged && b.field.converged;
  f.outcome.finite = a.field.outcome.finite && b.field.outcome.finite;
  // The storm-relative winds hold the uniform flow -c in their wavenumber-1 parts us and vc (in
  // either hemisphere: the mirror image keeps them): with each one's own c added they are the
  // earth-relative wind, which is blended, scaled, and taken back to this moment's frame.
  Winds wa = regridded(a.field, f.grid, 1.0f, true), wb = regridded(b.field, f.grid, 1.0f, true);
  const float ca = a.field.input.translation_ms, cb = b.field.input.translation_ms;
  for (int j = 2; j <= g.points; ++j) {
    wa.us[j] += ca, wa.vc[j] += ca;
    wb.us[j] += cb, wb.vc[j] += cb;
  }
  auto mix = [&](const Field& x, const Field& y, Field& z) {
    for (int j = 2; j <= g.points; ++j) z[j] = scale * ((1.0f - w) * x[j] + w * y[j]);
  };
  Winds& z = f.winds;
  mix(wa.uu, wb.uu, z.uu), mix(wa.vv, wb.vv, z.vv);
  mix(wa.uc, wb.uc, z.uc), mix(wa.us, wb.us, z.us), mix(wa.vc, wb.vc, z.vc),
      mix(wa.vs, wb.vs, z.vs);
  mix(wa.uc2, wb.uc2, z.uc2), mix(wa.us2, wb.us2, z.us2);
  mix(wa.vc2, wb.vc2, z.vc2), mix(wa.vs2, wb.vs2, z.vs2);
  for (int j = 2; j <= g.points; ++j)
    z.us[j] -= storm.translation_ms, z.vc[j] -= storm.translation_ms;
  return out;
}

float holland_vmax(float pressure_drop_mbar, float rmax_m, float latitude_deg, float b,
                   float density) {
  const float f = coriolis(std::fabs(latitude_deg));
  const float half = rmax_m * f / 2.0f;
  const float cyclostrophic = b * 100.0f * pressure_drop_mbar / (density * std::exp(1.0f));
  return std::sqrt(std::max(cyclostrophic, 0.0f) + half * half) - half;
}

float vickery_wadhera_b(float rmax_km, float latitude_deg) {
  return std::clamp(1.881f - 0.00557f * rmax_km - 0.01295f * std::fabs(latitude_deg), 0.8f, 2.2f);
}

float willoughby_rmax_km(float vmax_gradient_ms, float latitude_deg) {
  return 46.4f * std::exp(-0.0155f * vmax_gradient_ms + 0.0169f * std::fabs(latitude_deg));
}

namespace {

constexpr double kt_ms = 1852.0 / 3600.0;          // m/s per kt
constexpr double v34_ms = 34.0 * 1852.0 / 3600.0;  // 34 kt, m/s

double coriolis_of(double latitude_deg) {
  return 2.0 * 7.292e-5 * std::sin(std::fabs(latitude_deg) * std::numbers::pi / 180.0);
}

// Chavas and Knaff (2022): the angular momentum at rmax, Mm = (Mm / M34) M34, of a storm with the
// maximum wind vmax_ms (above 34 kt) and the mean 34-kt radius r34_m, at the Coriolis parameter f.
double chavas_knaff_mm(double vmax_ms, double r34_m, double f) {
  const double m34 = r34_m * v34_ms + 0.5 * f * r34_m * r34_m;
  const double dv = vmax_ms - v34_ms;
  return m34 * 0.699 * std::exp(-0.00618 * dv - 0.00210 * dv * 0.5 * f * r34_m);
}

// The radius (m) where Rmax Vmax + f Rmax^2 / 2 = Mm, the positive root (written to stay exact as
// f -> 0).
double radius_of_momentum(double mm, double vmax_ms, double f) {
  return 2.0 * mm / (vmax_ms + std::sqrt(vmax_ms * vmax_ms + 2.0 * f * mm));
}

}  // namespace

double chavas_knaff_rmax_km(double vmax_ms, double r34_m, double latitude_deg) {
  if (!(vmax_ms > v34_ms) || !(r34_m > 0)) return std::nan("");
  const double f = coriolis_of(latitude_deg);
  return radius_of_momentum(chavas_knaff_mm(vmax_ms, r34_m, f), vmax_ms, f) / 1000.0;
}

double chavas_knaff_r34_m(double vmax_ms, double rmax_m, double latitude_deg) {
  if (!(vmax_ms > v34_ms) || !(rmax_m > 0)) return std::nan("");
  const double f = coriolis_of(latitude_deg);
  // ln Mm grows with r34 up to where (V34 + f r34) / M34 = k, k = 0.00210 (vmax - V34) f / 2: the
  // positive root of (k f / 2) r^2 + (k V34 - f) r - V34 = 0 (none as k f -> 0).
  const double k = 0.00210 * (vmax_ms - v34_ms) * 0.5 * f;
  const double a = 0.5 * k * f, b = k * v34_ms - f;
  double hi = a > 0 ? (-b + std::sqrt(b * b + 4.0 * a * v34_ms)) / (2.0 * a) : 1e9;
  hi = std::min(hi, 1e9);
  const auto rmax_of = [&](double r34) {
    return radius_of_momentum(chavas_knaff_mm(vmax_ms, r34, f), vmax_ms, f);
  };
  if (rmax_of(hi) <= rmax_m) return hi;
  double lo = 0;
  for (int i = 0; i < 60; ++i) {
    const double mid = 0.5 * (lo + hi);
    (rmax_of(mid) < rmax_m ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

double knaff_zehr_decay_exponent(double vmax_ms, double latitude_deg) {
  return 0.1147 + 0.0055 * (vmax_ms / kt_ms) - 0.001 * (std::fabs(latitude_deg) - 25.0);
}

float profile_exponent_of(float b) { return b / (5.42f - b); }

float gradient_vmax_from_surface(float v10_1min_ms) {
  return v10_1min_ms / surface_reduction_at_rmax;
}

}  // namespace model
