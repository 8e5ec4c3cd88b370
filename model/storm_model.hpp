// The storm model: the slab boundary-layer model configured for real storms of any size, in both
// hemispheres, run to steady state, with a forcing whose peak gradient wind is the storm's
// intensity. Built on model::run; computation only.
//
// What it decides per run (see the README's "Storm model" section for the measurements):
// - Grid: 10 points per rmax (step rmax / 10) out to at least max(10 rmax, 600 km) on the
//   stretched grid (at most max_grid_points points; beyond that the step grows).
// - Time step: 0.7 of the stability limits measured for the scheme: K dt / dr^2 <= 0.125 (the
//   innermost point's harmonics) and (vmax + c) dt / dr <= 1.
// - Steady state: stop when no field value changes faster than 0.03 m/s per hour over a 15-minute
//   window (a converged run continued ten times longer then changes by less than 0.1 m/s), at most
//   72 hours of model time. Local time steps (Numerics::local_time_steps): each point advances
//   with the step its own stability limits allow, which takes 1.5-15 times fewer iterations to the
//   same steady state (within 0.3 m/s) than the innermost point's step everywhere (most for small
//   cores, whose innermost step diffusion limits).
// - Where the truncated model has no steady state with the standard diffusivity (fast storms on
//   a fine grid grow a wavenumber-1 mode at the centre until they blow up), the diffusivity is
//   doubled, up to 16 times; the result says which diffusivity it took.
// - Southern hemisphere by mirror symmetry: the mirrored storm runs at |latitude| and its field
//   is mirrored across the direction of motion, so it turns clockwise with its strongest winds left
//   of the motion.
// - The consistent diffusion metric factor (model/grid.hpp).
#pragma once

#include "model/model.hpp"

