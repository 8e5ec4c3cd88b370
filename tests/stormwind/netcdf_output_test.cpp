// write_netcdf, read back by ncdump (the netCDF utilities' own reader, run as a process) and
// checked against the footprint the test made and against points_csv of the same footprint.
#include "stormwind/netcdf_output.hpp"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "stormwind/netcdf_schema.hpp"
#include "stormwind/points_csv.hpp"
#include "tests/scratch_dir.hpp"
#include "tests/stormwind/footprint_fixture.hpp"
#include "tests/stormwind/ncdump.hpp"
#include "tests/text.hpp"

namespace {

using namespace ncdump;

namespace fs = std::filesystem;

// "2022-09-28T19:05Z" as seconds since 1970 (the CSV's time column), by the C library.
double csv_time(const std::string& iso) {
  std::tm tm{};
  int minute = 0;
  EXPECT_EQ(std::sscanf(iso.c_str(), "%d-%d-%dT%d:%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                        &tm.tm_hour, &minute),
            5)
      << iso;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_min = minute;
  return static_cast<double>(timegm(&tm));
}

// The fields of a CSV line (quotes as RFC 4180 says; no line breaks inside the fixture's fields).
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

class NetcdfOutput : public ::testing::Test {
 protected:
  ttext::ScratchDir dir{"netcdf_output"};
};

// ---------------------------------------------------------------------------------------------

TEST_F(NetcdfOutput, DescribesEveryVariableAsCfSays) {
  REQUIRE_NCDUMP();
  const fs::path file = dir / "ian.nc";
  stormwind::write_netcdf(fixture::footprint(), file.string());
  const NcDump d = parse_cdl(run_ncdump("-s -h", file));

  EXPECT_EQ(d.global("_Format"), "netCDF-4");
  EXPECT_EQ(d.global("Conventions"), "CF-1.8");
  EXPECT_EQ(d.global("storm_id"), "AL092022");
  EXPECT_EQ(d.global("storm_name"), "IAN");
  for (const char* att : {"title", "source", "history", "intensity_method", "references"})
    EXPECT_FALSE(d.global(att).empty()) << att;
  for (const char* ref : {"Holland", "1980", "Vickery", "Wadhera", "2008", "Willoughby", "2006",
                          "Knaff", "2011", "Harper", "WMO/TD-No. 1555", "Natural Earth"})
    EXPECT_NE(d.global("references").find(ref), std::string::npos) << ref;
  EXPECT_NE(d.global("comment").find("1-minute mean"), std::string::npos);
  EXPECT_NE(d.global("comment").find("10 m"), std::string::npos);
  EXPECT_NE(d.global("source").find("slabwind stormwind test"), std::string::npos);
  EXPECT_EQ(d.dims, (std::map<std::string, std::size_t>{{"latitude", 4},
                                                        {"longitude", 5},
                                                        {"time", 3},
                                                        {"point", 3}}));

  struct Expected {
    const char* name;
    std::vector<std::string> dims;
    const char* units;
    const char* standard_name;
    const char* cell_methods;
  };
  const std::vector<std::string> grid = {"latitude", "longitude"}, time = {"time"},
                                 point = {"point"}, grid_t = {"time", "latitude", "longitude"},
                                 point_t = {"time", "point"};
  const char* since = "seconds since 1970-01-01 00:00:00";
  const std::vector<Expected> expected = {
      {"latitude", {"latitude"}, "degrees_north", "latitude", ""},
      {"longitude", {"longitude"}, "degrees_east", "longitude", ""},
      {"time", time, since, "time", ""},
      {"height", {}, "m", "height", ""},
      {"crs", {}, "", "", ""},
      {"max_wind_speed", grid, "m s-1", "wind_speed", "time: maximum"},
      {"max_wind_from_direction", grid, "degree", "wind_from_direction", ""},
      {"time_of_max_wind", grid, since, "", ""},
      {"max_wind_speed_site", grid, "m s-1", "wind_speed", "time: maximum"},
      {"max_wind_gust", grid, "m s-1", "wind_speed_of_gust", "time: maximum"},
      {"land", grid, "", "land_binary_mask", ""},
      {"hours_above_34kt", grid, "h", "", ""},
      {"hours_above_50kt", grid, "h", "", ""},
      {"hours_above_64kt", grid, "h", "", ""},
      {"wind_speed", grid_t, "m s-1", "wind_speed", ""},
      {"wind_from_direction", grid_t, "degree", "wind_from_direction", ""},
      {"storm_latitude", time, "degrees_north", "", ""},
      {"storm_longitude", time, "degrees_east", "", ""},
      {"storm_heading", time, "degree", "", ""},
      {"storm_speed", time, "m s-1", "", ""},
      {"storm_max_wind", time, "m s-1", "", ""},
      {"storm_pressure", time, "hPa", "", ""},
      {"storm_rmax", time, "m", "", ""},
      {"storm_holland_b", time, "1", "", ""},
      {"storm_original_fix", time, "", "", ""},
      {"storm_rmax_estimated", time, "", "", ""},
      {"storm_record_identifier", time, "", "", ""},
      {"storm_size_source", time, "", "", ""},
      {"storm_wind_asymmetry", time, "1", "", ""},
      {"storm_wind_asymmetry_bearing", time, "degree", "", ""},
      {"storm_status", time, "", "", ""},
      {"point_id", point, "", "", ""},
      {"point_latitude", point, "degrees_north", "latitude", ""},
      {"point_longitude", point, "degrees_east", "longitude", ""},
      {"point_max_wind_speed", point, "m s-1", "wind_speed", "time: maximum"},
      {"point_max_wind_from_direction", point, "degree", "wind_from_direction", ""},
      {"point_time_of_max_wind", point, since, "", ""},
      {"point_max_wind_speed_site", point, "m s-1", "wind_speed", "time: maximum"},
      {"point_max_wind_gust", point, "m s-1", "wind_speed_of_gust", "time: maximum"},
      {"point_land", point, "", "land_binary_mask", ""},
      {"point_hours_above_34kt", point, "h", "", ""},
      {"point_hours_above_50kt", point, "h", "", ""},
      {"point_hours_above_64kt", point, "h", "", ""},
      {"point_wind_speed", point_t, "m s-1", "wind_speed", ""},
      {"point_wind_from_direction", point_t, "degree", "wind_from_direction", ""},
  };
  std::set<std::string> names;
  for (const auto& [name, v] : d.vars) names.insert(name);
  std::set<std::string> expected_names;
  for (const Expected& e : expected) expected_names.insert(e.name);
  EXPECT_EQ(names, expected_names);

  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const auto found = d.vars.find(e.name);
    if (found == d.vars.end()) continue;
    const NcVar& v = found->second;
    EXPECT_EQ(v.dims, e.dims);
    EXPECT_EQ(v.att("units"), e.units);
    EXPECT_EQ(v.att("standard_name"), e.standard_name);
    EXPECT_EQ(v.att("cell_methods"), e.cell_methods);
    const std::string n = e.name;
    const bool swath = n.find("wind") != std::string::npos && n.rfind("storm_", 0) != 0;
    if (swath || n.find("hours_above") != std::string::npos) {
      // Data variables: on the crs, with a fill value, deflated after the shuffle.
      EXPECT_EQ(v.att("grid_mapping"), "crs");
      ASSERT_EQ(v.atts.count("_FillValue"), 1u);
      EXPECT_EQ(v.att("_FillValue"), v.type == "float" ? "NaNf" : "-1.");
      EXPECT_EQ(v.att("_DeflateLevel"), std::to_string(stormwind::netcdf::deflate_level));
      EXPECT_EQ(v.att("_Shuffle"), "true");
      EXPECT_FALSE(v.att("long_name").empty());
    }
    if (n.find("wind_speed") != std::string::npos) {
      EXPECT_NE(v.att("comment").find("1 kt = 0.514444 m s-1"), std::string::npos);
    }
  }

  // Coordinates and the grid mapping.
  EXPECT_EQ(d.vars.at("latitude").att("axis"), "Y");
  EXPECT_EQ(d.vars.at("longitude").att("axis"), "X");
  EXPECT_EQ(d.vars.at("time").att("axis"), "T");
  EXPECT_EQ(d.vars.at("time").att("calendar"), "standard");
  EXPECT_EQ(d.vars.at("time_of_max_wind").att("calendar"), "standard");
  const NcVar& crs = d.vars.at("crs");
  EXPECT_EQ(crs.att("grid_mapping_name"), "latitude_longitude");
  EXPECT_EQ(std::stod(crs.att("semi_major_axis")), 6378137.0);
  EXPECT_EQ(std::stod(crs.att("inverse_flattening")), 298.257223563);
  EXPECT_EQ(d.vars.at("point_max_wind_speed").att("coordinates"),
            "point_id point_latitude point_longitude height");

  // The wording the readers see: the wind's height and averaging, the thresholds in both units.
  EXPECT_NE(d.vars.at("max_wind_speed").att("long_name").find("1-minute mean at 10 m"),
            std::string::npos);
  const std::pair<const char*, const char*> thresholds[] =
      {{"34 kt (17.5 m s-1)", "hours_above_34kt"},
       {"50 kt (25.7 m s-1)", "hours_above_50kt"},
       {"64 kt (32.9 m s-1)", "hours_above_64kt"}};
  for (const auto& [words, name] : thresholds)
    EXPECT_NE(d.vars.at(name).att("long_name").find(words), std::string::npos) << name;
  EXPECT_EQ(d.vars.at("storm_heading").att("long_name"),
            "direction toward which the storm moves, clockwise from north");
}

TEST_F(NetcdfOutput, GridAndTrackValuesReadBack) {
  REQUIRE_NCDUMP();
  const fs::path file = dir / "ian.nc";
  stormwind::write_netcdf(fixture::footprint(), file.string());
  const NcDump d = parse_cdl(run_ncdump("", file));

  auto numbers = [&](const char* name) {
    std::vector<std::string> v;
    for (const Token& t : d.data.at(name)) v.push_back(t.text);
    return v;
  };
  EXPECT_EQ(numbers("latitude"), (std::vector<std::string>{"25", "25.25", "25.5", "25.75"}));
  EXPECT_EQ(numbers("longitude"),
            (std::vector<std::string>{"-83", "-82.75", "-82.5", "-82.25", "-82"}));
  EXPECT_EQ(numbers("time"), (std::vector<std::string>{"1664366400", "1664388000", "1664391900"}));

  // Every cell of the strongest wind, south to north and west to east, fill where never reached.
  const std::vector<Token>& max = d.data.at("max_wind_speed");
  ASSERT_EQ(max.size(), 20u);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 5; ++k) {
      const std::string& got = max[i * 5 + k].text;
      if (std::isnan(fixture::grid_max[i][k])) EXPECT_EQ(got, "_") << i << " " << k;
      else EXPECT_EQ(std::stof(got), fixture::grid_max[i][k]) << i << " " << k;
    }
  EXPECT_EQ(d.data.at("time_of_max_wind")[0].text, "_");
  EXPECT_EQ(d.data.at("time_of_max_wind")[12].text, "1664391900");

