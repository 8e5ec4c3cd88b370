// The slab boundary-layer model of a translating tropical cyclone: one entry point, `run`, that
// takes a storm and the numerics as values and returns the steady fields as a value.
//
// The model solves the momentum equations of a boundary layer of constant depth, as the azimuthal
// mean and the wavenumber-1 and wavenumber-2 harmonics of the storm-relative wind, on the
// stretched polar grid of model/grid.hpp that moves with the storm. It is forced by the pressure
// gradient that holds the initial vortex (a profile of the maximum wind) in balance, dragged by a
// speed-dependent drag on the earth-relative wind, and stepped forward with Matsuno
// (predictor-corrector) steps for a fixed number of iterations.
//
// No I/O and no global state: a run reads only its arguments and writes only its result, so
// runs may execute side by side on threads with the same bytes as in sequence. What a program
// shows while a run goes (diagnostics, traces) it takes through an `Observer`.
//
// Arithmetic: every stored real is single precision. Where a formula mixes a single-precision
// operand with a double-precision one (the drag factors and accumulators) the operation is
// carried out in double precision; formulas are evaluated left to right in the order written;
// results are bit-identical whether the sweeps are vectorised or not.
//
// Units: SI inside (m, m/s, s, 1/s), pressure in mbar, latitude in degrees north.
#pragma once

#include <array>

#include "model/grid.hpp"

