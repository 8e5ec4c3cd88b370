// A storm's size: the outer profile from the climatology and fitted to wind radii, rmax from the
// 34-kt radius, the field beyond the model's grid and the wind radii measured on it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/parts.hpp"
#include "stormwind/intensity.hpp"
#include "stormwind/size.hpp"
#include "stormwind/surface.hpp"
#include "units/units.hpp"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The local decay exponent of the outer profile stays where the fit keeps it: the wind never
// grows outward and never falls off faster than r^-0.9.
void expect_decay_bounded(const model::OuterProfile& o) {
  for (double r = 1.2; r < 60.0; r *= 1.05) {
    const float n = model::outer_exponent(o, static_cast<float>(r));
    EXPECT_GE(n, 0.05f - 0.01f) << r;
    EXPECT_LE(n, 0.9f + 0.01f) << r;
  }
}

TEST(Size, ChavasKnaffRmaxSolvesTheAngularMomentumRelation) {
  // Mm from the paper's ratio, then Rmax Vmax + f Rmax^2 / 2 = Mm solved here by bisection.
  struct Case {
    double vmax_ms, r34_km, lat;
  };
  for (const Case& c : {Case{40.0, 200.0, 20.0}, Case{70.0, 150.0, 25.0}, Case{25.0, 400.0, 35.0},
                        Case{60.0, 300.0, 5.0}}) {
    const double f = 2 * 7.292e-5 * std::sin(c.lat * M_PI / 180.0), v34 = 34 * 1852.0 / 3600.0;
    const double r34 = c.r34_km * 1000.0, dv = c.vmax_ms - v34;
    const double mm = (r34 * v34 + 0.5 * f * r34 * r34) * 0.699 *
                      std::exp(-0.00618 * dv - 0.00210 * dv * 0.5 * f * r34);
    double lo = 0, hi = r34;
    for (int i = 0; i < 100; ++i) {
      const double mid = 0.5 * (lo + hi);
      (mid * c.vmax_ms + 0.5 * f * mid * mid < mm ? lo : hi) = mid;
    }
    EXPECT_NEAR(model::chavas_knaff_rmax_km(c.vmax_ms, r34, c.lat), lo / 1000.0, 1e-6) << c.vmax_ms;
  }
  // Stronger storms of the same outer size have smaller cores.
  EXPECT_LT(model::chavas_knaff_rmax_km(70, 2e5, 25), model::chavas_knaff_rmax_km(40, 2e5, 25));
  EXPECT_TRUE(std::isnan(model::chavas_knaff_rmax_km(15, 2e5, 25)));  // below 34 kt
  EXPECT_TRUE(std::isnan(model::chavas_knaff_rmax_km(40, 0, 25)));
}

TEST(Size, ChavasKnaffR34InvertsTheRmaxRelation) {
  // On the branch where Rmax grows with r34, the r34 found gives back the rmax asked for; at the
  // equator (f = 0) the branch has no end.
  struct Case {
    double vmax_ms, r34_km, lat;
  };
  for (const Case& c : {Case{40.0, 200.0, 20.0}, Case{70.0, 150.0, 25.0}, Case{25.0, 400.0, 35.0},
                        Case{60.0, 300.0, 5.0}, Case{50.0, 250.0, 0.0}, Case{80.0, 60.0, 15.0}}) {
    const double rmax_m = 1000.0 * model::chavas_knaff_rmax_km(c.vmax_ms, c.r34_km * 1000.0, c.lat);
    EXPECT_NEAR(model::chavas_knaff_r34_m(c.vmax_ms, rmax_m, c.lat), c.r34_km * 1000.0, 1.0)
        << c.vmax_ms << " " << c.lat;
  }
  // An intense storm far from the equator: Rmax peaks at some r34 and falls beyond. An rmax above
  // that peak takes the peak's r34, where Rmax is larger than a little either side.
  const double peak = model::chavas_knaff_r34_m(75.0, 200e3, 40.0);
  auto rmax_at = [](double r34) { return model::chavas_knaff_rmax_km(75.0, r34, 40.0); };
  EXPECT_GT(rmax_at(peak), rmax_at(0.9 * peak));
  EXPECT_GT(rmax_at(peak), rmax_at(1.1 * peak));
  EXPECT_LT(1000.0 * rmax_at(peak), 200e3);
  EXPECT_TRUE(std::isnan(model::chavas_knaff_r34_m(15, 3e4, 25)));  // below 34 kt
  EXPECT_TRUE(std::isnan(model::chavas_knaff_r34_m(40, 0, 25)));
}

