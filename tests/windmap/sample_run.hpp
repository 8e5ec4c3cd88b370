// A run directory as slabtrack leaves it, for the windmap tests: the sample track and zip table
// with a synthetic harmonic wind file per fix.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/mapping/files.hpp"
#include "tests/mapping/fixture.hpp"
#include "tests/text.hpp"

namespace windmap::testing {

namespace fs = std::filesystem;

// The day and hour texts of the sample track's 42 fixes.
inline std::vector<std::pair<std::string, std::string>> fix_names() {
  std::vector<std::pair<std::string, std::string>> v;
  for (const std::string& line :
       ttext::lines(ttext::slurp(fs::path(EXAMPLES_DIR) / "model_input.txt")))
    v.emplace_back(line.substr(9, 4), line.substr(15, 2));
  return v;
}

// A run directory `dir`/run as slabtrack leaves it: the track, the zip table and a harmonic wind
// file per fix (rmax 18 to 100 km, so some windows lie inside the grid and some around it).
inline void make_run(const fs::path& dir) {
  const fs::path run = dir / "run";
  fs::create_directories(run);
  fs::copy_file(fs::path(EXAMPLES_DIR) / "model_input.txt", run / "model_input.txt");
  fs::copy_file(fs::path(EXAMPLES_DIR) / "zip_code.txt", run / "zip_code.txt");
  int k = 0;
  for (const auto& [day, hour] : fix_names()) {
    const float rmax = 18.0f + 2.0f * static_cast<float>(k++);
    mapping::testing::write_file(run / ("Cyclar_" + day + "_" + hour + ".in"),
                                 mapping::testing::harmonic_file_text(
                                     mapping::testing::synthetic_wind(rmax, 5.0f)));
  }
}

}  // namespace windmap::testing
