// Per-fix costs of the mapping programs: the polar-grid sweep, writing its records, and the
// evaluation of the zip-code points.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "legacy/obs_record.hpp"
#include "legacy/track.hpp"
#include "mapping/wind.hpp"
#include "tests/mapping/fixture.hpp"

namespace {

// One fix of trackobs without the reading: 4968 points (rmax = 100 km).
void BM_Sweep(benchmark::State& state) {
  const mapping::HarmonicWind h = mapping::testing::synthetic_wind(100.0f, 6.0f);
  auto s = std::make_unique<mapping::Sweep>();
  for (auto _ : state) {
    mapping::sweep(h, 2.0f, 25.0f, 80.0f, 275.0f, mapping::Translation::added, *s);
    benchmark::DoNotOptimize(s->p[s->n - 1]);
  }
  state.SetItemsProcessed(state.iterations() * s->n);
}
BENCHMARK(BM_Sweep);

// The records of one sweep written through a unit to a file.
void BM_SweepRecords(benchmark::State& state) {
  const mapping::HarmonicWind h = mapping::testing::synthetic_wind(100.0f, 6.0f);
  auto s = std::make_unique<mapping::Sweep>();
  mapping::sweep(h, 2.0f, 25.0f, 80.0f, 275.0f, mapping::Translation::added, *s);
  recordio::Units u("bench");
  const std::string name = "/tmp/bench_mapping_records.out";
  for (auto _ : state) {
    u.open(3, name, recordio::Status::unknown);
    for (int k = 0; k < s->n; ++k) legacy::write_trackobs_obs(u, 3, 230830.0f, 1200, s->p[k]);
    u.close(3);
  }
  std::remove(name.c_str());
  state.SetItemsProcessed(state.iterations() * s->n);
}
BENCHMARK(BM_SweepRecords);

// One fix of zipwind without the output: 1470 points around the storm.
void BM_ZipPoints(benchmark::State& state) {
  const mapping::HarmonicWind h = mapping::testing::synthetic_wind(30.0f, 6.0f);
  const mapping::ReaderGrid g(2.0f, 30.0f);
  legacy::ZipTable zt;
  for (int k = 0; k < legacy::nzip; ++k) {
    zt.zlat[k] = 24.5f + 0.004f * static_cast<float>(k % 40);
    zt.zlon[k] = -80.5f - 0.004f * static_cast<float>(k / 40);
  }
  for (auto _ : state) {
    int reported = 0;
    for (int k = 0; k < legacy::nzip; ++k)
      reported += mapping::zip_point(h, g, 24.6f, 80.6f, 275.0f, zt.zlat[k], zt.zlon[k]).reported;
    benchmark::DoNotOptimize(reported);
  }
  state.SetItemsProcessed(state.iterations() * legacy::nzip);
}
BENCHMARK(BM_ZipPoints);

}  // namespace

BENCHMARK_MAIN();