TEST(Size, ClimatologicalRadiiComeFromRmaxAndTheMaximumWind) {
  struct Case {
    double v10_kt, rmax_km, lat;
  };
  for (const Case& c : {Case{40, 80, 20}, Case{63, 50, 30}, Case{65, 60, 25}, Case{90, 30, 25},
                        Case{120, 20, 18}, Case{160, 12, 15}, Case{110, 25, 38}}) {
    SCOPED_TRACE(c.v10_kt);
    const double v10 = c.v10_kt * units::ms_per_kt, rmax = c.rmax_km * 1000.0;
    const stormwind::QuadrantRadii r = stormwind::climatological_radii(v10, rmax, c.lat);
    // The same in every quadrant; no 50-kt radius (the profile between the other two sets it).
    for (std::size_t q = 1; q < 4; ++q) {
      EXPECT_EQ(r[q], r[0]);
      EXPECT_TRUE(std::isnan(r[4 + q]));
      if (c.v10_kt > 64) {
        EXPECT_EQ(r[8 + q], r[8]);
      }
    }
    // The 34-kt radius is the one whose Chavas-Knaff rmax is the fix's.
    EXPECT_NEAR(model::chavas_knaff_rmax_km(v10, r[0], c.lat), c.rmax_km, 1e-3);
    if (c.v10_kt <= 64) {
      EXPECT_TRUE(std::isnan(r[8]));
      continue;
    }
    // The 64-kt radius lies outside rmax and inside the 34-kt radius; the modified Rankine vortex
    // with Knaff and Zehr's exponent gives 64 kt there.
    EXPECT_GT(r[8], rmax);
    EXPECT_LT(r[8], r[0]);
    const double x = model::knaff_zehr_decay_exponent(v10, c.lat);
    EXPECT_NEAR(c.v10_kt * std::pow(rmax / r[8], x), 64.0, 1e-9);
  }
  // Knaff and Zehr's vortex decays faster for stronger storms and nearer the equator (the
  // exponent's coefficients are per kt: 0.61 at 90 kt and 25 degrees).
  EXPECT_NEAR(model::knaff_zehr_decay_exponent(90 * units::ms_per_kt, 25), 0.6097, 1e-4);
  EXPECT_GT(model::knaff_zehr_decay_exponent(60, 25), model::knaff_zehr_decay_exponent(40, 25));
  EXPECT_GT(model::knaff_zehr_decay_exponent(50, -15), model::knaff_zehr_decay_exponent(50, 35));
  // No climatological radius at or below 34 kt.
  const stormwind::QuadrantRadii weak = stormwind::climatological_radii(17.0, 60e3, 20);
  for (double x : weak) EXPECT_TRUE(std::isnan(x));
}

TEST(Size, ClimatologyPassesThroughWilloughbysProfile) {
  struct Case {
    float vmax_ms, rmax_km, lat, b;
  };
  for (const Case& c : {Case{30, 60, 20, 1.3f}, Case{55, 35, 25, 1.4f}, Case{75, 20, 22, 1.5f},
                        Case{40, 90, 35, 1.1f}}) {
    SCOPED_TRACE(c.vmax_ms);
    const model::OuterProfile o =
        stormwind::climatological_outer(c.vmax_ms, c.rmax_km * 1000.0f, c.lat, c.b);
    ASSERT_GT(o.nodes, 2);
    EXPECT_EQ(o.b, c.b);
    expect_decay_bounded(o);
    // Out to where Willoughby's own profile falls off faster than the bounds allow (its outer
    // exponential does, at r of the order of X1), the profile passes through it at every node.
    auto w = [&c](double r) {
      return stormwind::willoughby_outer(r * c.rmax_km, c.rmax_km, c.vmax_ms, c.lat);
    };
    // (The node nearest the core is left out: the decay it needs right outside the patch may
    // pass the bound there.)
    for (int i = 1; i < o.nodes; ++i) {
      const double r = o.r[static_cast<std::size_t>(i)];
      const double decay = -(std::log(w(r * 1.01)) - std::log(w(r / 1.01))) / (2 * std::log(1.01));
      if (decay > 0.8) break;
      EXPECT_NEAR(stormwind::profile_value(o, r), w(r), 0.01 * w(r)) << r;
    }
  }
}

