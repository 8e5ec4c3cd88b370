// slabrun: runs the boundary-layer model once for one storm whose parameters are typed at the
// console, and writes vortex.dat and the named harmonic wind file.
//
// Five builds from this one source, chosen by SLABRUN_BUILD (1..5); they differ only in the
// constants of the build table below.
#include <string>

#include "legacy/constants.hpp"
#include "legacy/model_records.hpp"
#include "model/model.hpp"
#include "recordio/recordio.hpp"

namespace {

using legacy::MaxWindEcho;
using legacy::Trace;

struct Build {
  model::Numerics numerics;  // grid step (m), iterations, time step (s), density (kg/m^3)
  MaxWindEcho echo;          // console line of the maximum wind computation
  Trace trace;               // per-iteration console lines of the solver
};

constexpr Build kBuilds[] = {
    {{3000.0f, 9000, 20.0f, 1.23f}, MaxWindEcho::none, Trace::matsuno},
    {{3000.0f, 3000, 30.0f, 1.23f}, MaxWindEcho::none, Trace::corrector},
    {{5000.0f, 3000, 50.0f, 1.23f}, MaxWindEcho::result, Trace::none},
    {{5000.0f, 3000, 50.0f, 1.23f}, MaxWindEcho::none, Trace::none},
    {{5000.0f, 3000, 50.0f, 1.14f}, MaxWindEcho::none, Trace::none},
};

#ifndef SLABRUN_BUILD
#error "SLABRUN_BUILD (1..5) selects the build"
#endif
static_assert(SLABRUN_BUILD >= 1 && SLABRUN_BUILD <= 5, "SLABRUN_BUILD is 1..5");
constexpr Build kBuild = kBuilds[SLABRUN_BUILD - 1];
constexpr const char* kProgram = SLABRUN_BUILD == 1   ? "slabrun1"
                                 : SLABRUN_BUILD == 2 ? "slabrun2"
                                 : SLABRUN_BUILD == 3 ? "slabrun3"
                                 : SLABRUN_BUILD == 4 ? "slabrun4"
                                                      : "slabrun5";

using recordio::console_in;
using recordio::console_out;
using recordio::Format;
constexpr Format kAskRmax{"(' enter radius to maximum winds (metres) : ',$)"};
constexpr Format kAskDelp{"(' enter central pressure drop (mbar) : ',$)"};
constexpr Format kAskC{"(' enter translation velocity (m/s) : ',$)"};
constexpr Format kAskLat{"(' enter latitude (degrees) : ',$)"};
constexpr Format kAskDrag{"(' enter drag coefficient parameters: ',$)"};
constexpr Format kAskXh{"(' enter boundary layer height (m): ',$)"};
constexpr Format kAskEn{"(' enter profile parameter, n: ',$)"};
constexpr Format kAskFile{"(' enter output file name: ',$)"};
constexpr Format kFileName{"(A12)"};

// The eight answers of the dialogue, and the console records a refusal names.
struct Answers {
  model::StormInput storm;
  recordio::Text<12> file_name;
  legacy::InputPlaces from;
};

Answers ask(recordio::Units& u) {
  Answers a;
  model::StormInput& s = a.storm;
  // Writes the prompt and reads its answer in free format.
  auto answer = [&u](const recordio::Format& prompt, std::initializer_list<recordio::In> items) {
    recordio::write_formatted(u, console_out, prompt, {});
    recordio::read_free(u, console_in, items);
  };
  answer(kAskRmax, {s.rmax_m});
  a.from.rmax = u.place(console_in);
  answer(kAskDelp, {s.pressure_drop_mbar});
  a.from.pressure_drop = u.place(console_in);
  answer(kAskC, {s.translation_ms});
  answer(kAskLat, {s.latitude_deg});
  answer(kAskDrag, {s.drag.e, s.drag.f});
  answer(kAskXh, {s.depth_m});
  a.from.depth = u.place(console_in);
  answer(kAskEn, {s.profile_exponent});
  recordio::write_formatted(u, console_out, kAskFile, {});
  recordio::read_formatted(u, console_in, kFileName, {a.file_name});
  return a;
}

void slabrun(recordio::Units& u) {
  u.lock_directory(legacy::run_directory);
  const Answers a = ask(u);
  const model::StormInput& storm = a.storm;
  legacy::UnitSink sink(u);

  // The maximum wind, shown; inputs for which the model has no finite result are refused before
  // any file exists.
  const float rkm = storm.rmax_m / 1000.0f;
  const model::MaxWind w =
      model::max_wind(storm.pressure_drop_mbar, rkm, model::coriolis(storm.latitude_deg),
                      kBuild.numerics.density);
  legacy::echo_max_wind(sink, kBuild.echo, storm.pressure_drop_mbar, rkm, w);
  recordio::write_free(u, console_out, {" vmax = ", w.vmax});
  legacy::refuse_inputs(storm.rmax_m, storm.depth_m, w.vmax, a.from);

  u.open(legacy::Sink::vortex, legacy::vortex_file, recordio::Status::unknown);
  u.open(legacy::Sink::harmonic, a.file_name.trimmed(), recordio::Status::unknown);
  legacy::write_harmonic_header(sink, storm, w.vmax);

  legacy::RunRecords records(sink, kBuild.trace);
  const model::StormField field = model::run(storm, kBuild.numerics, &records);

  recordio::Text<19> name;
  name.assign(a.file_name.view());
  legacy::write_opened_line(sink, name);
  legacy::write_harmonic_winds(sink, field.winds);
  u.close(legacy::Sink::harmonic);
  if (!field.outcome.finite) throw recordio::Failure(legacy::nonfinite_message(field));
}

}  // namespace

int main() { return recordio::run_program(kProgram, slabrun); }