  // The fields are time-major: (time 2, row 1, column 3) is cell 8 of the third map.
  const std::vector<Token>& speed = d.data.at("wind_speed");
  ASSERT_EQ(speed.size(), 60u);
  EXPECT_EQ(std::stof(speed[2 * 20 + 1 * 5 + 3].text), fixture::field_speed(2, 8));
  EXPECT_EQ(speed[1 * 20 + 0].text, "_");

  // The track, an unknown pressure as fill, the flags and the record identifiers.
  EXPECT_EQ(numbers("storm_latitude"), (std::vector<std::string>{"25.5", "26", "26.5"}));
  EXPECT_EQ(numbers("storm_pressure"), (std::vector<std::string>{"940", "_", "942"}));
  EXPECT_EQ(numbers("storm_original_fix"), (std::vector<std::string>{"1", "0", "1"}));
  EXPECT_EQ(numbers("storm_rmax_estimated"), (std::vector<std::string>{"0", "1", "0"}));
  EXPECT_EQ(d.data.at("storm_record_identifier")[2].text, "L");
  // Where each time's size came from (wind radii, interpolated, climatology) and its stage.
  EXPECT_EQ(numbers("storm_size_source"), (std::vector<std::string>{"1", "2", "0"}));
  // The forcing's asymmetry, fill for its bearing where it has none.
  EXPECT_EQ(numbers("storm_wind_asymmetry"), (std::vector<std::string>{"0.25", "0", "0"}));
  EXPECT_EQ(numbers("storm_wind_asymmetry_bearing"), (std::vector<std::string>{"210", "_", "_"}));
  EXPECT_EQ(d.data.at("storm_status")[0].text, "HU");
  EXPECT_EQ(d.data.at("storm_status")[1].text, "_");  // empty, as the record identifier's