TEST(Size, RadiiTargetsAreUsedOnlyWhenConsistent) {
  struct Case {
    std::array<double, 12> radii_nmi;
    bool usable;
    const char* problem;  // a part of the warning, or "" for none
  };
  const Case cases[] = {
      {{100, 90, 60, 80, 50, 40, 30, 40, 25, 20, 15, 20}, true, ""},
      {{100, 90, 60, 80, nan, nan, nan, nan, nan, nan, nan, nan}, true, ""},  // 34 kt only
      {{100, 90, 60, 80, 50, 40, 30, 40, 0, 0, 0, 0}, true, ""},  // no hurricane-force wind
      {{100, nan, 60, 80, nan, nan, nan, nan, nan, nan, nan, nan},
       false,
       ""},  // a quadrant missing
      {{100, 90, 60, 80, 50, 95, 30, 40, 25, 20, 15, 20}, false, "50-kt radius of the SE"},
      {{100, 90, 60, 80, 50, 40, 30, 40, 25, 20, 35, 20}, false, "64-kt radius of the SW"},
      {{100, 90, -60, 80, 50, 40, 30, 40, 25, 20, 15, 20}, false, "negative"},
  };
  for (const Case& c : cases) {
    tracks::Fix f;
    f.radii_nmi = c.radii_nmi;
    const stormwind::RadiiTargets t = stormwind::radii_targets(f);
    EXPECT_EQ(t.usable, c.usable) << c.radii_nmi[0] << " " << c.problem;
    EXPECT_NE(t.problem.find(c.problem), std::string::npos) << t.problem;
    if (c.problem[0] == '\0') {
      EXPECT_TRUE(t.problem.empty()) << t.problem;
    }
    if (t.usable) {
      EXPECT_DOUBLE_EQ(t.r_m[1], 90 * units::nmi_m);
    }
  }
}

TEST(Size, BlendIsExactAtTheEndsAndLinearBetween) {
  const model::OuterProfile a = stormwind::climatological_outer(50, 30000, 25, 1.4f);
  model::OuterProfile b;
  b.b = 1.2f;
  b.nodes = 2;
  b.r = {2.5f, 7.0f};
  b.x = {0.8f, 0.55f};
  for (double r : {1.1, 1.7, 2.5, 4.0, 7.0, 20.0}) {
    EXPECT_NEAR(stormwind::blend(a, b, 0.0).exponent(r), a.exponent(r), 1e-6) << r;
    EXPECT_NEAR(stormwind::blend(a, b, 1.0).exponent(r), b.exponent(r), 1e-6) << r;
    EXPECT_NEAR(stormwind::blend(a, b, 0.25).exponent(r),
                0.75 * a.exponent(r) + 0.25 * b.exponent(r), 1e-6)
        << r;
  }
  EXPECT_FLOAT_EQ(stormwind::blend(a, b, 0.5).b, 1.3f);
}

// A storm solved with the intensity method: vmax forcing matched to v10.
stormwind::TrackState storm_state(float translation_ms) {
  stormwind::TrackState t;
  t.storm.rmax_m = 30000;
  t.storm.translation_ms = translation_ms;
  t.storm.latitude_deg = 25;
  t.storm.profile_exponent = model::profile_exponent_of(1.4f);
  t.storm.outer = stormwind::climatological_outer(55.0f / 0.9f, 30000, 25, 1.4f);
  t.v10_ms = 55;
  t.b = 1.4f;
  t.heading_deg = 300;
  return t;
}

