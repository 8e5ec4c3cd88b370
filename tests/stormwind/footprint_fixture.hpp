// A small footprint for the output tests: three times of a track, a 4 x 5 grid with cells the
// storm never reached (NaN), three points of which one was never reached, and the fields at every
// time. Values are multiples of 0.25 where the tests read them back exactly.
#pragma once

#include <cmath>
#include <limits>

#include "stormwind/footprint.hpp"

namespace fixture {

inline constexpr float nan = std::numeric_limits<float>::quiet_NaN();
inline constexpr std::int64_t t12 = 1664366400;    // 2022-09-28 12:00 UTC
inline constexpr std::int64_t t18 = 1664388000;    // 2022-09-28 18:00 UTC
inline constexpr std::int64_t t1905 = 1664391900;  // 2022-09-28 19:05 UTC

// Strongest wind per cell, rows south to north, columns west to east.
inline constexpr float grid_max[4][5] = {{nan, nan, 18.5f, 21.25f, nan},
                                         {nan, 24.0f, 33.75f, 41.5f, 30.0f},
                                         {17.0f, 29.5f, 45.25f, 52.0f, 36.5f},
                                         {nan, 22.0f, 31.0f, 27.75f, 19.5f}};

// The fields: speed at time t and cell c (index order), NaN where the maximum is NaN.
inline float field_speed(int t, int c) { return 10.0f + t + 0.5f * c; }

inline stormwind::Footprint footprint() {
  using namespace stormwind;
  Footprint f;
  f.track.id = "AL092022";
  f.track.name = "IAN";
  const std::int64_t times[] = {t12, t18, t1905};
  for (int t = 0; t < 3; ++t) {
    TrackTime x;
    x.time_s = times[t];
    x.lat = 25.5 + 0.5 * t;
    x.lon = -82.5 + 0.25 * t;
    x.heading_deg = 20;
    x.speed_ms = 4.5;
    x.v10_ms = 66.9;
    x.pressure_mb = t == 1 ? std::nan("") : 940 + t;
    x.rmax_m = 18520;
    x.b = 1.6;
    x.rmax_estimated = t == 1;
    x.original = t != 1;
    x.record = t == 2 ? 'L' : ' ';
    x.status = t == 1 ? "" : "HU";
    x.size_source = t == 0   ? SizeSource::radii
                    : t == 1 ? SizeSource::interpolated
                             : SizeSource::climatology;
    if (t == 0) {
      x.asymmetry = 0.25;
      x.asymmetry_bearing_deg = 210;
    }
    f.track.times.push_back(x);
  }
  f.settings.intensity = "wind";
  f.settings.step_s = 3600;
  f.settings.resolution_deg = 0.25;
  f.settings.version = "slabwind stormwind test";

  f.grid = LatLonGrid{25.0, -83.0, 0.25, 0.25, 4, 5};
  Swath& g = f.grid_swath;
  g.resize(f.grid.size());
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 5; ++k) {
      const std::size_t c = f.grid.index(i, k);
      if (std::isnan(grid_max[i][k])) continue;
      g.max_wind_ms[c] = grid_max[i][k];
      g.max_dir_deg[c] = 100.0f + 10 * k;
      g.max_time_s[c] = i >= 2 ? t1905 : t18;
      g.land[c] = k >= 3 ? 1 : 0;  // the two east columns on land
      g.max_site_ms[c] = k >= 3 ? grid_max[i][k] - 4.0f : grid_max[i][k];
      g.max_gust_ms[c] = g.max_site_ms[c] + 8.0f;
      g.hours_34kt[c] = grid_max[i][k] >= 17.5f ? 2.5f : 0;
      g.hours_50kt[c] = grid_max[i][k] >= 25.7f ? 1.25f : 0;
      g.hours_64kt[c] = grid_max[i][k] >= 32.9f ? 0.5f : 0;
    }

  f.points = {{"FMY", 26.64, -81.87},
              {"Naples, \"FL\"", 26.142, -81.795},
              {"ORL", 28.538, -81.379}};
  Swath& p = f.point_swath;
  p.resize(3);
  p.max_wind_ms[0] = 45.26f, p.max_dir_deg[0] = 212.34f, p.max_time_s[0] = t1905;
  p.hours_34kt[0] = 9.5f, p.hours_50kt[0] = 6.25f, p.hours_64kt[0] = 3.5f;
  p.max_wind_ms[1] = 38.04f, p.max_dir_deg[1] = 187.5f, p.max_time_s[1] = t18;
  p.hours_34kt[1] = 6.5f, p.hours_50kt[1] = 3.0f, p.hours_64kt[1] = 0.75f;
  p.land = {1, 0, 1};
  p.max_site_ms[0] = 38.25f, p.max_gust_ms[0] = 52.5f;
  p.max_site_ms[1] = 38.04f, p.max_gust_ms[1] = 44.5f;

  f.fields = true;
  for (Swath* s : {&g, &p}) {
    const std::size_t places = s->max_wind_ms.size();
    for (int t = 0; t < 3; ++t)
      for (std::size_t c = 0; c < places; ++c) {
        const bool reached = !std::isnan(s->max_wind_ms[c]);
        s->speed_ms.push_back(reached ? field_speed(t, static_cast<int>(c)) : nan);
        s->dir_deg.push_back(reached ? 90.0f + 10 * t : nan);
      }
  }
  return f;
}

}  // namespace fixture
