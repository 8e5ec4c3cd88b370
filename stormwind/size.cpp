#include "stormwind/size.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "units/units.hpp"

namespace stormwind {

namespace {

// The bounds of a node's exponent, and of the local decay exponent n = -d ln G / d ln r the
// profile keeps between nodes and beyond the last: at least 0.05, so that the wind never grows
// outward, and at most 0.9, so that the forcing's absolute vorticity, (G / r)(1 - n) + f, stays
// positive (a vortex whose wind falls off faster than 1/r is inertially unstable, and the model
// with it runs away or creeps to no steady state).
constexpr double x_low = 0.05, x_high = 5.0;
constexpr double least_decay = 0.05, most_decay = 0.9;
// A threshold whose targets lie this close to the centre (units of rmax) is inside the core the
// outer profile does not shape.
constexpr double core_edge = 1.2;
// A quadrant's wind at its target radius is taken as at least this part of the threshold, so
// that one step changes the wind there by at most a factor of 3.
constexpr double least_ratio = 1.0 / 3.0;

const char* const quadrant_names[4] = {"NE", "SE", "SW", "NW"};

// The root in [lo, hi] of an increasing f, else the bound nearer to it.
template <class F>
double increasing_root(F f, double lo, double hi) {
  if (f(lo) >= 0) return lo;
  if (f(hi) <= 0) return hi;
  for (int i = 0; i < 40; ++i) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) < 0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// The radii at which the decay between a node and the one before (or the core's edge) is
// sampled, with the shape's part of ln G at each: they stay while the node's exponent is sought.
constexpr int decay_samples = 32;
struct DecaySamples {
  std::array<float, decay_samples + 1> r{};
  std::array<model::ShapeLog, decay_samples + 1> shape{};
};
DecaySamples decay_samples_before(const model::OuterProfile& o, int i) {
  const double r0 =
      i == 0 ? 1.0 + model::profile_patch_half_width : o.r[static_cast<std::size_t>(i - 1)];
  const double r1 = o.r[static_cast<std::size_t>(i)];
  DecaySamples d;
  for (std::size_t k = 0; k <= decay_samples; ++k) {
    d.r[k] = static_cast<float>(r0 + (r1 - r0) * static_cast<double>(k) / decay_samples);
    d.shape[k] = model::shape_log(o.b, d.r[k]);
  }
  return d;
}

// The least and the largest local decay exponent of `o` at the samples `d` before a node.
struct DecayRange {
  double least = 1e9, most = -1e9;
};
DecayRange decay_over(const model::OuterProfile& o, const DecaySamples& d) {
  DecayRange range;
  for (std::size_t k = 0; k <= decay_samples; ++k) {
    const double n = model::outer_exponent(o, d.r[k], d.shape[k]);
    range.least = std::min(range.least, n);
    range.most = std::max(range.most, n);
  }
  return range;
}

// A point the outer profile is to pass through: ln of its value (units of vmax) at r (units of
// rmax).
struct Anchor {
  double r = 0, log_value = 0;
};

// The outer profile with shape b and a node at each anchor (radii increasing), each node's
// exponent putting the profile through its anchor as nearly as the bounds allow (the profile at
// a node depends only on the nodes up to it, so they are fitted in order).
model::OuterProfile through(std::vector<Anchor> anchors, float b) {
  std::sort(anchors.begin(), anchors.end(),
            [](const Anchor& a, const Anchor& c) { return a.r < c.r; });
  model::OuterProfile o;
  o.b = b;
  for (std::size_t k = 0; k < anchors.size(); ++k) {
    const Anchor& a = anchors[k];
    const bool last = k + 1 == anchors.size();
    if (o.nodes == model::OuterProfile::max_nodes ||
        (o.nodes > 0 && a.r <= o.r[static_cast<std::size_t>(o.nodes - 1)] * 1.01))
      continue;
    const std::size_t i = static_cast<std::size_t>(o.nodes++);
    o.r[i] = static_cast<float>(a.r);
    auto set = [&o, i](double x) {
      o.x[i] = static_cast<float>(x);
      return &o;
    };
    // The exponents that keep the decay within its bounds before the node (it grows with the
    // node's exponent) and, for the last node, beyond it, where it tends to b x.
    const DecaySamples before = decay_samples_before(o, static_cast<int>(i));
    const double lowest =
        increasing_root([&](double x) { return decay_over(*set(x), before).least - least_decay; },
                        x_low, x_high);
    const double highest =
        std::max(lowest, std::min(increasing_root(
                                      [&](double x) {
                                        return decay_over(*set(x), before).most - most_decay;
                                      },
                                      x_low, x_high),
                                  last ? most_decay / b : x_high));
    // ln G at the node falls as its exponent grows.
    const double x =
        increasing_root([&](double
                                x) { return a.log_value - std::log(profile_value(*set(x), a.r)); },
                        lowest, highest);
    set(x);
  }
  return o;
}

}  // namespace

double willoughby_outer(double r_km, double rmax_km, double vmax_ms, double latitude_deg) {
  const double lat = std::fabs(latitude_deg);
  const double x1 = std::max(317.1 - 2.026 * vmax_ms + 1.915 * lat, 20.0);
  const double a = std::clamp(0.0696 + 0.0049 * vmax_ms - 0.0064 * lat, 0.0, 1.0);
  constexpr double x2 = 25.0;
  return (1.0 - a) * std::exp(-(r_km - rmax_km) / x1) + a * std::exp(-(r_km - rmax_km) / x2);
}

double profile_value(const model::OuterProfile& outer, double r) {
  const model::ProfileFit fit = model::fit_profile(outer, 0.0f);
  return model::profile_wind(fit, static_cast<float>(r), outer, 0.0f).vc;
}

namespace {

// The node radii of two piecewise-linear profiles together, increasing, those within 1e-4 of the
// one before left out, at most as many as one holds.
template <class Nodes>
std::vector<double> union_of_nodes(const Nodes& a, const Nodes& b) {
  std::vector<double> radii;
  for (int i = 0; i < a.nodes; ++i) radii.push_back(a.r[static_cast<std::size_t>(i)]);
  for (int i = 0; i < b.nodes; ++i) radii.push_back(b.r[static_cast<std::size_t>(i)]);
  std::sort(radii.begin(), radii.end());
  std::vector<double> out;
  for (double r : radii) {
    if (!out.empty() && r <= out.back() + 1e-4) continue;
    if (out.size() == static_cast<std::size_t>(Nodes::max_nodes)) break;
    out.push_back(r);
  }
  return out;
}

}  // namespace

model::OuterProfile blend(const model::OuterProfile& a, const model::OuterProfile& b, double w) {
  model::OuterProfile o;
  o.b = static_cast<float>(a.b + w * (b.b - a.b));
  for (double r : union_of_nodes(a, b)) {
    const std::size_t i = static_cast<std::size_t>(o.nodes++);
    o.r[i] = static_cast<float>(r);
    o.x[i] = static_cast<float>(a.exponent(r) + w * (b.exponent(r) - a.exponent(r)));
  }
  return o;
}

model::Asymmetry blend(const model::Asymmetry& a, const model::Asymmetry& b, double w) {
  model::Asymmetry o;
  for (double r : union_of_nodes(a, b)) {
    const std::size_t i = static_cast<std::size_t>(o.nodes++);
    const model::Asymmetry::Value va = a.at(r), vb = b.at(r);
    o.r[i] = static_cast<float>(r);
    o.c[i] = static_cast<float>(va.c + w * (vb.c - va.c));
    o.s[i] = static_cast<float>(va.s + w * (vb.s - va.s));
  }
  return o;
}

RadiiTargets radii_targets(const tracks::Fix& fix) {
  RadiiTargets t;
  bool complete = false;
  for (int k = 0; k < 3; ++k) {
    bool all = true;
    for (int q = 0; q < 4; ++q) {
      const double r = fix.radii_nmi[static_cast<std::size_t>(4 * k + q)];
      t.r_m[static_cast<std::size_t>(4 * k + q)] = r * units::nmi_m;
      if (std::isnan(r)) all = false;
      if (r < 0) {
        t.problem = "a negative wind radius";
        return t;
      }
    }
    complete = complete || all;
  }
  for (int k = 1; k < 3; ++k)
    for (int q = 0; q < 4; ++q) {
      const double weak = fix.radii_nmi[static_cast<std::size_t>(4 * (k - 1) + q)];
      const double strong = fix.radii_nmi[static_cast<std::size_t>(4 * k + q)];
      if (strong > 0 && !(strong <= weak)) {
        t.problem = "the " + std::to_string(units::thresholds_kt[static_cast<std::size_t>(k)]) +
                    "-kt radius of the " + quadrant_names[q] + " quadrant lies beyond its " +
                    std::to_string(units::thresholds_kt[static_cast<std::size_t>(k - 1)]) +
                    "-kt radius";
        return t;
      }
    }
  t.usable = complete;
  return t;
}

model::OuterProfile climatological_outer(float vmax_ms, float rmax_m, float latitude_deg, float b) {
  const double rmax_km = rmax_m / 1000.0;
  std::vector<Anchor> anchors;
  for (double r : {1.4, 2.0, 3.0, 5.0, 8.0, 12.0}) {
    const double km = r * rmax_km;
    if (km < rmax_km + 20.0) continue;  // inside Willoughby's blending zone
    anchors.push_back({r, std::log(willoughby_outer(km, rmax_km, vmax_ms, latitude_deg))});
  }
  return through(anchors, b);
}

QuadrantRadii climatological_radii(double v10_ms, double rmax_m, double latitude_deg) {
  QuadrantRadii r;
  r.fill(std::numeric_limits<double>::quiet_NaN());
  const double r34 = model::chavas_knaff_r34_m(v10_ms, rmax_m, latitude_deg);
  if (!(r34 > 0)) return r;
  const double x = model::knaff_zehr_decay_exponent(v10_ms, latitude_deg);
  const double r64 = v10_ms > units::kt64_ms && x > 0
                         ? rmax_m * std::pow(v10_ms / units::kt64_ms, 1.0 / x)
                         : std::numeric_limits<double>::quiet_NaN();
  for (std::size_t q = 0; q < 4; ++q) {
    r[q] = r34;
    r[8 + q] = r64;
  }
  return r;
}

SizeStep size_step(const SurfaceWind& s, double heading_deg, const QuadrantRadii& targets,
                   float next_vmax_ms, bool fit_asymmetry) {
  const model::StormField& f = s.field();
  const double rmax = s.rmax_m();
  SizeStep out;
  out.outer = f.input.outer;
  std::vector<Anchor> anchors;
  for (std::size_t k = 0; k < 3; ++k) {
    const double threshold = units::kt_to_ms(units::thresholds_kt[k]);
    double gap = 0, log_r = 0, radius_gap = 0;
    int n = 0;
    for (std::size_t q = 0; q < 4; ++q) {
      const double target = targets[4 * k + q];
      if (!(target > 0)) continue;
      const float rd = static_cast<float>(target / rmax);
      // The strongest wind over the quadrant's bearings at the target radius and 5 % beyond (the
      // profile's decay beyond the grid's edge taken once for each radius).
      const float rd_beyond = rd * 1.05f;
      const float scale = rd > s.edge() ? s.beyond_scale(rd) : 1.0f;
      const float scale_beyond = rd_beyond > s.edge() ? s.beyond_scale(rd_beyond) : 1.0f;
      double strongest = 0, beyond = 0;
      for (int a = 0; a <= quadrant_samples; ++a) {
        const mapping::Azimuth az =
            mapping::azimuth(model_azimuth(quadrant_bearing(static_cast<int>(q), a), heading_deg));
        float u, v;
        if (s.at(rd, az, scale, u, v))
          strongest = std::max(strongest, static_cast<double>(mapping::speed_of(u, v)));
        if (s.at(rd_beyond, az, scale_beyond, u, v))
          beyond = std::max(beyond, static_cast<double>(mapping::speed_of(u, v)));
      }
      // The gap left once the next run's change of the peak is made (which moves the wind at
      // every radius with it).
      const double g = std::log(threshold / std::max(strongest, least_ratio * threshold)) -
                       std::log(static_cast<double>(next_vmax_ms) / f.vmax);
      // The gap in the radius: the wind's gap over its local decay exponent there.
      const double decay = std::max(std::log(strongest / beyond) / std::log(1.05), 0.05);
      gap += g;
      radius_gap += g / decay;
      log_r += std::log(target / rmax);
      ++n;
    }
    if (n == 0) continue;
    gap /= n;
    const double r = std::exp(log_r / n);
    if (r < core_edge) continue;
    out.misfit = std::max(out.misfit, std::fabs(radius_gap / n));
    const double change =
        std::clamp(gap, -std::log(1.0 / least_ratio), std::log(1.0 / least_ratio));
    anchors.push_back({r, std::log(profile_value(f.input.outer, r)) + change});
  }
  if (!anchors.empty()) out.outer = through(anchors, f.input.outer.b);

  // The asymmetry, from the radii the model's field has now in each quadrant.
  out.asymmetry = f.input.asymmetry;
  if (!fit_asymmetry) return out;
  const QuadrantRadii model_radii = wind_radii(s, heading_deg);
  const double floor = 0.5 * rmax;
  double gc = 0, gs = 0;
  int thresholds = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    bool all = true;
    for (std::size_t q = 0; q < 4; ++q) all = all && !std::isnan(targets[4 * k + q]);
    if (!all) continue;
    for (std::size_t q = 0; q < 4; ++q) {
      const double g = std::clamp(std::log(std::max(targets[4 * k + q], floor) /
                                           std::max(model_radii[4 * k + q], floor)),
                                  -1.0, 1.0);
      const double theta =
          model_azimuth(quadrant_bearing(static_cast<int>(q), quadrant_samples / 2), heading_deg);
      gc += 0.5 * g * std::cos(theta);
      gs += 0.5 * g * std::sin(theta);
    }
    ++thresholds;
  }
  if (thresholds == 0) return out;
  const model::Asymmetry& current = f.input.asymmetry;
  gc /= thresholds;
  gs /= thresholds;
  out.asymmetry_misfit = std::hypot(gc, gs);
  // One coefficient pair at every radius: the radii of one threshold alone are too few and too
  // coarse (5-nmi steps, a quadrant's farthest reach) to set the asymmetry's change with radius.
  const model::Asymmetry::Value now = current.at(1.0);
  double c = now.c + asym_gain * gc, n = now.s + asym_gain * gs;
  const double amplitude = std::hypot(c, n);
  if (amplitude > max_asymmetry) {
    c *= max_asymmetry / amplitude;
    n *= max_asymmetry / amplitude;
  }
  out.asymmetry = model::Asymmetry{};
  out.asymmetry.nodes = 1;
  out.asymmetry.r[0] = 1.0f;
  out.asymmetry.c[0] = static_cast<float>(c);
  out.asymmetry.s[0] = static_cast<float>(n);
  return out;
}

}  // namespace stormwind
