// slabtrack run as a user runs it: model_input.txt in the working directory, no console input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "legacy/model_records.hpp"
#include "model/model.hpp"
#include "recordio/recordio.hpp"
#include "tests/scratch_run.hpp"
#include "tests/text.hpp"

namespace fs = std::filesystem;

namespace {

using ttext::lines;
using ttext::numbers;
using ttext::Ran;
using ttext::run_in_scratch;
using ttext::slurp;

// One track record in its columns. Fields are given as they stand in the file.
struct Rec {
  std::string day = "0824", hour = "09", lat = "25.50", lon = "80.00", prs = "922.00", rm = "19.31",
              hb = "1.00", flag = "L";
  std::size_t cut = 60;  // columns kept: a shorter record leaves the rest blank
};

std::string right(const std::string& s, std::size_t w) {
  return std::string(w > s.size() ? w - s.size() : 0, ' ') + s;
}

std::string text(const Rec& r) {
  std::string l = "3  2023  " + r.day + "  " + r.hour + " 00  " + right(r.lat, 5) + "  " +
                  right(r.lon, 6) + "  " + right(r.prs, 6) + "   " + right(r.rm, 5) + "  " +
                  right(r.hb, 4) + "  " + r.flag;
  EXPECT_EQ(l.size(), 60u);
  return l.substr(0, r.cut);
}

// 42 fixes, each with a date and hour of its own ("0901" + "00", "06", ...).
std::vector<Rec> track(const Rec& proto = {}) {
  std::vector<Rec> t(42, proto);
  for (int i = 0; i < 42; ++i) {
    t[i].day = "09" + std::string(i / 4 < 9 ? "0" : "") + std::to_string(i / 4 + 1);
    t[i].hour = std::string(i % 4 < 2 ? "0" : "") + std::to_string(6 * (i % 4));
  }
  return t;
}

std::string in_file(const Rec& r) { return "Cyclar_" + r.day + "_" + r.hour + ".in"; }

// Runs slabtrack on `input` (model_input.txt; none if empty); `prepare` may add to the
// directory first.
template <class Prepare>
Ran run(const std::string& input, Prepare prepare) {
  return run_in_scratch("slabtrack", SLABTRACK, "/dev/null", [&](const fs::path& dir) {
    if (!input.empty()) std::ofstream(dir / "model_input.txt", std::ios::binary) << input;
    prepare(dir);
  });
}

Ran run(const std::vector<Rec>& t) {
  std::string s;
  for (const Rec& r : t) s += text(r) + "\n";
  return run(s, [](const fs::path&) {});
}

const std::set<std::string> kLogs = {"model_input.txt", "stdout.txt", "stderr.txt"};

// Console lines before the first model run: 41 speed lines and 42 of each other kind.
constexpr std::size_t kSummary = 41 + 3 * 42;
// Console lines of one fix: CALL BLMODEL, four of the maximum wind, the parameters, the maximum
// wind again and the closing line of the harmonic wind file.
constexpr std::size_t kPerFix = 8;

TEST(Slabtrack, SmallTrackEndToEnd) {
  // Four kinds of fix in turn: a full record; another profile value; no flag column; no profile
  // value at all (read as 0). The last fix repeats the date and hour of the one before it.
  std::vector<Rec> t = track();
  for (int i = 0; i < 42; ++i) {
    if (i % 4 == 1) t[i].hb = "1.40";
    if (i % 4 == 2) t[i].cut = 57;
    if (i % 4 == 3) t[i].cut = 51;
  }
  t[41].day = t[40].day;
  t[41].hour = t[40].hour;
  t[41].rm = "30.00";
  const Ran r = run(t);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // Files: out.dat, vortex.dat and one harmonic wind file per date and hour, named exactly.
  std::set<std::string> want = kLogs;
  want.insert({"out.dat", "vortex.dat"});
  for (const Rec& f : t) want.insert(in_file(f));
  EXPECT_EQ(r.files(), want);
  EXPECT_EQ(want.size(), kLogs.size() + 2 + 41);
  EXPECT_TRUE(r.exists("Cyclar_0901_00.in"));
  EXPECT_TRUE(r.exists("Cyclar_0910_18.in"));

  // Console: the summary lines, then eight lines per fix.
  const auto con = lines(r.out);
  ASSERT_EQ(con.size(), kSummary + 42 * kPerFix);
  const float een[4] = {1.00f / 4.42f, 1.40f / 4.02f, 1.00f / 4.42f, 0.0f};
  for (std::size_t k = 0; k < kSummary; ++k) {
    const char* lead = k < 41        ? "  The speed is; "
                       : k < 41 + 42 ? "  The drop in pressure is; "
                       : k < 41 + 84 ? "  The profile parameter is; "
                                     : "  The hard coded values are; ";
    ASSERT_EQ(con[k].rfind(lead, 0), 0u) << k << ": " << con[k];
  }
  EXPECT_EQ(con[0], "  The speed is; 5.0");
  EXPECT_EQ(con[41], "  The drop in pressure is; 91.0");
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(numbers(con[41 + 42 + i].substr(27)).at(0), een[i], 1e-6f) << i;
  EXPECT_EQ(con[41 + 42], "  The profile parameter is; 0.22624435");
  EXPECT_EQ(con[kSummary - 1], "  The hard coded values are; 0.0011 0.00004 1000.0");
  for (int i = 0; i < 42; ++i) {
    const std::size_t k = kSummary + i * kPerFix;
    SCOPED_TRACE(i);
    EXPECT_EQ(con[k], " CALL BLMODEL " + t[i].day + t[i].hour);
    EXPECT_EQ(con[k + 1].rfind(" delp ", 0), 0u);
    EXPECT_EQ(con[k + 2].rfind(" rmax ", 0), 0u);
    EXPECT_EQ(con[k + 3].rfind(" b ", 0), 0u);
    EXPECT_EQ(con[k + 4].rfind("  vmax = ", 0), 0u);
    EXPECT_EQ(con[k + 6], con[k + 4]);
    EXPECT_EQ(con[k + 7], " file " + in_file(t[i]).substr(0, 12) + " opened ");
  }
  // The first fix: 91 mbar drop, rmax 19310 m, latitude from the first coordinate field.
  EXPECT_EQ(con[kSummary + 1], " delp 91.0");
  EXPECT_EQ(con[kSummary + 2], " rmax 19.31");
  EXPECT_NEAR(numbers(con[kSummary + 3].substr(3)).at(0), 0.606f, 0.001f);
  const float vmax = numbers(con[kSummary + 4].substr(9)).at(0);
  EXPECT_NEAR(vmax, 53.7f, 0.05f);
  EXPECT_EQ(numbers(con[kSummary + 5]),
            (std::vector<float>{19310.0f, 91.0f, 5.0f, 25.5f, 0.0011f, 0.00004f, 1000.0f, een[0]}));
  EXPECT_EQ(numbers(con[kSummary + 2 * kPerFix + 5]).at(7), een[0]);  // no flag
  EXPECT_EQ(numbers(con[kSummary + 3 * kPerFix + 5]).at(7), 0.0f);    // no hb

  // out.dat: the header and fixes 1 to 41.
  const auto sum = lines(r.file("out.dat"));
  ASSERT_EQ(sum.size(), 42u);
  EXPECT_EQ(sum[0], " rm(i),dp(i),cc(i),ee(i),ff(i),bl(i),een(i)");
  EXPECT_EQ(sum[1], " 19.31 91.0 5.0 0.0011 0.00004 1000.0 0.22624435");
  for (std::size_t k = 1; k < sum.size(); ++k) {
    const auto n = numbers(sum[k]);
    ASSERT_EQ(n.size(), 7u) << sum[k];
    EXPECT_NE(sum[k].find(" 0.00004 "), std::string::npos) << sum[k];
    EXPECT_NEAR(n[6], een[(k - 1) % 4], 1e-6f) << sum[k];
  }

  // vortex.dat: the blocks of all 42 fixes, one after another.
  const auto v = lines(r.file("vortex.dat"));
  ASSERT_EQ(v.size(), 42u * (4 * 5 + 5 * 90));
  std::vector<std::string> block;  // block[k]: the rows of fix k (all its diagnostics)
  int headers = 0;
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (v[k].rfind(" time step", 0) == 0) {
      if (headers++ % 4 == 0) block.emplace_back();
    } else if (!v[k].empty()) {
      ASSERT_EQ(v[k].size(), 124u) << k;
      block.back() += v[k] + "\n";
    }
  }
  EXPECT_EQ(headers, 42 * 4);
  ASSERT_EQ(block.size(), 42u);
  for (const auto& b : block) {
    const auto rows = lines(b);
    ASSERT_EQ(rows.size(), 450u);
    // Grid step 2000 m; the outermost radius of the first kind is about 22.7 rmax (dr 0.104).
    EXPECT_EQ(rows[0].substr(5, 10), " 0.200E+04");
  }
  EXPECT_NEAR(numbers(lines(block[0])[89]).at(1), 22.7f * 19310.0f, 1000.0f);
  // Each fix fits the profile anew: another profile value gives another initial wind, and
  // nothing carries over to the next fix of the first kind.
  EXPECT_NE(block[0].substr(0, 90 * 125), block[1].substr(0, 90 * 125));
  EXPECT_EQ(block[0], block[4]);
  EXPECT_EQ(block[1], block[5]);

