// A storm's wind footprint as a netCDF-4 file that follows the CF conventions (CF-1.8).
//
// Dimensions: latitude and longitude (the grid, when it has cells), time (the prepared track's
// times) and point (when the footprint has points). Variables:
//   latitude, longitude, time         coordinates: degrees_north (-90..90, south to north),
//                                     degrees_east (west to east; beyond 180 for a grid across the
//                                     date line), seconds since 1970-01-01 00:00:00 UTC
//   height                            10 m, the height of every wind (a scalar coordinate)
//   crs                               the WGS84 latitude-longitude grid mapping
//   max_wind_speed                    strongest wind, m s-1 (latitude, longitude)
//   max_wind_from_direction           its direction, degree (0..360, where it blows from)
//   time_of_max_wind                  its time, seconds since 1970-01-01 00:00:00 UTC
//   hours_above_34kt, _50kt, _64kt    hours at or above 17.5, 25.7 and 32.9 m s-1, h (>= 0)
//   wind_speed, wind_from_direction   with fields only: the wind at every time
//                                     (time, latitude, longitude)
//   storm_*                           the prepared track on (time): centre (degrees), heading
//                                     (degree, toward), speed (m s-1), best track's maximum wind
//                                     (m s-1), central pressure (hPa), rmax (m), Holland's B,
//                                     flags for original fixes and estimated rmax, the record
//                                     identifier (string)
//   point_id (string), point_latitude, point_longitude (degrees, longitude in -180..180) and
//   point_max_wind_speed, point_max_wind_from_direction, point_time_of_max_wind,
//   point_hours_above_34kt, ... (point); point_wind_speed and point_wind_from_direction
//   (time, point) when the footprint has fields for its points.
// Winds are the reduced earth-relative surface winds, taken as 1-minute means at 10 m. A place
// the storm's field never reached holds the fill value (NaN; -1 for time_of_max_wind) and 0 hours.
// Float data variables are deflated (zlib level 1, with shuffle) in chunks of at most 256 x 256
// cells, one time per chunk for the fields. Every variable's attributes, fill value and chunks:
// footprint_schema() in netcdf_schema.cpp.
#pragma once

#include <string>

#include "stormwind/footprint.hpp"

namespace stormwind {

// Writes `f` to `path`, replacing any file there. The file is written under a temporary name in
// the same directory and renamed to `path` only once it is complete and closed. Throws
// std::invalid_argument when the swath sizes do not match the grid, points and times, and
// std::runtime_error "<path>: <reason> (<what was being done>)" when the file cannot be written
// (the temporary file is then removed and nothing is left at `path` that was not there).
void write_netcdf(const Footprint& f, const std::string& path);

}  // namespace stormwind
