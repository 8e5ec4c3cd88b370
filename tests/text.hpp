// Reading program output in tests: a whole file, the lines of a text, the numbers of a line.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ttext {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}

inline std::vector<float> numbers(const std::string& line) {
  std::vector<float> v;
  std::istringstream in(line);
  for (std::string s; in >> s;) v.push_back(std::stof(s));
  return v;
}

}  // namespace ttext
