// A model run and the records rendered from it: file layouts, boundary behaviour, the non-finite
// outcome, value semantics across threads, and vectorised against scalar evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "legacy/model_records.hpp"
#include "model/model.hpp"
#include "tests/model/params.hpp"
#include "tests/text.hpp"

namespace {

using ttext::lines;
using ttext::numbers;

using mtest::Params;

struct Result {
  model::StormField field;
  legacy::BufferSink sink;
  const model::Field& uu() const { return field.winds.uu; }
  const model::Field& vv() const { return field.winds.vv; }
};

// The run with the records a model program writes: vortex.dat, the console trace, the closing
// line and harmonic records 2 to 272.
void run_model(const Params& p, Result& out) {
  legacy::RunRecords records(out.sink, p.trace);
  out.field = model::run(mtest::storm(p), mtest::numerics(p), &records);
  legacy::write_opened_line(out.sink, recordio::Text<19>("abcdefghijklmnop.in"));
  legacy::write_harmonic_winds(out.sink, out.field.winds);
}

TEST(ModelRun, VortexAndHarmonicLayouts) {
  struct Case {
    int itm, headers, blocks;
  };
  for (const Case c : {Case{3000, 4, 5}, Case{9000, 10, 11}}) {
    SCOPED_TRACE(c.itm);
    Params p;
    p.itm = c.itm;
    Result r;
    run_model(p, r);
    EXPECT_TRUE(r.field.outcome.finite);
    const auto& vortex = r.sink.buf(legacy::Sink::vortex);
    const auto v = lines(vortex.text);
    EXPECT_EQ(vortex.records, 5 * c.headers + 90 * c.blocks);
    ASSERT_EQ(static_cast<int>(v.size()), vortex.records);
    int headers = 0, rows = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i].rfind(" time step", 0) == 0) {
        ++headers;
        EXPECT_TRUE(v[i - 1].empty() && v[i - 2].empty() && v[i + 1].empty() && v[i + 2].empty());
      } else if (!v[i].empty()) {
        ++rows;
        EXPECT_EQ(v[i].size(), 124u) << v[i];
      }
    }
    EXPECT_EQ(headers, c.headers);
    EXPECT_EQ(rows, 90 * c.blocks);
    EXPECT_EQ(v[2], " time step    1");
    EXPECT_EQ(v[5].substr(0, 5), "    1");
    // The last iteration's rows follow those of iteration itm without a header of their own.
    EXPECT_EQ(v[v.size() - 91].substr(0, 5), "   90");
    EXPECT_EQ(v[v.size() - 90].substr(0, 5), "    1");

    const auto& harm = r.sink.buf(legacy::Sink::harmonic);
    const auto h = lines(harm.text);
    ASSERT_EQ(h.size(), 271u);
    EXPECT_EQ(harm.records, 271);
    EXPECT_EQ(numbers(h[0]), (std::vector<float>{1, 0, 0}));  // the centre keeps 0, 0
    for (int j = 1; j <= 91; ++j) {
      const auto n = numbers(h[j - 1]);
      ASSERT_EQ(n.size(), 3u);
      EXPECT_EQ(n[0], j);
      EXPECT_EQ(n[1], r.uu()[j]);  // free format reads back exactly
      EXPECT_EQ(n[2], r.vv()[j]);
    }
    for (int i = 91; i < 271; ++i) {
      const auto n = numbers(h[i]);
      ASSERT_EQ(n.size(), 5u);
      EXPECT_EQ(n[0], (i - 91) % 90 + 2);
    }
    // Console: the closing message with the first 12 characters of the name.
    EXPECT_EQ(r.sink.buf(legacy::Sink::console).text, " file abcdefghijkl opened \n");
  }
}

TEST(ModelRun, FirstDiagnosticsShowTheFirstGuess) {
  Params p;
  Result r;
  run_model(p, r);
  const auto v = lines(r.sink.buf(legacy::Sink::vortex).text);
  // Iteration 1, radius index 10 (30 km): v1 = vv, no wavenumber-2 wind and its phases at 0.
  const std::string& row = v[5 + 9];
  EXPECT_EQ(row.substr(0, 15), "   10 0.300E+05");
  EXPECT_EQ(row.substr(15, 7), row.substr(22, 7));
  EXPECT_EQ(row.substr(90), " 0.000E+00    0.0 0.000E+00    0.0");
  EXPECT_NE(row.substr(50, 10), " 0.000E+00");  // wavenumber-1 wind of the first guess
}

TEST(ModelRun, AxisymmetricStormKeepsNoHarmonics) {
  Params p;
  p.c = 0;
  Result r;
  run_model(p, r);
  EXPECT_TRUE(r.field.outcome.finite);
  const auto h = lines(r.sink.buf(legacy::Sink::harmonic).text);
  for (int i = 91; i < 271; ++i) {
    const auto n = numbers(h[i]);
    for (int k = 1; k < 5; ++k) EXPECT_EQ(n[k], 0.0f) << h[i];
  }
  EXPECT_EQ(r.uu()[1], 0.0f);
  EXPECT_EQ(r.vv()[1], 0.0f);
}

TEST(ModelRun, SaneSteadyWind) {
  // Track program constants on a sample fix and a slabrun example.
  struct Case {
    float k, rho, rmax, delp, alat, en, dt;
    int jmax;  // index of the radius of maximum winds
  };
  const Case cases[] = {{3000, 1.23f, 30000, 50, 25, 0.5f, 20.0f, 11},
                        {2000, 1.14f, 18520, 71, 29.1f, 1.40f / 4.02f, 10.0f, 10},
                        {5000, 1.14f, 30000, 50, 25, 0.5f, 50.0f, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rmax);
    Params p;
    p.k = c.k;
    p.rho = c.rho;
    p.rmax = c.rmax;
    p.delp = c.delp;
    p.alat = c.alat;
    p.en = c.en;
    p.dt = c.dt;
    Result r;
    run_model(p, r);
    EXPECT_TRUE(r.field.outcome.finite);
    float peak = 0;
    for (float v : r.vv()) peak = std::max(peak, v);
    EXPECT_GT(peak, 0.8f * r.field.vmax);
    EXPECT_LT(peak, 1.1f * r.field.vmax);
    for (int j = c.jmax - 2; j <= c.jmax + 2; ++j) EXPECT_LT(r.uu()[j], 0.0f) << j;
  }
}

