#include "tracks/motion.hpp"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>

#include <cmath>

namespace tracks {

Geodesic geodesic(double lat1, double lon1, double lat2, double lon2) {
  const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
  Geodesic out;
  double azi2 = 0;
  g.Inverse(lat1, lon1, lat2, lon2, out.distance_m, out.azimuth_deg, azi2);
  return out;
}

std::vector<Motion> motion(const std::vector<Fix>& fixes) {
  const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
  const std::size_t n = fixes.size();
  std::vector<Motion> m(n);
  if (n < 2) return m;
  for (std::size_t i = 0; i < n; ++i) {
    const Fix& a = fixes[i == 0 ? 0 : i - 1];
    const Fix& b = fixes[i + 1 == n ? n - 1 : i + 1];
    double s12 = 0, azi1 = 0, azi2 = 0;
    g.Inverse(a.lat, a.lon, b.lat, b.lon, s12, azi1, azi2);
    const double dt = static_cast<double>(b.time_s - a.time_s);
    if (!(s12 > 0) || !(dt > 0)) continue;
    // The azimuth halfway along the geodesic.
    const GeographicLib::GeodesicLine line = g.InverseLine(a.lat, a.lon, b.lat, b.lon);
    double lat = 0, lon = 0, azi = 0;
    line.Position(s12 / 2, lat, lon, azi);
    m[i].heading_deg = azi < 0 ? azi + 360 : azi;
    m[i].speed_ms = s12 / dt;
  }
  return m;
}

}  // namespace tracks
