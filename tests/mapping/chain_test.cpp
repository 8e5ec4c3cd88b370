// The real chain on the sample track: slabtrack writes the 42 harmonic wind files, trackobs and
// zipwind turn them into pseudo-observations and zip-code reports.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "legacy/track.hpp"
#include "tests/mapping/files.hpp"

namespace mapping {
namespace {

using namespace testing;

int run_in(const TempDir& dir, const std::string& exe, const std::string& log) {
  const std::string cmd = "cd '" + dir.path().string() + "' && '" + exe + "' < /dev/null > '" +
                          log + ".stdout' 2> '" + log + ".stderr'";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::vector<std::string> fix_names(const fs::path& track, const std::string& prefix,
                                   const std::string& suffix) {
  std::vector<std::string> names;
  for (const std::string& l : read_lines(track))
    names.push_back(prefix + l.substr(9, 4) + "_" + l.substr(15, 2) + suffix);
  return names;
}

TEST(Chain, SlabtrackThenTrackobsAndZipwindOnTheSampleTrack) {
  TempDir dir("chain");
  for (const char* f : {"model_input.txt", "Cyclar.txt", "zip_code.txt"})
    fs::copy_file(fs::path(EXAMPLES_DIR) / f, dir / f);
  ASSERT_EQ(run_in(dir, SLABTRACK_EXE, "slabtrack"), 0) << read_text(dir / "slabtrack.stderr");
  const auto in_files = fix_names(dir / "model_input.txt", "Cyclar_", ".in");
  ASSERT_EQ(in_files.size(), 42u);
  for (const std::string& f : in_files) ASSERT_EQ(read_lines(dir / f).size(), 272u) << f;

  // trackobs: every record in its columns, no field too wide, speeds and components agreeing.
  ASSERT_EQ(run_in(dir, TRACKOBS_EXE, "trackobs"), 0) << read_text(dir / "trackobs.stderr");
  EXPECT_EQ(read_text(dir / "trackobs.stderr"), "");
  const auto obs_files = fix_names(dir / "model_input.txt", "ZELUT_CYCL", ".out");
  std::size_t records = 0;
  float strongest = 0;
  for (const std::string& f : obs_files) {
    const auto lines = read_lines(dir / f);
    ASSERT_GT(lines.size(), 0u) << f;
    ASSERT_LE(lines.size(), 2u * 4968u) << f;  // a repeated date and hour appends
    records += lines.size();
    for (const std::string& l : lines) {
      ASSERT_EQ(l.size(), 80u) << f << ": " << l;
      ASSERT_EQ(l.find('*'), std::string::npos) << f << ": " << l;
      const double vel = field(l, 56, 62), u = field(l, 63, 68), v = field(l, 70, 75);
      ASSERT_TRUE(vel >= 0 && vel < 150) << f << ": " << l;
      // |(u, v)| is the reduced speed; the elimination near an axis may turn it a little.
      ASSERT_NEAR(std::hypot(u, v), vel, 0.1 + 0.05 * vel) << f << ": " << l;
      strongest = std::max(strongest, static_cast<float>(vel));
    }
  }
  EXPECT_GT(strongest, 10.0f);
  fs::create_directory(dir / "trackobs");
  for (const std::string& f : obs_files)
    if (fs::exists(dir / f)) fs::rename(dir / f, dir / "trackobs" / f);

  // zipwind: the storm crosses Florida, so some fixes report zip points.
  ASSERT_EQ(run_in(dir, ZIPWIND_EXE, "zipwind"), 0) << read_text(dir / "zipwind.stderr");
  const auto reports = fix_names(dir / "Cyclar.txt", "Cyclar_", ".out");
  std::size_t blocks = 0;
  std::set<std::string> seen;  // fixes with one date and hour share their files
  for (std::size_t k = 0; k < reports.size(); ++k) {
    if (!seen.insert(reports[k]).second) continue;
    const auto rep = read_lines(dir / reports[k]);
    const auto obs = read_lines(dir / obs_files[k]);
    ASSERT_EQ(rep.size(), 3 * obs.size()) << reports[k];
    blocks += obs.size();
    for (std::size_t b = 0; b < obs.size(); ++b) {
      ASSERT_EQ(rep[3 * b].size(), 73u);
      ASSERT_EQ(rep[3 * b + 1].size(), 82u);
      ASSERT_EQ(rep[3 * b + 2].size(), 80u);
      ASSERT_EQ(obs[b].size(), 79u);
      ASSERT_EQ(obs[b].find('*'), std::string::npos) << obs[b];
      const double vel = field(rep[3 * b + 2], 59, 65);
      ASSERT_TRUE(vel >= 0 && vel < 150) << rep[3 * b + 2];
    }
  }
  EXPECT_GT(blocks, 0u);
  const int console = static_cast<int>(read_lines(dir / "zipwind.stdout").size());
  EXPECT_EQ(console, 42 + 42 * 2 * legacy::nzip + 2 * static_cast<int>(blocks));
}

}  // namespace
}  // namespace mapping