  // Harmonic wind files: 272 records; the shared name holds the last fix's run.
  for (const Rec& f : t) EXPECT_EQ(lines(r.file(in_file(f))).size(), 272u) << in_file(f);
  const auto first = numbers(lines(r.file(in_file(t[0])))[0]);
  EXPECT_EQ(first, (std::vector<float>{19.31f, 5.0f, 25.5f, 91.0f, vmax}));
  EXPECT_EQ(numbers(lines(r.file(in_file(t[41])))[0]).at(0), 30.0f);
}

// The same run done one fix after another from the model library: console, out.dat, vortex.dat
// and every harmonic wind file must be the same, byte for byte.
class Reference final : public legacy::Sink {
 public:
  std::string console, vortex, harmonic;
  std::map<std::string, std::string> files;
  void put(int unit, std::string_view t, int) override {
    (unit == console_unit ? console : unit == vortex_unit ? vortex : harmonic).append(t);
  }
  void line(std::initializer_list<recordio::Out> items) {
    recordio::render_free(console, std::span<const recordio::Out>(items.begin(), items.size()));
  }

 private:
  static constexpr int console_unit = legacy::Sink::console, vortex_unit = legacy::Sink::vortex;
};

TEST(Slabtrack, SameOutputAsOneFixAtATime) {
  const std::string input = slurp(fs::path(EXAMPLES_DIR) / "model_input.txt");
  const auto recs = lines(input);
  ASSERT_GE(recs.size(), 42u);
  Reference ref;
  std::string out_dat;
  recordio::render_free(out_dat,
                        std::vector<recordio::Out>{"rm(i),dp(i),cc(i),ee(i),ff(i),bl(i),een(i)"});
  struct Fix {
    std::string day, hour;
    float lat, rm, dp, en;
  };
  std::vector<Fix> fixes;
  for (int i = 0; i < 42; ++i) {
    const std::string& l = recs[i];
    const float hb = std::stof(l.substr(53, 4));
    fixes.push_back({l.substr(9, 4), l.substr(15, 2), std::stof(l.substr(22, 5)),
                     std::stof(l.substr(46, 5)), 1013.0f - std::stof(l.substr(37, 6)),
                     hb / (5.42f - hb)});
  }
  for (int i = 0; i < 41; ++i) ref.line({" The speed is; ", 5.0f});
  for (const Fix& f : fixes) ref.line({" The drop in pressure is; ", f.dp});
  for (const Fix& f : fixes) ref.line({" The profile parameter is; ", f.en});
  for (int i = 0; i < 42; ++i)
    ref.line({" The hard coded values are; ", 0.0011f, 0.00004f, 1000.0f});
  for (int i = 0; i < 41; ++i) {
    const Fix& f = fixes[i];
    recordio::render_free(out_dat, std::vector<recordio::Out>{f.rm, f.dp, 5.0f, 0.0011f, 0.00004f,
                                                              1000.0f, f.en});
  }
  for (const Fix& f : fixes) {
    model::StormInput storm;
    storm.rmax_m = 1000.0f * f.rm;
    storm.pressure_drop_mbar = f.dp;
    storm.translation_ms = 5.0f;
    storm.latitude_deg = f.lat;
    storm.drag = {0.0011f, 0.00004f};
    storm.depth_m = 1000.0f;
    storm.profile_exponent = f.en;
    const std::string name = "Cyclar_" + f.day + "_" + f.hour + ".in";
    ref.line({"CALL BLMODEL ", std::string_view(f.day), std::string_view(f.hour)});
    const float cor = model::coriolis(f.lat);
    const model::MaxWind w = model::max_wind(f.dp, storm.rmax_m / 1000.0f, cor, 1.14f);
    legacy::echo_max_wind(ref, legacy::MaxWindEcho::track, f.dp, storm.rmax_m / 1000.0f, w);
    ref.line({storm.rmax_m, f.dp, 5.0f, f.lat, 0.0011f, 0.00004f, 1000.0f, f.en});
    ref.line({" vmax = ", w.vmax});
    legacy::write_harmonic_header(ref, storm, w.vmax);
    legacy::RunRecords records(ref, legacy::Trace::none);
    const model::StormField field = model::run(storm, {2000.0f, 3000, 10.0f, 1.14f}, &records);
    ASSERT_TRUE(field.outcome.finite);
    recordio::Text<19> name19;
    name19.assign(name);
    legacy::write_opened_line(ref, name19);
    legacy::write_harmonic_winds(ref, field.winds);
    ref.files[name] = std::move(ref.harmonic);
    ref.harmonic.clear();
  }

  const Ran r = run(input, [](const fs::path&) {});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == ref.console);
  EXPECT_TRUE(r.file("out.dat") == out_dat);
  EXPECT_TRUE(r.file("vortex.dat") == ref.vortex);
  for (const auto& [name, content] : ref.files) EXPECT_TRUE(r.file(name) == content) << name;
  EXPECT_EQ(r.files().size(), kLogs.size() + 2 + ref.files.size());
}

