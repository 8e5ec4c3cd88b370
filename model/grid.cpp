// Storm parameters: Coriolis parameter, stretched radial grid, gradient-balance maximum wind,
// the refusal of inputs without a finite result, and the harmonic wind file's first record.
#include <cmath>
#include <string>

#include "model/model.hpp"
#include "model/output.hpp"

namespace model {

float coriolis(float alat) {
  return omega2 * std::sin(alat / deg);
}

float grid_radius(int j, float dr) {
  const float x = static_cast<float>(j - 1) * dr;
  return x < 2.0f ? x : 1.0f + x * x / 4.0f;
}

float vgbal(float delp, float rmax, float f, float rho, VgbalEcho echo, Sink* sink) {
  const float r = 1000.0f * rmax;  // m
  const float dp = 100.0f * delp;  // Pa
  const float b = f * r / 2.0f;    // m/s
  float vgb = std::sqrt(b * b + dp / rho) - b;
  vgb = vgb * sqexp1;
  if (sink != nullptr) {
    std::string s;
    switch (echo) {
      case VgbalEcho::none:
        break;
      case VgbalEcho::result:
        detail::put_free(*sink, Sink::console, s, {vgb});
        break;
      case VgbalEcho::track:
        detail::put_free(*sink, Sink::console, s, {"delp ", delp});
        detail::put_free(*sink, Sink::console, s, {"rmax ", rmax});
        detail::put_free(*sink, Sink::console, s, {"b ", b});
        detail::put_free(*sink, Sink::console, s, {" vmax = ", vgb});
        break;
    }
  }
  return vgb;
}

void write_first_record(Sink& sink, float rkm, float c, float alat, float delp, float vmax) {
  std::string s;
  detail::put_free(sink, Sink::harmonic, s, {rkm, c, alat, delp, vmax});
}

void refuse_inputs(float rmax, float xh, float vmax, const InputPlaces& from) {
  if (!(rmax > 0.0f) || !std::isfinite(rmax))
    throw recordio::Failure(from.rmax + "radius of maximum winds " + recordio::free_form(rmax) +
                            " m must be positive: the model has no finite result");
  if (!(xh > 0.0f) || !std::isfinite(xh))
    throw recordio::Failure(from.xh + "boundary layer height " + recordio::free_form(xh) +
                            " m must be positive: the model has no finite result");
  if (!std::isfinite(vmax))
    throw recordio::Failure(from.delp + "maximum wind " + recordio::free_form(vmax) +
                            " m/s from the pressure drop is not finite: the model has no finite "
                            "result");
}

std::string nonfinite_message(const Outcome& o, const Run& run) {
  const float km = grid_radius(o.j, run.a.dr) * run.a.rmax / 1000.0f;
  const std::string where =
      "radius index " + std::to_string(o.j) + " (" + recordio::free_form(km) + " km from the centre)";
  if (o.it == 0) return "initial state is not finite at " + where;
  return "model run became non-finite at iteration " + std::to_string(o.it) + ", " + where +
         ": the time step is too long for this grid or the inputs are out of range";
}

}  // namespace model