  // ncdump's own reading of the time units.
  const NcDump t = parse_cdl(run_ncdump("-t -v time", file));
  std::vector<std::string> times;
  for (const Token& x : t.data.at("time")) times.push_back(x.text);
  EXPECT_EQ(times,
            (std::vector<std::string>{"2022-09-28 12", "2022-09-28 18", "2022-09-28 19:05"}));
}

TEST_F(NetcdfOutput, PointsAgreeWithTheCsv) {
  REQUIRE_NCDUMP();
  const stormwind::Footprint f = fixture::footprint();
  const fs::path file = dir / "ian.nc";
  stormwind::write_netcdf(f, file.string());
  const NcDump d = parse_cdl(run_ncdump("", file));
  const std::vector<std::string> lines = ttext::lines(stormwind::points_csv(f));
  ASSERT_EQ(lines.size(), 4u);

  auto value = [&](const char* name, std::size_t j) { return d.data.at(name).at(j).text; };
  for (std::size_t j = 0; j < 3; ++j) {
    const std::vector<std::string> csv = csv_fields(lines[j + 1]);
    SCOPED_TRACE(lines[j + 1]);
    ASSERT_EQ(csv.size(), 15u);
    EXPECT_EQ(value("point_id", j), csv[0]);
    EXPECT_NEAR(std::stod(value("point_latitude", j)), std::stod(csv[1]), 5e-6);
    EXPECT_NEAR(std::stod(value("point_longitude", j)), std::stod(csv[2]), 5e-6);
    const std::string wind = value("point_max_wind_speed", j);
    if (wind == "_") {  // never reached: empty in the CSV
      EXPECT_EQ(csv[3] + csv[4] + csv[5] + csv[6], "");
      EXPECT_EQ(value("point_max_wind_from_direction", j), "_");
      EXPECT_EQ(value("point_time_of_max_wind", j), "_");
    } else {
      EXPECT_NEAR(std::stod(wind), std::stod(csv[3]), 0.05 + 1e-6);
      EXPECT_NEAR(std::stod(wind) / 0.514444, std::stod(csv[4]), 0.05 + 1e-6);
      EXPECT_NEAR(std::stod(value("point_max_wind_from_direction", j)), std::stod(csv[5]),
                  0.05 + 1e-6);
      EXPECT_EQ(std::stod(value("point_time_of_max_wind", j)), csv_time(csv[6]));
    }
    EXPECT_NEAR(std::stod(value("point_hours_above_34kt", j)), std::stod(csv[7]), 0.005 + 1e-6);
    EXPECT_NEAR(std::stod(value("point_hours_above_50kt", j)), std::stod(csv[8]), 0.005 + 1e-6);
    EXPECT_NEAR(std::stod(value("point_hours_above_64kt", j)), std::stod(csv[9]), 0.005 + 1e-6);
    EXPECT_EQ(value("point_land", j) == "1" ? "land" : "water", csv[10]);
    for (auto [name, col] :
         {std::pair{"point_max_wind_speed_site", 11}, {"point_max_wind_gust", 13}}) {
      const std::string v = value(name, j);
      if (v == "_") {
        EXPECT_EQ(csv[col] + csv[col + 1], "") << name;
      } else {
        EXPECT_NEAR(std::stod(v), std::stod(csv[col]), 0.05 + 1e-6) << name;
        EXPECT_NEAR(std::stod(v) / 0.514444, std::stod(csv[col + 1]), 0.05 + 1e-6) << name;
      }
    }
  }
}

