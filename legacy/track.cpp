#include "legacy/track.hpp"

#include <string>

namespace legacy {

void read_zip_table(recordio::Units& u, ZipTable& z, std::string_view name) {
  static constexpr recordio::Format record{"(I5,2X,F10.7,2X,F9.7)"};
  u.open(1, name, recordio::Status::old);
  for (int k = 0; k < nzip; ++k)
    recordio::read_formatted(u, 1, record, {z.zip[k], z.zlon[k], z.zlat[k]});
}

void read_track(recordio::Units& u, std::string_view name, Track& t) {
  static constexpr recordio::Format record{"(I1,2X,I4,2X,A4,2X,A2,1X,A2,2X,F5.2,2X,F6.2,2X)"};
  u.open(1, name, recordio::Status::old);
  for (int k = 0; k < nfix; ++k)
    recordio::read_formatted(u, 1, record,
                             {t.cat, t.year[k], t.dday[k], t.ttime[k], t.mn[k], t.lat0[k],
                              t.lon0[k]});
}

namespace {

// The digits of a fixed-length text as a number; blanks are ignored. False for any other
// character (a sign makes no sense in a day, hour or minute).
bool digits_value(std::string_view s, std::int32_t& n) {
  n = 0;
  for (char ch : s) {
    if (ch == ' ') continue;
    if (ch < '0' || ch > '9') return false;
    n = n * 10 + (ch - '0');
  }
  return true;
}

[[noreturn]] void not_a_number(std::string_view name, int k, std::string_view what,
                               std::string_view text) {
  throw recordio::Failure(std::string(name) + ", record " + std::to_string(k + 1) + ": " +
                          std::string(what) + " '" + std::string(text) + "' is not a number");
}

}  // namespace

void fix_date_hour(const Track& t, int k, std::string_view name, float& date, std::int32_t& hour) {
  std::int32_t day = 0, hh = 0, mm = 0;
  if (!digits_value(t.dday[k].view(), day)) not_a_number(name, k, "day", t.dday[k].view());
  if (!digits_value(t.ttime[k].view(), hh)) not_a_number(name, k, "hour", t.ttime[k].view());
  if (!digits_value(t.mn[k].view(), mm)) not_a_number(name, k, "minute", t.mn[k].view());
  date = static_cast<float>((t.year[k] % 100) * 10000 + day);
  hour = hh * 100 + mm;
}

FixFiles fix_files(const recordio::Text<4>& dday, const recordio::Text<2>& ttime) {
  FixFiles f;
  recordio::concat_text(f.in_file, {"Cyclar_", dday.view(), "_", ttime.view(), ".in"});
  recordio::concat_text(f.out_file, {"Cyclar_", dday.view(), "_", ttime.view(), ".out"});
  recordio::concat_text(f.obs_file, {"ZELUT_CYCL", dday.view(), "_", ttime.view(), ".out"});
  return f;
}

void fix_files_listed(recordio::Units& u, const Track& t, std::array<FixFiles, nfix>& files) {
  for (int j = 0; j < nfix; ++j) {
    files[j] = fix_files(t.dday[j], t.ttime[j]);
    recordio::write_free(u, 6, {files[j].in_file});
  }
}

}  // namespace legacy