TEST(Size, FieldGoesOnBeyondTheGridWithoutAJump) {
  const stormwind::Solved s = stormwind::solve(storm_state(6), stormwind::Intensity::wind);
  const stormwind::SurfaceWind w(s.solution.field);
  const float edge = w.radii()[s.solution.field.grid.points()];
  for (float theta : {0.0f, 1.0f, 2.5f, 4.0f}) {
    float u1, v1, u2, v2;
    ASSERT_TRUE(w.at(edge * 0.999f, theta, u1, v1));
    ASSERT_TRUE(w.at(edge * 1.001f, theta, u2, v2));
    EXPECT_NEAR(std::hypot(u2, v2), std::hypot(u1, v1), 0.01 * std::hypot(u1, v1)) << theta;
    float u3, v3;
    ASSERT_TRUE(w.at(edge * 2.0f, theta, u3, v3));
    EXPECT_LT(std::hypot(u3, v3), std::hypot(u2, v2)) << theta;
  }
  // Nothing beyond the cap.
  float u, v;
  EXPECT_FALSE(w.at(static_cast<float>(1.01 * stormwind::field_cap_m / 30000.0), 0.0f, u, v));
  // The reach of 10 m/s: at it the strongest wind over the azimuths is 10 m/s.
  const double reach = stormwind::reach_m(w, 10.0f);
  ASSERT_GT(reach, 30000.0 * edge * 0.5);
  double strongest = 0;
  for (int a = 0; a < 36; ++a) {
    ASSERT_TRUE(w.at(static_cast<float>(reach / 30000.0), static_cast<float>(a * M_PI / 18), u, v));
    strongest = std::max(strongest, static_cast<double>(std::hypot(u, v)));
  }
  EXPECT_NEAR(strongest, 10.0, 0.3);
}

TEST(Size, RadiiOfAStillStormAreTheSameInEveryQuadrant) {
  const stormwind::Solved s = stormwind::solve(storm_state(0), stormwind::Intensity::wind);
  const stormwind::QuadrantRadii r =
      stormwind::wind_radii(stormwind::SurfaceWind(s.solution.field), 37.0);
  for (int k = 0; k < 3; ++k) {
    ASSERT_GT(r[static_cast<std::size_t>(4 * k)], 30000.0) << k;
    for (int q = 1; q < 4; ++q)
      EXPECT_NEAR(r[static_cast<std::size_t>(4 * k + q)], r[static_cast<std::size_t>(4 * k)],
                  0.01 * r[static_cast<std::size_t>(4 * k)])
          << k << " " << q;
  }
  // Weaker thresholds reach farther.
  EXPECT_GT(r[0], r[4]);
  EXPECT_GT(r[4], r[8]);
}

// A moving storm's radii, against the wind looked at directly: just inside a quadrant's radius
// some bearing of the quadrant reaches the threshold; from just beyond it out to the cap none
// does. Catches a scan that passes over samples where the wind still reaches a threshold.
TEST(Size, RadiiAreTheOutermostReachOfEachThreshold) {
  for (float translation : {6.0f, 12.0f}) {
    const stormwind::Solved s =
        stormwind::solve(storm_state(translation), stormwind::Intensity::wind);
    const stormwind::SurfaceWind w(s.solution.field);
    const double heading = 300, rmax = s.solution.field.grid.rmax();
    const stormwind::QuadrantRadii r = stormwind::wind_radii(w, heading);
    auto strongest = [&](int q, double radius_m) {
      double best = 0;
      for (int a = 0; a <= stormwind::quadrant_samples; ++a) {
        float u, v;
        if (w.at(static_cast<float>(radius_m / rmax),
                 stormwind::model_azimuth(stormwind::quadrant_bearing(q, a), heading), u, v))
          best = std::max(best, static_cast<double>(std::hypot(u, v)));
      }
      return best;
    };
    for (std::size_t k = 0; k < 3; ++k)
      for (int q = 0; q < 4; ++q) {
        const double threshold = units::kt_to_ms(units::thresholds_kt[k]);
        const double radius = r[4 * k + static_cast<std::size_t>(q)];
        ASSERT_GT(radius, 0.0) << k << " " << q;
        EXPECT_GE(strongest(q, radius * 0.98), threshold) << translation << " " << k << " " << q;
        for (double out = radius * 1.02; out < stormwind::field_cap_m; out *= 1.01)
          ASSERT_LT(strongest(q, out), threshold)
              << translation << " " << k << " " << q << " " << out;
      }
  }
}

