// One model run with the track program's constants (2000 m grid step, 3000 iterations, 10 s
// step, density 1.14) on the first fix of the sample track: initial state, first guess, the
// iterations, diagnostics rows and the harmonic records, written to an in-memory sink.
#include <benchmark/benchmark.h>

#include "model/model.hpp"

namespace {

class NullSink final : public model::Sink {
 public:
  void put(int, std::string_view text, int) override { bytes += text.size(); }
  void close(int) override {}
  std::size_t bytes = 0;
};

void BM_ModelRun(benchmark::State& state) {
  model::Run base;
  base.a.rmax = 166.7f * 1000.0f;
  base.a.c = 5.0f;
  base.a.alat = 20.8f;
  base.drag = {0.0011f, 0.00004f};
  base.bac = {1000.0f, 0.80f / (5.42f - 0.80f), 1013.0f - 1006.0f};
  base.files.outfil.assign("Cyclar_0826_12.in");
  const float f = model::coriolis(base.a.alat);
  base.a.vmax = model::vgbal(base.bac.delp, base.a.rmax / 1000.0f, f, 1.14f);
  base.a.dr = 2000.0f / base.a.rmax;
  base.a.f0 = f;
  const model::Solver solver{3000, 10.0f, model::Trace::none};
  NullSink sink;
  for (auto _ : state) {
    model::Run run = base;
    model::Field uu{}, vv{};
    model::initial_state(run, uu, vv);
    const model::Outcome o = model::blayer(run, uu, vv, model::jj, run.bac.xh, solver, sink);
    benchmark::DoNotOptimize(o);
    benchmark::DoNotOptimize(uu);
  }
}
BENCHMARK(BM_ModelRun)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
