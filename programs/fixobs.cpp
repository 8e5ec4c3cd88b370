// fixobs: the modelled wind of one harmonic wind file, placed at a storm fix typed at the
// console, as pseudo-observations on the polar grid, written to contour.dat.
//
// Two builds from this one source, chosen by FIXOBS_BUILD: build 1 reads files written with a
// 5 km grid step and writes free-format records; build 2 reads files of slabtrack (2 km) and
// writes the 80-column trackobs layout.
#include <memory>
#include <string>

#include "legacy/constants.hpp"
#include "legacy/harmonic_file.hpp"
#include "legacy/obs_record.hpp"
#include "mapping/wind.hpp"
#include "recordio/recordio.hpp"

#ifndef FIXOBS_BUILD
#error "FIXOBS_BUILD must be 1 or 2"
#endif

namespace {

using recordio::console_in;
using recordio::console_out;
using recordio::Units;

constexpr int contour_unit = 3;  // contour.dat

enum class RecordForm { free, trackobs_layout };

struct Build {
  float dxkm;       // grid step of the model runs whose files this build reads, km
  RecordForm form;  // form of the records of contour.dat
};

constexpr Build builds[] = {
    {5.0f, RecordForm::free},
    {legacy::track_grid_step_km, RecordForm::trackobs_layout},
};
static_assert(FIXOBS_BUILD == 1 || FIXOBS_BUILD == 2);
constexpr Build build = builds[FIXOBS_BUILD - 1];

// Writes the prompt as a console line and reads the answer in free format.
void ask(Units& u, const char* prompt, recordio::In answer) {
  recordio::write_free(u, console_out, {prompt});
  recordio::read_free(u, console_in, {answer});
}

void fixobs(Units& u) {
  u.lock_directory(legacy::run_directory);
  static constexpr recordio::Format prompt{"(' enter input filename: ',$)"};
  static constexpr recordio::Format name_line{"(A250)"};
  recordio::Text<250> name;
  recordio::write_formatted(u, console_out, prompt, {});
  recordio::read_formatted(u, console_in, name_line, {name});

  auto h = std::make_unique<mapping::HarmonicWind>();
  legacy::read_harmonic_wind(u, name.view(), *h);
  u.open(contour_unit, legacy::contour_file, recordio::Status::unknown);

  float y0 = 0, x0 = 0, date = 0, storm_dir = 0;
  std::int32_t hour = 0;
  ask(u, "Type in the storm latitude ", y0);
  ask(u, "Type in the storm longitude ", x0);
  ask(u, "Type in the storm day (yymmdd) ", date);
  ask(u, "Type in the storm time (hhmm) ", hour);
  ask(u,
      "Type in the direction of the storm motion                         "
      "(0 = N, 90 = E)",
      storm_dir);

  auto s = std::make_unique<mapping::Sweep>();
  mapping::sweep(*h, build.dxkm, y0, x0, storm_dir, mapping::Translation::added, *s);
  // The fix is refused, naming the point, when a record could not be written as numbers.
  for (int k = 0; k < s->n; ++k) {
    const std::string why = build.form == RecordForm::trackobs_layout
                                ? legacy::trackobs_obs_unwritable(date, hour, s->p[k])
                                : legacy::free_obs_unwritable(date, s->p[k]);
    if (!why.empty())
      u.fail(console_in, "the fix of " + recordio::shown(name.trimmed()) + " at latitude " +
                             recordio::free_form(y0) + ", longitude " + recordio::free_form(x0) +
                             ", pseudo-observation " + std::to_string(k + 1) + " (latitude " +
                             recordio::free_form(s->p[k].rlat) + ", longitude " +
                             recordio::free_form(s->p[k].rlon) + "): " + why);
  }
  for (int k = 0; k < s->n; ++k) {
    if constexpr (build.form == RecordForm::trackobs_layout)
      legacy::write_trackobs_obs(u, contour_unit, date, hour, s->p[k]);
    else legacy::write_free_obs(u, contour_unit, date, hour, s->p[k]);
  }
}

}  // namespace

int main() { return recordio::run_program(FIXOBS_BUILD == 1 ? "fixobs1" : "fixobs2", fixobs); }
