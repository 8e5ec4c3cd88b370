#include "stormwind/exposure.hpp"

#include <algorithm>
#include <cmath>

#include "geo/land.hpp"
#include "platform/threads.hpp"
#include "stormwind/footprint.hpp"

namespace stormwind {

namespace {

constexpr int sectors = 16;
// The fetch is followed 20 km: the degree of transition there is 1 - 4e-7, stored as 255 (1).
constexpr double fetch_cap_m = 20e3;
// The fetch is made within 80 degrees of the equator (geo::upwind_fetch).
constexpr double max_lat = 80.0;
// Rows of the grid per band: bands of at most 8 degrees of latitude keep each band's fine raster
// (its box widened by the 100 km cap) small.
int band_rows(double dlat) { return std::max(1, static_cast<int>(8.0 / dlat)); }

}  // namespace

SiteExposure SiteExposure::marine(std::size_t places) {
  SiteExposure e;
  e.land_.assign(places, 0);
  return e;
}

SiteExposure::SiteExposure(std::size_t places, int n)
    : sectors_(n), land_(places, 0), t_(places * static_cast<std::size_t>(n), 0) {}

void SiteExposure::set(std::size_t first, std::span<const float> distance_m) {
  const std::size_t n = static_cast<std::size_t>(sectors_);
  for (std::size_t j = 0; j < distance_m.size() / n; ++j) {
    const float* d = &distance_m[j * n];
    land_[first + j] = d[0] > 0 ? 1 : 0;
    for (std::size_t k = 0; k < n; ++k)
      t_[(first + j) * n + k] =
          static_cast<std::uint8_t>(std::lround(255.0 * exposure::transition(d[k])));
  }
}

SiteExposure SiteExposure::from_fetch(std::span<const float> distance_m, int n) {
  SiteExposure e(n > 0 ? distance_m.size() / static_cast<std::size_t>(n) : 0, n);
  if (n > 0) e.set(0, distance_m);
  return e;
}

SiteExposure grid_exposure(const LatLonGrid& grid, unsigned threads) {
  if (grid.size() == 0) return SiteExposure::marine(0);
  const geo::LandPolygons& land = geo::LandPolygons::builtin();
  geo::FetchSettings settings;
  settings.sectors = sectors;
  settings.cap_m = fetch_cap_m;
  const int rows = band_rows(grid.dlat);
  const int bands = (grid.nlat + rows - 1) / rows;
  SiteExposure e(grid.size(), sectors);
  auto band = [&](int b) {
    // The band's rows within 80 degrees of the equator: the fetch is not made poleward of them,
    // where a place counts as water.
    int first = b * rows, last = std::min(grid.nlat, first + rows);
    while (first < last && std::fabs(grid.lat(first)) > max_lat) ++first;
    while (last > first && std::fabs(grid.lat(last - 1)) > max_lat) --last;
    if (first == last) return;
    geo::RasterGrid r;
    r.lat0 = grid.lat(first);
    r.lon0 = grid.lon0;
    r.dlat = grid.dlat;
    r.dlon = grid.dlon;
    r.nlat = last - first;
    r.nlon = grid.nlon;
    // Bands set disjoint places.
    e.set(grid.index(first, 0), geo::upwind_fetch(land, r, settings).distance_m);
  };
  const unsigned n = std::max(1u, std::min(threads, static_cast<unsigned>(bands)));
  platform::on_threads(n, [&](unsigned w) {
    for (int b = static_cast<int>(w); b < bands; b += static_cast<int>(n)) band(b);
  });
  return e;
}

SiteExposure point_exposure(std::span<const geo::LatLon> points) {
  geo::FetchSettings settings;
  settings.sectors = sectors;
  settings.cap_m = fetch_cap_m;
  std::vector<geo::LatLon> within;
  for (const geo::LatLon& p : points)
    if (std::fabs(p.lat) <= max_lat) within.push_back(p);
  std::vector<float> distance(points.size() * sectors, 0.0f);
  if (!within.empty()) {
    const geo::UpwindFetch f = geo::upwind_fetch(geo::LandPolygons::builtin(), within, settings);
    std::size_t j = 0;
    for (std::size_t p = 0; p < points.size(); ++p) {
      if (!(std::fabs(points[p].lat) <= max_lat)) continue;
      std::copy_n(f.distance_m.begin() + static_cast<std::ptrdiff_t>(j * sectors), sectors,
                  distance.begin() + static_cast<std::ptrdiff_t>(p * sectors));
      ++j;
    }
  }
  return SiteExposure::from_fetch(distance, sectors);
}

SiteExposure ExposureCache::grid(const LatLonGrid& grid, unsigned threads) {
  if (!grids_) return grid_exposure(grid, threads);
  const std::vector<double> key{grid.lat0, grid.lon0,         grid.dlat,
                                grid.dlon, double(grid.nlat), double(grid.nlon)};
  {
    std::lock_guard<std::mutex> g(lock_);
    if (grid_ && grid_key_ == key) return *grid_;
  }
  auto made = std::make_shared<const SiteExposure>(grid_exposure(grid, threads));
  std::lock_guard<std::mutex> g(lock_);
  grid_key_ = key;
  grid_ = made;
  return *made;
}

SiteExposure ExposureCache::points(std::span<const geo::LatLon> points) {
  auto same = [&points](const std::vector<geo::LatLon>& kept) {
    return std::equal(points.begin(), points.end(), kept.begin(), kept.end(),
                      [](const geo::LatLon& a, const geo::LatLon& b) {
                        return a.lat == b.lat && a.lon == b.lon;
                      });
  };
  {
    std::lock_guard<std::mutex> g(lock_);
    if (points_ && same(points_key_)) return *points_;
  }
  auto made = std::make_shared<const SiteExposure>(point_exposure(points));
  std::lock_guard<std::mutex> g(lock_);
  points_key_.assign(points.begin(), points.end());
  points_ = made;
  return *made;
}

}  // namespace stormwind
