// The storm's parameters: Coriolis parameter and the maximum wind of gradient balance.
#include <cmath>

#include "model/parts.hpp"

namespace model {

float coriolis(float latitude_deg) {
  return twice_earth_rotation * std::sin(latitude_deg / degrees_per_radian);
}

MaxWind max_wind(float pressure_drop_mbar, float rmax_km, float coriolis, float density) {
  const float r = 1000.0f * rmax_km;             // m
  const float dp = 100.0f * pressure_drop_mbar;  // Pa
  MaxWind w;
  w.b = coriolis * r / 2.0f;  // m/s
  w.vmax = std::sqrt(w.b * w.b + dp / density) - w.b;
  w.vmax = w.vmax * max_wind_factor;
  return w;
}

}  // namespace model
