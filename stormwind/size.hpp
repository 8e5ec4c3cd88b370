// A storm's size: the outer profile of its forcing (model::OuterProfile, Holland, Belanger and
// Fritz 2010) fitted so that the model's own surface wind radii match a best track's, or, where a
// track gives no radii, fitted from a climatology of the gradient-level wind profile to
// climatological radii of the surface wind.
//
// Units: radii m unless a name says otherwise, winds m/s, latitudes degrees north.
#pragma once

#include <string>

#include "model/storm_model.hpp"
#include "stormwind/surface.hpp"
#include "tracks/storm.hpp"

namespace stormwind {

// The wind radii a fix gives as fit targets (m; NaN where the track gives none, 0 where the
// threshold is reached nowhere in the quadrant), and whether they can be used. A fix's radii are
// used when at least one threshold has a radius in every quadrant, none is negative, and in each
// quadrant a stronger threshold's radius lies inside a weaker one's; otherwise `problem` says
// why (a warning: the fix's size then comes from the climatology).
struct RadiiTargets {
  QuadrantRadii r_m{};
  bool usable = false;
  std::string problem;  // empty, or what is wrong with them
};
RadiiTargets radii_targets(const tracks::Fix& fix);

// The climatological outer profile of a storm whose forcing peaks at vmax_ms (gradient level,
// m/s) at rmax_m, at latitude_deg, with Holland's shape b: nodes at 1.4, 2, 3, 5, 8 and 12 rmax
// (those at least 20 km outside rmax) through which the profile passes the gradient-level wind
// of Willoughby, Darling and Rahn (2006) with their regressions of its outer shape on the
// maximum wind and latitude (their eq. 10a, 10c; X2 = 25 km). Willoughby, H. E., R. W. R. Darling
// and M. E. Rahn, 2006: Parametric representation of the primary hurricane vortex. Part II: A
// new family of sectionally continuous profiles. Mon. Wea. Rev., 134, 1102-1120.
model::OuterProfile climatological_outer(float vmax_ms, float rmax_m, float latitude_deg, float b);

// Climatological wind radii (m) of a fix whose track gives none, for the size fit (size_step,
// without its asymmetry) of a fix whose best-track maximum wind v10_ms (1-minute mean at 10 m, m/s)
// is above 34 kt, with the radius of maximum winds rmax_m, at latitude_deg; the same in every
// quadrant, NaN for a threshold not set. The 34-kt radius: the mean 34-kt radius whose radius of
// maximum winds is rmax_m by Chavas and Knaff (2022) (model::chavas_knaff_r34_m). The 64-kt
// radius, above 64 kt: where the modified Rankine vortex v10 (rmax / r)^x with the climatological
// decay exponent x of Knaff and Zehr (2007) (model::knaff_zehr_decay_exponent) falls to 64 kt,
// rmax (v10 / 64 kt)^(1 / x), taken from the fix's own rmax. The 50-kt radius is left to the
// profile between the two. The gradient-level climatology (climatological_outer), fitted to
// flight-level profiles, falls off too slowly near the core to give the best tracks' 64-kt radii
// (the best-track radii of the bundled storms imply a fall V ~ r^-0.6 from the peak to 64 kt, near
// Knaff and Zehr's x of 0.61 at 90 kt, where the climatological profile falls as r^-0.4).
QuadrantRadii climatological_radii(double v10_ms, double rmax_m, double latitude_deg);

// The gradient-level wind (units of vmax) of Willoughby, Darling and Rahn (2006) outside their
// blending zone at r_km from the centre: (1 - A) exp(-(r - rmax) / X1) + A exp(-(r - rmax) / X2)
// with X1 = 317.1 - 2.026 vmax + 1.915 |lat| km (at least 20 km), A = 0.0696 + 0.0049 vmax -
// 0.0064 |lat| (0 .. 1), X2 = 25 km; vmax in m/s.
double willoughby_outer(double r_km, double rmax_km, double vmax_ms, double latitude_deg);

// One step of the size fit. `s` is the solved field of the forcing that peaked at
// s.field().vmax with the outer profile s.field().input.outer; the next run's forcing will peak at
// `next_vmax_ms`. For each threshold with targets, the gap between the model's wind and the
// threshold at the target radii, less the change the new peak makes there, (the strongest surface
// wind over each quadrant's bearings at that quadrant's radius) says how much the forcing's wind
// must change there; the new outer profile has a node at each threshold's radius (the geometric
// mean over the quadrants it reaches, outside 1.3 rmax) whose exponent puts the corrected wind
// there, b unchanged. `misfit` is the largest gap in the radius over those thresholds, |ln(model
// radius / target)| estimated as the mean over the quadrants of the wind's gap over its local decay
// exponent there (0.01: 1 %).
//
// The asymmetry (model::Asymmetry, in the storm's own frame): for each threshold with radii in
// every quadrant, the wavenumber-1 part of the gaps g_q = ln(target_q / model_q) over the
// quadrants (each radius taken as at least rmax / 2, so that a quadrant the threshold does not
// reach counts as half rmax; each g_q within -1 .. 1), (1/2) sum_q g_q (cos, sin) theta_q at the
// model azimuths theta_q of the quadrants' middle bearings, averaged over those thresholds, is
// `asymmetry_misfit` (its amplitude; 0 without such a threshold). The next asymmetry is one pair
// for every radius (a node at rmax): the field's own (s.field().input.asymmetry, at rmax) plus
// asym_gain times that gap, its amplitude held to at most max_asymmetry; without such a
// threshold, the field's own unchanged. Without fit_asymmetry (targets that are the same in every
// quadrant, as climatological_radii gives them), the field's own unchanged and asymmetry_misfit 0:
// the model's own asymmetry (the motion's) is kept.
//
// A relative change a of the wind moves the radius of a given wind, where the wind falls off as
// r^-n, by a / n in ln r: a radius gap g takes a change n g of the wind. asym_gain = 0.5 is about
// the decay outside the core that the bundled storms' best-track wind radii imply (0.46 .. 0.64).
// The boundary layer answers the forcing's asymmetry in part only (drag and the inflow carry wind
// across azimuths), so the step is a relaxation, and the next run closes the rest.
inline constexpr double asym_gain = 0.5;
inline constexpr double max_asymmetry = 0.6;
struct SizeStep {
  model::OuterProfile outer;
  double misfit = 0;
  model::Asymmetry asymmetry;
  double asymmetry_misfit = 0;
};
SizeStep size_step(const SurfaceWind& s, double heading_deg, const QuadrantRadii& targets,
                   float next_vmax_ms, bool fit_asymmetry = true);

// The asymmetry between two: at every node of either, (1 - w) a + w b of their coefficients there
// (exact: both are linear between those nodes); w in 0 .. 1. A pair with more nodes between them
// than a model::Asymmetry holds keeps the first ones.
model::Asymmetry blend(const model::Asymmetry& a, const model::Asymmetry& b, double w);

// The outer profile between two: at every node of either, the exponent (1 - w) x_a + w x_b of
// their exponents there (exact: both are linear between those nodes), b likewise; w in 0 .. 1.
model::OuterProfile blend(const model::OuterProfile& a, const model::OuterProfile& b, double w);

// The nondimensional forcing profile (units of vmax at r in units of rmax) of an outer profile:
// the model's own profile function.
double profile_value(const model::OuterProfile& outer, double r);

}  // namespace stormwind
