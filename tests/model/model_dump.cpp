// Writes several complete model runs to standard output: every console, vortex.dat and harmonic
// wind file record, the outcome, and the bit patterns of the final mean wind. Built twice, against
// the vectorised model library and against a scalar build of the same sources.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "legacy/model_records.hpp"
#include "model/model.hpp"
#include "tests/model/params.hpp"

namespace {

struct Case {
  const char* name;
  mtest::Params p;
};

void run_case(const Case& cs) {
  const mtest::Params& p = cs.p;
  const model::StormInput s = mtest::storm(p);
  legacy::BufferSink sink;
  const float rkm = p.rmax / 1000.0f;
  const model::MaxWind w = model::max_wind(p.delp, rkm, model::coriolis(p.alat), p.rho);
  legacy::echo_max_wind(sink, legacy::MaxWindEcho::track, p.delp, rkm, w);
  legacy::write_harmonic_header(sink, s, w.vmax);
  legacy::RunRecords records(sink, p.trace);
  const model::StormField field = model::run(s, mtest::numerics(p), &records);
  legacy::write_opened_line(sink, recordio::Text<19>("dump.in"));
  legacy::write_harmonic_winds(sink, field.winds);
  const model::Outcome& o = field.outcome;
  std::printf("== %s finite %d it %d j %d\n", cs.name, o.finite, o.iteration, o.j);
  for (int unit : {legacy::Sink::console, legacy::Sink::vortex, legacy::Sink::harmonic}) {
    const auto& b = sink.buf(unit);
    std::printf("-- unit %d, %d records\n", unit, b.records);
    std::fwrite(b.text.data(), 1, b.text.size(), stdout);
  }
  // Bit patterns of the final mean wind; a NaN is shown as such, since the sign and payload of a
  // NaN carry no result (vector and scalar instructions may propagate them differently).
  auto bits = [](float v) -> unsigned {
    return std::isnan(v) ? 0x7fc00000u : std::bit_cast<std::uint32_t>(v);
  };
  for (int j = 1; j <= model::grid_points; ++j)
    std::printf("%08x %08x\n", bits(field.winds.uu[j]), bits(field.winds.vv[j]));
}

}  // namespace

int main() {
  using legacy::Trace;
  const Case cases[] = {
      {"track fix 1",
       {2000, 1.14f, 166700, 7, 5, 20.8f, 0.0011f, 0.00004f, 1000, 0.8f / 4.62f, 3000, 10.0f,
        Trace::none}},
      {"intense small storm",
       {2000, 1.14f, 18520, 71, 5, 29.1f, 0.0011f, 0.00004f, 1000, 1.40f / 4.02f, 3000, 10.0f,
        Trace::none}},
      {"build 1",
       {3000, 1.23f, 30000, 50, 5, 25, 0.0011f, 0.00004f, 1000, 0.5f, 9000, 20.0f, Trace::none}},
      {"build 1 traced",
       {3000, 1.23f, 30000, 50, 5, 25, 0.0011f, 0.00004f, 1000, 0.5f, 20, 20.0f, Trace::matsuno}},
      {"build 2",
       {3000, 1.23f, 30000, 50, 5, 25, 0.0011f, 0.00004f, 1000, 0.5f, 3000, 30.0f,
        Trace::corrector}},
      {"build 5 south",
       {5000, 1.14f, 40000, 60, 7, -20, 0.0015f, 0.00002f, 800, 0.6f, 3000, 50.0f, Trace::none}},
  };
  for (const Case& cs : cases) run_case(cs);
  return 0;
}
