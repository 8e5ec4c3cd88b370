// Field edit rules and record rendering (output under a format text and in free format), and
// the number grammar shared by formatted and free-format input.
#include "recordio/edit.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace recordio {
namespace detail {

void format_error(std::string_view text, std::size_t pos, const char* what) {
  throw FormatError("bad format text '" + std::string(text) + "' at column " +
                    std::to_string(pos + 1) + ": " + what);
}

namespace {

void fill(std::string& out, int w, char c) { out.append(static_cast<std::size_t>(w), c); }

// Writes the decimal digits of v ending just before `end`; returns the first digit.
char* digits_before(char* end, std::uint64_t v) {
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
}

// Right-justifies `s` in w columns, or w asterisks when it is wider.
void justify(std::string& out, int w, std::string_view s) {
  if (s.size() > static_cast<std::size_t>(w)) {
    fill(out, w, '*');
    return;
  }
  fill(out, w - static_cast<int>(s.size()), ' ');
  out.append(s);
}

bool non_finite(std::string& out, int w, float x) {
  if (std::isnan(x)) {
    justify(out, w, "NaN");
    return true;
  }
  if (std::isinf(x)) {
    justify(out, w, x < 0 ? "-Inf" : "Inf");
    return true;
  }
  return false;
}

// The exact decimal value of a non-negative float as its significant digits and the decimal
// exponent of the first of them (value = 0.d1d2d3... * 10^exp10). x must be finite and > 0.
struct Exact {
  char digits[130];
  int count = 0;
  int exp10 = 0;
};

void exact_digits(float x, Exact& e) {
  char buf[160];
  // A float is a dyadic rational whose decimal expansion has fewer than 112 significant digits,
  // so 120 digits after the first are the exact value.
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x),
                         std::chars_format::scientific, 120);
  const char* p = buf;
  e.count = 0;
  e.digits[e.count++] = *p++;
  if (*p == '.') ++p;
  while (p < r.ptr && *p != 'e') e.digits[e.count++] = *p++;
  ++p;  // 'e'
  int ex = 0;
  std::from_chars(*p == '+' ? p + 1 : p, r.ptr, ex);
  while (e.count > 1 && e.digits[e.count - 1] == '0') --e.count;
  e.exp10 = ex + 1;
}

// Rounds the digits to `keep` digits, half away from zero; returns true if the rounding
// carried into a new leading digit (the digits are then "1000...").
bool round_digits(char* digits, int count, int keep) {
  if (keep >= count) {
    for (int k = count; k < keep; ++k) digits[k] = '0';
    return false;
  }
  if (keep < 0) return false;
  const bool up = digits[keep] >= '5';
  if (!up) return false;
  int k = keep - 1;
  while (k >= 0 && digits[k] == '9') digits[k--] = '0';
  if (k >= 0) {
    ++digits[k];
    return false;
  }
  return true;
}

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

// Starts a number field of width w whose text is `total` characters long: the blanks before it
// and its sign. False when it does not fit: the field is then filled with asterisks.
bool open_number(std::string& out, int w, int total, bool neg) {
  if (total > w) {
    fill(out, w, '*');
    return false;
  }
  fill(out, w - total, ' ');
  if (neg) out.push_back('-');
  return true;
}

// Emits sign, integer digits, point and the d fraction digits of the (already rounded)
// magnitude whose digit string is `num` (no leading zeros, "0" for zero) scaled by 10^-d.
void emit_fixed(std::string& out, int w, int d, bool neg, std::string_view num) {
  const int len = static_cast<int>(num.size());
  const int int_digits = len > d ? len - d : 0;
  int total = (neg ? 1 : 0) + (int_digits > 0 ? int_digits : 1) + 1 + d;
  bool lead_zero = int_digits == 0;
  if (lead_zero && total > w && d > 0) {  // ".500" when "0.500" does not fit
    lead_zero = false;
    --total;
  }
  if (!open_number(out, w, total, neg)) return;
  if (int_digits > 0) out.append(num.substr(0, static_cast<std::size_t>(int_digits)));
  else if (lead_zero) out.push_back('0');
  out.push_back('.');
  if (d > len) fill(out, d - len, '0');
  out.append(num.substr(static_cast<std::size_t>(int_digits)));
}

}  // namespace

// Fields written into a record of known length: each writes exactly w characters at p.

namespace {

char* edit_i(char* p, int w, std::int32_t v) {
  char buf[16];
  char* end = buf + sizeof buf;
  const bool neg = v < 0;
  const std::uint64_t mag = neg ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(v)) : v;
  char* q = digits_before(end, mag);
  if (neg) *--q = '-';
  const int len = static_cast<int>(end - q);
  if (len > w) {
    std::memset(p, '*', static_cast<std::size_t>(w));
  } else {
    std::memset(p, ' ', static_cast<std::size_t>(w - len));
    std::memcpy(p + (w - len), q, static_cast<std::size_t>(len));
  }
  return p + w;
}

