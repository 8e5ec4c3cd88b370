// The storm model against theory: symmetry, the gradient-wind limit, the diffusion operator on the
// stretched grid, the hemispheres, grid convergence and steady state.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/parts.hpp"
#include "model/storm_model.hpp"

namespace {

using model::StormSolution;
using model::StormState;

// A storm of the ranges the model serves: rmax (km), peak gradient wind, translation, latitude.
StormState storm(float rmax_km, float vmax, float c, float lat, float n = 0.35f) {
  return {rmax_km * 1000.0f, vmax, c, lat, n, {}, {}};
}

// The earth-relative wind speed (m/s) at grid point j and model azimuth theta (radians): the
// harmonic sum plus the translation toward theta = 90 degrees, written out here on its own.
double total_wind(const StormSolution& s, int j, double theta) {
  const model::Winds& w = s.field.winds;
  const double c = s.field.input.translation_ms;
  const double u = w.uu[j] + w.uc[j] * std::cos(theta) + w.us[j] * std::sin(theta) +
                   w.uc2[j] * std::cos(2 * theta) + w.us2[j] * std::sin(2 * theta) +
                   c * std::sin(theta);
  const double v = w.vv[j] + w.vc[j] * std::cos(theta) + w.vs[j] * std::sin(theta) +
                   w.vc2[j] * std::cos(2 * theta) + w.vs2[j] * std::sin(2 * theta) +
                   c * std::cos(theta);
  return std::hypot(u, v);
}

struct Peak {
  double speed = 0, theta = 0, r = 0;  // m/s, model azimuth (radians), units of rmax
};
Peak strongest(const StormSolution& s) {
  Peak p;
  for (int j = 2; j <= s.field.grid.points(); ++j)
    for (int a = 0; a < 360; ++a) {
      const double theta = a * std::numbers::pi / 180;
      const double v = total_wind(s, j, theta);
      if (v > p.speed) p = {v, theta, s.field.grid.radius(j)};
    }
  return p;
}

// The time step: a part (the safety factor) of the smaller of the diffusion limit dr^2 / (8 K) and
// the advection limit dr / (V + c), the speed taken as at least 1 m/s. Expected values worked out
// by hand from that formula.
TEST(StormModel, TimeStepIsTheSaferOfTheTwoLimits) {
  struct Case {
    float dr_m, diffusivity, vmax, c, safety, dt;
    const char* what;
  };
  for (const Case& k : {
           Case{3000, 50000, 50, 5, 0.7f, 15.75f, "diffusion: 22.5 s < 54.5 s"},
           Case{10000, 50000, 60, 10, 0.7f, 100.0f, "advection: 142.9 s < 250 s"},
           Case{10000, 50000, 60, 10, 1.0f, 142.857f, "advection, no margin"},
           Case{3000, 800000, 50, 5, 0.5f, 0.703125f, "diffusivity raised 16 times: 1.41 s"},
           Case{100, 1, 0.2f, 0.3f, 0.7f, 70.0f, "a calm storm: the speed taken as 1 m/s"},
           Case{4000, 40000, 75, 5, 0.7f, 35.0f, "the two limits equal: 50 s"},
       }) {
    EXPECT_NEAR(model::choose_time_step(k.dr_m, k.diffusivity, k.vmax, k.c, k.safety), k.dt,
                1e-5f * k.dt)
        << k.what;
  }
}

TEST(StormModel, FiniteAndSteadyOverTheRangeItServes) {
  // Corners of rmax 5-250 km, pressure drop 0-120 mbar, translation 0-25 m/s, latitude 5-50 in
  // both hemispheres (the intensity by Holland's B of Vickery and Wadhera). Smaller storms near
  // the equator take seconds each (a tenth of a second step for a slow outer adjustment), so the
  // table keeps two of them; a sweep of all 336 corners and middles is in the README.
  struct Case {
    float rmax_km, dp, c, lat;
  };
  const Case cases[] = {{250, 120, 25, 5}, {250, 120, 0, 50}, {250, 0, 25, 50},  {250, 30, 15, -5},
                        {160, 120, 15, 5}, {80, 70, 25, 5},   {40, 120, 25, 25}, {40, 120, 25, -45},
                        {20, 70, 25, 10},  {10, 120, 25, 50}, {10, 30, 15, 25},  {5, 120, 0, 50},
                        {5, 120, 25, -25}, {5, 0, 25, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rmax_km << " km, " << c.dp << " mbar, " << c.c << " m/s, "
                                    << c.lat << " deg");
    const float b = model::vickery_wadhera_b(c.rmax_km, c.lat);
    const StormState s{c.rmax_km * 1000.0f,
                       model::holland_vmax(c.dp, c.rmax_km * 1000.0f, c.lat, b),
                       c.c,
                       c.lat,
                       model::profile_exponent_of(b),
                       {},
                       {}};
    const StormSolution r = model::solve_storm(s);
    EXPECT_TRUE(r.field.outcome.finite);
    EXPECT_TRUE(r.field.converged);
    const model::Winds& w = r.field.winds;
    for (int j = 2; j <= r.field.grid.points(); ++j)
      for (float v : {w.uu[j], w.vv[j], w.uc[j], w.us[j], w.vc[j], w.vs[j], w.uc2[j], w.us2[j],
                      w.vc2[j], w.vs2[j]})
        ASSERT_TRUE(std::isfinite(v)) << j;
    // The grid reaches max(10 rmax, 600 km).
    const float reach = r.field.grid.radius(r.field.grid.points()) * r.field.grid.rmax();
    EXPECT_GE(reach, std::max(10.0f * s.rmax_m, 600000.0f) * 0.999f);
  }
}

TEST(StormModel, StationaryStormHasNoAsymmetry) {
  for (const StormState& s : {storm(30, 50, 0, 25), storm(8, 65, 0, 15), storm(120, 30, 0, 40)}) {
    SCOPED_TRACE(s.rmax_m);
    const StormSolution r = model::solve_storm(s);
    ASSERT_TRUE(r.field.outcome.finite && r.field.converged);
    const model::Winds& w = r.field.winds;
    for (int j = 2; j <= r.field.grid.points(); ++j) {
      for (float v : {w.uc[j], w.us[j], w.vc[j], w.vs[j], w.uc2[j], w.us2[j], w.vc2[j], w.vs2[j]})
        ASSERT_EQ(v, 0.0f) << j;
    }
  }
}

TEST(StormModel, WithoutDragTheWindIsTheGradientWind) {
  // With almost no drag the boundary layer keeps the gradient wind of the forcing: vmax p(r).
  model::StormModelSettings set;
  set.drag = {1e-7f, 0.0f};
  for (const StormState& s : {storm(30, 50, 0, 25), storm(60, 35, 0, 40)}) {
    SCOPED_TRACE(s.rmax_m);
    const StormSolution r = model::solve_storm(s, set);
    ASSERT_TRUE(r.field.outcome.finite);
    const model::ProfileFit fit = model::fit_profile(s.profile_exponent);
    int checked = 0;
    for (int j = 2; j <= r.field.grid.points(); ++j) {
      const float x = r.field.grid.radius(j);
      if (x < 1.5f) continue;
      const double gradient = s.vmax_ms * model::profile_wind(fit, x, s.profile_exponent).vc;
      EXPECT_NEAR(r.field.winds.vv[j], gradient, 0.01 * gradient) << "r/rmax " << x;
      ++checked;
    }
    EXPECT_GT(checked, 40);
  }
}

TEST(StormModel, WithWeakDragAnAsymmetricForcingHoldsItsAsymmetricGradientWind) {
  // The forcing of V0 (1 + a_c cos + a_s sin) balances that wind where nothing drags it: the
  // wavenumber-1 tangential wind is a times the mean wind, with no radial wind. Without any drag
  // the free wavenumber-1 oscillations never die out, so a tenth of the track programs' drag
  // damps them; between the core and the outer boundary the steady state is then that balance
  // within a few percent.
  model::StormModelSettings set;
  set.drag = {1e-4f, 0.0f};
  struct Case {
    float a_c, a_s;
  };
  for (const Case k : {Case{0.2f, 0.0f}, Case{-0.1f, 0.25f}}) {
    SCOPED_TRACE(testing::Message() << k.a_c << " " << k.a_s);
    StormState s = storm(30, 50, 0, 25);
    s.asymmetry.nodes = 1;
    s.asymmetry.r[0] = 1.0f;
    s.asymmetry.c[0] = k.a_c;
    s.asymmetry.s[0] = k.a_s;
    const StormSolution r = model::solve_storm(s, set);
    ASSERT_TRUE(r.field.outcome.finite && r.field.converged);
    const model::Winds& w = r.field.winds;
    int checked = 0;
    for (int j = 2; j <= r.field.grid.points(); ++j) {
      const float x = r.field.grid.radius(j);
      if (x < 1.5f || x > 15.0f) continue;
      const double v0 = w.vv[j], amplitude = std::hypot(k.a_c, k.a_s) * v0;
      EXPECT_NEAR(w.vc[j], k.a_c * v0, 0.05 * amplitude) << "r/rmax " << x;
      EXPECT_NEAR(w.vs[j], k.a_s * v0, 0.05 * amplitude) << "r/rmax " << x;
      EXPECT_LT(std::hypot(w.uc[j], w.us[j]), 0.1 * amplitude) << "r/rmax " << x;
      ++checked;
    }
    EXPECT_GT(checked, 40);
  }
}

TEST(StormModel, DiffusionOperatorOnTheStretchedGrid) {
  // For X = (r / rmax)^2 the Laplacian of a vector component, X'' + X'/r - X/r^2, is 3 / rmax^2
  // everywhere. The consistent metric factor reproduces it; the legacy one does not.
  for (const float rmax : {20000.0f, 80000.0f}) {
    const model::RadialGrid g(rmax / 10.0f, rmax, 120);
    model::Field x{};
    for (int j = 1; j <= g.points(); ++j) x[j] = g.radius(j) * g.radius(j);
    const double exact = 3.0 / (static_cast<double>(rmax) * rmax);
    for (int j = 3; j < g.points(); ++j) {
      SCOPED_TRACE(testing::Message() << rmax << " m, r/rmax " << g.radius(j));
      const double lap = model::mean_laplacian(g, model::DiffusionMetric::consistent, x, j);
      EXPECT_NEAR(lap / exact, 1.0, 1e-3);
    }
    // At 2.2 rmax the legacy factor is off by more than half.
    int j22 = 2;
    while (g.radius(j22) < 2.2f) ++j22;
    const double legacy = model::mean_laplacian(g, model::DiffusionMetric::legacy, x, j22);
    EXPECT_GT(legacy / exact, 1.5);
  }
}

TEST(StormModel, StrongestWindRightOfMotionNorthAndLeftSouth) {
  // (In the deep tropics a fast storm's peak moves round to the front: below about 20 degrees
  // the inertial stability is too weak to hold it on the right.)
  for (const float lat : {22.0f, 30.0f, 45.0f}) {
    SCOPED_TRACE(lat);
    const StormSolution north = model::solve_storm(storm(30, 50, 8, lat));
    const StormSolution south = model::solve_storm(storm(30, 50, 8, -lat));
    ASSERT_TRUE(north.field.outcome.finite && south.field.outcome.finite);
    EXPECT_TRUE(south.southern);
    // Motion toward theta = 90 degrees: right of it is theta near 0, left near 180.
    const Peak pn = strongest(north), ps = strongest(south);
    EXPECT_GT(std::cos(pn.theta), 0.0) << pn.theta;
    EXPECT_LT(std::cos(ps.theta), 0.0) << ps.theta;
    // The south is the exact mirror image of the north: u(theta) = u'(180 - theta), v = -v'.
    const model::Winds& n = north.field.winds;
    const model::Winds& s = south.field.winds;
    for (int j = 2; j <= north.field.grid.points(); ++j) {
      ASSERT_EQ(s.uu[j], n.uu[j]);
      ASSERT_EQ(s.vv[j], -n.vv[j]);
      ASSERT_EQ(s.uc[j], -n.uc[j]);
      ASSERT_EQ(s.us[j], n.us[j]);
      ASSERT_EQ(s.vc[j], n.vc[j]);
      ASSERT_EQ(s.vs[j], -n.vs[j]);
      ASSERT_EQ(s.uc2[j], n.uc2[j]);
      ASSERT_EQ(s.us2[j], -n.us2[j]);
      ASSERT_EQ(s.vc2[j], -n.vc2[j]);
      ASSERT_EQ(s.vs2[j], n.vs2[j]);
    }
    EXPECT_NEAR(pn.speed, ps.speed, 1e-9);
  }
}

TEST(StormModel, SouthernAsymmetryIsTheMirrorImageOfTheNorthernOne) {
  // An asymmetry given in the storm's own frame (theta from the motion, counter-clockwise) is
  // mirrored with the storm: the south with (a_c, a_s) is the north with (-a_c, a_s) mirrored.
  StormState n = storm(30, 50, 6, 28), s = storm(30, 50, 6, -28);
  n.asymmetry.nodes = s.asymmetry.nodes = 2;
  n.asymmetry.r = s.asymmetry.r = {1.5f, 4.0f};
  n.asymmetry.c = {0.15f, -0.1f};
  n.asymmetry.s = s.asymmetry.s = {0.2f, 0.3f};
  s.asymmetry.c = {-0.15f, 0.1f};
  const StormSolution north = model::solve_storm(n), south = model::solve_storm(s);
  ASSERT_TRUE(north.field.outcome.finite && south.field.outcome.finite);
  const model::Winds mirror = model::mirrored(north.field.winds);
  const model::Winds& w = south.field.winds;
  for (int j = 2; j <= north.field.grid.points(); ++j) {
    ASSERT_EQ(w.uu[j], mirror.uu[j]) << j;
    ASSERT_EQ(w.vv[j], mirror.vv[j]) << j;
    ASSERT_EQ(w.uc[j], mirror.uc[j]) << j;
    ASSERT_EQ(w.us[j], mirror.us[j]) << j;
    ASSERT_EQ(w.vc[j], mirror.vc[j]) << j;
    ASSERT_EQ(w.vs[j], mirror.vs[j]) << j;
  }
  // And the asymmetry changes the field: without it the north differs.
  const StormSolution plain = model::solve_storm(storm(30, 50, 6, 28));
  EXPECT_GT(std::fabs(plain.field.winds.vs[30] - north.field.winds.vs[30]), 1.0f);
}

TEST(StormModel, HalvingTheGridStepChangesThePeakByLessThanOnePercent) {
  for (const StormState& s : {storm(30, 50, 5, 25), storm(15, 60, 10, 20), storm(80, 35, 6, 35)}) {
    SCOPED_TRACE(s.rmax_m);
    model::StormModelSettings fine;
    fine.points_per_rmax = 20.0f;
    const StormSolution a = model::solve_storm(s), b = model::solve_storm(s, fine);
    ASSERT_TRUE(a.field.converged && b.field.converged);
    const double pa = strongest(a).speed, pb = strongest(b).speed;
    EXPECT_NEAR(pa / pb, 1.0, 0.01) << pa << " " << pb;
  }
}

// The largest difference between two states over every field, m/s.
float largest_difference(const model::Winds& a, const model::Winds& b, int points) {
  float change = 0;
  for (int j = 2; j <= points; ++j)
    for (float d : {a.uu[j] - b.uu[j], a.vv[j] - b.vv[j], a.uc[j] - b.uc[j], a.us[j] - b.us[j],
                    a.vc[j] - b.vc[j], a.vs[j] - b.vs[j], a.uc2[j] - b.uc2[j], a.us2[j] - b.us2[j],
                    a.vc2[j] - b.vc2[j], a.vs2[j] - b.vs2[j]})
      change = std::max(change, std::fabs(d));
  return change;
}

// A converged run continued ten times longer, with its own local steps and with the innermost
// point's step everywhere (the plain scheme, whose steady state the local steps must reach).
TEST(StormModel, ConvergedRunsStayWhenContinuedTenTimesLonger) {
  for (const StormState& s : {storm(30, 50, 5, 25), storm(50, 40, 12, 30), storm(10, 60, 6, 20)}) {
    SCOPED_TRACE(s.rmax_m);
    const StormSolution r = model::solve_storm(s);
    ASSERT_TRUE(r.field.converged);
    ASSERT_GT(r.numerics.local.safety, 0.0f);
    EXPECT_LT(r.field.change_ms_per_hour, 0.03f);
    for (bool local : {true, false}) {
      SCOPED_TRACE(local ? "local steps" : "one step everywhere");
      model::Numerics num = r.numerics;
      num.tolerance_ms_per_hour = 0;
      num.iterations = 10 * r.field.iterations;
      if (!local) num.local = {};
      const model::StormField longer = model::run(r.field.input, num, nullptr, &r.field.winds);
      EXPECT_LT(largest_difference(r.field.winds, longer.winds, num.grid_points), 0.1f);
    }
  }
}

// Local steps reach the plain scheme's steady state (within its tolerance's reach) in fewer
// iterations: a small core, whose innermost step diffusion limits, gains most.
TEST(StormModel, LocalStepsReachTheSameSteadyStateInFewerIterations) {
  struct Case {
    StormState s;
    double fewer;  // at least this many times fewer iterations
  };
  for (const Case& k : {Case{storm(10, 60, 6, 20), 8}, Case{storm(30, 50, 5, 25), 3},
                        Case{storm(120, 35, 8, 30), 1.2}}) {
    SCOPED_TRACE(k.s.rmax_m);
    model::StormModelSettings plain;
    plain.local_time_steps = false;
    const StormSolution a = model::solve_storm(k.s), b = model::solve_storm(k.s, plain);
    ASSERT_TRUE(a.field.converged && b.field.converged);
    EXPECT_EQ(b.numerics.local.safety, 0.0f);
    EXPECT_GT(static_cast<double>(b.field.iterations) / a.field.iterations, k.fewer)
        << a.field.iterations << " " << b.field.iterations;
    EXPECT_LT(largest_difference(a.field.winds, b.field.winds, a.numerics.grid_points), 0.3f);
    EXPECT_NEAR(strongest(a).speed / strongest(b).speed, 1.0, 0.005);
  }
}

// A moment between two solved ones, without a run: where the storm's intensity, size and motion
// change as they do over six hours, the blend of the two fields is near the field solved at that
// moment (the earth-relative speed at every point and azimuth within 2 % of the peak; 6 % where the
// translation doubles and the peak grows by a sixth), in either hemisphere; and a scale multiplies
// the earth-relative wind everywhere, its peak with it.
TEST(StormModel, AMomentBetweenTwoSolvedOnesIsNearTheOneSolvedThere) {
  struct Case {
    float rmax[2], vmax[2], c[2];  // km, m/s, m/s at the two solved moments
    double within;                 // part of the peak
  };
  for (const Case& k :
       {Case{{30, 34}, {48, 53}, {5, 6.5f}, 0.02}, Case{{30, 36}, {48, 56}, {4, 8}, 0.06}})
    for (const float lat : {25.0f, -25.0f}) {
      SCOPED_TRACE(testing::Message() << k.c[1] << " m/s, latitude " << lat);
      const StormState a = storm(k.rmax[0], k.vmax[0], k.c[0], lat),
                       b = storm(k.rmax[1], k.vmax[1], k.c[1], lat + 1.0f);
      const StormSolution sa = model::solve_storm(a), sb = model::solve_storm(b);
      for (const float w : {0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(w);
        auto mix = [w](const float* x) { return (1 - w) * x[0] + w * x[1]; };
        const StormState m = storm(mix(k.rmax), mix(k.vmax), mix(k.c), lat + w);
        const StormSolution solved = model::solve_storm(m);
        const StormSolution blend = model::interpolated(sa, sb, w, m);
        ASSERT_TRUE(blend.field.outcome.finite);
        EXPECT_EQ(blend.southern, lat < 0);
        ASSERT_EQ(blend.field.grid.points(), solved.field.grid.points());
        const double peak = strongest(solved).speed;
        double most = 0;
        for (int j = 2; j <= solved.field.grid.points(); ++j)
          for (int q = 0; q < 16; ++q) {
            const double theta = q * std::numbers::pi / 8;
            most = std::max(most,
                            std::fabs(total_wind(blend, j, theta) - total_wind(solved, j, theta)));
          }
        EXPECT_LT(most, k.within * peak);
        const StormSolution scaled = model::interpolated(sa, sb, w, m, {}, 1.1f);
        for (int j = 2; j <= blend.field.grid.points(); j += 7)
          for (int q = 0; q < 8; ++q) {
            const double theta = q * std::numbers::pi / 4;
            EXPECT_NEAR(total_wind(scaled, j, theta), 1.1 * total_wind(blend, j, theta), 1e-3)
                << j << " " << q;
          }
        EXPECT_NEAR(strongest(scaled).speed, 1.1 * strongest(blend).speed, 1e-3);
      }
    }
}

}  // namespace
