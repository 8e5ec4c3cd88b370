// The storm model over the range it serves: every combination of rmax 5-250 km, pressure drop
// 0-120 mbar, translation 0-25 m/s and latitude 5-50 degrees below (336 storms, cold starts),
// with the runs that needed a raised diffusivity, any that did not end finite and steady, and the
// time of each. About two minutes on one core.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "model/storm_model.hpp"

int main() {
  int bad = 0, total = 0, raised = 0;
  double worst = 0, sum = 0;
  for (float rkm : {5.f, 10.f, 20.f, 40.f, 80.f, 160.f, 250.f})
    for (float dp : {0.f, 30.f, 70.f, 120.f})
      for (float c : {0.f, 5.f, 15.f, 25.f})
        for (float lat : {5.f, 25.f, 50.f}) {
          const float b = model::vickery_wadhera_b(rkm, lat);
          const model::StormState s{rkm * 1000,
                                    model::holland_vmax(dp, rkm * 1000, lat, b),
                                    c,
                                    lat,
                                    model::profile_exponent_of(b),
                                    {},
                                    {}};
          const auto t0 = std::chrono::steady_clock::now();
          const model::StormSolution r = model::solve_storm(s);
          const double ms =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                  .count();
          worst = std::max(worst, ms);
          sum += ms;
          ++total;
          raised += r.attempts > 1;
          const bool ok = r.field.outcome.finite && r.field.converged;
          bad += !ok;
          if (!ok || r.attempts > 1)
            std::printf(
                "%s rmax %g km, dp %g mbar (vmax %.1f m/s), c %g m/s, lat %g: K %.0f m2/s, "
                "%d iterations, %.0f ms\n",
                ok ? "raised" : "FAILED", rkm, dp, s.vmax_ms, c, lat, r.numerics.diffusivity,
                r.field.iterations, ms);
        }
  std::printf(
      "%d storms: %d not finite and steady, %d with a raised diffusivity; %.0f ms mean, "
      "%.0f ms worst\n",
      total, bad, raised, sum / total, worst);
  return bad == 0 ? 0 : 1;
}