// Fw.d when the value times 10^d is an exact double below 9e15 (d <= 12: a float's 24 bits
// times 5^d fit in 53); false when the general path has to do it.
bool edit_f_fast(char* p, int w, int d, float x) {
  if (d > 12 || !std::isfinite(x)) return false;
  const bool neg = x < 0;
  const double y = static_cast<double>(std::fabs(x)) * kPow10[d];
  if (!(y < 9.0e15)) return false;
  std::uint64_t n = static_cast<std::uint64_t>(y);
  if (y - static_cast<double>(n) >= 0.5) ++n;  // half away from zero
  char buf[40];
  char* end = buf + sizeof buf;
  char* q = end;
  bool int_zero;
  if (n <= 0xFFFFFFFFu) {  // the usual case: 32-bit division is cheaper
    auto m = static_cast<std::uint32_t>(n);
    for (int k = 0; k < d; ++k) {
      *--q = static_cast<char>('0' + m % 10);
      m /= 10;
    }
    *--q = '.';
    int_zero = m == 0;
    do {
      *--q = static_cast<char>('0' + m % 10);
      m /= 10;
    } while (m != 0);
  } else {
    for (int k = 0; k < d; ++k) {
      *--q = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    *--q = '.';
    int_zero = n == 0;
    q = digits_before(q, n);
  }
  int len = static_cast<int>(end - q);
  if (int_zero && d > 0 && len + (neg ? 1 : 0) > w) {  // ".500" when "0.500" does not fit
    ++q;
    --len;
  }
  if (neg) {
    *--q = '-';
    ++len;
  }
  if (len > w) {
    std::memset(p, '*', static_cast<std::size_t>(w));
  } else {
    std::memset(p, ' ', static_cast<std::size_t>(w - len));
    std::memcpy(p + (w - len), q, static_cast<std::size_t>(len));
  }
  return true;
}

char* edit_a(char* p, int w, std::string_view s) {
  const std::size_t uw = static_cast<std::size_t>(w);
  if (s.size() >= uw) {
    std::memcpy(p, s.data(), uw);
  } else {
    std::memset(p, ' ', uw - s.size());
    std::memcpy(p + (uw - s.size()), s.data(), s.size());
  }
  return p + w;
}

}  // namespace

void put_i(std::string& out, int w, std::int32_t v) {
  const std::size_t old = out.size();
  out.resize(old + static_cast<std::size_t>(w));
  edit_i(out.data() + old, w, v);
}

void put_f(std::string& out, int w, int d, float x) {
  {
    const std::size_t old = out.size();
    out.resize(old + static_cast<std::size_t>(w));
    if (edit_f_fast(out.data() + old, w, d, x)) return;
    out.resize(old);
  }
  if (non_finite(out, w, x)) return;
  const bool neg = x < 0;
  const float ax = std::fabs(x);
  if (ax == 0.0f) {
    emit_fixed(out, w, d, neg, "0");
    return;
  }
  // The exact decimal digits of the value, rounded half away from zero at the d-th decimal.
  Exact e;
  exact_digits(ax, e);
  const int keep = e.exp10 + d;  // digits kept: down to 10^-d
  std::string num;
  if (keep < 0) {
    num.push_back('0');
  } else {
    std::string digits(e.digits, static_cast<std::size_t>(std::min(e.count, keep + 1)));
    const int count = static_cast<int>(digits.size());
    digits.resize(static_cast<std::size_t>(std::max(count, keep)), '0');
    if (round_digits(digits.data(), count, keep)) num.push_back('1');
    num.append(digits, 0, static_cast<std::size_t>(keep));
    std::size_t z = 0;
    while (z + 1 < num.size() && num[z] == '0') ++z;
    num.erase(0, z);
    if (num.empty()) num.push_back('0');
  }
  emit_fixed(out, w, d, neg, num);
}

void put_e(std::string& out, int w, int d, float x) {
  if (non_finite(out, w, x)) return;
  const bool neg = x < 0;
  const float ax = std::fabs(x);
  std::string digits(static_cast<std::size_t>(d), '0');
  int exp10 = 0;
  if (ax != 0.0f) {
    Exact e;
    exact_digits(ax, e);
    const int count = std::min(e.count, d + 1);
    digits.assign(e.digits, static_cast<std::size_t>(count));
    digits.resize(static_cast<std::size_t>(std::max(count, d)), '0');
    exp10 = e.exp10;
    if (round_digits(digits.data(), count, d)) {  // 9.9996 -> 0.100E+02
      digits.assign(static_cast<std::size_t>(d), '0');
      digits[0] = '1';
      ++exp10;
    }
    digits.resize(static_cast<std::size_t>(d));
  }
  int total = (neg ? 1 : 0) + 1 + 1 + d + 4;
  bool lead_zero = true;
  if (total > w) {  // ".123E+02" when "0.123E+02" does not fit
    lead_zero = false;
    --total;
  }
  if (!open_number(out, w, total, neg)) return;
  if (lead_zero) out.push_back('0');
  out.push_back('.');
  out.append(digits);
  out.push_back('E');
  out.push_back(exp10 < 0 ? '-' : '+');
  const int ae = exp10 < 0 ? -exp10 : exp10;
  out.push_back(static_cast<char>('0' + ae / 10 % 10));
  out.push_back(static_cast<char>('0' + ae % 10));
}

