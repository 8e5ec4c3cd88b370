// Values and records far longer than anything a file of the system holds: a long record must
// read exactly as a short one does, and a number must keep its value however many digits its
// mantissa or exponent has.
#include <gtest/gtest.h>

#include <string>

#include "recordio/recordio.hpp"
#include "tests/recordio/helpers.hpp"

namespace {

using recordio::Format;

// before + n zeros + after, built by appending (g++ 12 warns falsely on a literal + a long string).
std::string zeros(const char* before, std::size_t n, const char* after) {
  std::string s(before);
  s.append(n, '0');
  return s.append(after);
}

struct LongReal {
  const char* what;
  std::string text;
  bool ok;
  float value;
};

// The exponent must count in full: a long run of zeros in the mantissa is made up for by the
// exponent, and the two together decide the value or the range failure.
TEST(LongInput, FreeFormatRealWithManyDigits) {
  const LongReal cases[] = {
      {"mantissa 1 and 100005 zeros, exponent -100005", zeros("1", 100005, "E-100005"), true, 1.0f},
      {"mantissa 1 and 100005 zeros, exponent -100004", zeros("1", 100005, "E-100004"), true,
       10.0f},
      {"fraction with 99990 zeros, exponent 99999", zeros("0.", 99990, "1E99999"), true, 1e8f},
      {"fraction with 99990 zeros, exponent 1000000", zeros("0.", 99990, "1E1000000"), false, 0.0f},
      {"fraction with 99990 zeros, exponent -1000000", zeros("0.", 99990, "1E-1000000"), true,
       0.0f},
      {"mantissa 1 and 1000005 zeros, exponent -1000005", zeros("1", 1000005, "E-1000005"), true,
       1.0f},
      {"201 significant digits just above a halfway point",
       "1."
       "0000000596046447753906250000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000001",
       true, 1.00000012f},
      {"exponent of twenty digits", zeros("1E", 19, "5"), true, 1e5f},
      {"leading zeros of an integer form", zeros("", 200000, "42"), true, 42.0f},
  };
  for (const LongReal& c : cases) {
    SCOPED_TRACE(c.what);
    rtest::ConsoleIn in(c.text + "\n");
    float v = -1.0f;
    const rtest::Outcome o =
        rtest::run([&](recordio::Units& u) { recordio::read_free(u, 5, {v}); }, in.get());
    if (c.ok) {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(v, c.value);
    } else {
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.err.rfind("prog: console, record 1: number out of range", 0), 0u)
          << o.err.substr(0, 200);
    }
  }
}

// A record of a million columns reads its fields by column like any other; the next read
// starts on the next record.
TEST(LongInput, MillionColumnRecord) {
  static constexpr Format f{"(I5,2X,F10.7)"};
  std::string rec = "   42   -81.71900";
  rec += std::string(1'000'000, 'x');
  rtest::ConsoleIn in(rec + "\n   7 1.5\n");
  std::int32_t zip = 0, n = 0;
  float lon = 0.0f, x = 0.0f;
  const rtest::Outcome o = rtest::run(
      [&](recordio::Units& u) {
        recordio::read_formatted(u, 5, f, {zip, lon});
        recordio::read_free(u, 5, {n, x});
      },
      in.get());
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(zip, 42);
  EXPECT_EQ(lon, -81.719f);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(x, 1.5f);
}

}  // namespace
