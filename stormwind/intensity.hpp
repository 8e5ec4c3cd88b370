// A storm's intensity from its best track, for the storm model: two ways to set the forcing's
// peak gradient wind, and the model run that goes with each.
#pragma once

#include <limits>
#include <string>

#include "model/storm_model.hpp"
#include "stormwind/footprint.hpp"
#include "stormwind/surface.hpp"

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
  // Wind radii to fit the size to (stormwind/size.hpp), or none: the outer profile of `storm`
  // as it is. With radii, `storm.outer` is the first guess and heading_deg (compass degrees
  // toward which the storm moves) places the quadrants.
  const QuadrantRadii* radii = nullptr;
  double heading_deg = 0;
  // Whether the fit corrects the forcing's asymmetry too (radii that differ between quadrants, as
  // a best track's do) or keeps it (climatological radii, the same in every quadrant).
  bool fit_asymmetry = true;
};

struct Solved {
  model::StormSolution solution;
  float surface_peak_ms = 0;  // the modelled strongest reduced surface wind, m/s
  int runs = 0;               // model runs it took
  // With radii: the largest gap |ln(model radius / target)| of the field returned (size_step),
  // the symmetric one or the amplitude of its wavenumber-1 part, whichever is larger.
  double size_misfit = std::numeric_limits<double>::quiet_NaN();
  SizeSource size_source = SizeSource::climatology;  // set by solve_track
  bool matched = true;  // Intensity::wind: the peak within 0.5 % of the best track's wind
  std::string note;     // set by solve_track: what was done where the time could not be solved
  bool peak_unmatched = false;  // set by solve_track: the note says the peak stayed > 10 % off
  // Set by solve_track: how far the field reaches (m): the radius out to which its surface wind
  // reaches 10 m/s at some azimuth, at most field_cap_m; 0 for a field that is not finite.
  double reach_m = 0;
};

// Solves the storm at one time with the intensity set by `method` and, given radii, the size
// fitted to them at the same time: after each run the forcing's peak is corrected as the method
// says and its outer profile by size_step, until the peak is within 0.5 % and the radii within 3 %
// of the targets, at most 6 runs (4 without radii); with radii the run kept is the one nearest to
// that. With radii in every quadrant the forcing's wavenumber-1 asymmetry is fitted alongside:
// after each run it is corrected by size_step; with radii, the run is sized when the symmetric
// misfit and the asymmetry's each are within 3 % or no longer shrink by a tenth. With radii the
// fit's runs are made at half the settings' resolution (at most 5 points per rmax) and stop at a
// looser steady state (three times the settings' tolerance); the run kept is made from the fit's
// at the settings' own, and where it misses the peak or the radii one more step of the fit is
// made from it there, kept if it comes nearer. `previous`, when
// given, is the same storm a moment before (a warm start, and for Intensity::wind the first guess
// of the response).
Solved solve(const TrackState& t, Intensity method, const model::StormModelSettings& settings = {},
             const Solved* previous = nullptr);

// The storm at a time between two solved times `a` and `b` (weight w of `b`, 0 .. 1), without a
// run: their fields blended in the frame of the motion (model::interpolated), the forcing's outer
// profile and asymmetry those of `t`. For Intensity::wind the blend is scaled so its peak is the
// best track's wind at this time, unless the factor lies outside 0.8 .. 1.25 (a fix whose peak
// could not be matched may leave its neighbours' beyond it). Both fields must be finite and in one
// hemisphere.
Solved between(const TrackState& t, Intensity method, const Solved& a, const Solved& b, double w,
               const model::StormModelSettings& settings = {});

}  // namespace stormwind
