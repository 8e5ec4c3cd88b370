// The CF schema of every netCDF file stormwind writes (see netcdf_schema.hpp): one table per kind
// of file, in the order the file holds its attributes, dimensions and variables.
#include "stormwind/netcdf_schema.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "units/units.hpp"

namespace stormwind::netcdf {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr char time_units[] = "seconds since 1970-01-01 00:00:00";
constexpr char wind_words[] =
    "reduced earth-relative surface wind (1-minute mean at 10 m, marine exposure)";
constexpr char exposure_words[] =
    "marine over water; over land open terrain, roughness length 0.03 m, with the transition from "
    "the coast over the upwind fetch";
const std::string site_words =
    "1-minute mean wind at 10 m at the place's own exposure (" + std::string(exposure_words) + ")";
const std::string gust_words = "3-second gust at 10 m at the place's own exposure";
constexpr char exposure_note[] =
    "over land 1 - 0.2 T times the marine wind, T = 1 - exp(-x / 1.36 km) the degree of "
    "transition at the over-land fetch x toward the direction the wind blows from (Knaff et al. "
    "2011; Vickery et al. 2009)";
constexpr char gust_note[] =
    "the 1-minute wind at the place's exposure times G(3 s, 1 h) / G(60 s, 1 h) of WMO/TD-No. "
    "1555 Table 1.1: 1.30/1.11 over water (at sea), over land from 1.45/1.17 (off-sea) at the "
    "coast to 1.75/1.28 (in-land, open terrain) with the degree of transition";
constexpr std::size_t max_tile = 256;      // cells along a side of a grid chunk
constexpr std::size_t max_points = 65536;  // points in a chunk

const std::string winds(wind_words);
const std::string knot_note = ::units::knot_text("m s-1");  // "1 kt = 0.514444 m s-1"

// The attributes, by name.
Attribute long_name(std::string s) { return {"long_name", std::move(s)}; }
Attribute standard_name(std::string s) { return {"standard_name", std::move(s)}; }
Attribute units(std::string s) { return {"units", std::move(s)}; }
Attribute comment(std::string s) { return {"comment", std::move(s)}; }
Attribute coordinates(std::string s) { return {"coordinates", std::move(s)}; }
Attribute cell_methods(std::string s) { return {"cell_methods", std::move(s)}; }
Attribute calendar() { return {"calendar", std::string("standard")}; }
Attribute axis(std::string s) { return {"axis", std::move(s)}; }
Attribute grid_mapping() { return {"grid_mapping", std::string("crs")}; }
Attribute fill(double v) { return {"_FillValue", v}; }
Attribute flag_values(std::vector<signed char> v) { return {"flag_values", std::move(v)}; }
Attribute flag_meanings(std::string s) { return {"flag_meanings", std::move(s)}; }
Attribute text(const char* name, std::string s) { return {name, std::move(s)}; }
Attribute number(const char* name, double v) { return {name, v}; }

// The variables every file shares: the grid's coordinates and its grid mapping.
Variable latitude() {
  return {"latitude",
          NC_DOUBLE,
          {"latitude"},
          {long_name("latitude of the grid cell centres"), standard_name("latitude"),
           units("degrees_north"), axis("Y")}};
}
Variable longitude() {
  return {"longitude",
          NC_DOUBLE,
          {"longitude"},
          {long_name("longitude of the grid cell centres"), standard_name("longitude"),
           units("degrees_east"), axis("X"),
           comment("degrees east of Greenwich, increasing west to east; a grid that crosses the "
                   "180th meridian continues past 180 (0..360) instead of wrapping to -180")}};
}
// Latitude and longitude on the WGS84 ellipsoid.
Variable crs() {
  Variable v{"crs",
             NC_INT,
             {},
             {text("grid_mapping_name", "latitude_longitude"), number("semi_major_axis", 6378137.0),
              number("inverse_flattening", 298.257223563),
              number("longitude_of_prime_meridian", 0.0),
              text("reference_ellipsoid_name", "WGS 84"), text("horizontal_datum_name", "WGS_1984"),
              text("prime_meridian_name", "Greenwich")}};
  v.data = false;
  return v;
}
// The height of every wind: a scalar coordinate, 10 m.
Variable height() {
  return {"height",
          NC_DOUBLE,
          {},
          {long_name("height of the wind above the surface"), standard_name("height"), units("m"),
           text("positive", "up")}};
}

// ---------------------------------------------------------------------------------------------
// A storm's footprint

// The swath of one kind of place: the grid's cells (prefix "", dims latitude, longitude, no
// auxiliary coordinates) or the points (prefix "point_", dim point, their id and coordinates).
// `fields` is the part of the wind at every time.
std::vector<Variable> swath(const std::string& prefix, const std::vector<std::string>& place,
                            const std::string& places, const std::string& fields) {
  const std::string wind_at = places.empty() ? "height" : places + " height";
  const auto data = [&](const char* name, nc_type type, std::vector<Attribute> atts) {
    Variable v{prefix + name, type, place, std::move(atts), true};
    const bool has = std::any_of(v.atts.begin(), v.atts.end(),
                                 [](const Attribute& a) { return a.name == "coordinates"; });
    if (!places.empty() && !has) v.atts.push_back(coordinates(places));
    return v;
  };
  const std::string counting =
      "each time of the track at which the wind is at or above the threshold counts the time it "
      "stands for (half the interval to each neighbouring time); " +
      knot_note;
  // hours_above_34kt, _50kt, _64kt: "... at or above 34 kt (17.5 m s-1)".
  const auto hours = [&](int kt) {
    return data(("hours_above_" + std::to_string(kt) + "kt").c_str(), NC_FLOAT,
                {fill(nan), grid_mapping(),
                 long_name("duration of the " + std::string(site_words) + " at or above " +
                           ::units::threshold_text(kt, "m s-1")),
                 units("h"), comment(counting)});
  };
  std::vector<Variable> v = {
      data("max_wind_speed", NC_FLOAT,
           {fill(nan), grid_mapping(),
            long_name("maximum over the storm's times of the speed of the " + winds),
            standard_name("wind_speed"), units("m s-1"), comment(knot_note), coordinates(wind_at),
            cell_methods("time: maximum")}),
      data("max_wind_from_direction", NC_FLOAT,
           {fill(nan), grid_mapping(),
            long_name("direction the " + winds +
                      " blows from at the time of its maximum, clockwise from north"),
            standard_name("wind_from_direction"), units("degree"), coordinates(wind_at)}),
      // -1 where the storm's field never reached.
      data("time_of_max_wind", NC_DOUBLE,
           {grid_mapping(), fill(-1), long_name("time of the maximum " + winds), units(time_units),
            calendar()}),
      data("max_wind_speed_site", NC_FLOAT,
           {fill(nan), grid_mapping(),
            long_name("maximum over the storm's times of the " + std::string(site_words)),
            standard_name("wind_speed"), units("m s-1"),
            comment(std::string(exposure_note) + "; " + knot_note), coordinates(wind_at),
            cell_methods("time: maximum")}),
      data("max_wind_gust", NC_FLOAT,
           {fill(nan), grid_mapping(),
            long_name("maximum over the storm's times of the " + std::string(gust_words)),
            standard_name("wind_speed_of_gust"), units("m s-1"),
            comment(std::string(gust_note) + "; " + knot_note), coordinates(wind_at),
            cell_methods("time: maximum")}),
      data("land", NC_BYTE,
           {grid_mapping(), long_name("land or water at the place (Natural Earth 1:10m land)"),
            standard_name("land_binary_mask"), flag_values({0, 1}), flag_meanings("water land")}),
      hours(::units::thresholds_kt[0]),
      hours(::units::thresholds_kt[1]),
      hours(::units::thresholds_kt[2]),
  };
  std::vector<Variable> at_times = {
      data("wind_speed", NC_FLOAT,
           {fill(nan), grid_mapping(), long_name("speed of the " + winds),
            standard_name("wind_speed"), units("m s-1"), comment(knot_note), coordinates(wind_at)}),
      data("wind_from_direction", NC_FLOAT,
           {fill(nan), grid_mapping(),
            long_name("direction the " + winds + " blows from, clockwise from north"),
            standard_name("wind_from_direction"), units("degree"), coordinates(wind_at)}),
  };
  for (Variable& f : at_times) {
    f.dims.insert(f.dims.begin(), "time");
    f.part = fields;
    v.push_back(std::move(f));
  }
  return v;
}

// The prepared track: a number of each time.
Variable track(const char* name, const char* unit, std::string what) {
  return {name, NC_DOUBLE, {"time"}, {fill(nan), long_name(std::move(what)), units(unit)}};
}
// A yes/no of each time of the prepared track.
Variable track_flag(const char* name, std::string what, const char* meanings) {
  return {name,
          NC_BYTE,
          {"time"},
          {long_name(std::move(what)), flag_values({0, 1}), flag_meanings(meanings)}};
}

Schema make_footprint() {
  Schema s;
  s.globals = {
      {"Conventions", "CF-1.8"},
      {"title", "", true},    // "Wind footprint of <name> (<id>)"
      {"source", "", true},   // the version line and the model
      {"history", "", true},  // "created by <version line>", no clock time
      {"storm_id", "", true},
      {"storm_name", "", true},
      {"intensity_method", "", true},
      {"time_step_seconds", "", true},
      {"grid_resolution_degrees", "", true},
      {"grid_extent", "", true},      // "auto" or the box
      {"stages_modelled", "", true},  // "all" or the best-track stages, "TD,TS,HU"
      {"track_source", "", true},     // the track's file, its format and whose winds
      {"wind_conversion", "", true},  // how its winds became the 1-minute mean at 10 m
      {"references",
       "Holland, G. J., 1980: An analytic model of the wind and pressure profiles in "
       "hurricanes. Mon. Wea. Rev., 108, 1212-1218 (gradient wind from the central "
       "pressure). Vickery, P. J., and D. Wadhera, 2008: Statistical models of Holland "
       "pressure profile parameter and radius to maximum winds of hurricanes from "
       "flight-level pressure and H*Wind data. J. Appl. Meteor. Climatol., 47, 2497-2517 "
       "(Holland's B where the track has none). Willoughby, H. E., R. W. R. Darling and "
       "M. E. Rahn, 2006: Parametric representation of the primary hurricane vortex. Part II: "
       "A new family of sectionally continuous profiles. Mon. Wea. Rev., 134, 1102-1120 "
       "(eq. 7a: radius of maximum winds where the track has neither it nor 34-kt radii; eqs. "
       "10a, 10c: the climatological outer profile). Chavas, D. R., and J. A. Knaff, 2022: A "
       "simple model for predicting the tropical cyclone radius of maximum wind from outer "
       "size. Wea. Forecasting, 37, 563-579 (radius of maximum winds from the 34-kt radii, and "
       "the climatological 34-kt radius from the radius of maximum winds). Knaff, J. A., and "
       "R. M. Zehr, 2007: Reexamination of tropical cyclone wind-pressure relationships. Wea. "
       "Forecasting, 22, 71-88 (the climatological decay to the 64-kt radius). "
       "Holland, G. J., J. I. Belanger and A. Fritz, 2010: A revised model for radial profiles "
       "of hurricane winds. Mon. Wea. Rev., 138, 4393-4401 (the outer profile of the "
       "forcing, its exponent fitted to the wind radii). Knaff, J. A., M. DeMaria, D. A. Molenar, "
       "C. R. Sampson and M. G. Seybold, 2011: An automated, objective, multiple-satellite-"
       "platform tropical cyclone surface wind analysis. J. Appl. Meteor. Climatol., 50, "
       "2149-2166 (open terrain 0.8 of the marine wind). Vickery, P. J., D. Wadhera, M. D. "
       "Powell and Y. Chen, 2009: A hurricane boundary layer and wind field model for use in "
       "engineering applications. J. Appl. Meteor. Climatol., 48, 381-405 (the transition "
       "from the coast). Harper, B. A., J. D. Kepert and J. D. Ginger, 2010: Guidelines for "
       "converting between various wind averaging periods in tropical cyclone conditions. "
       "WMO/TD-No. 1555 (gust factors; the 1-minute mean of a best track of another averaging "
       "period, wind_conversion). Land: Natural Earth 1:10m land polygons (public "
       "domain)."},
      {"comment",
       "Winds are the model's boundary-layer wind reduced to the surface with the storm's "
       "translation added (reduced earth-relative surface winds), taken as 1-minute means at "
       "10 m above the surface over the sea (marine exposure), the best track's convention: "
       "max_wind_speed and wind_speed. max_wind_speed_site is the 1-minute wind at each "
       "place's own exposure (open terrain over land, with the transition from the coast) and "
       "max_wind_gust the 3-second gust there; the hours above the thresholds count the wind at "
       "the place's own exposure. Directions are where the wind blows from, clockwise from "
       "north. " +
           knot_note + "."},
  };
  s.dims = {{"latitude", max_tile}, {"longitude", max_tile}, {"time", 1}, {"point", max_points}};

  s.vars = {latitude(), longitude()};
  s.vars.push_back({"time",
                    NC_DOUBLE,
                    {"time"},
                    {long_name("time of the prepared track"), standard_name("time"),
                     units(time_units), calendar(), axis("T")}});
  s.vars.push_back(height());
  s.vars.push_back(crs());
  for (Variable& v : swath("", {"latitude", "longitude"}, "", "fields"))
    s.vars.push_back(std::move(v));

  const std::vector<Variable> storm = {
      track("storm_latitude", "degrees_north", "latitude of the storm's centre"),
      track("storm_longitude", "degrees_east", "longitude of the storm's centre"),
      track("storm_heading", "degree",
            "direction toward which the storm moves, clockwise from north"),
      track("storm_speed", "m s-1", "translation speed of the storm"),
      track("storm_max_wind", "m s-1",
            "the best track's maximum sustained surface wind (1-minute mean at 10 m)"),
      track("storm_pressure", "hPa", "the best track's central pressure (fill where unknown)"),
      track("storm_rmax", "m", "radius of maximum winds"),
      track("storm_holland_b", "1", "Holland's profile shape parameter B"),
      track_flag("storm_original_fix", "a fix of the best track itself (else interpolated)",
                 "interpolated original_fix"),
      track_flag("storm_rmax_estimated",
                 "radius of maximum winds estimated (Chavas and Knaff 2022 from the 34-kt radii, "
                 "else Willoughby et al. 2006 from the maximum wind), not the best track's",
                 "from_track estimated"),
      {"storm_size_source",
       NC_BYTE,
       {"time"},
       {long_name("where the storm's size (the outer profile of the model's forcing) came from"),
        flag_values({0, 1, 2}), flag_meanings("climatology wind_radii interpolated"),
        comment("climatology: a fix without usable wind radii, the gradient-level profile of "
                "Willoughby et al. (2006) fitted (above 34 kt, with the wind method) so that the "
                "modelled surface wind reaches climatological radii: the 34-kt radius of Chavas "
                "and Knaff (2022) for the fix's radius of maximum winds, the 64-kt radius of "
                "Knaff and Zehr's (2007) decay from it; wind_radii: fitted so that the modelled "
                "surface wind's 34, 50 and 64 kt radii match the fix's; interpolated: a time "
                "between fixes, linear in time between theirs")}},
      track("storm_wind_asymmetry", "1",
            "amplitude of the wavenumber-1 asymmetry of the model's forcing (its gradient wind "
            "varies as 1 + a cos(bearing - storm_wind_asymmetry_bearing)), fitted to the wind "
            "radii of the quadrants; 0 without them"),
      track("storm_wind_asymmetry_bearing", "degree",
            "direction from the centre of the strongest side of that asymmetry, clockwise from "
            "north (fill where there is none)"),
      {"storm_status",
       NC_STRING,
       {"time"},
       {long_name("the best track's stage of an original fix (TD, TS, HU, EX, SD, SS, LO, WV, "
                  "DB; empty between fixes and where the track gives none)")}},
      {"storm_record_identifier",
       NC_STRING,
       {"time"},
       {long_name("the best track's record identifier of an original fix (L landfall, ...; empty "
                  "if none)")}},
  };
  s.vars.insert(s.vars.end(), storm.begin(), storm.end());

  s.vars.push_back({"point_id", NC_STRING, {"point"}, {long_name("name of the point")}});
  s.vars.push_back(
      {"point_latitude",
       NC_DOUBLE,
       {"point"},
       {long_name("latitude of the point"), standard_name("latitude"), units("degrees_north")}});
  s.vars.push_back(
      {"point_longitude",
       NC_DOUBLE,
       {"point"},
       {long_name("longitude of the point"), standard_name("longitude"), units("degrees_east")}});
  for (Variable& v :
       swath("point_", {"point"}, "point_id point_latitude point_longitude", "point_fields"))
    s.vars.push_back(std::move(v));
  return s;
}

// ---------------------------------------------------------------------------------------------
// A catalog's event set and its return-period maps

// The global attributes both files begin with, given by the merge.
std::vector<Global> catalog_globals() {
  return {{"Conventions", "CF-1.8"},       {"source", "", true},  // the version line and the model
          {"history", "", true},  // "created by <version line> merge"
          {"catalog", "", true},  // its path
          {"catalog_years", "", true},     {"intensity_method", "", true},
          {"time_step_seconds", "", true}, {"grid_resolution_degrees", "", true},
          {"storms_left_out", "", true}};  // "none" or "<id>_<name>: <why>; ..."
}

// A number or text of each event.
Variable per_event(const char* name, nc_type type, std::vector<Attribute> atts) {
  return {name, type, {"event"}, std::move(atts)};
}

// The basin flag's values, meanings and the mapping from ids (basins, netcdf_schema.hpp).
std::vector<signed char> basin_values() {
  std::vector<signed char> v;
  for (const Basin& b : basins) v.push_back(b.value);
  return v;
}
std::string basin_meanings() {
  std::string s;
  for (const Basin& b : basins) {
    if (!s.empty()) s += ' ';
    s += b.meaning;
  }
  return s;
}
std::string basin_mapping() {
  std::string s;
  for (const Basin& b : basins)
    s.append(s.empty() ? "" : ", ").append(b.code).append(" ").append(b.meaning);
  for (const SyntheticBasin& a : synthetic_basins)
    for (const Basin& b : basins)
      if (b.value == a.value) s.append(", ").append(a.code).append(" ").append(b.meaning);
  return s;
}

// A wind of the catalog's files at each place's own exposure: the 1-minute wind (`gust` false)
// or the 3-second gust, both at 10 m (the scalar coordinate height), on the grid (`places` empty)
// or at the points (`places` their coordinates). `what` begins its long_name; `compressed` as in
// Variable.
Variable exposure_wind(const std::string& name, std::vector<std::string> dims,
                       const std::string& what, const std::string& places, bool gust,
                       bool compressed) {
  std::vector<Attribute> atts = {long_name(what + (gust ? gust_words : site_words)),
                                 standard_name(gust ? "wind_speed_of_gust" : "wind_speed"),
                                 units("m s-1")};
  if (places.empty()) atts.push_back(grid_mapping());
  atts.push_back(coordinates(places.empty() ? "height" : places + " height"));
  atts.push_back(text("averaging_period", gust ? "3 s" : "1 min"));
  atts.push_back(text("exposure", exposure_words));
  atts.push_back(
      comment((gust ? std::string(gust_note) : std::string(exposure_note)) + "; " + knot_note));
  return {name, NC_FLOAT, std::move(dims), std::move(atts), compressed};
}
// A storm's strongest wind or gust of its life, of each event.
Variable event_wind(const std::string& name, std::vector<std::string> dims,
                    const std::string& places, bool gust) {
  Variable v = exposure_wind(name, std::move(dims), "maximum over the storm's life of the ", places,
                             gust, true);
  v.atts.insert(v.atts.begin() + 3, cell_methods("time: maximum"));  // after the units
  return v;
}

// `v`, whose cells never written read 0 (Variable::zero_unwritten).
Variable zero_unwritten(Variable v) {
  v.zero_unwritten = true;
  return v;
}

Schema make_event_set() {
  Schema s;
  s.globals = catalog_globals();
  s.globals.push_back({"title", "", true});  // "Tropical cyclone wind event set of <n> storms"
  s.globals.push_back(
      {"comment",
       "intensity is each storm's strongest " + site_words + " over its life, gust its strongest " +
           gust_words +
           "; 0 where its field did not reach (beyond the radius of 10 m s-1 winds, at most 1000 "
           "km). land is the union of the storm files' land. Each event's frequency is 1 / "
           "catalog_years. Open with xarray (xarray.open_dataset) or as a hazard with coordinate "
           "event = \"event\". " +
           knot_note + "."});
  s.dims = {{"event", 1}, {"latitude", max_tile}, {"longitude", max_tile}, {"point", max_points}};

  s.vars = {
      per_event("event", NC_INT, {long_name("event number (catalog order, from 1)")}),
      per_event("event_id", NC_INT, {long_name("event id (catalog order, from 1)")}),
      per_event("event_name", NC_STRING, {long_name("storm id and name")}),
      per_event("storm_id", NC_STRING, {long_name("the storm's id in its best track")}),
      per_event("storm_name", NC_STRING, {long_name("the storm's name in its best track")}),
      per_event("date", NC_DOUBLE,
                {long_name("time of the storm's first fix"), standard_name("time"),
                 units("days since 1970-01-01 00:00:00"), calendar()}),
      per_event("frequency", NC_DOUBLE,
                {long_name("annual frequency of the event (1 / catalog_years)"), units("year-1")}),
      per_event("synthetic", NC_BYTE,
                {long_name("whether the storm is a synthetic member of its catalog"),
                 flag_values({0, 1}), flag_meanings("historical synthetic"),
                 comment("synthetic: a storm whose name ends in _S and a member number other "
                         "than 0 (_S001, _S002, ...: the perturbed members that stormwind synth "
                         "writes); historical: any other storm, member _S000 included (the best "
                         "track itself)")}),
      per_event("max_category", NC_BYTE,
                {fill(byte_fill),
                 long_name("the highest Saffir-Simpson hurricane wind scale category of the "
                           "storm over its life, from its best track's maximum sustained wind"),
                 flag_values({-1, 0, 1, 2, 3, 4, 5}),
                 flag_meanings("tropical_depression tropical_storm category_1 category_2 "
                               "category_3 category_4 category_5"),
                 comment("the strongest maximum sustained wind (1-minute mean at 10 m) of the "
                         "track: below 34 kt -1, 34-63 kt 0, 64-82 kt 1, 83-95 kt 2, 96-112 kt "
                         "3, 113-136 kt 4, 137 kt or more 5; the fill value where the track "
                         "gives no wind. " +
                         std::string(knot_note))}),
      per_event("basin", NC_BYTE,
                {fill(byte_fill), long_name("the storm's basin, from its id's first two letters"),
                 flag_values(basin_values()), flag_meanings(basin_meanings()),
                 comment(basin_mapping() + "; the fill value for any other id")}),
      height(),
      crs(),
      latitude(),
      longitude(),
      zero_unwritten(event_wind("intensity", {"event", "latitude", "longitude"}, "", false)),
      zero_unwritten(event_wind("gust", {"event", "latitude", "longitude"}, "", true)),
      {"land",
       NC_BYTE,
       {"latitude", "longitude"},
       {grid_mapping(), long_name("land or water at the cell (Natural Earth 1:10m land)"),
        standard_name("land_binary_mask"), flag_values({0, 1}), flag_meanings("water land"),
        comment("1 where any storm file whose grid covers the cell says land (its variable "
                "land); 0 where those say water and also where no storm's grid covers the cell: "
                "no land is worked out there")},
       true},
      {"point_id", NC_STRING, {"point"}, {long_name("point id")}},
      {"point_latitude", NC_DOUBLE, {"point"}, {standard_name("latitude"), units("degrees_north")}},
      {"point_longitude",
       NC_DOUBLE,
       {"point"},
       {standard_name("longitude"), units("degrees_east")}},
      event_wind("point_intensity", {"event", "point"}, "point_latitude point_longitude", false),
      event_wind("point_gust", {"event", "point"}, "point_latitude point_longitude", true),
  };
  return s;
}

Schema make_return_periods() {
  Schema s;
  s.globals = catalog_globals();
  s.globals.push_back({"title", "", true});  // "Return-period maps ... event set of <n> storms"
  s.globals.push_back({"events", "", true});
  s.globals.push_back(
      {"method",
       "the T-year wind (and gust) is the level whose annual exceedance frequency over the events, "
       "lambda(v) = sum of the frequencies of the events with wind >= v, equals 1/T: the "
       "k-th strongest event wind for k = catalog_years / T, linear in frequency between "
       "the ranks around a k that is not whole; 0 where fewer events reach the place; only "
       "periods no longer than catalog_years (Coles, S., 2001: An Introduction to "
       "Statistical Modeling of Extreme Values. Springer, sec. 4.4.2: the return level "
       "as the level exceeded on average once every T years)"});
  s.dims = {{"return_period", 1},
            {"latitude", max_tile},
            {"longitude", max_tile},
            {"point", max_points}};
  const std::string exceeded =
      "level exceeded on average once per return period by a storm's strongest ";
  const std::vector<std::string> grid = {"return_period", "latitude", "longitude"},
                                 at_points = {"return_period", "point"};
  const std::string points = "point_latitude point_longitude";
  s.vars = {
      {"return_period", NC_DOUBLE, {"return_period"}, {long_name("return period"), units("year")}},
      height(),
      crs(),
      latitude(),
      longitude(),
      exposure_wind("return_period_wind", grid, exceeded, "", false, true),
      exposure_wind("return_period_gust", grid, exceeded, "", true, true),
      {"point_id", NC_STRING, {"point"}, {}},
      {"point_latitude", NC_DOUBLE, {"point"}, {standard_name("latitude"), units("degrees_north")}},
      {"point_longitude",
       NC_DOUBLE,
       {"point"},
       {standard_name("longitude"), units("degrees_east")}},
      // The library's own chunks.
      exposure_wind("point_return_period_wind", at_points, exceeded, points, false, false),
      exposure_wind("point_return_period_gust", at_points, exceeded, points, true, false),
  };
  return s;
}

}  // namespace

const Dimension& Schema::dimension(std::string_view name) const {
  for (const Dimension& d : dims)
    if (d.name == name) return d;
  throw std::logic_error("netCDF schema: no dimension " + std::string(name));
}

const Schema& footprint_schema() {
  static const Schema s = make_footprint();
  return s;
}
const Schema& event_set_schema() {
  static const Schema s = make_event_set();
  return s;
}
const Schema& return_periods_schema() {
  static const Schema s = make_return_periods();
  return s;
}

}  // namespace stormwind::netcdf