TEST(ModelRun, UnstableStepIsReportedWithItsFirstIterationAndRadius) {
  Params p;
  p.dt = 30.0f;
  p.trace = legacy::Trace::corrector;
  Result r;
  run_model(p, r);
  EXPECT_FALSE(r.field.outcome.finite);
  EXPECT_GT(r.field.outcome.iteration, 1);
  EXPECT_LT(r.field.outcome.iteration, 150);
  EXPECT_EQ(r.field.outcome.j, 2);
  // The run still completes every iteration and every record.
  EXPECT_EQ(r.sink.buf(legacy::Sink::harmonic).records, 271);
  EXPECT_EQ(r.sink.buf(legacy::Sink::vortex).records, 5 * 4 + 90 * 5);
  EXPECT_EQ(r.sink.buf(legacy::Sink::console).records, 1499 * 90 + 1);
  const std::string msg = legacy::nonfinite_message(r.field);
  EXPECT_NE(msg.find("iteration " + std::to_string(r.field.outcome.iteration)), std::string::npos)
      << msg;
  EXPECT_NE(msg.find("radius index 2 (3.0 km"), std::string::npos) << msg;
  // With a stable step the same storm stays finite.
  Params q;
  Result s;
  run_model(q, s);
  EXPECT_TRUE(s.field.outcome.finite);
}

TEST(ModelRun, SouthernStormSaysSoWhenItTurnsNonFinite) {
  // The model has no finite result south of the equator; its diagnostic blames the hemisphere,
  // not the time step. The same storm at 20 N stays finite.
  Params p;
  p.k = 5000;
  p.rmax = 40000;
  p.delp = 60;
  p.c = 7;
  p.alat = -20;
  p.dt = 50.0f;
  Result south, north;
  run_model(p, south);
  ASSERT_FALSE(south.field.outcome.finite);
  const std::string msg = legacy::nonfinite_message(south.field);
  EXPECT_NE(msg.find("southern hemisphere (latitude -20.0)"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("time step"), std::string::npos) << msg;
  p.alat = 20;
  run_model(p, north);
  EXPECT_TRUE(north.field.outcome.finite);
}

TEST(ModelRun, ProfileExponentNearOneIsNonFinite) {
  Params p;
  p.en = 1.0f;
  Result r;
  run_model(p, r);
  EXPECT_FALSE(r.field.outcome.finite);
}

TEST(ModelRun, TraceLinesOfTheFirstBuild) {
  Params p;
  p.itm = 6;
  p.trace = legacy::Trace::matsuno;
  Result r;
  run_model(p, r);
  const auto con = lines(r.sink.buf(legacy::Sink::console).text);
  // 7 iterations with a line A each; correctors 2 and 4 with 90 lines B each; the closing line.
  ASSERT_EQ(con.size(), 7u + 2 * 90 + 1);
  EXPECT_EQ(con[0].rfind(" way before matsuno--- ", 0), 0u) << con[0];
  EXPECT_NE(con[0].find(" and it&j is 1 91"), std::string::npos) << con[0];
  EXPECT_EQ(con[2].rfind(" after matsuno--- ", 0), 0u) << con[2];
  EXPECT_NE(con[2].find(" and it&j is 2 2"), std::string::npos) << con[2];
  EXPECT_EQ(numbers(con[0].substr(22, con[0].find(" and") - 22)).size(), 20u);
}

TEST(ModelRun, RunsOnThreadsMatchRunsInSequence) {
  Params a, b;
  b.rmax = 40000;
  b.c = 7;
  b.alat = -20;
  Result seq_a, seq_b, par_a, par_b;
  run_model(a, seq_a);
  run_model(b, seq_b);
  std::thread ta([&] { run_model(a, par_a); });
  std::thread tb([&] { run_model(b, par_b); });
  ta.join();
  tb.join();
  for (int unit : {legacy::Sink::console, legacy::Sink::vortex, legacy::Sink::harmonic}) {
    EXPECT_EQ(par_a.sink.buf(unit).text, seq_a.sink.buf(unit).text);
    EXPECT_EQ(par_b.sink.buf(unit).text, seq_b.sink.buf(unit).text);
  }
  EXPECT_NE(seq_a.sink.buf(legacy::Sink::harmonic).text,
            seq_b.sink.buf(legacy::Sink::harmonic).text);
}

std::string capture(const char* exe) {
  std::string out;
  std::FILE* p = popen(exe, "r");
  if (p == nullptr) return out;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  return out;
}

TEST(ModelRun, VectorisedRunsEqualScalarRunsBitForBit) {
  const std::string vec = capture(MODEL_DUMP);
  const std::string sca = capture(MODEL_DUMP_SCALAR);
  ASSERT_GT(vec.size(), 100000u);
  EXPECT_NE(vec.find("== build 2 finite 0"), std::string::npos);
  EXPECT_NE(vec.find("== build 1 finite 1"), std::string::npos);
  ASSERT_EQ(vec.size(), sca.size());
  EXPECT_TRUE(vec == sca) << "first difference at byte "
                          << std::mismatch(vec.begin(), vec.end(), sca.begin()).first - vec.begin();
}

}  // namespace
