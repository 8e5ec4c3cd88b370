#include "stormwind/intensity.hpp"

#include <cmath>

#include "mapping/wind.hpp"

namespace stormwind {

namespace {

constexpr float match_tolerance = 0.005f;  // relative
constexpr int max_runs = 4;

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
  Solved out;
  const Solved* warm = previous;
  int runs = 0;
  for (;;) {
    Solved r = run_once(s, settings, warm);
    runs += 1;
    const bool matched = std::fabs(r.surface_peak_ms - t.v10_ms) <= match_tolerance * t.v10_ms;
    out = std::move(r);
    if (matched || runs >= max_runs || !(out.surface_peak_ms > 0.0f) ||
        !out.solution.field.outcome.finite)
      break;
    s.vmax_ms *= t.v10_ms / out.surface_peak_ms;
    warm = &out;
  }
  out.runs = runs;
  return out;
}

}  // namespace stormwind
