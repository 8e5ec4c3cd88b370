// Reading a harmonic wind file: the storm-relative wind of one model run as an azimuthal mean and
// the cosine and sine coefficients of wavenumbers 1 and 2 on the stretched radial grid.
#pragma once

#include <string_view>

#include "mapping/wind.hpp"
#include "recordio/recordio.hpp"

namespace legacy {

// Reads the harmonic wind file `name` (trailing blanks are not part of the name) on input_unit,
// opened "old", in free format, and closes that unit. Records in order: rmax (km), c (m/s),
// alat, dp (mbar), vmax (m/s); 91 records j, uu(j), vv(j); 90 records j, uc, us, vc, vs
// (j = 2..91); 90 records j, uc2, us2, vc2, vs2. The index j of each record is read and ignored,
// values left on a record are skipped.
// Failures (recordio::Failure, naming the file and record): a missing file, a short file, a
// value that is not a finite number (NaN, Inf and values beyond the float range are malformed
// or out of range), and an rmax that is not a positive normal number (it would give non-finite
// radii and positions).
void read_harmonic_wind(recordio::Units& u, std::string_view name, mapping::HarmonicWind& h);

}  // namespace legacy
