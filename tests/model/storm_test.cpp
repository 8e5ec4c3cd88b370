// Storm parameters: Coriolis parameter, maximum wind from gradient balance, the radial grid and
// the refusal of inputs without a finite result.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "legacy/model_records.hpp"
#include "model/grid.hpp"
#include "model/model.hpp"

namespace {

struct VgbalCase {
  float delp, rkm, alat, rho, expected, tol;
};

TEST(Vgbal, GradientBalanceMaximumWind) {
  const VgbalCase cases[] = {
      {91, 19.31f, 25.5f, 1.14f, 53.7f, 0.05f},
      {50, 30, 25, 1.23f, 38.0f, 0.05f},
      {50, 30, 25, 1.14f, 39.5f, 0.05f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.delp << " mbar " << c.rkm << " km " << c.alat << " deg");
    EXPECT_NEAR(model::max_wind(c.delp, c.rkm, model::coriolis(c.alat), c.rho).vmax, c.expected,
                c.tol);
  }
  EXPECT_NEAR(model::coriolis(25.5f), 6.28e-5f, 0.01e-5f);
  // Without rotation only the cyclostrophic part is left: 0.6053 sqrt(100 delp / rho).
  EXPECT_NEAR(model::max_wind(50, 30, 0.0f, 1.23f).vmax, 38.6f, 0.05f);
  EXPECT_FLOAT_EQ(model::max_wind(50, 30, 0.0f, 1.23f).vmax, 0.6053f * std::sqrt(5000.0f / 1.23f));
}

TEST(Vgbal, NoPressureDropAndHemisphere) {
  // North: sqrt(b^2) - b = 0. South: b < 0 and the result is 2 |b| 0.6053.
  const float fn = model::coriolis(25.0f), fs = model::coriolis(-25.0f);
  EXPECT_EQ(model::max_wind(0, 30, fn, 1.23f).vmax, 0.0f);
  const float b = fs * 30000.0f / 2.0f;
  EXPECT_LT(b, 0.0f);
  EXPECT_NEAR(model::max_wind(0, 30, fs, 1.23f).vmax, 2.0f * std::fabs(b) * 0.6053f, 1e-5f);
  // A pressure drop so negative that the root has no real value gives a non-finite wind.
  EXPECT_TRUE(std::isnan(model::max_wind(-2000, 30, fn, 1.23f).vmax));
}

TEST(Vgbal, ConsoleEcho) {
  const float f = model::coriolis(25.5f);
  legacy::BufferSink track, result, none;
  const model::MaxWind w = model::max_wind(91, 19.31f, f, 1.14f);
  const float v = w.vmax;
  legacy::echo_max_wind(track, legacy::MaxWindEcho::track, 91, 19.31f, w);
  legacy::echo_max_wind(result, legacy::MaxWindEcho::result, 91, 19.31f, w);
  legacy::echo_max_wind(none, legacy::MaxWindEcho::none, 91, 19.31f, w);
  const auto& t = track.buf(legacy::Sink::console);
  EXPECT_EQ(t.records, 4);
  EXPECT_EQ(t.text.rfind(" delp 91.0\n rmax 19.31\n b 0.6", 0), 0u) << t.text;
  EXPECT_NE(t.text.find("\n  vmax = "), std::string::npos) << t.text;
  const float b = std::stof(t.text.substr(t.text.find("\n b ") + 4));
  EXPECT_NEAR(b, 0.606f, 0.001f);
  EXPECT_EQ(result.buf(legacy::Sink::console).records, 1);
  EXPECT_NEAR(std::stof(result.buf(legacy::Sink::console).text), v, 1e-5f);
  EXPECT_EQ(none.buf(legacy::Sink::console).records, 0);
}

TEST(Grid, StretchedRadii) {
  for (int j = 1; j <= 21; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(model::RadialGrid::radius(j, 0.1f), static_cast<float>(j - 1) * 0.1f);
    EXPECT_NEAR(model::RadialGrid::radius(j, 0.1f), 0.1f * (j - 1), 1e-6f);
  }
  const float x22 = 21 * 0.1f;
  EXPECT_EQ(model::RadialGrid::radius(22, 0.1f), 1.0f + x22 * x22 / 4.0f);
  EXPECT_GT(model::RadialGrid::radius(22, 0.1f), 2.1f);
  EXPECT_NEAR(model::RadialGrid::radius(91, 0.1f), 1.0f + 81.0f / 4.0f, 1e-4f);
  // Continuity at x = 2: with dr = 0.5 point 5 lies exactly on x = 2 and uses the stretched rule.
  EXPECT_EQ(model::RadialGrid::radius(5, 0.5f), 2.0f);
  // The track program's step for rmax = 19310 m: the outer point at about 22.7 rmax.
  EXPECT_NEAR(model::RadialGrid::radius(91, 2000.0f / 19310.0f), 22.7f, 0.05f);
}

TEST(Grid, MetricFormIsTheSameGrid) {
  // In metres the grid is the nondimensional one scaled by rmax (to rounding), and the local
  // spacing is dr/dj: the step inside 2 rmax, x/2 times the step beyond, where the central
  // difference of the quadratic r(j) is exact.
  for (const float rmax : {19310.0f, 166700.0f, 5000.0f}) {
    const model::RadialGrid g(2000.0f, rmax);
    EXPECT_FLOAT_EQ(g.dr(), 2000.0f / rmax);
    for (int j = 2; j <= model::grid_points; ++j) {
      SCOPED_TRACE(testing::Message() << rmax << " m, j " << j);
      const auto m = g.metric(j);
      EXPECT_NEAR(m.r / rmax, g.radius(j), 2e-6f * g.radius(j));
      const float x = static_cast<float>(j - 1) * g.dr();
      if (x < 2.0f) {
        EXPECT_EQ(m.factor, 1.0f);
        EXPECT_NEAR(m.spacing, 2000.0f, 0.01f);
      } else {
        EXPECT_NEAR(m.spacing, x / 2.0f * 2000.0f, 1e-5f * m.spacing);
        if (j < model::grid_points && static_cast<float>(j - 2) * g.dr() >= 2.0f) {
          EXPECT_NEAR(m.spacing, (g.radius(j + 1) - g.radius(j - 1)) / 2.0f * rmax,
                      1e-4f * m.spacing);
        }
      }
    }
  }
}

TEST(Refusal, InputsWithoutFiniteResult) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float rmax, xh, vmax;
    const char* names;  // text the diagnostic must contain, or null when accepted
  };
  const Case cases[] = {
      {0.0f, 1000, 38, "radius of maximum winds 0.0 m"},
      {-30000.0f, 1000, 38, "radius of maximum winds -30000.0 m"},
      {30000, 0.0f, 38, "boundary layer height 0.0 m"},
      {30000, -5.0f, 38, "boundary layer height -5.0 m"},
      {30000, 1000, nan, "maximum wind NaN m/s"},
      {30000, 1000, 38, nullptr},
      {30000, 1000, 0.0f, nullptr},  // no wind at all is still a finite run
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rmax << " " << c.xh << " " << c.vmax);
    if (c.names == nullptr) {
      EXPECT_NO_THROW(legacy::refuse_inputs(c.rmax, c.xh, c.vmax));
      continue;
    }
    try {
      legacy::refuse_inputs(c.rmax, c.xh, c.vmax);
      ADD_FAILURE() << "accepted";
    } catch (const recordio::Failure& e) {
      EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

}  // namespace
