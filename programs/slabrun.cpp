// slabrun: runs the boundary-layer model once for one storm whose parameters are typed at the
// console, and writes vortex.dat and the named harmonic wind file.
//
// Five builds from this one source, chosen by SLABRUN_BUILD (1..5); they differ only in the
// constants of the build table below.
#include <string>

#include "model/model.hpp"
#include "recordio/recordio.hpp"

namespace {

struct Build {
  float k;                 // grid spacing of the inner, uniform part of the radial grid, m
  float rho;               // air density of the maximum wind, kg/m^3
  model::VgbalEcho echo;   // console line of the maximum wind computation
  int itm;                 // solver iterations
  float dt;                // solver time step, s
  model::Trace trace;      // per-iteration console lines of the solver
};

constexpr Build kBuilds[] = {
    {3000.0f, 1.23f, model::VgbalEcho::none, 9000, 20.0f, model::Trace::matsuno},
    {3000.0f, 1.23f, model::VgbalEcho::none, 3000, 30.0f, model::Trace::corrector},
    {5000.0f, 1.23f, model::VgbalEcho::result, 3000, 50.0f, model::Trace::none},
    {5000.0f, 1.23f, model::VgbalEcho::none, 3000, 50.0f, model::Trace::none},
    {5000.0f, 1.14f, model::VgbalEcho::none, 3000, 50.0f, model::Trace::none},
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

// The dialogue and the set-up: fills the run's blocks, reports the maximum wind, opens
// vortex.dat and the harmonic wind file and writes the file's first record.
void init(recordio::Units& u, model::Run& run, float& xh, float& en) {
  using recordio::read_free;
  using recordio::write_formatted;
  model::BlockA& a = run.a;
  float delp = 0;
  model::InputPlaces from;  // the answers a refusal names
  write_formatted(u, 6, kAskRmax, {});
  read_free(u, 5, {a.rmax});
  from.rmax = u.place(5);
  write_formatted(u, 6, kAskDelp, {});
  read_free(u, 5, {delp});
  from.delp = u.place(5);
  write_formatted(u, 6, kAskC, {});
  read_free(u, 5, {a.c});
  a.c2 = 0.0f;
  write_formatted(u, 6, kAskLat, {});
  read_free(u, 5, {a.alat});
  write_formatted(u, 6, kAskDrag, {});
  read_free(u, 5, {run.drag.e, run.drag.f});
  write_formatted(u, 6, kAskXh, {});
  read_free(u, 5, {xh});
  from.xh = u.place(5);
  write_formatted(u, 6, kAskEn, {});
  read_free(u, 5, {en});
  write_formatted(u, 6, kAskFile, {});
  recordio::Text<12> outfil;
  recordio::read_formatted(u, 5, kFileName, {outfil});
  run.files.outfil.assign(outfil.view());

  const float f = model::coriolis(a.alat);
  const float rkm = a.rmax / 1000.0f;
  model::UnitSink console(u);
  a.vmax = model::vgbal(delp, rkm, f, kBuild.rho, kBuild.echo, &console);
  recordio::write_free(u, 6, {" vmax = ", a.vmax});
  // Inputs for which the model has no finite result are refused before any file exists.
  model::refuse_inputs(a.rmax, xh, a.vmax, from);
  u.open(2, "vortex.dat", recordio::Status::unknown);
  u.open(11, outfil.trimmed(), recordio::Status::unknown);
  model::write_first_record(console, rkm, a.c, a.alat, delp, a.vmax);
}

void slabrun(recordio::Units& u) {
  model::Run run;
  float xh = 0, en = 0;
  init(u, run, xh, en);
  run.bac.xh = xh;
  run.bac.en = en;
  run.a.dr = kBuild.k / run.a.rmax;
  run.a.f0 = model::coriolis(run.a.alat);
  model::Field uu{}, vv{};
  model::initial_state(run, uu, vv);
  model::UnitSink sink(u);
  const model::Outcome o =
      model::blayer(run, uu, vv, model::jj, xh, {kBuild.itm, kBuild.dt, kBuild.trace}, sink);
  if (!o.finite) throw recordio::Failure(model::nonfinite_message(o, run));
}

}  // namespace

int main() { return recordio::run_program(kProgram, slabrun); }
