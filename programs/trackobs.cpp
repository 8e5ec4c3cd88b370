// trackobs: for every fix of the storm track in model_input.txt, the modelled wind on the polar
// grid around the storm centre as pseudo-observations, one file per fix.
#include <array>
#include <memory>
#include <string>

#include "legacy/constants.hpp"
#include "legacy/harmonic_file.hpp"
#include "legacy/obs_record.hpp"
#include "legacy/track.hpp"
#include "mapping/wind.hpp"
#include "recordio/recordio.hpp"

namespace {

using recordio::Units;

constexpr int obs_unit = 3;  // the pseudo-observation file of the fix

// Refuses fix ii (its track record) when a record of its sweep could not be written as numbers,
// before any is written.
void refuse_unwritable(const legacy::Track& t, int ii, float date, std::int32_t hour,
                       const mapping::Sweep& s) {
  for (int k = 0; k < s.n; ++k) {
    const std::string why = legacy::trackobs_obs_unwritable(date, hour, s.p[k]);
    if (why.empty()) continue;
    throw recordio::Failure(
        recordio::place(legacy::track_file, ii + 1) + "fix " + recordio::shown(t.dday[ii].view()) +
        " " + recordio::shown(t.ttime[ii].view()) + ", pseudo-observation " +
        std::to_string(k + 1) + " (latitude " + recordio::free_form(s.p[k].rlat) + ", longitude " +
        recordio::free_form(s.p[k].rlon) + "): " + why);
  }
}

// Reads the harmonic wind file of fix ii and writes one record per accepted point of the sweep,
// with the storm translation added, to its pseudo-observation file on obs_unit (left connected).
// The files were written by slabtrack: its grid step, and the heading of the track chain.
void write_fix_observations(Units& u, const legacy::Track& t, int ii,
                            const std::array<legacy::FixFiles, legacy::nfix>& files, float date,
                            std::int32_t hour, mapping::HarmonicWind& h, mapping::Sweep& s) {
  legacy::read_harmonic_wind(u, files[ii].in_file.view(), h);
  mapping::sweep(h, legacy::track_grid_step_km, t.lat0[ii], t.lon0[ii], legacy::track_heading_deg,
                 mapping::Translation::added, s);
  refuse_unwritable(t, ii, date, hour, s);
  if (const legacy::Replaced r = legacy::replaced_fixes(files, ii); r.first > 0)
    u.warn(legacy::replaced_warning(legacy::track_file, t, ii, r,
                                    recordio::shown(files[ii].obs_file.trimmed())));
  u.open(obs_unit, files[ii].obs_file.view(), recordio::Status::unknown);
  for (int k = 0; k < s.n; ++k) legacy::write_trackobs_obs(u, obs_unit, date, hour, s.p[k]);
}

void trackobs(Units& u) {
  u.lock_directory(legacy::run_directory);
  auto zt = std::make_unique<legacy::ZipTable>();  // read to check it is there; not used further
  legacy::read_zip_table(u, *zt);
  legacy::Track t;
  legacy::read_track(u, legacy::track_file, t);
  std::array<float, legacy::nfix> date{};
  std::array<std::int32_t, legacy::nfix> hour{};
  for (int k = 0; k < legacy::nfix; ++k)
    legacy::fix_date_hour(t, k, legacy::track_file, date[k], hour[k]);

  std::array<legacy::FixFiles, legacy::nfix> files;
  legacy::fix_files_listed(u, t, files);

  auto h = std::make_unique<mapping::HarmonicWind>();
  auto s = std::make_unique<mapping::Sweep>();
  for (int ii = 0; ii < legacy::nfix; ++ii)
    write_fix_observations(u, t, ii, files, date[ii], hour[ii], *h, *s);
}

}  // namespace

int main() { return recordio::run_program("trackobs", trackobs); }
