// Radial wind profile and the initial mean wind built from it.
#include <gtest/gtest.h>

#include <cmath>

#include "model/model.hpp"

namespace {

struct Eval {
  float vc, dvcdr;
};

Eval eval(float r, float en, std::int32_t& ifst, model::ProfileFit& fit) {
  Eval e{};
  model::profil(e.vc, e.dvcdr, r, en, ifst, fit);
  return e;
}

TEST(Profil, PeakOfOneWithZeroSlopeForEveryExponent) {
  for (float en : {0.0f, 0.17f, 0.5f, 0.9f, 1.3f}) {
    SCOPED_TRACE(en);
    std::int32_t ifst = 1;
    model::ProfileFit fit;
    const Eval at1 = eval(1.0f, en, ifst, fit);
    EXPECT_EQ(ifst, 0);
    EXPECT_NEAR(at1.vc, 1.0f, 2e-6f);
    EXPECT_NEAR(at1.dvcdr, 0.0f, 2e-5f);
  }
}

TEST(Profil, PatchEdgesJoinThePowerLaws) {
  std::int32_t ifst = 1;
  model::ProfileFit fit;
  const float en = 0.5f;
  const Eval outer_edge = eval(1.15f, en, ifst, fit);
  EXPECT_NEAR(fit.sg1, 0.960f, 0.0005f);
  EXPECT_NEAR(fit.sg2, 0.927f, 0.0005f);
  // The edges themselves are evaluated with the polynomial.
  const auto& a = fit.a;
  for (float r : {0.85f, 1.15f}) {
    Eval e = eval(r, en, ifst, fit);
    EXPECT_EQ(e.vc, a[0] + r * (a[1] + r * (a[2] + r * a[3]))) << r;
  }
  // Value and slope agree from both sides at both edges.
  const float above = std::nextafter(1.15f, 2.0f), below = std::nextafter(0.85f, 0.0f);
  const Eval outer = eval(above, en, ifst, fit);
  EXPECT_NEAR(outer_edge.vc, fit.sg1, 1e-5f);
  EXPECT_NEAR(outer.vc, fit.sg1, 1e-5f);
  EXPECT_NEAR(outer_edge.dvcdr, -0.418f, 0.001f);
  EXPECT_NEAR(outer.dvcdr, -en * fit.sg1 / 1.15f, 1e-5f);
  EXPECT_NEAR(outer_edge.dvcdr, outer.dvcdr, 1e-4f);
  const Eval inner_edge = eval(0.85f, en, ifst, fit), inner = eval(below, en, ifst, fit);
  EXPECT_NEAR(inner_edge.vc, fit.sg2, 1e-5f);
  EXPECT_NEAR(inner.vc, fit.sg2, 1e-5f);
  EXPECT_NEAR(inner_edge.dvcdr, inner.dvcdr, 1e-4f);
}

TEST(Profil, ValuesOfTheExample) {
  std::int32_t ifst = 1;
  model::ProfileFit fit;
  struct Case {
    float r, vc, dvcdr;
  };
  const Case cases[] = {{2.0f, 0.728f, -0.182f}, {5.0f, 0.461f, -0.0461f}, {0.5f, 0.545f, 1.09f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    const Eval e = eval(c.r, 0.5f, ifst, fit);
    EXPECT_NEAR(e.vc, c.vc, 0.0005f);
    EXPECT_NEAR(e.dvcdr, c.dvcdr, 0.001f);
  }
  // The inner law is a straight line through the origin.
  const Eval half = eval(0.5f, 0.5f, ifst, fit), quarter = eval(0.25f, 0.5f, ifst, fit);
  EXPECT_NEAR(half.vc, 2.0f * quarter.vc, 1e-6f);
}

TEST(Profil, FitsOncePerRequest) {
  std::int32_t ifst = 1;
  model::ProfileFit fit;
  eval(1.0f, 0.5f, ifst, fit);
  const model::ProfileFit first = fit;
  // A later call with another exponent keeps the fit (the outer law uses the new exponent).
  eval(1.0f, 0.9f, ifst, fit);
  EXPECT_EQ(fit.a, first.a);
  // Asking again refits for the new exponent.
  ifst = 1;
  eval(1.0f, 0.9f, ifst, fit);
  EXPECT_NE(fit.sg1, first.sg1);
}

model::Run example_run() {
  model::Run run;
  run.a.rmax = 30000;
  run.a.alat = 25;
  run.a.c = 5;
  run.drag = {0.0011f, 0.00004f};
  run.bac = {1000, 0.5f, 50};
  run.a.f0 = model::coriolis(25);
  run.a.vmax = model::vgbal(50, 30, run.a.f0, 1.23f);
  run.a.dr = 3000.0f / run.a.rmax;
  return run;
}

TEST(InitialState, ExampleOfTheFirstBuild) {
  model::Run run = example_run();
  EXPECT_FLOAT_EQ(run.a.dr, 0.1f);
  EXPECT_NEAR(run.a.vmax, 38.0f, 0.05f);
  model::Field uu, vv;
  uu.fill(99);
  vv.fill(99);
  model::initial_state(run, uu, vv);
  EXPECT_EQ(uu[1], 0.0f);
  EXPECT_EQ(vv[1], 0.0f);
  struct Case {
    int j;
    float vv, vtol, uu, utol;
  };
  const Case cases[] = {
      {2, 4.06f, 0.005f, -0.0075f, 0.00005f},
      {11, 37.1f, 0.05f, -2.81f, 0.005f},
      {91, 1.76f, 0.005f, -0.061f, 0.0005f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.j);
    EXPECT_NEAR(vv[c.j], c.vv, c.vtol);
    EXPECT_NEAR(uu[c.j], c.uu, c.utol);
  }
  for (int j = 2; j <= model::jj; ++j) EXPECT_LT(uu[j], 0.0f) << j;  // inflow everywhere
}

TEST(InitialState, WithoutRotationTheWindIsTheProfileWind) {
  model::Run run = example_run();
  run.a.f0 = 0.0f;
  model::Field uu{}, vv{};
  model::initial_state(run, uu, vv);
  std::int32_t ifst = 1;
  model::ProfileFit fit;
  for (int j : {2, 8, 11, 30, 91}) {
    const float r = model::grid_radius(j, run.a.dr);
    const Eval e = eval(r, 0.5f, ifst, fit);
    EXPECT_FLOAT_EQ(vv[j], e.vc * run.a.vmax) << j;
  }
  // A second drag parameter changes the inflow.
  model::Run other = example_run();
  other.drag.f = 0.00008f;
  model::Field uu2{}, vv2{};
  model::initial_state(other, uu2, vv2);
  model::Run base = example_run();
  model::initial_state(base, uu, vv);
  EXPECT_EQ(vv2[11], vv[11]);
  EXPECT_LT(uu2[11], uu[11]);
}

}  // namespace
