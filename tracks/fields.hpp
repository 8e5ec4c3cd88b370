// What the track readers share: comma-separated fields, values shown in diagnostics, and a line
// of a file whose failures name the file and the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tracks/hurdat2.hpp"

namespace tracks::detail {

std::string_view trim(std::string_view s);  // blanks, tabs and a carriage return at either end

// The comma-separated fields of a line, trimmed.
std::vector<std::string_view> split_commas(std::string_view line);

// A field as read, for a diagnostic: unprintable bytes as \xNN, at most 40 characters.
std::string shown(std::string_view s);

int days_in_month(int year, int month);

// Calls fn(line, n) for each line of `text` that is not blank, n counting every line from 1;
// returns the number of lines.
template <class Fn>
int each_line(std::string_view text, Fn fn) {
  int n = 0;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++n;
    if (!trim(line).empty()) fn(line, n);
  }
  return n;
}

// A line of a file being read.
struct Line {
  std::string_view file;
  int n = 0;
  [[noreturn]] void fail(const std::string& what) const;  // InputError "<file>, line <n>: <what>"
  long integer(std::string_view s, std::string_view what) const;
  // "25.4N" / "82.9W" (degrees) or, with divisor 10, "254N" (tenths): north and east positive.
  double coordinate(std::string_view s, bool latitude, double divisor = 1.0) const;
};

}  // namespace tracks::detail
