// trackobs: for every fix of the storm track in model_input.txt, the modelled wind on the polar
// grid around the storm centre as pseudo-observations, one file per fix.
#include <memory>

#include "legacy/constants.hpp"
#include "legacy/harmonic_file.hpp"
#include "legacy/obs_record.hpp"
#include "legacy/track.hpp"
#include "mapping/wind.hpp"
#include "recordio/recordio.hpp"

namespace {

using recordio::Text;
using recordio::Units;

constexpr int obs_unit = 3;  // the pseudo-observation file of the fix

// Reads the fix's harmonic wind file and writes one record per accepted point of the sweep, with
// the storm translation added, to `obsfile` on obs_unit (left connected). The files were written
// by slabtrack: its grid step, and the heading of the track chain.
void write_fix_observations(Units& u, const Text<19>& infil, const Text<21>& obsfile, float x0,
                            float y0, float date, std::int32_t hour, mapping::HarmonicWind& h,
                            mapping::Sweep& s) {
  legacy::read_harmonic_wind(u, infil.view(), h);
  u.open(obs_unit, obsfile.view(), recordio::Status::unknown);
  mapping::sweep(h, legacy::track_grid_step_km, y0, x0, legacy::track_heading_deg,
                 mapping::Translation::added, s);
  for (int k = 0; k < s.n; ++k) legacy::write_trackobs_obs(u, obs_unit, date, hour, s.p[k]);
}

void trackobs(Units& u) {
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
  for (int ii = 0; ii < legacy::nfix; ++ii) {
    const float x0 = t.lon0[ii];
    const float y0 = t.lat0[ii];
    write_fix_observations(u, files[ii].in_file, files[ii].obs_file, x0, y0, date[ii], hour[ii], *h,
                           *s);
  }
}

}  // namespace

int main() { return recordio::run_program("trackobs", trackobs); }
