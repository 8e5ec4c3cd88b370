// zipwind: for every fix of the storm track in Cyclar.txt, the modelled wind at the zip-code
// points of zip_code.txt: a readable report and a pseudo-observation file per fix, and console
// lines for every point.
#include <memory>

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

// Reads the fix's harmonic wind file, creates the report `outfile` (report_unit) and the
// pseudo-observation file `obsfile` (obs_unit), and evaluates every zip point. Both units stay
// connected: a following fix with the same names appends to them. The files were written by
// slabtrack: its grid step, and the heading of the track chain.
void report_fix_at_zip_points(Units& u, const Text<19>& infil, const Text<19>& outfile,
                              const Text<21>& obsfile, const legacy::ZipTable& zt, float x0,
                              float y0, const Text<6>& day, const Text<4>& time,
                              mapping::HarmonicWind& h) {
  legacy::read_harmonic_wind(u, infil.view(), h);
  u.open(report_unit, outfile.view(), recordio::Status::unknown);
  u.open(obs_unit, obsfile.view(), recordio::Status::unknown);
  const mapping::ReaderGrid g(legacy::track_grid_step_km, h.rmax);
  for (int k = 0; k < legacy::nzip; ++k) {
    const mapping::ZipWind z =
        mapping::zip_point(h, g, y0, x0, legacy::track_heading_deg, zt.zlat[k], zt.zlon[k]);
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
  auto zt = std::make_unique<legacy::ZipTable>();
  legacy::read_zip_table(u, *zt);
  legacy::Track t;
  legacy::read_track(u, legacy::zipwind_track_file, t);

  std::array<legacy::FixFiles, legacy::nfix> files;
  legacy::fix_files_listed(u, t, files);

  auto h = std::make_unique<mapping::HarmonicWind>();
  for (int ii = 0; ii < legacy::nfix; ++ii) {
    const float x0 = t.lon0[ii];
    const float y0 = t.lat0[ii];
    Text<6> day;
    Text<4> time;
    recordio::copy_text(day, t.dday[ii].view());
    recordio::copy_text(time, t.ttime[ii].view());
    report_fix_at_zip_points(u, files[ii].in_file, files[ii].out_file, files[ii].obs_file, *zt, x0,
                             y0, day, time, *h);
  }
}

}  // namespace

int main() { return recordio::run_program("zipwind", zipwind); }
