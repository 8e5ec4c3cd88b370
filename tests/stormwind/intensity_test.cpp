// A storm's intensity set from its best track (stormwind::solve): the wind matched within 0.5 % in
// a few runs, along a track warm-started from the time before; the pressure method and the first
// guess alone as their formulas give them.
#include "stormwind/intensity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

stormwind::TrackState state(float v10, float rmax_km, float c, float lat) {
  stormwind::TrackState t;
  t.storm.rmax_m = rmax_km * 1000;
  t.storm.translation_ms = c;
  t.storm.latitude_deg = lat;
  t.storm.profile_exponent = 0.5f;
  t.v10_ms = v10;
  t.pressure_drop_mbar = 60;
  t.b = 1.4f;
  return t;
}

TEST(Intensity, TheWindMatchesTheBestTrackWithinHalfAPercentInAFewRuns) {
  struct Case {
    float v10, rmax_km, c, lat;
  };
  for (const Case& c : std::vector<Case>{{25, 60, 3, 15},  // a tropical storm, large and slow
                                         {45, 30, 5, 25},
                                         {70, 15, 8, 20},    // small and strong
                                         {50, 40, 12, 35},   // fast, farther north
                                         {40, 30, 6, -18}})  // southern hemisphere
  {
    const stormwind::TrackState t = state(c.v10, c.rmax_km, c.c, c.lat);
    const stormwind::Solved s = stormwind::solve(t, stormwind::Intensity::wind);
    EXPECT_NEAR(s.surface_peak_ms, c.v10, 0.005 * c.v10) << c.v10 << " m/s, rmax " << c.rmax_km;
    EXPECT_GE(s.runs, 1);
    EXPECT_LE(s.runs, 4);
    EXPECT_TRUE(s.solution.field.outcome.finite);
    // The boundary layer adds to the forcing: the first guess alone (v10 / 0.9) overshoots.
    const stormwind::Solved first = stormwind::solve(t, stormwind::Intensity::wind_reduction_only);
    EXPECT_EQ(first.runs, 1);
    EXPECT_FLOAT_EQ(first.solution.field.vmax, c.v10 / 0.9f);
    EXPECT_GT(first.surface_peak_ms, c.v10 * 1.005f);

    // A moment later, a little stronger: warm-started from the time before, it matches in fewer
    // runs or as few.
    const stormwind::TrackState later = state(c.v10 * 1.03f, c.rmax_km, c.c, c.lat);
    const stormwind::Solved next = stormwind::solve(later, stormwind::Intensity::wind, {}, &s);
    EXPECT_NEAR(next.surface_peak_ms, later.v10_ms, 0.005 * later.v10_ms);
    EXPECT_LE(next.runs, s.runs);
  }
}

// A time between two solved ones takes no run: the blend of their fields, its peak brought to the
// best track's wind at that time; a wind the blend is far from (beyond a factor 1.25) is left
// unmatched rather than stretched to it.
TEST(Intensity, ATimeBetweenTwoSolvedOnesTakesTheirBlendWithItsOwnPeak) {
  for (const float lat : {25.0f, -25.0f}) {
    SCOPED_TRACE(lat);
    const stormwind::TrackState a = state(45, 30, 5, lat), b = state(52, 34, 6, lat);
    const stormwind::Solved sa = stormwind::solve(a, stormwind::Intensity::wind),
                            sb = stormwind::solve(b, stormwind::Intensity::wind, {}, &sa);
    const stormwind::TrackState m = state(47, 32, 5.5f, lat);
    const stormwind::Solved x = stormwind::between(m, stormwind::Intensity::wind, sa, sb, 0.5);
    EXPECT_EQ(x.runs, 0);
    EXPECT_TRUE(x.matched);
    EXPECT_NEAR(x.surface_peak_ms, 47, 0.005 * 47);
    EXPECT_EQ(x.solution.southern, lat < 0);
    stormwind::TrackState far = m;
    far.v10_ms = 80;
    const stormwind::Solved y = stormwind::between(far, stormwind::Intensity::wind, sa, sb, 0.5);
    EXPECT_FALSE(y.matched);
    EXPECT_LT(y.surface_peak_ms, 55);
    // Another method keeps the blend as it is.
    const stormwind::Solved z = stormwind::between(m, stormwind::Intensity::pressure, sa, sb, 0.5);
    EXPECT_NEAR(z.surface_peak_ms, 0.5 * (sa.surface_peak_ms + sb.surface_peak_ms), 1.0);
  }
}

TEST(Intensity, ThePressureMethodIsHollandsWind) {
  for (const float lat : {12.0f, 28.0f, -22.0f}) {
    stormwind::TrackState t = state(50, 35, 5, lat);
    t.pressure_drop_mbar = 55;
    t.b = 1.6f;
    const stormwind::Solved s = stormwind::solve(t, stormwind::Intensity::pressure);
    EXPECT_EQ(s.runs, 1);
    EXPECT_EQ(s.solution.field.vmax, model::holland_vmax(55, 35000, lat, 1.6f)) << lat;
    EXPECT_GT(s.surface_peak_ms, 0);
  }
}

}  // namespace
