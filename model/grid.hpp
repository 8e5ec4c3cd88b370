// The stretched radial grid of the model and of every reader of its fields.
//
// Grid point j = 1 (the centre) .. 91 lies at the nondimensional radius (units of rmax)
//   x = (j - 1) dr,   r = x for x < 2,   r = 1 + x^2 / 4 from x = 2 on,
// where dr = step / rmax: uniform with the grid step out to 2 rmax, stretched beyond (at j = 91
// the radius is about 22.7 rmax for rmax = 19.3 km and a 2 km step). The same formula in metres
// (r = s below 2 rmax, r = rmax + s^2 / (4 rmax) beyond, s = (j - 1) step) gives the local grid
// spacing and the metric factor of the model's horizontal diffusion.
//
// This is the one home of the formula. Its two forms keep the order of operations that every
// stored harmonic wind file was computed with, so they are not rewritten in terms of each other.
// Single precision throughout.
#pragma once

#include <array>

namespace model {

// Points of the radial grid of the ten programs' runs and files, j = 1 (centre) .. 91.
inline constexpr int grid_points = 91;
// The most points a grid may have (a grid of the storm model for a small storm needs ~220).
inline constexpr int max_grid_points = 256;

// A radial array indexed like the grid: element j (1..points) at index j; index 0 is unused,
// and so are the elements beyond the grid's last point.
using Field = std::array<float, max_grid_points + 1>;

// The metric factor of the diffusion operator's first-derivative term on the stretched part of
// the grid. With r = rmax (1 + x^2/4) the grid index is not linear in r, and the second
// difference in the index picks up a first-derivative term: the consistent factor is
// 1 - r / (2 (r - rmax)), so that the operator is d2X/dr2 + (1/r) dX/dr to second order.
// The ten programs' runs used 1 - 1 / (2 (r - rmax)) with r and rmax as numbers in metres, which
// is about 1 everywhere (their stored files rely on it); the storm model uses the consistent one.
enum class DiffusionMetric { legacy, consistent };

class RadialGrid {
 public:
  RadialGrid() = default;
  // `step` and `rmax` in one unit (m in the model, km in the readers of harmonic wind files);
  // the grid's nondimensional step is step / rmax. rmax must be positive for finite radii.
  // `points`: 3 .. max_grid_points.
  RadialGrid(float step, float rmax, int points = grid_points)
      : step_(step), rmax_(rmax), dr_(step / rmax), points_(points) {}

  float step() const { return step_; }  // uniform spacing inside 2 rmax, unit of the constructor
  float rmax() const { return rmax_; }  // radius of maximum winds, unit of the constructor
  float dr() const { return dr_; }      // step / rmax
  int points() const { return points_; }

  // Nondimensional radius (units of rmax) of point j for the nondimensional step dr.
  static float radius(int j, float dr) {
    const float x = static_cast<float>(j - 1) * dr;
    return x < 2.0f ? x : 1.0f + x * x / 4.0f;
  }
  float radius(int j) const { return radius(j, dr_); }

  // All radii r(1..points), units of rmax.
  Field radii() const {
    Field r{};
    for (int j = 1; j <= points_; ++j) r[j] = radius(j);
    return r;
  }

  // Point j in the unit of rmax: its radius, the local grid spacing dr/dj, and the metric factor
  // of the diffusion operator's first-derivative term (1 on the uniform part; see
  // DiffusionMetric on the stretched part).
  struct Metric {
    float r, spacing, factor;
  };
  Metric metric(int j, DiffusionMetric m = DiffusionMetric::legacy) const {
    const float ds = dr_ * rmax_, gmax = 2.0f * rmax_, gmax2 = 2.0f * gmax;
    const float s = static_cast<float>(j - 1) * ds;
    if (m == DiffusionMetric::consistent && j > 1 && j < points_) {
      // From the neighbours, so that the joint at 2 rmax, where the stencil spans both parts,
      // is right too: spacing (r+ - r-) / 2 and factor 1 - r (r+ + r- - 2 r) / spacing^2
      // (= 1 - r / (2 (r - rmax)) on the stretched part).
      const double r0 = metric_radius(j), rm = metric_radius(j - 1), rp = metric_radius(j + 1);
      const double dl = (rp - rm) / 2.0;
      return {static_cast<float>(r0), static_cast<float>(dl),
              static_cast<float>(1.0 - r0 * (rp + rm - 2.0 * r0) / (dl * dl))};
    }
    if (s < gmax) return {s, ds, 1.0f};
    const float r = rmax_ + s * s / gmax2;
    const float factor = m == DiffusionMetric::legacy ? 1.0f - 1.0f / (2.0f * (r - rmax_))
                                                      : 1.0f - r / (2.0f * (r - rmax_));
    return {r, (s / gmax) * ds, factor};
  }

 private:
  // The radius of point j in the unit of rmax, in double precision.
  double metric_radius(int j) const {
    const double ds = static_cast<double>(dr_) * rmax_, s = (j - 1) * ds;
    return s < 2.0 * rmax_ ? s : rmax_ + s * s / (4.0 * rmax_);
  }

  float step_ = 0, rmax_ = 0, dr_ = 0;
  int points_ = grid_points;
};

}  // namespace model