// A fit to a known storm: the truth's modelled radii are the targets; the fit starts, as along a
// track, from `guess`, warm from a solution of the storm with it (whose response to its forcing
// gives the first guess of the peak). The radii before and after the fit, and the fit.
struct FitToTruth {
  stormwind::QuadrantRadii targets, before, after;
  stormwind::Solved fitted;
};
FitToTruth fit_to(const stormwind::TrackState& truth, stormwind::TrackState guess) {
  FitToTruth f;
  auto radii = [](const stormwind::Solved& s, double heading) {
    return stormwind::wind_radii(stormwind::SurfaceWind(s.solution.field), heading);
  };
  f.targets = radii(stormwind::solve(truth, stormwind::Intensity::wind), truth.heading_deg);
  const stormwind::Solved start = stormwind::solve(guess, stormwind::Intensity::wind);
  f.before = radii(start, guess.heading_deg);
  guess.radii = &f.targets;
  f.fitted = stormwind::solve(guess, stormwind::Intensity::wind, {}, &start);
  f.after = radii(f.fitted, guess.heading_deg);
  return f;
}

TEST(Size, FitRecoversTheRadiiOfAKnownStorm) {
  // The truth: a moving storm with another outer profile than the climatology's; its modelled
  // radii are the targets. Fitted from the climatology, the model's radii come back to them.
  stormwind::TrackState truth = storm_state(6);
  truth.storm.outer.nodes = 2;
  truth.storm.outer.r = {2.0f, 8.0f};
  truth.storm.outer.x = {0.7f, 0.55f};
  expect_decay_bounded(truth.storm.outer);  // a shape the fit may take
  // Fitted from the climatology.
  const FitToTruth f = fit_to(truth, storm_state(6));
  const stormwind::QuadrantRadii &targets = f.targets, &before = f.before, &after = f.after;
  EXPECT_NEAR(f.fitted.surface_peak_ms, 55.0, 0.005 * 55.0);
  // Each threshold's radius (the geometric mean over the quadrants, what the fit aims at) comes
  // back within 3 %, each quadrant's within 12 % (the truth's asymmetry is its own shape's).
  for (int k = 0; k < 3; ++k) {
    double before_mean = 0, after_mean = 0;
    for (int q = 0; q < 4; ++q) {
      const std::size_t i = static_cast<std::size_t>(4 * k + q);
      before_mean += std::log(before[i] / targets[i]) / 4;
      after_mean += std::log(after[i] / targets[i]) / 4;
      EXPECT_LT(std::fabs(std::log(after[i] / targets[i])), 0.12) << k << " " << q;
    }
    if (k < 2) {
      EXPECT_GT(std::fabs(before_mean), 0.05) << k;  // the climatology is not the truth
    }
    EXPECT_LT(std::fabs(after_mean), 0.03) << k;
  }
}

TEST(Size, FitRecoversTheAsymmetryOfAKnownStorm) {
  // The truth: the climatology's storm with a wavenumber-1 asymmetry of its forcing (strongest
  // behind and left of the motion, as in a storm in transition); its modelled radii are the
  // targets. Fitted from a symmetric forcing, the asymmetry and the quadrants' radii come back.
  stormwind::TrackState truth = storm_state(6);
  truth.storm.asymmetry.nodes = 1;
  truth.storm.asymmetry.r[0] = 1.0f;
  truth.storm.asymmetry.c[0] = -0.15f;  // left of the motion (model azimuth 180 degrees)
  truth.storm.asymmetry.s[0] = -0.1f;   // behind it (270 degrees)
  // Fitted from the symmetric forcing.
  const FitToTruth f = fit_to(truth, storm_state(6));
  const stormwind::QuadrantRadii &targets = f.targets, &before = f.before, &after = f.after;
  const stormwind::Solved& fitted = f.fitted;
  EXPECT_NEAR(fitted.surface_peak_ms, 55.0, 0.005 * 55.0);
  const model::Asymmetry& asymmetry = fitted.solution.field.input.asymmetry;
  ASSERT_EQ(asymmetry.nodes, 1);
  EXPECT_NEAR(asymmetry.c[0], -0.15, 0.04);
  EXPECT_NEAR(asymmetry.s[0], -0.1, 0.04);
  double worst_before = 0, worst_after = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    worst_before = std::max(worst_before, std::fabs(std::log(before[i] / targets[i])));
    worst_after = std::max(worst_after, std::fabs(std::log(after[i] / targets[i])));
  }
  // The symmetric storm's quadrants are not the truth's; the fitted ones are, within what the fit
  // aims at (3 % in the mean and in the wavenumber-1 part, each quadrant's error the sum of both).
  EXPECT_GT(worst_before, 0.15);
  EXPECT_LT(worst_after, 0.07);
}

