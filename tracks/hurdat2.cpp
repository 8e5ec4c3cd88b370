#include "tracks/hurdat2.hpp"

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

// The comma-separated fields of a line, trimmed; a trailing comma ends the line.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> f;
  for (;;) {
    const auto c = line.find(',');
    f.push_back(trim(line.substr(0, c)));
    if (c == std::string_view::npos) break;
    line.remove_prefix(c + 1);
  }
  if (f.size() > 1 && f.back().empty()) f.pop_back();
  return f;
}

class Reader {
 public:
  Reader(std::string_view file) : file_(file) {}
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw InputError(std::string(file_) + ", line " + std::to_string(line) + ": " + what);
  }
  // Shows a field as read, with unprintable bytes visible and its length bounded.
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
  long integer(std::string_view s, int line, std::string_view what) const {
    long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
      fail(line, std::string(what) + " '" + shown(s) + "' is not a whole number");
    return v;
  }
  // A value where -99 and -999 (and below) mean missing.
  double value(std::string_view s, int line, std::string_view what) const {
    const long v = integer(s, line, what);
    return v <= -99 ? missing : static_cast<double>(v);
  }
  // "25.4N", "82.9W": degrees, north and east positive.
  double coordinate(std::string_view s, int line, bool latitude) const {
    const char* what = latitude ? "latitude" : "longitude";
    if (s.size() < 2) fail(line, std::string(what) + " '" + shown(s) + "' is not a coordinate");
    const char h = s.back();
    const bool ok = latitude ? (h == 'N' || h == 'S') : (h == 'E' || h == 'W');
    double v = 0;
    const std::string_view num = s.substr(0, s.size() - 1);
    const auto r = std::from_chars(num.data(), num.data() + num.size(), v);
    if (!ok || r.ec != std::errc() || r.ptr != num.data() + num.size() || !(v >= 0) ||
        v > (latitude ? 90.0 : 180.0))
      fail(line, std::string(what) + " '" + shown(s) + "' is not a coordinate");
    return h == 'S' || h == 'W' ? -v : v;
  }

 private:
  std::string_view file_;
};

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in(int y, int m) {
  static constexpr int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : d[m - 1];
}

Fix data_line(const Reader& rd, std::string_view line, int n) {
  const auto f = fields(line);
  if (f.size() != 20 && f.size() != 21)
    rd.fail(n, "a data line has 20 or 21 fields, this one " + std::to_string(f.size()));
  Fix x;
  x.line = n;
  const long date = rd.integer(f[0], n, "date");
  const long hhmm = rd.integer(f[1], n, "time");
  x.year = static_cast<int>(date / 10000);
  x.month = static_cast<int>(date / 100 % 100);
  x.day = static_cast<int>(date % 100);
  x.hour = static_cast<int>(hhmm / 100);
  x.minute = static_cast<int>(hhmm % 100);
  if (f[0].size() != 8 || x.year < 1800 || x.month < 1 || x.month > 12 || x.day < 1 ||
      x.day > days_in(x.year, x.month))
    rd.fail(n, "date '" + Reader::shown(f[0]) + "' does not exist");
  if (f[1].size() != 4 || hhmm < 0 || x.hour > 23 || x.minute > 59)
    rd.fail(n, "time '" + Reader::shown(f[1]) + "' is not hhmm");
  x.time_s = utc_seconds(x.year, x.month, x.day, x.hour, x.minute);
  if (f[2].size() > 1)
    rd.fail(n, "record identifier '" + Reader::shown(f[2]) + "' is not one letter");
  x.record = f[2].empty() ? ' ' : f[2][0];
  x.status = std::string(f[3]);
  x.lat = rd.coordinate(f[4], n, true);
  x.lon = rd.coordinate(f[5], n, false);
  x.vmax_kt = rd.value(f[6], n, "maximum wind");
  x.pressure_mb = rd.value(f[7], n, "pressure");
  for (int k = 0; k < 12; ++k) x.radii_nmi[k] = rd.value(f[8 + k], n, "wind radius");
  x.rmw_nmi = f.size() == 21 ? rd.value(f[20], n, "radius of maximum wind") : missing;
  if (x.vmax_kt < 0 || x.pressure_mb < 0 || x.rmw_nmi <= 0) rd.fail(n, "a negative value");
  return x;
}

}  // namespace

std::int64_t utc_seconds(int year, int month, int day, int hour, int minute) {
  // Days from 1970-01-01 of a proleptic Gregorian date (the civil-from-days inverse).
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60;
}

std::vector<Storm> read_hurdat2(std::string_view text, std::string_view file) {
  const Reader rd(file);
  std::vector<Storm> storms;
  int n = 0;
  int expected = 0;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++n;
    if (trim(line).empty()) continue;
    if (expected == 0) {
      const auto f = fields(line);
      if (f.size() != 3 || f[0].size() != 8)
        rd.fail(n, "expected a storm header 'AL092022, IAN, 40,'");
      Storm s;
      s.id = std::string(f[0]);
      s.name = std::string(f[1]);
      s.line = n;
      expected = static_cast<int>(rd.integer(f[2], n, "number of entries"));
      if (expected < 1 || expected > 10000)
        rd.fail(n, "number of entries " + std::to_string(expected) + " is not 1 .. 10000");
      storms.push_back(std::move(s));
      continue;
    }
    Fix x = data_line(rd, line, n);
    auto& fixes = storms.back().fixes;
    if (!fixes.empty() && x.time_s <= fixes.back().time_s)
      rd.fail(n, "time is not after the entry before");
    fixes.push_back(std::move(x));
    --expected;
  }
  if (expected > 0)
    rd.fail(n, "end of file: storm " + storms.back().id + " lacks " + std::to_string(expected) +
                   " of its entries");
  return storms;
}

}  // namespace tracks
