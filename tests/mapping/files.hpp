// Files for the tests: a scratch directory, harmonic wind files written from a HarmonicWind,
// and reading a file back as lines.
#pragma once

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/wind.hpp"
#include "tests/scratch_dir.hpp"

namespace mapping::testing {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
using TempDir = ttext::ScratchDir;

// A float in the shortest text that reads back to the same value.
inline std::string num(float x) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// The 272 records of a harmonic wind file, as a model run writes them: a header of five reals,
// 91 mean records and 2 x 90 harmonic records, each led by its grid index.
inline std::string harmonic_file_text(const HarmonicWind& h) {
  std::string s;
  auto record = [&s](int j, std::initializer_list<float> values) {
    if (j > 0) s.append(" ").append(std::to_string(j));
    for (float v : values) s.append(" ").append(num(v));
    s.append("\n");
  };
  record(0, {h.rmax, h.c, h.alat, h.dp, h.vmax});
  for (int j = 1; j <= model::grid_points; ++j) record(j, {h.uu[j], h.vv[j]});
  for (int j = 2; j <= model::grid_points; ++j) record(j, {h.uc[j], h.us[j], h.vc[j], h.vs[j]});
  for (int j = 2; j <= model::grid_points; ++j) record(j, {h.uc2[j], h.us2[j], h.vc2[j], h.vs2[j]});
  return s;
}

inline void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

inline std::vector<std::string> read_lines(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Column field [first, last] (1-based, inclusive) of a line as a number.
inline double field(const std::string& line, int first, int last) {
  return std::stod(line.substr(first - 1, last - first + 1));
}

}  // namespace mapping::testing
