#include "legacy/obs_record.hpp"

namespace legacy {

namespace {
constexpr float missing = -99.0f;
constexpr float pres = 950.0f;
constexpr std::int32_t ityp = 1;
constexpr const char* flag = "lsm0";
}  // namespace

void write_zipwind_obs(recordio::Units& u, int unit, float zlat, float zlon, float uout,
                       float vout) {
  static constexpr recordio::Format layout{"(I2,X,F7.0,X,I6,X,F7.3,F8.3,6(F6.1,X),A4)"};
  constexpr std::int32_t obstyp = 10;
  constexpr float obsdate = 920824.0f;
  constexpr std::int32_t obshour = 2100;
  constexpr float obspres = 950.0f;
  recordio::write_formatted(u, unit, layout,
                            {obstyp, obsdate, obshour, zlat, zlon, obspres, missing, missing,
                             missing, uout, vout, flag});
}

void write_trackobs_obs(recordio::Units& u, int unit, float date, std::int32_t hour,
                        const mapping::SweepPoint& p) {
  static constexpr recordio::Format layout{
      "(I2,1X,F7.0,1X,I4,'00',1X,2(F7.3,1X),3(F6.1,1X),F7.1,2(F6.1,1X),A4)"};
  recordio::write_formatted(u, unit, layout,
                            {ityp, date, hour, p.rlat, p.rlon, pres, missing, missing, p.vel,
                             p.uout, p.vout, flag});
}

void write_free_obs(recordio::Units& u, int unit, float date, std::int32_t hour,
                    const mapping::SweepPoint& p) {
  recordio::write_free(u, unit,
                       {ityp, date, hour, p.rlat, p.rlon, pres, missing, missing, p.vel, p.uout,
                        p.vout, flag});
}

}  // namespace legacy
