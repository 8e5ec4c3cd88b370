// The netCDF files stormwind writes, as data: for each kind of file (a storm's footprint, a
// catalog's event set, its return-period maps) its global attributes, dimensions and variables,
// each variable with its type, dimensions, attributes (long_name, standard_name, units,
// cell_methods, coordinates, grid_mapping, flag_values, comment, ... and _FillValue), in the order
// the file holds them, and whether it is chunked and compressed. The tables are in
// netcdf_schema.cpp, the one place to read the files' CF schema; netcdf::Writer::define
// (netcdf_file.hpp) walks them and the writers (netcdf_output.cpp, event_set.cpp) only write the
// data. Used only inside stormwind's library (it includes the netCDF C library's header).
#pragma once

#include <netcdf.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "units/units.hpp"

namespace stormwind::netcdf {

// zlib's level for the compressed variables: level 1 writes a storm's file in about 20 % less time
// than level 4 (0.25 s against 0.32 s for Irma 2017 hourly at 0.05 degrees) for a file 5 % larger.
constexpr int deflate_level = 1;

// An attribute of a variable: text, a number (NC_DOUBLE) or bytes (NC_BYTE: the flag_values of
// a byte variable). "_FillValue" (a number) sets the variable's fill value, in its own type, where
// it stands among the attributes.
struct Attribute {
  std::string name;
  std::variant<std::string, double, std::vector<signed char>> value;
};

struct Variable {
  Variable(std::string name_, nc_type type_, std::vector<std::string> dims_,
           std::vector<Attribute> atts_, bool compressed_ = false)
      : name(std::move(name_)),
        type(type_),
        dims(std::move(dims_)),
        atts(std::move(atts_)),
        compressed(compressed_) {}
  std::string name;
  nc_type type = NC_NAT;
  std::vector<std::string> dims;  // none: a scalar
  std::vector<Attribute> atts;    // in the file's order
  // Chunked (along each dimension at most its chunk_most cells) and deflated at deflate_level
  // after the byte shuffle.
  bool compressed = false;
  // "": in every file that has its dimensions; else only in a file that includes this part.
  std::string part;
  // False: a variable of attributes alone (the grid mapping), no values written.
  bool data = true;
  // Cells never written read 0 (HDF5's fill value of the variable), as a value, not as missing:
  // the variable has no _FillValue attribute (readers such as xarray mask a _FillValue). Its
  // writer may write only part of it, or none.
  bool zero_unwritten = false;
};

struct Dimension {
  std::string name;
  std::size_t chunk_most = 1;  // the most cells along it in a chunk of a compressed variable
};

// A global attribute: a fixed text, or (given) a value the writer gives, text or number.
struct Global {
  Global(std::string name_, std::string text_, bool given_ = false)
      : name(std::move(name_)), text(std::move(text_)), given(given_) {}
  std::string name;
  std::string text;
  bool given = false;
};

struct Schema {
  std::vector<Global> globals;
  // A dimension is in a file when its length there is above 0; a variable when all its
  // dimensions are (and its part, if any, is included).
  std::vector<Dimension> dims;
  std::vector<Variable> vars;
  const Dimension& dimension(std::string_view name) const;
};

// A storm's footprint (write_netcdf). Parts: "fields" (the wind at every time on the grid),
// "point_fields" (at the points).
const Schema& footprint_schema();
// A catalog's event set (write_event_set).
const Schema& event_set_schema();
// The return-period maps of an event set (write_return_periods).
const Schema& return_periods_schema();

// The basins of the event set's `basin` flag, known by the first two letters of a storm's id (the
// ATCF basin of HURDAT2 and b-deck ids, or a synthetic set's code: synthetic_basins); any other id
// has the fill value.
struct Basin {
  const char* code;
  signed char value;
  const char* meaning;
};
inline constexpr Basin basins[] = {
    {"AL", 1, "north_atlantic"},        {"EP", 2, "eastern_north_pacific"},
    {"CP", 3, "central_north_pacific"}, {"WP", 4, "western_north_pacific"},
    {"IO", 5, "north_indian_ocean"},    {"SH", 6, "southern_hemisphere"},
    {"SL", 7, "south_atlantic"},
};
// The basin codes of the published synthetic track sets (STORM and IRIS ids begin with them),
// each with the flag of the basin it lies in: NA the North Atlantic, NI the north Indian Ocean,
// SI and SP the south Indian Ocean and the South Pacific (southern hemisphere); EP and WP are the
// ATCF codes themselves.
struct SyntheticBasin {
  const char* code;
  signed char value;
};
inline constexpr SyntheticBasin synthetic_basins[] = {{"NA", 1}, {"NI", 5}, {"SI", 6}, {"SP", 6}};
inline constexpr signed char byte_fill = NC_FILL_BYTE;  // -127: not known

// The event set's `max_category` flag follows units::saffir_simpson_kt: below its first entry, a
// tropical depression (-1).

}  // namespace stormwind::netcdf