namespace model {

// Drag coefficient Cd = e + f |V| on the earth-relative wind.
struct Drag {
  float e = 0;  // at zero speed, dimensionless (0.0011 in the track programs)
  float f = 0;  // increase per m/s of speed, s/m (0.00004 in the track programs)
};

// How the forcing (the pressure gradient that holds the initial vortex in balance) is built.
enum class Forcing {
  // The ten programs' runs: vmax from the pressure drop (max_wind), the gradient wind whose
  // cyclostrophic part is the profile wind vmax p(r/rmax); its peak lies below vmax.
  legacy,
  // The storm model: the gradient wind itself is vmax_ms p(r/rmax), so its peak is vmax_ms.
  gradient_wind,
};

// The outer part of the storm model's gradient wind (Forcing::gradient_wind), beyond the core:
// with b > 0 the profile of Holland, Belanger and Fritz (2010), in units of vmax and rmax,
//   G(r) = [r^-b exp(1 - r^-b)]^x(r),
// whose exponent x is 1/2 at rmax (Holland's 1980 cyclostrophic profile there) and changes
// linearly with radius outside it, so that the decay outside the core is set apart from the peak
// and rmax. Holland, Belanger and Fritz take x linear between rmax and one outer radius, fitted
// to one outer wind; here x is linear between up to twelve nodes (radius, value), so that one node
// per wind radius of a best track can be fitted, and constant beyond the last node (there G is
// the power law r^-(b x)). No node: x = 1/2 throughout, Holland (1980). Holland, G. J., J. I.
// Belanger and A. Fritz, 2010: A revised model for radial profiles of hurricane winds. Mon. Wea.
// Rev., 138, 4393-4401. With b = 0 the power law r^-profile_exponent of the ten programs' runs.
struct OuterProfile {
  static constexpr int max_nodes = 12;
  float b = 0;                       // Holland's shape parameter: 0 (the power law) or 0.5 .. 5
  int nodes = 0;                     // 0 .. max_nodes
  std::array<float, max_nodes> r{};  // node radii, units of rmax, increasing, > 1
  std::array<float, max_nodes> x{};  // the exponent at each node: 0.05 .. 5
  // The exponent x at r (units of rmax) and its slope dx/dr.
  double exponent(double radius, double* slope = nullptr) const;
};

// A wavenumber-1 asymmetry of the storm model's gradient wind: the forcing holds
//   V(r, theta) = V0(r) (1 + a_c(r) cos(theta) + a_s(r) sin(theta)),
// V0 the outer profile's wind and theta the model azimuth (the storm moves toward 90 degrees),
// a_c and a_s linear in r between the nodes and constant inside the first and beyond the last.
// The asymmetric part is held by the force that keeps it in drag-free steady balance with the
// mean vortex (run.cpp), as the mean forcing holds V0. Real storms carry such asymmetries beyond
// the one the motion makes in the boundary layer (from the environment's shear, from
// extratropical transition: Uhlhorn, Klotz, Vukicevic, Reasor and Rogers 2014, Observed hurricane
// wind speed asymmetries and relationships to motion and environmental shear, Mon. Wea. Rev.,
// 142, doi:10.1175/MWR-D-13-00249.1); the asymmetric Holland vortex of storm-surge practice varies
// its profile with azimuth for the same reason, fitted to each quadrant's wind radii (Mattocks,
// C., C. Forbes and L. Ran, 2006: Design and implementation of a real-time storm surge and flood
// forecasting capability for the State of North Carolina. UNC-CEP Technical Report). No node:
// the axisymmetric forcing, bit for bit.
struct Asymmetry {
  static constexpr int max_nodes = 6;
  int nodes = 0;                     // 0 .. max_nodes
  std::array<float, max_nodes> r{};  // node radii, units of rmax, increasing, > 0
  std::array<float, max_nodes> c{};  // a_c at each node, dimensionless
  std::array<float, max_nodes> s{};  // a_s at each node; hypot(a_c, a_s) below 1
  struct Value {
    double c = 0, s = 0;
  };
  Value at(double radius) const;  // a_c, a_s at radius (units of rmax)
  bool none() const;              // no node, or every coefficient 0
};

// The storm. The model is built for the northern hemisphere: a negative latitude gives no
// finite result (the storm model runs a southern storm as its northern mirror image).
struct StormInput {
  float rmax_m = 0;              // radius of maximum winds, m; > 0
  float pressure_drop_mbar = 0;  // central pressure drop, mbar; >= 0 for a finite maximum wind
  float translation_ms = 0;      // storm speed, m/s, toward model azimuth 90 degrees
  float latitude_deg = 0;        // degrees north
  Drag drag;
  float depth_m = 0;           // boundary-layer depth, m; > 0
  float profile_exponent = 0;  // exponent n of the outer power law of the wind profile, > 0
  Forcing forcing = Forcing::legacy;
  float vmax_ms = 0;   // peak gradient wind with Forcing::gradient_wind, m/s (else unused)
  OuterProfile outer;  // with Forcing::gradient_wind (else unused)
  // With Forcing::gradient_wind, a wavenumber-1 asymmetry of the gradient wind the forcing holds
  // (else unused).
  Asymmetry asymmetry;
};

struct Numerics {
  float grid_step_m = 2000;  // uniform spacing of the radial grid inside 2 rmax, m
  int iterations = 3000;     // the run makes iterations + 1 sweeps and iterations - 1 updates;
                             // with a tolerance, the most iterations it may make
  float time_step_s = 10;    // s
  float density = 1.14f;     // air density of the maximum-wind formula (Forcing::legacy), kg/m^3
  int grid_points = model::grid_points;  // 3 .. max_grid_points
  DiffusionMetric diffusion_metric = DiffusionMetric::legacy;
  float diffusivity = 50000.0f;  // horizontal diffusivity K, m^2/s (the ten programs: 50000)
  // Beyond the outer point the mean wind falls off as r^-outer_decay (the ten programs: 1).
  float outer_decay = 1.0f;
  // Steady state: with a tolerance > 0 the run stops at the first check at which no field value
  // has changed faster than the tolerance since the check before (every check_interval_s of
  // model time, rounded to an even number of iterations), or after `iterations`.
  float tolerance_ms_per_hour = 0;
  float check_interval_s = 900;
  // With a tolerance: a check that finds a value larger than this (m/s) stops the run as
  // running away (Outcome::runaway); 0 for no bound.
  float runaway_ms = 0;
  // With a tolerance, local time steps where local.safety > 0: each point advances with the step
  // its own stability limits allow, safety x the smaller of the diffusive limit
  // K dt (1 / dl^2 + 1 / r^2) / 2 <= local.diffusion (at the innermost point, r = dl, the limit
  // K dt / dl^2 <= local.diffusion) and the advective one speed_ms dt / dl <= local.advection (dl
  // the point's spacing, r its radius), never less than time_step_s. A steady state does not depend
  // on the step, so only the way to it changes: the standard acceleration of explicit schemes
  // toward a steady state (Jameson, Schmidt and Turkel 1981, AIAA Paper 81-1259). The rate of
  // change at a check is then per unit of each point's own time, and check_interval_s and
  // `iterations` count the innermost point's. Off for the ten programs.
  struct LocalSteps {
    float diffusion = 0;  // dimensionless
    float advection = 0;  // dimensionless (a Courant number)
    float speed_ms = 0;   // the advecting speed, m/s (> 0)
    float safety = 0;     // 0: one step everywhere
  };
  LocalSteps local = {};
};

// The ten prognostic fields, m/s, storm-relative, on the radial grid. u is the radial wind
// (positive outward), v the tangential wind (positive counter-clockwise); the harmonics are the
// cosine and sine coefficients in the model azimuth theta (the storm moves toward theta = 90
// degrees): u(r, theta) = uu + uc cos(theta) + us sin(theta) + uc2 cos(2 theta) + us2 sin(2 theta).
// uu, vv hold j = 1..91 (0 at the centre); the harmonics j = 2..91 (element 1 is the solver's
// extrapolation to the centre). The names are the fields of the harmonic wind file.
struct Winds {
  Field uu{}, vv{};
  Field uc{}, us{}, vc{}, vs{};
  Field uc2{}, us2{}, vc2{}, vs2{};
};

// Where the integration first produced a non-finite field value (or, with a runaway bound, where
// it found one beyond the bound; the run then stopped there).
struct Outcome {
  bool finite = true;
  bool runaway = false;  // not finite because a value passed Numerics::runaway_ms
  int iteration = 0;     // 0: the initial state or the first guess was already non-finite
  int j = 0;             // smallest radius index (2..91) holding one
};

// A model run's result.
struct StormField {
  StormInput input;    // the storm it was run for
  RadialGrid grid;     // step and rmax in metres
  float coriolis = 0;  // Coriolis parameter of the latitude, 1/s
  float vmax = 0;      // vmax of the forcing profile, m/s
  Winds winds;         // the final fields
  Outcome outcome;
  int iterations = 0;            // updates made
  bool converged = false;        // with a tolerance: stopped at steady state
  float change_ms_per_hour = 0;  // with a tolerance: the largest rate of change at the last check
};

// What a program sees while a run goes. Every call gets views valid only during the call.
class Observer {
 public:
  virtual ~Observer() = default;
  // Before the first iteration: grid, Coriolis parameter, vmax, and in `winds` the initial mean
  // wind with the first guess of the wavenumber-1 wind (wavenumber 2 is zero).
  virtual void started(const StormField& initial) { (void)initial; }
  // Iteration `iteration` (1 .. last) after its sweep, before its update: the state the sweep read
  // and the tendencies it computed (stored with the opposite sign: dX/dt = -tendency).
  virtual void swept(int iteration, int last, const Winds& state, const Winds& tendency) {
    (void)iteration, (void)last, (void)state, (void)tendency;
  }
  // After the corrector update of an even iteration: the corrected state and the tendencies used.
  virtual void corrected(int iteration, const Winds& state, const Winds& tendency) {
    (void)iteration, (void)state, (void)tendency;
  }
};

// Coriolis parameter 1.4584e-4 sin(latitude / 57.3), 1/s; latitude in degrees north.
float coriolis(float latitude_deg);

// The maximum wind of gradient balance, m/s: 0.6053 (sqrt(b^2 + 100 dp / rho) - b) with
// b = f r / 2 (m/s), r the radius of maximum winds in metres (taken through kilometres, as the
// track files store it), dp the pressure drop (mbar), f the Coriolis parameter (1/s) and rho the
// density (kg/m^3). Validates nothing: a pressure drop so negative that the root has no real
// value gives NaN.
struct MaxWind {
  float b = 0;     // f r / 2, m/s
  float vmax = 0;  // m/s
};
MaxWind max_wind(float pressure_drop_mbar, float rmax_km, float coriolis, float density);

// Runs the model: the initial mean wind from the profile, a first guess of the wavenumber-1 wind
// (local balance of Coriolis force, linearised drag and the environmental pressure gradient),
// then `iterations + 1` sweeps with Matsuno updates after all but the last two (or, with a
// tolerance, Matsuno steps until steady state). A non-finite value does not stop the run: every
// iteration is made and the outcome says where it first appeared. `observer` may be null.
// `start`, when given, replaces the initial state and the first guess (a warm start from fields
// on this run's grid); the forcing is built from the profile all the same.
StormField run(const StormInput& storm, const Numerics& numerics, Observer* observer = nullptr,
               const Winds* start = nullptr);

}  // namespace model
