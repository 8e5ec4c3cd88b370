#include "stormwind/intensity.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mapping/wind.hpp"
#include "stormwind/size.hpp"

namespace stormwind {

namespace {

constexpr float match_tolerance = 0.005f;  // relative
constexpr double size_tolerance = 0.03;    // |ln(model radius / target radius)|
constexpr int max_runs = 4, max_runs_with_radii = 6;
// The fit's runs stop when no value changes faster than this many times the settings' tolerance
// (0.09 m/s per hour with the storm model's 0.03): on the bundled storms the fitted radii are the
// same within 1 % in the mean and the fixes with radii take 10-15 % fewer iterations; ten times
// (0.3 m/s per hour) made the 64-kt RMSE 18 nmi instead of 13.
constexpr float fit_tolerance_factor = 3.0f;
constexpr float min_forcing_ms = 1.0f;  // the least peak gradient wind the matching tries
// With radii the fit's runs are made on a grid of half the model's resolution (rmax / 5 instead of
// rmax / 10: half the points, a quarter of the diffusion-limited steps' count for the same model
// time); they only steer the forcing. The run kept is then made at the model's own resolution
// from the fit's last, and where it misses the peak or the radii, one more step of the fit made
// from it at that resolution. On the bundled storms the radii come out as well as with every run
// at full resolution (mean ratios 0.96, 0.93 and 1.09 against 0.95, 0.94 and 1.09; RMSE 53, 24 and
// 13 nmi against 56, 25 and 14) in about half the model's time (storm-model.md).
constexpr float fit_points_per_rmax = 5.0f;

bool peak_matched(float peak_ms, float v10_ms) {
  return std::fabs(peak_ms - v10_ms) <= match_tolerance * v10_ms;
}

// A run with a field to use: finite, with a surface wind.
bool usable(const Solved& r) { return r.surface_peak_ms > 0.0f && r.solution.field.outcome.finite; }

// How far a size step found the field from the radii: its symmetric or its asymmetric gap,
// whichever is larger (Solved::size_misfit).
double misfit_of(const SizeStep& step) { return std::max(step.misfit, step.asymmetry_misfit); }

Solved run_once(model::StormState s, const model::StormModelSettings& settings,
                const Solved* previous) {
  Solved out;
  out.solution = model::solve_storm(s, settings, previous ? &previous->solution : nullptr);
  out.surface_peak_ms = mapping::strongest_surface_wind(out.solution.field).speed_ms;
  out.runs = 1;
  return out;
}

}  // namespace

Solved solve(const TrackState& t, Intensity method, const model::StormModelSettings& settings,
             const Solved* previous) {
  model::StormState s = t.storm;
  if (method == Intensity::pressure) {
    s.vmax_ms = model::holland_vmax(t.pressure_drop_mbar, s.rmax_m, s.latitude_deg, t.b);
    return run_once(s, settings, previous);
  }
  // The model's response (surface peak over forcing vmax) of the time before, else the reduction.
  float response = model::surface_reduction_at_rmax;
  if (previous != nullptr && previous->surface_peak_ms > 0.0f &&
      previous->solution.field.vmax > 0.0f)
    response = previous->surface_peak_ms / previous->solution.field.vmax;
  s.vmax_ms = t.v10_ms / response;
  if (method == Intensity::wind_reduction_only) {
    s.vmax_ms = t.v10_ms / model::surface_reduction_at_rmax;
    return run_once(s, settings, previous);
  }
  // The run kept: the first whose peak matches and whose size is within its tolerance, else the
  // one nearest to that (the least size misfit among those whose peak matched, if any did).
  Solved out, last;
  bool have = false;
  double out_miss = std::numeric_limits<double>::infinity();
  const Solved* warm = previous;
  int runs = 0;
  double last_misfit = std::numeric_limits<double>::infinity();
  double last_asymmetry = std::numeric_limits<double>::infinity();
  // With radii the fit's runs stop at a looser steady state (each is the start of the next, and the
  // forcing changes again after it); the run kept is then taken on to the settings' own.
  model::StormModelSettings fit = settings;
  if (t.radii != nullptr) {
    fit.tolerance_ms_per_hour *= fit_tolerance_factor;
    fit.points_per_rmax = std::min(settings.points_per_rmax, fit_points_per_rmax);
  }
  model::StormState out_state = s;
  // A step of the size fit from a run's field, toward a forcing that will peak at next_ms.
  const auto size_of = [&t](const Solved& r, float next_ms) {
    return size_step(SurfaceWind(r.solution.field), t.heading_deg, *t.radii, next_ms,
                     t.fit_asymmetry);
  };
  for (;;) {
    Solved r = run_once(s, fit, warm);
    runs += 1;
    const bool use = usable(r);
    const double miss =
        use ? std::fabs(r.surface_peak_ms - t.v10_ms) : std::numeric_limits<double>::infinity();
    const bool matched = use && peak_matched(r.surface_peak_ms, t.v10_ms);
    r.matched = matched;
    const float next = matched || !use ? s.vmax_ms : s.vmax_ms * t.v10_ms / r.surface_peak_ms;
    SizeStep size;
    if (t.radii != nullptr && use) {
      size = size_of(r, next);
      r.size_misfit = misfit_of(size);
    }
    // The size has converged when its misfit is small, or no longer shrinks by a tenth a run (a
    // threshold the profile's bounds or the boundary layer keep from its radius); the symmetric
    // part and the asymmetry each.
    const bool sized =
        t.radii == nullptr || !use ||
        ((size.misfit <= size_tolerance || size.misfit > 0.9 * last_misfit) &&
         (size.asymmetry_misfit <= size_tolerance || size.asymmetry_misfit > 0.9 * last_asymmetry));
    last_misfit = size.misfit;
    last_asymmetry = size.asymmetry_misfit;
    // The run kept: a matched peak first, then (with radii) the least size misfit, else the peak
    // nearest to the best track's; a run without a usable field only when there is no other.
    bool better = !have;
    if (have && use) {
      if (matched != out.matched) better = matched;
      else if (matched) better = t.radii == nullptr || !(r.size_misfit >= out.size_misfit);
      else better = miss < out_miss;
    }
    if (better) {
      out_state = s;
      out = r;
      out_miss = miss;
      have = true;
    }
    last = std::move(r);
    // A forcing driven toward nothing (a storm that moves faster than its best-track wind: the
    // translation alone passes the peak) is not run further.
    if ((matched && sized) || runs >= (t.radii ? max_runs_with_radii : max_runs) || !use ||
        next < min_forcing_ms)
      break;
    s.vmax_ms = next;
    if (t.radii != nullptr) {
      s.outer = size.outer;
      s.asymmetry = size.asymmetry;
    }
    warm = &last;
  }
  if (t.radii != nullptr && have && out.solution.field.outcome.finite) {
    // The run kept, at the model's own resolution and tolerance, from the fit's; then, where it
    // misses the peak or the radii, one more step of the fit from it, kept if it comes nearer.
    Solved kept = run_once(out_state, settings, &out);
    runs += 1;
    if (usable(kept)) {
      kept.matched = peak_matched(kept.surface_peak_ms, t.v10_ms);
      const float next =
          kept.matched ? out_state.vmax_ms : out_state.vmax_ms * t.v10_ms / kept.surface_peak_ms;
      const SizeStep step = size_of(kept, next);
      kept.size_misfit = misfit_of(step);
      if (!kept.matched || kept.size_misfit > size_tolerance) {
        model::StormState again = out_state;
        again.vmax_ms = next;
        again.outer = step.outer;
        again.asymmetry = step.asymmetry;
        Solved another = run_once(again, settings, &kept);
        runs += 1;
        if (usable(another)) {
          another.matched = peak_matched(another.surface_peak_ms, t.v10_ms);
          another.size_misfit = misfit_of(size_of(another, another.solution.field.vmax));
          const bool nearer = another.matched != kept.matched
                                  ? another.matched
                                  : another.size_misfit < kept.size_misfit;
          if (nearer) kept = std::move(another);
        }
      }
      out = std::move(kept);
    }
  }
  out.runs = runs;
  return out;
}

Solved between(const TrackState& t, Intensity method, const Solved& a, const Solved& b, double w,
               const model::StormModelSettings& settings) {
  // The blend's surface wind is linear in the scale (the reduction depends on radius alone), so
  // one scale brings its peak to the target.
  Solved out;
  const float wf = static_cast<float>(w);
  out.solution = model::interpolated(a.solution, b.solution, wf, t.storm, settings);
  out.surface_peak_ms = mapping::strongest_surface_wind(out.solution.field).speed_ms;
  if (method == Intensity::wind && out.surface_peak_ms > 0.0f) {
    const float scale = t.v10_ms / out.surface_peak_ms;
    if (scale >= 0.8f && scale <= 1.25f) {
      out.solution = model::interpolated(a.solution, b.solution, wf, t.storm, settings, scale);
      out.surface_peak_ms *= scale;
    }
  }
  out.matched = method != Intensity::wind || peak_matched(out.surface_peak_ms, t.v10_ms);
  out.runs = 0;
  return out;
}

}  // namespace stormwind
