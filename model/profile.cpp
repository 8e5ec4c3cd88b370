// Radial wind profile (power law inside, cubic patch across the radius of maximum winds, power
// law outside) and the initial mean wind built from it.
#include <cmath>

#include "model/model.hpp"

namespace model {

void profil(float& vc, float& dvcdr, float r, float en, std::int32_t& ifst, ProfileFit& fit) {
  const float rp = 1.0f + eps;
  const float rm = 1.0f - eps;
  if (ifst == 1) {
    ifst = 0;
    // Unknowns a(1..4), sg1, sg2; amat stored by columns.
    float amat[36];
    float ul[36];
    float b[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    auto A = [&amat](int i, int j) -> float& { return amat[(i - 1) + (j - 1) * 6]; };
    const float rp2 = rp * rp, rp3 = rp * rp2;
    const float rm2 = rm * rm, rm3 = rm * rm2;
    const float rows[6][6] = {
        {1.0f, rp, rp2, rp3, -1.0f, 0.0f},                               // p(r+) = sg1
        {1.0f, rm, rm2, rm3, 0.0f, -1.0f},                               // p(r-) = sg2
        {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},                            // p(1) = 1
        {0.0f, 1.0f, 2.0f * rp, 3.0f * rp2, en / rp, 0.0f},              // outer slope at r+
        {0.0f, 1.0f, 2.0f * rm, 3.0f * rm2, 0.0f, -eni / rm},            // inner slope at r-
        {0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f},                            // p'(1) = 0
    };
    for (int i = 1; i <= 6; ++i)
      for (int j = 1; j <= 6; ++j) A(i, j) = rows[i - 1][j - 1];
    solve(6, amat, ul, b, fit.a.data());
    fit.sg1 = fit.a[4];
    fit.sg2 = fit.a[5];
  }
  const auto& a = fit.a;
  if (r > rp) {
    vc = fit.sg1 * static_cast<float>(std::pow(static_cast<double>(rp / r), static_cast<double>(en)));
    dvcdr = -en * vc / r;
  } else if (r < rm) {
    vc = fit.sg2 * static_cast<float>(std::pow(static_cast<double>(r / rm), static_cast<double>(eni)));
    dvcdr = vc * eni / r;
  } else {
    vc = a[0] + r * (a[1] + r * (a[2] + r * a[3]));
    dvcdr = a[1] + r * (2.0f * a[2] + r * (3.0f * a[3]));
  }
}

void initial_state(Run& run, Field& uu, Field& vv) {
  const BlockA& p = run.a;
  const float e = run.drag.e, f = run.drag.f, xh = run.bac.xh, en = run.bac.en;
  const float f0 = p.f0;
  for (int jr = 2; jr <= jj; ++jr) {
    const float s = static_cast<float>(jr - 1) * p.dr;
    float r = s;
    if (s >= 2.0f) r = 1.0f + s * s / 4.0f;
    float vc = 0, dvcdr = 0;
    profil(vc, dvcdr, r, en, run.ba.ifst, run.fit);
    vc = vc * p.vmax;
    dvcdr = p.vmax * dvcdr / p.rmax;
    r = r * p.rmax;
    const float vc2 = vc * vc;
    const float vz2 = vc2 * fc * fc;
    const float half = f0 * r / 2.0f;
    const float rad = static_cast<float>(std::sqrt(static_cast<double>(half * half + vz2)));
    const float v = rad - f0 * r / 2.0f;
    const float dvf2r = vc * dvcdr * fc * fc;
    const float drd = f0 * r * f0 / 4.0f + dvf2r;
    const float dvr = drd / rad - 0.5f * f0;
    const float z0 = v / r + dvr + f0;
    vv[jr] = v;
    const float g = (e * v + f * v * v) / xh;
    uu[jr] = -(g * v / z0);
  }
  vv[1] = 0.0f;
  uu[1] = 0.0f;
}

}  // namespace model
