// zipwind: for every fix of the storm track in Cyclar.txt, the modelled wind at the zip-code
// points of zip_code.txt: a readable report and a pseudo-observation file per fix, and console
// lines for every point.
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "legacy/constants.hpp"
#include "legacy/harmonic_file.hpp"
#include "legacy/obs_record.hpp"
#include "legacy/track.hpp"
#include "mapping/wind.hpp"
#include "recordio/recordio.hpp"

namespace {

using recordio::console_out;
using recordio::Text;
using recordio::Units;

constexpr int report_unit = 3;  // the readable report of the fix
constexpr int obs_unit = 4;     // the pseudo-observation file of the fix

// Writes the three report lines of one reported point on report_unit.
void report_block(Units& u, std::int32_t zip, const mapping::ZipWind& z, const Text<6>& day,
                  const Text<4>& time) {
  static constexpr recordio::Format point{"(A19,1X,I6,3X,A10,3X,F7.3,3X,A11,3X,F7.3)"};
  static constexpr recordio::Format heading{"(4(A5,3X),A10,3X,A11,3X,A10,3X,A10)"};
  static constexpr recordio::Format values{"(2(A4,5X),A4,3X,A2,5X,2(F6.1,7X),F7.1,7X,F8.3)"};
  recordio::write_formatted(u, report_unit, point,
                            {"The zip code is: ", zip, "latitude: ", z.zlat,
                             "longitude: ", z.zlon});
  recordio::write_formatted(u, report_unit, heading,
                            {" ter ", " day ", " hour", " min ", "  zonal   ", " meridional ",
                             "total m/s  ", " dir(deg) "});
  recordio::write_formatted(u, report_unit, values,
                            {"MA", day, time, "00", z.uout, z.vout, z.vel, z.d});
}

// The winds of one fix at every zip point.
using ZipWinds = std::array<mapping::ZipWind, legacy::nzip>;

// Refuses fix ii (its track record) when the record of a reported zip point could not be written
// as numbers, before anything of the fix is written.
void refuse_unwritable(const legacy::Track& t, int ii, const legacy::ZipTable& zt,
                       const ZipWinds& w) {
  for (int k = 0; k < legacy::nzip; ++k) {
    if (!w[k].reported) continue;
    std::string why = legacy::zipwind_obs_unwritable(w[k].zlat, w[k].zlon, w[k].uout, w[k].vout);
    if (why.empty() && !std::isfinite(w[k].vel))
      why = "wind speed " + recordio::free_form(w[k].vel) + " m/s is not finite";
    if (why.empty()) continue;
    throw recordio::Failure(recordio::place(legacy::zipwind_track_file, ii + 1) + "fix " +
                            recordio::shown(t.dday[ii].view()) + " " +
                            recordio::shown(t.ttime[ii].view()) + ", ZIP " +
                            std::to_string(zt.zip[k]) + " (" + std::string(legacy::zip_file) +
                            ", record " + std::to_string(k + 1) + "): " + why);
  }
}

// Reads the harmonic wind file of fix ii, evaluates every zip point, creates the report
// (report_unit) and the pseudo-observation file (obs_unit) and writes the reported points. Both
// units stay connected: a following fix with the same names appends to them. The files were
// written by slabtrack: its grid step, and the heading of the track chain.
void report_fix_at_zip_points(Units& u, const legacy::Track& t, int ii,
                              const std::array<legacy::FixFiles, legacy::nfix>& files,
                              const legacy::ZipTable& zt, mapping::HarmonicWind& h, ZipWinds& w) {
  const legacy::FixFiles& f = files[ii];
  legacy::read_harmonic_wind(u, f.in_file.view(), h);
  const mapping::ReaderGrid g(legacy::track_grid_step_km, h.rmax);
  for (int k = 0; k < legacy::nzip; ++k)
    w[k] = mapping::zip_point(h, g, t.lat0[ii], t.lon0[ii], legacy::track_heading_deg, zt.zlat[k],
                              zt.zlon[k]);
  refuse_unwritable(t, ii, zt, w);
  if (const legacy::Replaced r = legacy::replaced_fixes(files, ii); r.first > 0)
    u.warn(legacy::replaced_warning(legacy::zipwind_track_file, t, ii, r,
                                    recordio::shown(f.out_file.trimmed()) + " and " +
                                        recordio::shown(f.obs_file.trimmed())));
  u.open(report_unit, f.out_file.view(), recordio::Status::unknown);
  u.open(obs_unit, f.obs_file.view(), recordio::Status::unknown);
  Text<6> day;
  Text<4> time;
  recordio::copy_text(day, t.dday[ii].view());
  recordio::copy_text(time, t.ttime[ii].view());
  for (int k = 0; k < legacy::nzip; ++k) {
    const mapping::ZipWind& z = w[k];
    recordio::write_free(u, console_out,
                         {"this is the angle ", z.angle, z.zlat, z.zlon, zt.zip[k]});
    recordio::write_free(u, console_out, {"the distance to the center is: ", z.rd});
    if (!z.reported) continue;
    recordio::write_free(u, console_out,
                         {"---den,a1,a2,c1,c2,phiw---", z.den, z.a1, z.a2, z.c1, z.c2, z.phiw});
    recordio::write_free(u, console_out, {"---aside,oside---", z.aside, z.oside});
    report_block(u, zt.zip[k], z, day, time);
    legacy::write_zipwind_obs(u, obs_unit, z.zlat, z.zlon, z.uout, z.vout);
  }
}

void zipwind(Units& u) {
  u.lock_directory(legacy::run_directory);
  auto zt = std::make_unique<legacy::ZipTable>();
  legacy::read_zip_table(u, *zt);
  legacy::Track t;
  legacy::read_track(u, legacy::zipwind_track_file, t);

  std::array<legacy::FixFiles, legacy::nfix> files;
  legacy::fix_files_listed(u, t, files);

  auto h = std::make_unique<mapping::HarmonicWind>();
  auto w = std::make_unique<ZipWinds>();
  for (int ii = 0; ii < legacy::nfix; ++ii) report_fix_at_zip_points(u, t, ii, files, *zt, *h, *w);
}

}  // namespace

int main() { return recordio::run_program("zipwind", zipwind); }