TEST_F(NetcdfOutput, WithoutPointsOrFieldsAndAcrossTheDateLine) {
  REQUIRE_NCDUMP();
  stormwind::Footprint f = fixture::footprint();
  f.points.clear();
  f.point_swath.resize(0);
  f.fields = false;
  f.grid.lon0 = 179.5;  // 179.5 .. 180.5 east
  f.grid_swath.speed_ms.clear();
  f.grid_swath.dir_deg.clear();
  const fs::path file = dir / "dateline.nc";
  stormwind::write_netcdf(f, file.string());
  const NcDump d = parse_cdl(run_ncdump("", file));

  EXPECT_EQ(d.dims.count("point"), 0u);
  for (const auto& [name, v] : d.vars) {
    EXPECT_NE(name.rfind("point", 0), 0u) << name;
    EXPECT_NE(v.dims.size(), 3u) << name;  // no fields
  }
  std::vector<std::string> lon;
  for (const Token& t : d.data.at("longitude")) lon.push_back(t.text);
  EXPECT_EQ(lon, (std::vector<std::string>{"179.5", "179.75", "180", "180.25", "180.5"}));
  EXPECT_EQ(d.data.at("max_wind_speed").size(), 20u);
}

// A write that cannot be made throws with the path in the message and leaves the directory as it
// was.
TEST_F(NetcdfOutput, FailedWriteThrowsWithThePathAndLeavesNoFile) {
  fs::create_directory(dir / "existing");
  std::ofstream(dir / "existing" / "file") << "x";
  const struct {
    const char* what;
    fs::path path;
    const char* reason;
  } cases[] = {{"a directory that does not exist", dir / "no_such_dir" / "out.nc", "No such file"},
               {"the path of a directory", dir / "existing", "Is a directory"},
               {"a directory that is a file", dir / "existing" / "file" / "out.nc",
                "Not a directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      stormwind::write_netcdf(fixture::footprint(), c.path.string());
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.path.string() + ": ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    std::vector<fs::path> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      left.push_back(entry.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{dir / "existing", dir / "existing" / "file"}));
  }
}

// An existing file stays until a complete file replaces it; nothing else is left beside it.
TEST_F(NetcdfOutput, ReplacesAnExistingFileOnlyWithACompleteOne) {
  const fs::path file = dir / "ian.nc";
  std::ofstream(file) << "old";
  stormwind::Footprint bad = fixture::footprint();
  bad.grid_swath.max_wind_ms.pop_back();
  EXPECT_THROW(stormwind::write_netcdf(bad, file.string()), std::invalid_argument);
  EXPECT_EQ(ttext::slurp(file), "old");

  stormwind::write_netcdf(fixture::footprint(), file.string());
  EXPECT_EQ(ttext::slurp(file).substr(1, 3), "HDF");  // a netCDF-4 file is an HDF5 file
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<fs::path>{file});
}

}  // namespace
