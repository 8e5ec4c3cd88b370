// Colour scale, map projection and state outlines.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "windmap/windmap.hpp"

namespace windmap {

int band_of(float ms) {
  if (std::isnan(ms)) return -1;
  int k = 0;
  for (int i = 1; i < static_cast<int>(bands.size()); ++i)
    if (ms >= bands[i].lower) k = i;
  return k;
}

Rgb wind_colour(float ms) {
  const int k = band_of(ms);
  if (k < 0) return no_wind;
  const Band& b = bands[k];
  const float upper = k + 1 < static_cast<int>(bands.size()) ? bands[k + 1].lower : scale_top;
  float f = (ms - b.lower) / (upper - b.lower);
  f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  auto mix = [f](std::uint8_t a, std::uint8_t z) {
    return static_cast<std::uint8_t>(std::lround(a + (z - a) * static_cast<double>(f)));
  };
  return {mix(b.light.r, b.dark.r), mix(b.light.g, b.dark.g), mix(b.light.b, b.dark.b)};
}

Step step_of(float ms) {
  const float v = ms < 0.0f ? 0.0f : (ms >= scale_top ? std::nextafter(scale_top, 0.0f) : ms);
  const int k = band_of(v);
  const float band_upper = k + 1 < static_cast<int>(bands.size()) ? bands[k + 1].lower : scale_top;
  const float whole = std::floor(v);
  return {std::max(whole, bands[k].lower), std::min(whole + 1.0f, band_upper)};
}

Rgb step_colour(float ms) {
  if (std::isnan(ms)) return no_wind;
  const Step s = step_of(ms);
  return wind_colour((s.lower + s.upper) / 2.0f);
}

std::string hex(Rgb c) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s = "#";
  for (std::uint8_t v : {c.r, c.g, c.b}) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

Projection Projection::centred(double lat_c, double lon_c, double km_per_px, double cx, double cy) {
  Projection p;
  p.lat_c = lat_c;
  p.lon_c = lon_c;
  p.cx = cx;
  p.cy = cy;
  p.px_per_deg = static_cast<double>(mapping::cnstlat) / km_per_px;
  p.coslat = std::cos(lat_c * std::numbers::pi / 180.0);
  return p;
}

Pixel Projection::to_px(double lat, double lon) const {
  return {cx + (lon - lon_c) * coslat * px_per_deg, cy - (lat - lat_c) * px_per_deg};
}

double Projection::lat_at(double y) const { return lat_c - (y - cy) / px_per_deg; }
double Projection::lon_at(double x) const { return lon_c + (x - cx) / (coslat * px_per_deg); }

namespace {

// Splits a line at commas into exactly n fields; false if the count differs.
bool split(std::string_view line, std::string_view* f, int n) {
  int k = 0;
  for (;;) {
    const auto c = line.find(',');
    if (k == n) return false;
    f[k++] = line.substr(0, c);
    if (c == std::string_view::npos) break;
    line.remove_prefix(c + 1);
  }
  return k == n;
}

bool number(std::string_view s, double& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

}  // namespace

std::vector<Ring> parse_outlines(std::string_view csv) {
  std::vector<Ring> rings;
  std::string_view last_ring;
  int line_no = 0;
  while (!csv.empty()) {
    const auto nl = csv.find('\n');
    std::string_view line = csv.substr(0, nl);
    csv.remove_prefix(nl == std::string_view::npos ? csv.size() : nl + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line_no == 1) continue;  // the header names the columns
    std::string_view f[4];
    double lon = 0, lat = 0;
    if (!split(line, f, 4) || !number(f[2], lon) || !number(f[3], lat) || lat < -90 || lat > 90)
      throw std::runtime_error("state outlines, line " + std::to_string(line_no) +
                               ": expected state,ring,lon_east,lat");
    // A new ring starts where the state or the ring number changes.
    const std::string_view key(f[0].data(),
                               static_cast<std::size_t>(f[1].data() + f[1].size() - f[0].data()));
    if (rings.empty() || key != last_ring) {
      rings.push_back({std::string(f[0]), {}});
      last_ring = key;
    }
    rings.back().lonlat.push_back({lon, lat});
  }
  return rings;
}

}  // namespace windmap
