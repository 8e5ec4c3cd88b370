#include "legacy/obs_record.hpp"

#include <array>
#include <cmath>

namespace legacy {

namespace {
constexpr float missing = -99.0f;
constexpr float pres = 950.0f;
constexpr std::int32_t ityp = 1;
constexpr const char* flag = "lsm0";

// One real field of a record: its name, unit and descriptor.
struct Field {
  const char* name;
  const char* unit;  // after the value, "" for none
  recordio::Format format;
};

// Whether `f` writes x as a number: finite, and no asterisks. Values well inside the field are
// taken at once; those near its limit are written to see.
bool fits(const recordio::Format& f, float x) {
  if (!std::isfinite(x)) return false;
  const recordio::Elem& e = f.elems()[0];
  const int digits = e.w - e.d - 1 - (x < 0.0f ? 1 : 0);  // room left of the point
  if (digits >= 1 && std::fabs(x) < 0.9 * std::pow(10.0, digits)) return true;
  std::string s;
  recordio::render_formatted(s, f, std::array<recordio::Out, 1>{x});
  return s.find('*') == std::string::npos;
}

std::string value_text(const Field& f, float x) {
  return std::string(f.name) + " " + recordio::free_form(x) + (*f.unit ? " " : "") + f.unit;
}

// Why the first field that does not take its value cannot (or "" if all do); `finite_only`: a
// free-format record, whose fields take any finite value.
template <std::size_t N>
std::string unwritable(const std::array<Field, N>& fields, const std::array<float, N>& values,
                       bool finite_only = false) {
  for (std::size_t k = 0; k < N; ++k) {
    const float x = values[k];
    if (!std::isfinite(x)) return value_text(fields[k], x) + " is not finite";
    if (!finite_only && !fits(fields[k].format, x))
      return value_text(fields[k], x) + " does not fit " +
             std::string(fields[k].format.text().substr(1, 4));  // "F7.3" of "(F7.3)"
  }
  return "";
}

constexpr std::array<Field, 5> track_fields{{
    {"date", "", recordio::Format{"(F7.0)"}},
    {"latitude", "", recordio::Format{"(F7.3)"}},
    {"longitude", "", recordio::Format{"(F7.3)"}},
    {"wind speed", "m/s", recordio::Format{"(F7.1)"}},
    {"eastward wind", "m/s", recordio::Format{"(F6.1)"}},
}};
constexpr Field northward{"northward wind", "m/s", recordio::Format{"(F6.1)"}};

}  // namespace

std::string zipwind_obs_unwritable(float zlat, float zlon, float uout, float vout) {
  static constexpr std::array<Field, 4> fields{{
      {"latitude", "", recordio::Format{"(F7.3)"}},
      {"longitude", "", recordio::Format{"(F8.3)"}},
      {"eastward wind", "m/s", recordio::Format{"(F6.1)"}},
      {"northward wind", "m/s", recordio::Format{"(F6.1)"}},
  }};
  return unwritable(fields, {zlat, zlon, uout, vout});
}

std::string trackobs_obs_unwritable(float date, std::int32_t hour, const mapping::SweepPoint& p) {
  static constexpr std::array<Field, 6> fields{{track_fields[0], track_fields[1], track_fields[2],
                                                track_fields[3], track_fields[4], northward}};
  if (hour < -999 || hour > 9999) return "hour " + std::to_string(hour) + " does not fit I4";
  return unwritable(fields, {date, p.rlat, p.rlon, p.vel, p.uout, p.vout});
}

std::string free_obs_unwritable(float date, const mapping::SweepPoint& p) {
  static constexpr std::array<Field, 6> fields{{track_fields[0], track_fields[1], track_fields[2],
                                                track_fields[3], track_fields[4], northward}};
  return unwritable(fields, {date, p.rlat, p.rlon, p.vel, p.uout, p.vout}, true);
}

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
