// slabrun, all five builds, run as a user runs them: answers on standard input, files in the
// working directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch_run.hpp"
#include "tests/text.hpp"

namespace fs = std::filesystem;

namespace {

using ttext::lines;
using ttext::numbers;
using ttext::Ran;
using ttext::run_in_scratch;
using ttext::slurp;

const char* const kExe[] = {SLABRUN1, SLABRUN2, SLABRUN3, SLABRUN4, SLABRUN5};

const std::string kPrompts =
    " enter radius to maximum winds (metres) : "
    " enter central pressure drop (mbar) : "
    " enter translation velocity (m/s) : "
    " enter latitude (degrees) : "
    " enter drag coefficient parameters: "
    " enter boundary layer height (m): "
    " enter profile parameter, n: "
    " enter output file name: ";

const std::string kAnswers = "30000\n50\n5\n25\n0.0011 0.00004\n1000\n0.5\nstorm.in\n";

Ran run(int build, const std::string& answers) {
  return run_in_scratch("slabrun", kExe[build - 1], "answers.txt", [&](const fs::path& dir) {
    std::ofstream(dir / "answers.txt") << answers;
  });
}

struct BuildCase {
  int build;
  float vmax;
  int headers, blocks;  // vortex.dat: step headers and blocks of 90 rows
  int jmax;             // grid index of the radius of maximum winds
  bool echo;            // vgbal shows the maximum wind alone as well
};

class Builds : public testing::TestWithParam<BuildCase> {};

TEST_P(Builds, RunsTheDialogueAndWritesBothFiles) {
  const BuildCase c = GetParam();
  const Ran r = run(c.build, kAnswers);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // Prompts leave the cursor on their line; the maximum wind follows the last prompt.
  ASSERT_EQ(r.out.rfind(kPrompts, 0), 0u) << r.out.substr(0, 400);
  const auto con = lines(r.out.substr(kPrompts.size()));
  std::size_t k = 0;
  if (c.echo) {
    EXPECT_NEAR(numbers(con[k++]).at(0), c.vmax, 0.05f);
  }
  ASSERT_EQ(con[k].rfind("  vmax = ", 0), 0u) << con[k];
  const float vmax = numbers(con[k].substr(9)).at(0);
  EXPECT_NEAR(vmax, c.vmax, 0.05f);
  EXPECT_EQ(con.back(), " file storm.in     opened ");
  if (c.build == 1) {  // line A every iteration, line B after every point of every corrector
    int a = 0, b = 0;
    for (const auto& l : con) {
      a += l.rfind(" way before matsuno--- ", 0) == 0;
      b += l.rfind(" after matsuno--- ", 0) == 0;
    }
    EXPECT_EQ(a, 9001);
    EXPECT_EQ(b, 4499 * 90);
  } else {
    EXPECT_EQ(con.size(), k + 2);
  }

  const auto v = lines(r.file("vortex.dat"));
  int headers = 0, rows = 0;
  for (const auto& l : v) {
    if (l.rfind(" time step", 0) == 0) {
      ++headers;
    } else if (!l.empty()) {
      ++rows;
      EXPECT_EQ(l.size(), 124u) << l;
    }
  }
  EXPECT_EQ(headers, c.headers);
  EXPECT_EQ(rows, 90 * c.blocks);
  EXPECT_EQ(v.size(), 5u * c.headers + 90u * c.blocks);

  const auto h = lines(r.file("storm.in"));
  ASSERT_EQ(h.size(), 272u);
  EXPECT_EQ(numbers(h[0]), (std::vector<float>{30.0f, 5.0f, 25.0f, 50.0f, vmax}));
  std::vector<float> uu(92), vv(92);
  float peak = 0;
  for (int j = 1; j <= 91; ++j) {
    const auto n = numbers(h[j]);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0], j);
    uu[j] = n[1];
    vv[j] = n[2];
    peak = std::max(peak, vv[j]);
  }
  EXPECT_EQ(uu[1], 0.0f);
  EXPECT_EQ(vv[1], 0.0f);
  for (int j = c.jmax - 1; j <= c.jmax + 1; ++j) EXPECT_LT(uu[j], 0.0f) << j;
  EXPECT_GT(peak, 0.8f * vmax);
  EXPECT_LT(peak, 1.1f * vmax);
  for (std::size_t i = 92; i < 272; ++i) {
    const auto n = numbers(h[i]);
    ASSERT_EQ(n.size(), 5u) << h[i];
    EXPECT_EQ(n[0], (i - 92) % 90 + 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Slabrun, Builds,
    testing::Values(BuildCase{1, 38.04f, 10, 11, 11, false}, BuildCase{3, 38.04f, 4, 5, 7, true},
                    BuildCase{4, 38.04f, 4, 5, 7, false}, BuildCase{5, 39.5f, 4, 5, 7, false}),
    [](const auto& info) { return "build" + std::to_string(info.param.build); });

TEST(Slabrun, SecondBuildEndsWithTheUnstableIntegration) {
  const Ran r = run(2, kAnswers);
  EXPECT_EQ(r.status, 1);
  const auto err = lines(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_EQ(err[0].rfind("slabrun2: model run became non-finite at iteration ", 0), 0u) << err[0];
  EXPECT_NE(err[0].find("radius index 2 "), std::string::npos) << err[0];
  // The files are complete all the same.
  EXPECT_EQ(lines(r.file("storm.in")).size(), 272u);
  EXPECT_EQ(lines(r.file("vortex.dat")).size(), 5u * 4 + 90u * 5);
  const auto con = lines(r.out);
  EXPECT_EQ(con.size(), 1499u * 90 + 2);
  EXPECT_NE(con[1].find(" and it is 2"), std::string::npos) << con[1];
  EXPECT_EQ(con.back(), " file storm.in     opened ");
}

TEST(Slabrun, AnswersReadInFreeFormatAcrossLines) {
  const Ran base = run(1, kAnswers);
  ASSERT_EQ(base.status, 0);
  const std::string variants[] = {
      // Every value on a line of its own, the drag parameters on two lines.
      "30000\n50\n5\n25\n0.0011\n0.00004\n1000\n0.5\nstorm.in\n",
      // Comma between the drag parameters, blank lines before answers.
      "30000\n\n50\n5\n  25\n0.0011 , 0.00004\n\n1000\n0.5\nstorm.in\n",
      // Extra values on an answer's line are discarded.
      "30000 99\n50 7\n5\n25\n0.0011,0.00004,3\n1000\n0.5\nstorm.in\n",
  };
  for (const auto& answers : variants) {
    SCOPED_TRACE(answers);
    const Ran r = run(1, answers);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.file("storm.in") == base.file("storm.in"));
    EXPECT_TRUE(r.file("vortex.dat") == base.file("vortex.dat"));
  }
}

TEST(Slabrun, FileNameIsTheFirstTwelveCharacters) {
  struct Case {
    std::string typed, file, shown;
  };
  const Case cases[] = {
      {"averyverylongname.dat", "averyverylon", "averyverylon"},
      {"short.in", "short.in", "short.in    "},
      {"twelve_chars", "twelve_chars", "twelve_chars"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Ran r = run(4, "30000\n50\n5\n25\n0.0011 0.00004\n1000\n0.5\n" + c.typed + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.file(c.file)).size(), 272u);
    EXPECT_EQ(lines(r.out).back(), " file " + c.shown + " opened ");
    int files = 0;
    for (const auto& e : fs::directory_iterator(r.dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 5);  // answers, stdout, stderr, vortex.dat and the harmonic wind file
  }
}

TEST(Slabrun, RefusesInputsWithoutFiniteResultBeforeCreatingFiles) {
  struct Case {
    std::string answers, names;
  };
  const Case cases[] = {
      {"0\n50\n5\n25\n0.0011 0.00004\n1000\n0.5\nstorm.in\n",
       "console, record 1: radius of maximum winds 0.0 m"},
      {"-3e4\n50\n5\n25\n0.0011 0.00004\n1000\n0.5\nstorm.in\n",
       "console, record 1: radius of maximum winds -30000.0 m"},
      {"30000\n50\n5\n25\n0.0011 0.00004\n0\n0.5\nstorm.in\n",
       "console, record 6: boundary layer height 0.0 m"},
      // Blank lines before an answer: the record is the line the value stood on.
      {"\n\n0\n50\n5\n25\n0.0011 0.00004\n1000\n0.5\nstorm.in\n",
       "console, record 3: radius of maximum winds 0.0 m"},
      {"30000\n-2000\n5\n25\n0.0011 0.00004\n1000\n0.5\nstorm.in\n",
       "console, record 2: maximum wind NaN m/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    const Ran r = run(4, c.answers);
    EXPECT_EQ(r.status, 1);
    const auto err = lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0].rfind("slabrun4: ", 0), 0u) << err[0];
    EXPECT_NE(err[0].find(c.names), std::string::npos) << err[0];
    EXPECT_FALSE(r.exists("vortex.dat"));
    EXPECT_FALSE(r.exists("storm.in"));
  }
}

TEST(Slabrun, ConsoleInputFailures) {
  const std::string cases[] = {
      "30000\n50\n5\n",                                       // input ends early
      "30000\n50\nfast\n25\n0.0011 0.00004\n1000\n0.5\nx\n",  // not a number
  };
  for (const auto& answers : cases) {
    SCOPED_TRACE(answers);
    const Ran r = run(4, answers);
    EXPECT_EQ(r.status, 1);
    const auto err = lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0].rfind("slabrun4: console", 0), 0u) << err[0];
    EXPECT_FALSE(r.exists("vortex.dat"));
  }
}

}  // namespace
