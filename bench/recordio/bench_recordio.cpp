// Record layer throughput: the 80-column pseudo-observation record rendered in memory and
// written to a file through a unit, and free-format reals.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "recordio/recordio.hpp"

namespace {

constexpr recordio::Format kObs{
    "(I2,1X,F7.0,1X,I4,'00',1X,2(F7.3,1X),3(F6.1,1X),F7.1,2(F6.1,1X),A4)"};

struct Point {
  float lat, lon, u, v, p, t, z, q;
};

std::vector<Point> points() {
  std::mt19937 g(7);
  std::uniform_real_distribution<float> lat(10.0f, 40.0f), lon(60.0f, 100.0f), w(-60.0f, 60.0f);
  std::vector<Point> pts(4096);
  for (Point& p : pts) p = {lat(g), lon(g), w(g), w(g), 1000.0f + w(g), w(g), w(g) * 10.0f, w(g)};
  return pts;
}

void render_obs(std::string& out, const Point& p, int i) {
  const recordio::Out items[] = {13,  920824.0f, i % 2400, p.lat, p.lon, p.u,
                                 p.v, p.t,       p.p,      p.z,   p.q,   "lsm0"};
  recordio::render_formatted(out, kObs, items);
}

void BM_RenderObservation(benchmark::State& st) {
  const auto pts = points();
  std::string out;
  out.reserve(1 << 20);
  int i = 0;
  for (auto _ : st) {
    if (out.size() > (1 << 20) - 100) out.clear();
    render_obs(out, pts[i & 4095], i);
    ++i;
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_RenderObservation);

void BM_WriteObservationFile(benchmark::State& st) {
  const auto pts = points();
  char name[] = "/tmp/bench_recordio_XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  {
    recordio::Units u("bench_recordio");
    u.open(3, name, recordio::Status::unknown);
    int i = 0;
    for (auto _ : st) {
      const Point& p = pts[i & 4095];
      recordio::write_formatted(u, 3, kObs,
                                {13, 920824.0f, i % 2400, p.lat, p.lon, p.u, p.v, p.t, p.p, p.z,
                                 p.q, "lsm0"});
      ++i;
    }
    u.close(3);
  }
  std::remove(name);
  st.SetItemsProcessed(st.iterations());
  st.SetBytesProcessed(st.iterations() * 81);
}
BENCHMARK(BM_WriteObservationFile);

// One million records into one file, as trackobs writes them: the figure to keep under 1 s.
void BM_WriteMillionObservations(benchmark::State& st) {
  const auto pts = points();
  char name[] = "/tmp/bench_recordio_XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  for (auto _ : st) {
    recordio::Units u("bench_recordio");
    u.open(3, name, recordio::Status::unknown);
    for (int i = 0; i < 1000000; ++i) {
      const Point& p = pts[i & 4095];
      recordio::write_formatted(u, 3, kObs,
                                {13, 920824.0f, i % 2400, p.lat, p.lon, p.u, p.v, p.t, p.p, p.z,
                                 p.q, "lsm0"});
    }
    u.close(3);
  }
  std::remove(name);
  st.SetItemsProcessed(st.iterations() * 1000000);
}
BENCHMARK(BM_WriteMillionObservations)->Unit(benchmark::kMillisecond)->Iterations(3);

// A free-format record of five reals (a harmonic wind file row).
void BM_RenderFreeReals(benchmark::State& st) {
  std::mt19937 g(11);
  std::uniform_real_distribution<float> d(-80.0f, 80.0f);
  std::vector<float> v(4096);
  for (float& x : v) x = d(g);
  std::string out;
  out.reserve(1 << 20);
  std::size_t i = 0;
  for (auto _ : st) {
    if (out.size() > (1 << 20) - 200) out.clear();
    const recordio::Out items[] = {v[i & 4095], v[(i + 1) & 4095], v[(i + 2) & 4095],
                                   v[(i + 3) & 4095], v[(i + 4) & 4095]};
    recordio::render_free(out, items);
    i += 5;
  }
  st.SetItemsProcessed(st.iterations() * 5);
}
BENCHMARK(BM_RenderFreeReals);

}  // namespace

BENCHMARK_MAIN();
