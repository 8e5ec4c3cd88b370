// The text pieces every map and page of the system is written with: numbers in fixed notation,
// XML/HTML escaping, latitudes and longitudes with their hemisphere, and an SVG document under
// construction. Coordinates are SVG pixels, y downward.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace windmap {

// A number in fixed notation with `decimals` decimals.
inline std::string fmt(double v, int decimals) {
  // One that is not finite (only absurd inputs give one) as "∞", "-∞" or "not a number".
  if (std::isnan(v)) return "not a number";
  if (std::isinf(v)) return v > 0 ? "∞" : "-∞";
  char buf[384];  // a double's largest fixed form has 309 digits before the point
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

// Text for XML and HTML content and attribute values.
inline std::string esc(std::string_view s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

// "29.90°N", "83.60°W" with `decimals` decimals (degrees north and east in).
inline std::string lat_text(double lat, int decimals) {
  return fmt(std::fabs(lat), decimals) + (lat < 0 ? "°S" : "°N");
}
inline std::string lon_text(double lon, int decimals) {
  return fmt(std::fabs(lon), decimals) + (lon < 0 ? "°W" : "°E");
}

// Appends a coordinate with one decimal, clamped to +-1e6 pixels (NaN to -1e6), so that a
// coordinate from an absurd input stays a number a viewer can take.
inline void append_coordinate(std::string& s, double v) {
  if (!(v > -1e6)) v = -1e6;
  if (v > 1e6) v = 1e6;
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  s.append(buf, r.ptr);
}

// SVG text under construction; coordinates go in as append_coordinate writes them.
class Svg {
 public:
  Svg(int w, int h) {
    s_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) +
          "\" height=\"" + std::to_string(h) + "\" viewBox=\"0 0 " + std::to_string(w) + " " +
          std::to_string(h) +
          "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n";
    s_ += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  }
  Svg& operator<<(std::string_view t) {
    s_ += t;
    return *this;
  }
  Svg& operator<<(double v) {
    append_coordinate(s_, v);
    return *this;
  }
  Svg& point(double x, double y) { return *this << x << " " << y; }
  void text(double x, double y, std::string_view t, std::string_view attrs = {}) {
    *this << "<text x=\"" << x << "\" y=\"" << y << "\"";
    if (!attrs.empty()) *this << " " << attrs;
    *this << ">" << esc(t) << "</text>\n";
  }
  std::string done() {
    s_ += "</svg>\n";
    return std::move(s_);
  }

 private:
  std::string s_;
};

// The head of a page's style sheet that windmap's and stormwind's pages share: fonts, headings
// and tables.
inline constexpr std::string_view page_style =
    R"(body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 24px; color: #212121; }
h1 { font-size: 22px; } h2 { font-size: 18px; margin-top: 32px; }
table { border-collapse: collapse; font-size: 13px; }
th, td { border: 1px solid #bdbdbd; padding: 3px 8px; text-align: right; white-space: nowrap; }
th { background: #eeeeee; } td.l { text-align: left; }
)";

}  // namespace windmap