namespace model {

// One time of a storm, SI units.
struct StormState {
  float rmax_m = 0;            // radius of maximum winds, m: 1000 .. 500000
  float vmax_ms = 0;           // peak gradient wind of the forcing, m/s: 0 .. 120
  float translation_ms = 0;    // storm speed, m/s: 0 .. 40
  float latitude_deg = 0;      // degrees north, negative south; |latitude| 1 .. 70
  float profile_exponent = 0;  // outer power law of the wind profile: 0.1 .. 1.5
  OuterProfile outer;          // with b > 0, the outer profile instead of the power law
  // Wavenumber-1 asymmetry of the forcing's gradient wind in this storm's own frame: theta the
  // model azimuth, 90 degrees toward the motion, counted counter-clockwise seen from above in
  // either hemisphere (a southern storm's northern twin gets its mirror image).
  Asymmetry asymmetry;
};

struct StormModelSettings {
  Drag drag{0.0011f, 0.00004f};    // Cd = e + f |V|, as in the track programs
  float depth_m = 1000.0f;         // boundary-layer depth, m
  float points_per_rmax = 10.0f;   // rmax / grid step
  float domain_rmax = 10.0f;       // the grid reaches at least this many rmax ...
  float domain_min_m = 600000.0f;  // ... and at least this far, m
  float stability_safety = 0.7f;   // dt as a part of the measured stability limits
  float tolerance_ms_per_hour = 0.03f;
  float check_interval_s = 900.0f;
  float max_hours = 72.0f;        // of the innermost point's time
  bool local_time_steps = true;   // Numerics::local_time_steps
  float diffusivity = 50000.0f;   // K, m^2/s, raised only where the run has no steady state
  int diffusivity_doublings = 4;  // at most K * 2^4
};

// A storm model run: the field (for a southern storm already mirrored: v negative is clockwise)
// and how it was reached.
struct StormSolution {
  StormField field;
  Numerics numerics;      // of the run that gave the field (its diffusivity, time step, grid)
  bool southern = false;  // mirrored from its northern twin
  int attempts = 0;       // runs made (1 unless the diffusivity was raised)
};

// The grid of a storm of radius of maximum winds rmax_m (m): its step (m) and points.
struct GridChoice {
  float step_m = 0;
  int points = 0;
};
GridChoice choose_grid(float rmax_m, const StormModelSettings& s);

// The time step (s) for the grid step dr_m (m), diffusivity K (m^2/s), vmax and translation (m/s).
float choose_time_step(float dr_m, float diffusivity, float vmax_ms, float translation_ms,
                       float safety);

// Runs the storm to steady state; a forcing below 0.5 m/s is no storm and gives the boundary
// layer at rest (storm-relative, the uniform flow -c) at once. `previous`, when given, is the
// solution of the same storm a moment before: its fields, scaled to this time's rmax and vmax, are
// the starting state (a warm start). Never returns non-finite fields for inputs in the ranges of
// StormState; outside them the outcome says where the run stopped being finite. A southern storm's
// field and its input's latitude and asymmetry are the storm's own, not its twin's.
StormSolution solve_storm(const StormState& storm, const StormModelSettings& settings = {},
                          const StormSolution* previous = nullptr);

// The field of a storm at a moment between two solutions of it, without a run: `a` and `b` (the
// same storm before and after, both finite, in the same hemisphere) regridded onto this moment's
// grid and blended with weight w (0 .. 1) of `b`, in the frame of the motion. The core is taken at
// the same radius in units of rmax, the wind beyond it at the same distance from rmax in metres (a
// storm's outer wind does not stretch with its rmax, which best tracks' estimates may change
// severalfold from one fix to the next). What is blended is the wind with the storm's own motion
// added (the earth-relative wind in the model's frame), so the storm-relative wind holds this
// moment's translation, not a blend of the two's; that wind is then multiplied by `scale`
// (0.5 .. 2), which multiplies the reduced surface wind everywhere, its peak included, by the same
// factor. The field's input is `storm` (its vmax_ms is not used: the forcing's peak is the blend
// of the two, times `scale`). Where the storm changes as much as it does over six hours, the blend
// lies within 2 % of the peak of the field solved at that moment, everywhere (test).
StormSolution interpolated(const StormSolution& a, const StormSolution& b, float w,
                           const StormState& storm, const StormModelSettings& settings = {},
                           float scale = 1.0f);

// The mirror image of a field across the direction of motion (model azimuth 90 degrees):
// u(r, theta) -> u(r, 180 - theta), v -> -v(r, 180 - theta).
Winds mirrored(const Winds& w);

// ---------------------------------------------------------------------------------------------
// Intensity and size of a storm from a best track

// Holland (1980) gradient wind at the radius of maximum winds, m/s:
// sqrt(B dp / (rho e) + (r f / 2)^2) - r f / 2, with dp the pressure drop (Pa from mbar), B the
// profile shape parameter, rho the air density (kg/m^3, 1.15 near the surface), r = rmax (m) and
// f the Coriolis parameter of |latitude|. Holland, G. J., 1980: An analytic model of the wind and
// pressure profiles in hurricanes. Mon. Wea. Rev., 108, 1212-1218.
float holland_vmax(float pressure_drop_mbar, float rmax_m, float latitude_deg, float b,
                   float density = 1.15f);

// Holland's B from the regression of Vickery and Wadhera (2008): B = 1.881 - 0.00557 Rmax(km) -
// 0.01295 |latitude|, clipped to 0.8 .. 2.2. Vickery, P. J., and D. Wadhera, 2008: Statistical
// models of Holland pressure profile parameter and radius to maximum winds of hurricanes from
// flight-level pressure and H*Wind data. J. Appl. Meteor. Climatol., 47, 2497-2517.
float vickery_wadhera_b(float rmax_km, float latitude_deg);

// Radius of maximum winds (km) from the gradient-level maximum wind (m/s) and |latitude|:
// Rmax = 46.4 exp(-0.0155 Vmax + 0.0169 |latitude|). Willoughby, H. E., R. W. R. Darling and
// M. E. Rahn, 2006: Parametric representation of the primary hurricane vortex. Part II. Mon. Wea.
// Rev., 134, 1102-1120, eq. (7a).
float willoughby_rmax_km(float vmax_gradient_ms, float latitude_deg);

// Radius of maximum winds (km) from the mean radius of 34-kt winds r34_m (m, the mean of the
// quadrants' radii), the maximum wind vmax_ms (m/s, 1-minute mean at 10 m, above 34 kt) and
// |latitude|, through angular momentum: M34 = R34 V34 + f R34^2 / 2 (V34 = 34 kt), Mm / M34 =
// 0.699 exp(-0.00618 (Vmax - V34) - 0.00210 (Vmax - V34) f R34 / 2), and Rmax the radius where
// Rmax Vmax + f Rmax^2 / 2 = Mm. Chavas, D. R., and J. A. Knaff, 2022: A simple model for
// predicting the tropical cyclone radius of maximum wind from outer size. Wea. Forecasting, 37,
// 563-579, eqs. 2-4 and 7 (fitted to the extended best track 2004-2020). NaN where vmax is not
// above 34 kt or r34 not positive.
double chavas_knaff_rmax_km(double vmax_ms, double r34_m, double latitude_deg);

// The mean radius of 34-kt winds (m) of the same relation (chavas_knaff_rmax_km) solved the other
// way, for the radius of maximum winds rmax_m (m): the r34 whose Rmax is rmax_m. Rmax grows with
// r34 up to the r34 where Mm peaks (r34 of several hundred km for an intense storm away from the
// equator) and falls beyond; the root is taken below it, and an rmax beyond the largest Rmax the
// relation gives at this vmax and latitude takes that peak's r34. NaN where vmax is not above
// 34 kt or rmax not positive.
double chavas_knaff_r34_m(double vmax_ms, double rmax_m, double latitude_deg);

// The decay exponent x of the climatological modified Rankine vortex V(r) = Vmax (Rmax / r)^x
// outside the radius of maximum winds: x = 0.1147 + 0.0055 Vmax - 0.001 (|latitude| - 25), Vmax the
// best track's maximum wind (1-minute mean at 10 m) in kt, here given in m/s. Knaff, J. A., and
// R. M. Zehr, 2007: Reexamination of tropical cyclone wind-pressure relationships. Wea.
// Forecasting, 22, 71-88, eqs. 4-6: their climatological vortex, whose wind at 500 km normalises
// their size parameter, has this x with Rmax = 66.785 - 0.09102 Vmax + 1.0619 (|latitude| - 25) km
// (a smoothed Rmax, larger than the track's).
double knaff_zehr_decay_exponent(double vmax_ms, double latitude_deg);

// The exponent of the model's outer power law for a profile shape value B: B / (5.42 - B), the
// track files' convention.
float profile_exponent_of(float b);

// The radial reduction of the mapping inside 1.5 rmax: the surface wind is 0.9 of the model's
// boundary-layer wind there.
inline constexpr float surface_reduction_at_rmax = 0.9f;

// The gradient-level maximum wind (m/s) of a best track's maximum wind (1-minute mean at 10 m,
// m/s): the surface wind undone by the mapping's reduction at rmax. The modelled reduced wind is
// taken as a 1-minute mean at 10 m, the best track's convention, so no gust factor enters.
float gradient_vmax_from_surface(float v10_1min_ms);

}  // namespace model
