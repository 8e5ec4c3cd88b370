// A storm's intensity from its best track, for the storm model: two ways to set the forcing's
// peak gradient wind, and the model run that goes with each.
#pragma once

#include "model/storm_model.hpp"

namespace stormwind {

enum class Intensity {
  // From the best track's maximum wind (1-minute mean at 10 m): the forcing's peak gradient wind
  // is the one for which the model's strongest reduced surface wind (the mapping's reduction,
  // translation included) equals it. The first guess undoes the reduction at rmax (v10 / 0.9);
  // it is then corrected by the model's own boundary-layer response, vmax <- vmax v10 / peak,
  // until the peak is within 0.5 % (at most four runs, warm-started; along a track the previous
  // time's response is the first guess). The modelled reduced wind is taken as a 1-minute mean
  // at 10 m, the best track's convention: no gust or averaging factor enters.
  wind,
  // The first guess of `wind` alone: v10 / 0.9. The model's boundary layer then adds its own
  // response (supergradient winds, the translation), so its peak lies above the best track's.
  wind_reduction_only,
  // From the central pressure: the Holland (1980) gradient wind at rmax for the pressure drop
  // from 1013 mb, with the profile shape B (model::holland_vmax).
  pressure,
};

// The environmental pressure of the pressure drop, mb (the track files' convention).
inline constexpr float environmental_pressure_mb = 1013.0f;

// One time of a storm as a best track gives it.
struct TrackState {
  model::StormState storm;       // rmax, translation, latitude, profile exponent (vmax: see below)
  float v10_ms = 0;              // best-track maximum wind, m/s (Intensity::wind)
  float pressure_drop_mbar = 0;  // 1013 - central pressure, mbar (Intensity::pressure)
  float b = 1.0f;                // Holland's profile shape B (Intensity::pressure)
};

struct Solved {
  model::StormSolution solution;
  float surface_peak_ms = 0;  // the modelled strongest reduced surface wind, m/s
  int runs = 0;               // model runs it took
};

// Solves the storm at one time with the intensity set by `method`. `previous`, when given, is the
// same storm a moment before (a warm start, and for Intensity::wind the first guess of the
// response).
Solved solve(const TrackState& t, Intensity method, const model::StormModelSettings& settings = {},
             const Solved* previous = nullptr);

}  // namespace stormwind
