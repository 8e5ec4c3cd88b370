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
