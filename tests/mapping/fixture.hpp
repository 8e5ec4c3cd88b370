// A synthetic harmonic wind: every field non-zero and varying with radius, so that a wrong index,
// a swapped coefficient or a wrong azimuth shows in the results.
#pragma once

#include "mapping/wind.hpp"

namespace mapping::testing {

inline HarmonicWind synthetic_wind(float rmax, float c) {
  HarmonicWind h;
  h.rmax = rmax;
  h.c = c;
  h.alat = 25.0f;
  h.dp = 40.0f;
  h.vmax = 45.5f;
  for (int j = 1; j <= model::grid_points; ++j) {
    const float fj = static_cast<float>(j);
    h.uu[j] = j == 1 ? 0.0f : -3.0f - 0.05f * fj;
    h.vv[j] = j == 1 ? 0.0f : 20.0f + 0.3f * fj;
    if (j == 1) continue;
    h.uc[j] = 1.0f + 0.01f * fj;
    h.us[j] = -0.5f + 0.02f * fj;
    h.vc[j] = 2.0f - 0.01f * fj;
    h.vs[j] = 0.7f;
    h.uc2[j] = 0.3f;
    h.us2[j] = -0.2f + 0.005f * fj;
    h.vc2[j] = 0.4f - 0.003f * fj;
    h.vs2[j] = 0.1f + 0.002f * fj;
  }
  return h;
}

}  // namespace mapping::testing
