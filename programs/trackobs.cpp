// trackobs: for every fix of the storm track in model_input.txt, the modelled wind on the polar
// grid around the storm centre as pseudo-observations, one file per fix.
#include <memory>

#include "legacy/harmonic_file.hpp"
#include "legacy/obs_record.hpp"
#include "legacy/track.hpp"
#include "mapping/wind.hpp"
#include "recordio/recordio.hpp"

namespace {

using recordio::Text;
using recordio::Units;

constexpr float dxkm = 2.0f;  // grid step of slabtrack, which writes the files read here

// Reads the fix's harmonic wind file and writes one record per accepted point of the sweep, with
// the storm translation added, to `obsfile` on unit 3 (left connected).
void readvortex(Units& u, const Text<19>& infil, const Text<21>& obsfile, float x0, float y0,
                float storm_dir, float date, std::int32_t hour, mapping::HarmonicWind& h,
                mapping::Sweep& s) {
  legacy::read_harmonic_wind(u, infil.view(), h);
  u.open(3, obsfile.view(), recordio::Status::unknown);
  mapping::sweep(h, dxkm, y0, x0, storm_dir, mapping::Translation::added, s);
  for (int k = 0; k < s.n; ++k) legacy::write_trackobs_obs(u, 3, date, hour, s.p[k]);
}

void trackobs(Units& u) {
  constexpr std::string_view track_file = "model_input.txt";
  auto zt = std::make_unique<legacy::ZipTable>();  // read to check it is there; not used further
  legacy::read_zip_table(u, *zt);
  legacy::Track t;
  legacy::read_track(u, track_file, t);
  std::array<float, legacy::nfix> date{};
  std::array<std::int32_t, legacy::nfix> hour{};
  for (int k = 0; k < legacy::nfix; ++k) legacy::fix_date_hour(t, k, track_file, date[k], hour[k]);
  const float storm_dir = 275.0f;

  std::array<legacy::FixFiles, legacy::nfix> files;
  legacy::fix_files_listed(u, t, files);

  auto h = std::make_unique<mapping::HarmonicWind>();
  auto s = std::make_unique<mapping::Sweep>();
  for (int ii = 0; ii < legacy::nfix; ++ii) {
    const float x0 = t.lon0[ii];
    const float y0 = t.lat0[ii];
    readvortex(u, files[ii].in_file, files[ii].obs_file, x0, y0, storm_dir, date[ii], hour[ii],
               *h, *s);
  }
}

}  // namespace

int main() { return recordio::run_program("trackobs", trackobs); }
