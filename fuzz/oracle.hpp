// Independent readers of single values, used by the fuzz targets to check what the record layer
// returns. They follow the number forms of the record layer's input rules but share no code
// with it: a real is checked against strtof of a rebuilt decimal text, an integer against a
// 64-bit accumulation.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace oracle {

enum class R { Ok, Malformed, Range };

inline bool digit(char c) { return c >= '0' && c <= '9'; }

// An optionally signed decimal integer, no blanks; Range outside the 32-bit signed integers.
inline R integer(std::string_view s, std::int32_t& v) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return R::Malformed;
  std::int64_t m = 0;
  bool big = false;
  for (; i < s.size(); ++i) {
    if (!digit(s[i])) return R::Malformed;
    if (!big) m = m * 10 + (s[i] - '0');
    if (m > 4'000'000'000LL) big = true;
  }
  if (neg) m = -m;
  if (big || m > INT32_MAX || m < INT32_MIN) return R::Range;
  v = static_cast<std::int32_t>(m);
  return R::Ok;
}

// An optionally signed decimal number with an optional point and an optional exponent
// (E, e, D or d, an optionally signed integer), no blanks. Without a point the last `implied`
// digits are the fraction. Range when the value overflows a float; an underflow gives what
// strtof gives (a subnormal or a signed zero).
inline R real(std::string_view s, int implied, float& v) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  std::string intpart, frac;
  bool point = false;
  for (; i < n; ++i) {
    if (digit(s[i])) (point ? frac : intpart).push_back(s[i]);
    else if (s[i] == '.' && !point) point = true;
    else break;
  }
  if (intpart.empty() && frac.empty()) return R::Malformed;
  long long e = 0;
  if (i < n) {
    if (s[i] != 'E' && s[i] != 'e' && s[i] != 'D' && s[i] != 'd') return R::Malformed;
    ++i;
    bool eneg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    if (i == n) return R::Malformed;
    for (; i < n; ++i) {
      if (!digit(s[i])) return R::Malformed;
      if (e < 1'000'000'000LL) e = e * 10 + (s[i] - '0');
    }
    if (eneg) e = -e;
  }
  if (!point) e -= implied;
  std::string t = neg ? "-" : "";
  t += intpart.empty() ? "0" : intpart;
  t += ".";
  t += frac;
  t += "e" + std::to_string(e);
  errno = 0;
  char* end = nullptr;
  const float f = std::strtof(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return R::Malformed;
  if (std::isinf(f)) return R::Range;
  v = f;
  return R::Ok;
}

inline std::string without_blanks(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t') r.push_back(c);
  return r;
}

inline bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace oracle
