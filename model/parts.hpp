// The parts a model run is made of, for tests and for configurations built on the core: the
// model's constants, the dense linear solver, the radial wind profile and the initial mean wind.
// `model::run` (model/model.hpp) puts them together.
#pragma once

#include <array>

#include "model/grid.hpp"
#include "model/model.hpp"

namespace model {

// ---------------------------------------------------------------------------------------------
// Constants of the model's numbers. 57.3 degrees per radian and 0.6053 are the values every
// stored run was computed with; they are kept as they are.

inline constexpr float degrees_per_radian = 57.3f;         // in the Coriolis parameter
inline constexpr float twice_earth_rotation = 1.4584e-4f;  // 2 Omega, 1/s
inline constexpr float max_wind_factor = 0.6053f;          // vmax as a part of the gradient wind
inline constexpr float profile_wind_factor = 1.0f;  // scales the profile wind (initial state)
inline constexpr float environmental_wind = 0.0f;   // geostrophic wind along the motion, m/s
// The value of pi in the angle work of the ten programs' records (the phases of vortex.dat, the
// azimuths and reduction of the mapping): not the full-precision value, kept for their numbers.
inline constexpr float pi_legacy = 3.14159f;

// ---------------------------------------------------------------------------------------------
// Dense linear solver, order 1..6; matrices stored by columns: element (i, j), both 1-based, at
// [i - 1 + (j - 1) n].

// Gauss-Jordan inversion in place with full pivoting. a: n*n matrix, replaced by its inverse.
// d: determinant, or 0 when a step finds only zero pivots (then `a` is left partly reduced, in
// its state after that step's interchanges, and invert returns at once). l, m: pivot rows and
// columns (1-based) of each step; at least n entries. Ties in the pivot search keep the element
// met first scanning column by column (the diagonal wins ties it is part of).
void invert(float* a, int n, float& d, int* l, int* m);

// Solves amat x = b: copies amat into temp, inverts temp, x = temp * b accumulated from column 1
// upward. A singular matrix is not reported: x then holds the product with the partly reduced
// matrix. amat and b are not changed.
void solve(int n, const float* amat, float* temp, const float* b, float* x);

// ---------------------------------------------------------------------------------------------
// Radial wind profile, nondimensional: the wind in units of vmax at the radius r in units of
// rmax. A linear inner law below r = 0.85, the outer power law r^-n above r = 1.15, and a cubic
// patch between them (both edges included) that peaks at 1 with zero slope at r = 1 and joins
// both laws with their slopes.

inline constexpr float profile_patch_half_width = 0.15f;  // the patch spans 1 -+ 0.15
inline constexpr float inner_profile_exponent = 1.0f;     // the inner law r^1

// The patch fitted for one outer exponent (one 6x6 solve): polynomial coefficients and the
// amplitudes of the outer law (its value at 1.15) and of the inner law (its value at 0.85).
struct ProfileFit {
  std::array<float, 6> coefficients{};  // a(1..4) of a1 + a2 r + a3 r^2 + a4 r^3; then sg1, sg2
  float outer = 0;                      // sg1
  float inner = 0;                      // sg2
};
ProfileFit fit_profile(float exponent);

// The wind vc (units of vmax) and its slope dvc/dr at r (> 0, units of rmax), with the fit of
// `fit` for the patch and `exponent` for the outer law. r = 0 divides by zero in the inner slope.
struct ProfileWind {
  float vc = 0, dvcdr = 0;
};
ProfileWind profile_wind(const ProfileFit& fit, float r, float exponent);

// The same with the outer profile of `outer` (OuterProfile, b > 0) beyond the patch: the patch is
// fitted to its local exponent -d ln G / d ln r at 1.15, and beyond 1.15 the wind is the patch's
// value there times G(r) / G(1.15). With b = 0 these are the functions above with
// `profile_exponent`.
float outer_exponent(const OuterProfile& outer, float r);  // -d ln G / d ln r at r > 1, units 1
// The part of ln G that the shape b alone sets, l(r) = ln[r^-b exp(1 - r^-b)] (<= 0), and its
// slope dl/dr (per unit of rmax), r > 0 in units of rmax: ln G = x(r) l(r) with x(r) the nodes'
// exponent. For callers that take the decay at the same radii for many sets of node exponents:
// outer_exponent(outer, r, shape_log(outer.b, r)) is outer_exponent(outer, r), bit for bit.
struct ShapeLog {
  double value = 0, slope = 0;
};
ShapeLog shape_log(double b, double r);
float outer_exponent(const OuterProfile& outer, float r, const ShapeLog& l);
ProfileFit fit_profile(const OuterProfile& outer, float profile_exponent);
ProfileWind profile_wind(const ProfileFit& fit, float r, const OuterProfile& outer,
                         float profile_exponent);

// ---------------------------------------------------------------------------------------------
// Initial mean wind on `grid` (metres): vv is the gradient wind of the forcing (Forcing::legacy:
// the gradient wind whose cyclostrophic part is the profile wind scaled by vmax;
// Forcing::gradient_wind: the profile wind scaled by vmax itself); uu balances drag on it against
// the inflow of absolute vorticity; uu(1) = vv(1) = 0. Only uu and vv of the result are set. A
// depth of 0 or an absolute vorticity of 0 give non-finite values, which are passed on.
void initial_mean_wind(const StormInput& storm, const RadialGrid& grid, float coriolis, float vmax,
                       Winds& winds);

// ---------------------------------------------------------------------------------------------
// The diffusion operator of the model: the Laplacian of an azimuthal-mean wind component
// (d2X/dr2 + (1/r) dX/dr - X/r^2) at an interior point from its neighbours xm, xp, the centred
// slope dxdr, the squared spacing drdr, the metric factor over the radius gfor and the squared
// radius rr (all m or m/s). The model's sweep inlines this very function.
inline float mean_laplacian(float xm, float x, float xp, float dxdr, float drdr, float gfor,
                            float rr) {
  return (xp + xm - 2.0f * x) / drdr + dxdr * gfor - x / rr;
}

// The same on a field given on `grid` at point j (2 .. points - 1), 1/(m s) for a wind in m/s.
float mean_laplacian(const RadialGrid& grid, DiffusionMetric metric, const Field& x, int j);

}  // namespace model
