// One model run with the track program's constants (2000 m grid step, 3000 iterations, 10 s
// step, density 1.14) on the first fix of the sample track: initial state, first guess and the
// iterations, with and without the records a model program renders while it runs.
#include <benchmark/benchmark.h>

#include "legacy/model_records.hpp"
#include "model/model.hpp"

namespace {

class NullSink final : public legacy::Sink {
 public:
  void put(int, std::string_view text, int) override { bytes += text.size(); }
  std::size_t bytes = 0;
};

model::StormInput first_fix() {
  model::StormInput s;
  s.rmax_m = 166.7f * 1000.0f;
  s.pressure_drop_mbar = 1013.0f - 1006.0f;
  s.translation_ms = 5.0f;
  s.latitude_deg = 20.8f;
  s.drag = {0.0011f, 0.00004f};
  s.depth_m = 1000.0f;
  s.profile_exponent = 0.80f / (5.42f - 0.80f);
  return s;
}

constexpr model::Numerics kNumerics{2000.0f, 3000, 10.0f, 1.14f};

void BM_ModelRun(benchmark::State& state) {
  const model::StormInput s = first_fix();
  for (auto _ : state) {
    const model::StormField f = model::run(s, kNumerics);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_ModelRun)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ModelRunWithRecords(benchmark::State& state) {
  const model::StormInput s = first_fix();
  NullSink sink;
  for (auto _ : state) {
    legacy::RunRecords records(sink, legacy::Trace::none);
    const model::StormField f = model::run(s, kNumerics, &records);
    legacy::write_harmonic_winds(sink, f.winds);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_ModelRunWithRecords)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
