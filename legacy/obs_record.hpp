// Pseudo-observation records: a modelled wind at one point, presented as an observation in the
// fixed-column layout of the outside wind-analysis system. Each record is one formatted write
// (one line); nothing is allocated per record.
//
// Common values: temperature and humidity -99.0 (missing), flag "lsm0". Latitudes are degrees
// north, longitudes degrees WEST (positive westward), winds m/s. A value too wide for its field
// prints as asterisks.
#pragma once

#include <cstdint>
#include <string>

#include "mapping/wind.hpp"
#include "recordio/recordio.hpp"

namespace legacy {

// The zipwind layout, 79 columns, on `unit`: platform type 10, date 920824., hour 2100 (I6),
// latitude F7.3, longitude F8.3 directly after it, pressure 950.0, temperature, humidity and
// geopotential -99.0, u and v (F6.1), "lsm0".
void write_zipwind_obs(recordio::Units& u, int unit, float zlat, float zlon, float uout,
                       float vout);

// The trackobs layout, 80 columns, on `unit`: platform type 1, `date` (yymmdd as a number,
// F7.0), `hour` (hhmm, I4, followed by the seconds 00), latitude and longitude (F7.3 each),
// pressure 950.0, temperature and humidity -99.0, speed F7.1 and u F6.1 touching, v, "lsm0".
void write_trackobs_obs(recordio::Units& u, int unit, float date, std::int32_t hour,
                        const mapping::SweepPoint& p);

// The same twelve values as write_trackobs_obs in one free-format record.
void write_free_obs(recordio::Units& u, int unit, float date, std::int32_t hour,
                    const mapping::SweepPoint& p);

// Whether the record of a point can be written as numbers. A record is never written with a
// value that is not finite or that does not fit its field (it would print as asterisks): the
// program refuses the point instead. Each returns why not, naming the first such value ("wind
// speed Inf m/s is not finite", "longitude 1.0E20 does not fit F7.3"), or "" when every value
// can be written.
std::string zipwind_obs_unwritable(float zlat, float zlon, float uout, float vout);
std::string trackobs_obs_unwritable(float date, std::int32_t hour, const mapping::SweepPoint& p);
std::string free_obs_unwritable(float date, const mapping::SweepPoint& p);  // finite only

}  // namespace legacy
