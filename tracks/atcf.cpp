#include "tracks/atcf.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace tracks {

namespace {

constexpr double missing = std::numeric_limits<double>::quiet_NaN();

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> f;
  for (;;) {
    const auto c = line.find(',');
    f.push_back(trim(line.substr(0, c)));
    if (c == std::string_view::npos) break;
    line.remove_prefix(c + 1);
  }
  return f;
}

struct Row {
  std::string_view file;
  int line;
  [[noreturn]] void fail(const std::string& what) const {
    throw InputError(std::string(file) + ", line " + std::to_string(line) + ": " + what);
  }
  static std::string shown(std::string_view s) {
    std::string o;
    for (char c : s.substr(0, 40)) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 32 || u == 127) {
        static constexpr char hex[] = "0123456789abcdef";
        o += "\\x";
        o += hex[u >> 4];
        o += hex[u & 15];
      } else {
        o += c;
      }
    }
    return s.size() > 40 ? o + "..." : o;
  }
  long integer(std::string_view s, const char* what) const {
    long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
      fail(std::string(what) + " '" + shown(s) + "' is not a whole number");
    return v;
  }
  // Blank (or 0 where zero means unknown) is missing.
  double value(std::string_view s, const char* what, bool zero_missing) const {
    if (s.empty()) return missing;
    const long v = integer(s, what);
    return v < 0 || (zero_missing && v == 0) ? missing : static_cast<double>(v);
  }
  // "266N" -> 26.6, "822W" -> -82.2.
  double coordinate(std::string_view s, bool latitude) const {
    const char* what = latitude ? "latitude" : "longitude";
    if (s.size() < 2) fail(std::string(what) + " '" + shown(s) + "' is not a coordinate");
    const char h = s.back();
    const bool ok = latitude ? (h == 'N' || h == 'S') : (h == 'E' || h == 'W');
    long tenths = 0;
    const std::string_view num = s.substr(0, s.size() - 1);
    const auto r = std::from_chars(num.data(), num.data() + num.size(), tenths);
    const double v = tenths / 10.0;
    if (!ok || r.ec != std::errc() || r.ptr != num.data() + num.size() || tenths < 0 ||
        v > (latitude ? 90.0 : 180.0))
      fail(std::string(what) + " '" + shown(s) + "' is not a coordinate");
    return h == 'S' || h == 'W' ? -v : v;
  }
};

int days_in(int y, int m) {
  static constexpr int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : d[m - 1];
}

}  // namespace

bool looks_like_atcf(std::string_view text) {
  const auto f = split(text.substr(0, text.find('\n')));
  return f.size() >= 10 && f[0].size() == 2 && f[1].size() <= 2 && f[2].size() == 10;
}

Storm read_atcf(std::string_view text, std::string_view file) {
  Storm storm;
  int n = 0;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++n;
    if (trim(line).empty()) continue;
    const Row row{file, n};
    const auto f = split(line);
    if (f.size() < 10)
      row.fail("a b-deck row has at least 10 fields, this one " + std::to_string(f.size()));
    const std::string id = std::string(f[0]) + (f[1].size() == 1 ? "0" : "") + std::string(f[1]) +
                           std::string(f[2].substr(0, 4));
    if (storm.id.empty()) {
      storm.id = id;
      storm.line = n;
    } else if (id != storm.id) {
      row.fail("row of storm " + id + " in the file of " + storm.id);
    }
    if (f.size() > 27 && !f[27].empty()) storm.name = std::string(f[27]);
    Fix x;
    x.line = n;
    const long ymdh = row.integer(f[2], "date");
    x.year = static_cast<int>(ymdh / 1000000);
    x.month = static_cast<int>(ymdh / 10000 % 100);
    x.day = static_cast<int>(ymdh / 100 % 100);
    x.hour = static_cast<int>(ymdh % 100);
    x.minute = f[3].empty() ? 0 : static_cast<int>(row.integer(f[3], "minutes"));
    if (f[2].size() != 10 || x.month < 1 || x.month > 12 || x.day < 1 ||
        x.day > days_in(x.year, x.month) || x.hour > 23 || x.minute < 0 || x.minute > 59)
      row.fail("date '" + Row::shown(f[2]) + "' does not exist");
    x.time_s = utc_seconds(x.year, x.month, x.day, x.hour, x.minute);
    x.lat = row.coordinate(f[6], true);
    x.lon = row.coordinate(f[7], false);
    x.vmax_kt = row.value(f[8], "maximum wind", false);
    x.pressure_mb = row.value(f[9], "pressure", true);
    x.status = f.size() > 10 ? std::string(f[10]) : "";
    x.rmw_nmi = f.size() > 19 ? row.value(f[19], "radius of maximum wind", true) : missing;
    for (double& r : x.radii_nmi) r = missing;
    const int rad =
        f.size() > 11 && !f[11].empty() ? static_cast<int>(row.integer(f[11], "RAD")) : 0;
    const int slot = rad == 34 ? 0 : rad == 50 ? 4 : rad == 64 ? 8 : -1;
    if (slot >= 0 && f.size() > 16)
      for (int q = 0; q < 4; ++q)
        x.radii_nmi[slot + q] = row.value(f[13 + q], "wind radius", false);
    auto& fixes = storm.fixes;
    if (!fixes.empty() && fixes.back().time_s == x.time_s) {
      // Another threshold's row of the same time.
      if (slot >= 0)
        for (int q = 0; q < 4; ++q) fixes.back().radii_nmi[slot + q] = x.radii_nmi[slot + q];
      continue;
    }
    if (!fixes.empty() && x.time_s < fixes.back().time_s) row.fail("time goes back");
    fixes.push_back(std::move(x));
  }
  if (storm.fixes.empty())
    throw InputError(std::string(file) + ", line " + std::to_string(n) + ": no rows");
  if (storm.name.empty()) storm.name = "UNNAMED";
  return storm;
}

}  // namespace tracks
