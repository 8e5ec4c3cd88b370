// A storm and the numerics of a test run, in the order the model programs ask for them.
#pragma once

#include "legacy/model_records.hpp"
#include "model/model.hpp"

namespace mtest {

struct Params {
  float k = 3000, rho = 1.23f, rmax = 30000, delp = 50, c = 5, alat = 25;
  float e = 0.0011f, f = 0.00004f, xh = 1000, en = 0.5f;
  int itm = 3000;
  float dt = 20.0f;
  legacy::Trace trace = legacy::Trace::none;
};

inline model::StormInput storm(const Params& p) {
  model::StormInput s;
  s.rmax_m = p.rmax;
  s.pressure_drop_mbar = p.delp;
  s.translation_ms = p.c;
  s.latitude_deg = p.alat;
  s.drag = {p.e, p.f};
  s.depth_m = p.xh;
  s.profile_exponent = p.en;
  return s;
}

inline model::Numerics numerics(const Params& p) { return {p.k, p.itm, p.dt, p.rho}; }

}  // namespace mtest