void put_a(std::string& out, int w, std::string_view s) {
  const std::size_t old = out.size();
  out.resize(old + static_cast<std::size_t>(w));
  edit_a(out.data() + old, w, s);
}

void put_free_real(std::string& out, float x) {
  if (std::isnan(x)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(x)) {
    out.append(x < 0 ? "-Inf" : "Inf");
    return;
  }
  if (x == 0.0f) {
    out.append(std::signbit(x) ? "-0.0" : "0.0");
    return;
  }
  char buf[64];
  const float ax = std::fabs(x);
  if (ax >= 1e-5f && ax < 1e9f) {
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    out.append(buf, r.ptr);
    if (std::memchr(buf, '.', static_cast<std::size_t>(r.ptr - buf)) == nullptr) out.append(".0");
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  char* e = static_cast<char*>(std::memchr(buf, 'e', static_cast<std::size_t>(r.ptr - buf)));
  const bool point = std::memchr(buf, '.', static_cast<std::size_t>(e - buf)) != nullptr;
  out.append(buf, e);
  if (!point) out.append(".0");
  out.push_back('E');
  out.append(e + 1, r.ptr);
}

Parse parse_int(std::string_view s, std::int32_t& v) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return Parse::Malformed;
  for (std::size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return Parse::Malformed;
  std::int64_t mag = 0;
  for (; i < s.size(); ++i) {
    mag = mag * 10 + (s[i] - '0');
    if (mag > 2147483648LL) return Parse::Range;
  }
  if (neg) mag = -mag;
  if (mag > 2147483647LL) return Parse::Range;
  v = static_cast<std::int32_t>(mag);
  return Parse::Ok;
}

Parse parse_real(std::string_view s, int implied, float& v) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  // Mantissa digits (without the point), with the position of the point.
  const std::size_t digits_at = i;
  std::size_t ndig = 0;
  bool point = false;
  std::size_t first_nonzero = std::string::npos, point_at = 0;
  for (; i < n; ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (c != '0' && first_nonzero == std::string::npos) first_nonzero = ndig;
      ++ndig;
    } else if (c == '.' && !point) {
      point = true;
      point_at = ndig;
    } else {
      break;
    }
  }
  if (ndig == 0) return Parse::Malformed;
  const std::size_t digits_end = i;
  // The exponent counts in full (saturating far beyond any record length), so that a long run
  // of mantissa digits and the exponent together always give the value's true magnitude.
  long long exp = 0;
  if (i < n) {
    const char c = s[i];
    if (c != 'E' && c != 'e' && c != 'D' && c != 'd') return Parse::Malformed;
    ++i;
    bool eneg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    if (i == n) return Parse::Malformed;
    for (; i < n; ++i) {
      if (s[i] < '0' || s[i] > '9') return Parse::Malformed;
      if (exp < 1'000'000'000'000'000LL) exp = exp * 10 + (s[i] - '0');
    }
    if (eneg) exp = -exp;
  }
  if (!point) {
    exp -= implied;
    point_at = ndig;
  }
  if (first_nonzero == std::string::npos) {  // all digits zero
    v = neg ? -0.0f : 0.0f;
    return Parse::Ok;
  }
  // value = 0.d1 d2 d3 ... * 10^mag, d1 the first non-zero digit.
  const long long mag =
      static_cast<long long>(point_at) - static_cast<long long>(first_nonzero) + exp;
  if (mag > 40) return Parse::Range;
  if (mag < -46) {  // below half the smallest subnormal
    v = neg ? -0.0f : 0.0f;
    return Parse::Ok;
  }
  // The significant digits as 0.d1d2...e<mag>. Past the first 200 only whether any digit is
  // non-zero matters for the rounding to float (a float's halfway points have fewer than 120
  // significant digits), so they are kept as one sticky digit.
  std::string m = neg ? "-0." : "0.";
  std::size_t seen = 0, kept = 0;
  bool sticky = false;
  for (std::size_t k = digits_at; k < digits_end; ++k) {
    const char c = s[k];
    if (c == '.') continue;
    if (seen++ < first_nonzero) continue;
    if (kept < 200) {
      m.push_back(c);
      ++kept;
    } else if (c != '0') {
      sticky = true;
    }
  }
  if (sticky) m.push_back('1');
  m.push_back('e');
  char eb[24];
  auto er = std::to_chars(eb, eb + sizeof eb, mag);
  m.append(eb, er.ptr);
  float f = 0.0f;
  auto r = std::from_chars(m.data(), m.data() + m.size(), f);
  if (r.ec == std::errc::result_out_of_range) {
    if (mag > 0) return Parse::Range;
    v = neg ? -0.0f : 0.0f;
    return Parse::Ok;
  }
  if (r.ec != std::errc() || r.ptr != m.data() + m.size()) return Parse::Malformed;
  v = f;
  return Parse::Ok;
}

