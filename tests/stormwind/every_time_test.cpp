// Every hour of every bundled storm, as footprints run them: solved, or said (a long walk: its
// own test program, with a timeout to match under the sanitizers).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/wind.hpp"
#include "stormwind/prepare.hpp"
#include "stormwind/run.hpp"
#include "stormwind/surface.hpp"
#include "tracks/hurdat2.hpp"
#include "tracks/utc.hpp"

namespace {

TEST(EveryTime, OfEveryBundledStormIsSolvedOrSaid) {
  // Hourly, as footprints run: every time has a finite field; its peak is within 10 % of the best
  // track's wind or a note names the storm and the time; a field whose peak reaches 10 m/s has a
  // reach (it is not silently empty). The fixes are run; the hours between them are blended from
  // the fixes' fields without a run, their recorded peak the field's own, brought to the best
  // track's wind (within 0.5 %) unless noted.
  std::ifstream in(EXAMPLES_DIR "/hurdat2_sample.txt");
  std::stringstream text;
  text << in.rdbuf();
  const auto storms = tracks::read_hurdat2(text.str(), "hurdat2_sample.txt");
  ASSERT_EQ(storms.size(), 6u);
  int noted = 0;
  for (const tracks::Storm& storm : storms) {
    const stormwind::PreparedTrack track = stormwind::prepare(storm, 3600);
    const std::vector<stormwind::Solved> solved = stormwind::solve_track(track, {});
    ASSERT_EQ(solved.size(), track.times.size());
    for (std::size_t k = 0; k < solved.size(); ++k) {
      const std::string when = tracks::utc_text(track.times[k].time_s, tracks::UtcText::minutes);
      SCOPED_TRACE(storm.name + " " + when);
      const model::StormField& f = solved[k].solution.field;
      ASSERT_TRUE(f.outcome.finite);
      const double v10 = track.times[k].v10_ms, peak = solved[k].surface_peak_ms;
      if (std::fabs(peak - v10) > 0.1 * v10) {
        EXPECT_NE(solved[k].note.find(when), std::string::npos) << peak << " " << v10;
        EXPECT_NE(solved[k].note.find(storm.id), std::string::npos);
        ++noted;
      }
      EXPECT_NEAR(mapping::strongest_surface_wind(f).speed_ms, peak, 1e-3 * peak);
      if (track.times[k].original) {
        EXPECT_GE(solved[k].runs, 1);
      } else {
        EXPECT_EQ(solved[k].runs, 0);
        if (solved[k].note.empty()) {
          EXPECT_NEAR(peak, v10, 0.005 * v10);
        }
      }
      if (peak >= 10.5) {
        EXPECT_GT(stormwind::reach_m(stormwind::SurfaceWind(f), 10.0f), 0.0);
      }
    }
  }
  EXPECT_LT(noted, 40);  // the fast, weak hours of transition, not the storms' lives
}

}  // namespace
