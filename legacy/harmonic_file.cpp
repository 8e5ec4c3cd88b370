#include "legacy/harmonic_file.hpp"

#include <cmath>
#include <string>

#include "legacy/constants.hpp"

namespace legacy {

void read_harmonic_wind(recordio::Units& u, std::string_view name, mapping::HarmonicWind& h) {
  constexpr int jj = model::grid_points;
  u.open(input_unit, name, recordio::Status::old);
  recordio::read_free(u, input_unit, {h.rmax, h.c, h.alat, h.dp, h.vmax});
  if (!(h.rmax > 0.0f)) u.fail(input_unit, "radius of maximum winds rmax is not positive");
  if (!std::isnormal(h.rmax))
    u.fail(input_unit, "radius of maximum winds rmax " + recordio::free_form(h.rmax) +
                           " km is not a normal number: its grid radii are not finite");
  std::int32_t j_in = 0;
  for (int j = 1; j <= jj; ++j) recordio::read_free(u, input_unit, {j_in, h.uu[j], h.vv[j]});
  for (int j = 2; j <= jj; ++j)
    recordio::read_free(u, input_unit, {j_in, h.uc[j], h.us[j], h.vc[j], h.vs[j]});
  for (int j = 2; j <= jj; ++j)
    recordio::read_free(u, input_unit, {j_in, h.uc2[j], h.us2[j], h.vc2[j], h.vs2[j]});
  u.close(input_unit);
}

}  // namespace legacy