std::string descriptor_name(const Elem& e) {
  std::string s;
  switch (e.op) {
    case Op::I: s = "I"; break;
    case Op::F: s = "F"; break;
    case Op::E: s = "E"; break;
    case Op::A: s = "A"; break;
    default: return "?";
  }
  s += std::to_string(e.w);
  if (e.op == Op::F || e.op == Op::E) {
    s.push_back('.');
    s += std::to_string(e.d);
  }
  return s;
}

namespace {

const char* kind_name(Out::Kind k) {
  switch (k) {
    case Out::Kind::Int: return "an integer";
    case Out::Kind::Real: return "a real";
    default: return "a text";
  }
}

bool fits(Op op, Out::Kind k) {
  switch (op) {
    case Op::I: return k == Out::Kind::Int;
    case Op::F:
    case Op::E: return k == Out::Kind::Real;
    case Op::A: return k == Out::Kind::Text;
    default: return false;
  }
}

}  // namespace

void check_item_count(const Format& fmt, std::size_t items) {
  if (items > static_cast<std::size_t>(fmt.descriptors()))
    throw std::logic_error("format " + std::string(fmt.text()) + " has " +
                           std::to_string(fmt.descriptors()) + " data descriptors for " +
                           std::to_string(items) + " items");
}

int render(std::string& out, const Format& fmt, std::span<const Out> items) {
  check_item_count(fmt, items.size());
  // Every element writes a known number of characters: size the records once, fill them
  // through a pointer, and cut back to what was written (fewer items end the statement early).
  const std::size_t old = out.size();
  out.resize(old + fmt.chars());
  char* p = out.data() + old;
  int records = 0;
  std::size_t k = 0;
  std::string slow;
  try {
    for (const Elem& e : fmt.elems()) {
      switch (e.op) {
        case Op::I:
        case Op::F:
        case Op::E:
        case Op::A: {
          if (k == items.size()) goto done;
          const Out& it = items[k];
          if (!fits(e.op, it.kind))
            throw std::logic_error("format " + std::string(fmt.text()) + ": item " +
                                   std::to_string(k + 1) + " is " + kind_name(it.kind) + " for " +
                                   descriptor_name(e));
          ++k;
          if (e.op == Op::I) {
            p = edit_i(p, e.w, it.i);
          } else if (e.op == Op::A) {
            p = edit_a(p, e.w, it.s);
          } else if (e.op == Op::F && edit_f_fast(p, e.w, e.d, it.f)) {
            p += e.w;
          } else {
            slow.clear();
            if (e.op == Op::F) put_f(slow, e.w, e.d, it.f);
            else put_e(slow, e.w, e.d, it.f);
            std::memcpy(p, slow.data(), slow.size());
            p += slow.size();
          }
          break;
        }
        case Op::X:
          std::memset(p, ' ', e.w);
          p += e.w;
          break;
        case Op::Slash:
          *p++ = '\n';
          ++records;
          break;
        case Op::Literal:
          std::memcpy(p, fmt.text().data() + e.pos, e.len);
          p += e.len;
          break;
      }
    }
  done:
    if (!fmt.dollar()) {
      *p++ = '\n';
      ++records;
    }
  } catch (...) {
    out.resize(old);
    throw;
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return records;
}

}  // namespace detail

void render_formatted(std::string& out, const Format& fmt, std::span<const Out> items) {
  detail::render(out, fmt, items);
}

void render_free(std::string& out, std::span<const Out> items) {
  out.push_back(' ');
  for (const Out& it : items) {
    switch (it.kind) {
      case Out::Kind::Int: {
        if (out.back() != ' ') out.push_back(' ');
        char buf[16];
        auto r = std::to_chars(buf, buf + sizeof buf, it.i);
        out.append(buf, r.ptr);
        break;
      }
      case Out::Kind::Real:
        if (out.back() != ' ') out.push_back(' ');
        detail::put_free_real(out, it.f);
        break;
      case Out::Kind::Text: out.append(it.s); break;
    }
  }
  out.push_back('\n');
}

std::string free_form(float x) {
  std::string s;
  detail::put_free_real(s, x);
  return s;
}

}  // namespace recordio