TEST(Slabtrack, RefusesTracksBeforeAnyOutput) {
  struct Case {
    std::string what;
    std::string input;  // model_input.txt; empty: none
    std::string err;    // the whole diagnostic, or its start when it ends in "..."
  };
  const auto with = [](int k, auto change) {
    std::vector<Rec> t = track();
    change(t[k]);
    std::string s;
    for (const Rec& r : t) s += text(r) + "\n";
    return s;
  };
  std::string short_track;
  for (const Rec& r : track()) short_track += text(r) + "\n";
  short_track.erase(short_track.rfind('\n', short_track.size() - 2) + 1);
  const Case cases[] = {
      {"missing track file", "",
       "slabtrack: model_input.txt, record 0: cannot open for reading..."},
      {"41 records", short_track, "slabtrack: model_input.txt, record 42: end of file"},
      {"malformed pressure", with(6, [](Rec& r) { r.prs = "9x2.0"; }),
       "slabtrack: model_input.txt, record 7: malformed number '9x2.0' for F6.2"},
      {"negative rm", with(6, [](Rec& r) { r.rm = "-3.00"; }),
       "slabtrack: model_input.txt, record 7: radius of maximum winds rm is not positive (-3.0 "
       "km): "
       "the model has no finite result"},
      {"blank rm", with(41, [](Rec& r) { r.rm = ""; }),
       "slabtrack: model_input.txt, record 42: radius of maximum winds rm is not positive (0.0 "
       "km)..."},
      {"hb 5.42", with(0, [](Rec& r) { r.hb = "5.42"; }),
       "slabtrack: model_input.txt, record 1: profile value hb 5.42 gives an infinite profile "
       "exponent hb / (5.42 - hb)"},
      {"day not digits", with(4, [](Rec& r) { r.day = "08a7"; }),
       "slabtrack: model_input.txt, record 5: day '08a7' is not a number"},
      {"hour not digits", with(9, [](Rec& r) { r.hour = "1x"; }),
       "slabtrack: model_input.txt, record 10: hour '1x' is not a number"},
      {"NUL byte in the day",
       with(2,
            [](Rec& r) {
              r.day = std::string(
                  "08\0"
                  "7",
                  4);
            }),
       "slabtrack: model_input.txt, record 3: day '08^@7' is not a number"},
      {"pressure above the root", with(19, [](Rec& r) { r.prs = "3013.0"; }),
       "slabtrack: model_input.txt, record 20: pressure prs 3013.0 mbar (drop -2000.0 mbar) gives "
       "no finite maximum wind at latitude 25.5: the model has no finite result"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran r = run(c.input, [](const fs::path&) {});
    EXPECT_EQ(r.status, 1);
    const auto err = lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    if (c.err.ends_with("..."))
      EXPECT_EQ(err[0].rfind(c.err.substr(0, c.err.size() - 3), 0), 0u) << err[0];
    else EXPECT_EQ(err[0], c.err);
    EXPECT_EQ(r.out, "");
    std::set<std::string> logs = kLogs;
    if (c.input.empty()) logs.erase("model_input.txt");
    EXPECT_EQ(r.files(), logs);
  }
}

TEST(Slabtrack, NonFiniteFixRunsTheRestAndFailsAtTheEnd) {
  // Profile exponent 1 (hb 2.71): the outer vortex has no relative vorticity and the run
  // breaks down within a few iterations. No pressure drop: the maximum wind is 0 and the initial
  // inflow has no finite value.
  std::vector<Rec> t = track();
  t[3].hb = "2.71";
  t[20].prs = "1013.0";
  const Ran r = run(t);
  EXPECT_EQ(r.status, 1);
  const auto err = lines(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_EQ(err[0].rfind("slabtrack: model_input.txt, record 4: fix " + t[3].day + " " + t[3].hour +
                             ": model run became non-finite at iteration ",
                         0),
            0u)
      << err[0];
  EXPECT_TRUE(err[0].ends_with("; record 21 as well")) << err[0];
  EXPECT_EQ(err[0].find("initial state"), std::string::npos) << err[0];
  // Every fix ran and every file is complete.
  const auto con = lines(r.out);
  ASSERT_EQ(con.size(), kSummary + 42 * kPerFix);
  EXPECT_EQ(con[41 + 42 + 3], "  The profile parameter is; 1.0");
  EXPECT_EQ(lines(r.file("out.dat")).size(), 42u);
  EXPECT_EQ(lines(r.file("vortex.dat")).size(), 42u * (4 * 5 + 5 * 90));
  for (const Rec& f : t) EXPECT_EQ(lines(r.file(in_file(f))).size(), 272u) << in_file(f);
}

TEST(Slabtrack, WriteFailureLeavesEarlierFilesComplete) {
  // The harmonic wind file of fix 10 cannot be created: a directory has its name.
  const std::vector<Rec> t = track();
  std::string input;
  for (const Rec& f : t) input += text(f) + "\n";
  const Ran r = run(input, [&](const fs::path& d) { fs::create_directory(d / in_file(t[9])); });
  EXPECT_EQ(r.status, 1);
  const auto err = lines(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_EQ(err[0].rfind("slabtrack: " + in_file(t[9]) + ", record 0: ", 0), 0u) << err[0];
  EXPECT_EQ(lines(r.out).size(), kSummary + 9 * kPerFix + 7);
  EXPECT_EQ(lines(r.file("out.dat")).size(), 42u);
  EXPECT_EQ(lines(r.file("vortex.dat")).size(), 9u * (4 * 5 + 5 * 90));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(lines(r.file(in_file(t[i]))).size(), 272u) << i;
  EXPECT_FALSE(r.exists(in_file(t[10])));
}

}  // namespace