TEST(Size, FitToClimatologicalRadiiKeepsTheModelsOwnAsymmetry) {
  // A moving storm without radii of its own, fitted from the climatological profile to the
  // climatological radii without the asymmetry: its mean 34 and 64-kt radii come nearer to them
  // (within the fit's reach: the 64-kt radius at 2.1 rmax of this 107-kt storm asks for nearly the
  // steepest fall from the peak the bound allows), and its forcing stays symmetric (the motion's
  // asymmetry is the model's own).
  stormwind::TrackState t = storm_state(6);
  const stormwind::QuadrantRadii targets =
      stormwind::climatological_radii(t.v10_ms, t.storm.rmax_m, t.storm.latitude_deg);
  t.radii = &targets;
  t.fit_asymmetry = false;
  const stormwind::Solved start = stormwind::solve(storm_state(6), stormwind::Intensity::wind);
  const stormwind::Solved s = stormwind::solve(t, stormwind::Intensity::wind, {}, &start);
  EXPECT_NEAR(s.surface_peak_ms, 55.0, 0.005 * 55.0);
  EXPECT_EQ(s.solution.field.input.asymmetry.nodes, 0);
  auto radii = [&t](const stormwind::Solved& x) {
    return stormwind::wind_radii(stormwind::SurfaceWind(x.solution.field), t.heading_deg);
  };
  const stormwind::QuadrantRadii before = radii(start), after = radii(s);
  for (std::size_t k : {0u, 2u}) {
    double gap_before = 0, gap_after = 0, spread = 0;
    for (std::size_t q = 0; q < 4; ++q) {
      gap_before += std::log(before[4 * k + q] / targets[4 * k + q]) / 4;
      gap_after += std::log(after[4 * k + q] / targets[4 * k + q]) / 4;
      spread = std::max(spread, std::fabs(std::log(after[4 * k + q] / after[4 * k])));
    }
    EXPECT_LT(std::fabs(gap_after), std::fabs(gap_before)) << k;
    EXPECT_LT(std::fabs(gap_after), 0.07) << k;
    EXPECT_GT(spread, 0.02) << k;  // the quadrants differ: the motion's asymmetry is kept
    // The climatological profile alone makes this storm's 64-kt radius about a fifth too wide.
    if (k == 2) {
      EXPECT_GT(gap_before, 0.15);
    }
  }
}

TEST(Size, AsymmetryBlendIsExactAtTheEndsAndLinearBetween) {
  model::Asymmetry a, b;
  a.nodes = 1;
  a.r[0] = 1.0f;
  a.c[0] = 0.2f;
  a.s[0] = -0.1f;
  b.nodes = 2;
  b.r = {1.5f, 4.0f};
  b.c = {-0.1f, 0.3f};
  b.s = {0.0f, 0.2f};
  for (double r : {0.5, 1.0, 1.5, 2.7, 4.0, 9.0}) {
    const model::Asymmetry::Value va = a.at(r), vb = b.at(r);
    const model::Asymmetry::Value m = stormwind::blend(a, b, 0.25).at(r);
    EXPECT_NEAR(m.c, 0.75 * va.c + 0.25 * vb.c, 1e-6) << r;
    EXPECT_NEAR(m.s, 0.75 * va.s + 0.25 * vb.s, 1e-6) << r;
    EXPECT_NEAR(stormwind::blend(a, b, 1.0).at(r).c, vb.c, 1e-6) << r;
    EXPECT_NEAR(stormwind::blend(a, b, 0.0).at(r).s, va.s, 1e-6) << r;
  }
  // Linear between nodes, constant outside them.
  EXPECT_NEAR(b.at(2.75).c, 0.1, 1e-6);
  EXPECT_NEAR(b.at(0.2).c, -0.1, 1e-6);
  EXPECT_NEAR(b.at(30.0).s, 0.2, 1e-6);
}

}  // namespace
