// Formatted and free-format input: field rules (blanks, short records, implied decimals,
// exponents, signs, texts), the record forms the programs read, and refused values with the
// one-line diagnostic they end a program with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "recordio/recordio.hpp"

namespace {

using recordio::Format;
using recordio::In;
using recordio::Text;
using recordio::Units;

// Reads one record from `line` as console input under `format` into `item`.
void read_line(const std::string& line, const char* format, In item) {
  rtest::ConsoleIn in(line + "\n");
  Units u("test", in.get(), stdout);
  recordio::read_formatted(u, 5, Format{format}, {item});
}

TEST(FormattedInput, IntegerFields) {
  struct Case {
    const char* format;
    const char* line;
    std::int32_t value;
  };
  const Case cases[] = {
      {"(I1)", " ", 0},           // blank field
      {"(I1)", "", 0},            // column past the end of a short record
      {"(I5)", "  -12", -12},     // sign
      {"(I5)", "+7", 7},          // plus sign, rest of the field past the end
      {"(I5)", " 1 2 ", 12},      // blanks inside are ignored
      {"(I5)", "-  3", -3},       // blanks between sign and digits
      {"(I3)", "12345", 123},     // only w columns
      {"(2X,I3)", "ab123", 123},  // X skips columns whatever they hold
      {"(I11)", "-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"(I10)", "2147483647", std::numeric_limits<std::int32_t>::max()},
  };
  for (const Case& c : cases) {
    std::int32_t v = -99;
    read_line(c.line, c.format, v);
    EXPECT_EQ(v, c.value) << c.format << " '" << c.line << "'";
  }
}

TEST(FormattedInput, RealFields) {
  struct Case {
    const char* format;
    const char* line;
    float value;
  };
  const Case cases[] = {
      {"(F6.2)", " -80.2", -80.2f},      // blank then a signed value
      {"(F5.2)", "  255", 2.55f},        // implied decimals
      {"(F5.2)", "255", 2.55f},          // implied decimals, short record
      {"(F5.0)", "123", 123.0f},         // no implied decimals
      {"(F5.2)", "2.55", 2.55f},         // the point decides
      {"(F5.2)", "1.e2 ", 100.0f},       // exponent after a point
      {"(F5.2)", "2.5e1", 25.0f},        // exponent, lower case
      {"(F6.2)", "25D-1 ", 0.025f},      // D exponent with implied decimals: 0.25e-1
      {"(F5.2)", "-1e-3", -1e-5f},       // implied decimals and a negative exponent
      {"(F3.1)", "1e3", 100.0f},         // 0.1e3
      {"(F5.2)", "", 0.0f},              // all blank
      {"(F7.3)", "  1 . 5", 1.5f},       // blanks anywhere are ignored
      {"(F4.1)", "-.5 ", -0.5f},         // no digit before the point
      {"(F5.2)", "+2.5", 2.5f},          // plus sign
      {"(E10.3)", " 0.123E+02", 12.3f},  // E fields read like F fields
      {"(F10.7)", "-81.719000", -81.719f},
      {"(F9.7)", "30.093300", 30.0933f},
      {"(F7.1)", "  1e-50", 0.0f},    // below the smallest float: zero
      {"(F7.1)", " 1.e-40", 1e-40f},  // subnormal
      {"(F7.1)", "  1e-40", 1e-41f},  // implied decimal: 0.1e-40
      {"(F12.0)", "3.4028235e38", std::numeric_limits<float>::max()},
  };
  for (const Case& c : cases) {
    float v = -99.0f;
    read_line(c.line, c.format, v);
    EXPECT_EQ(v, c.value) << c.format << " '" << c.line << "'";
  }
}

TEST(FormattedInput, TextFields) {
  Text<4> t4;
  read_line("0826", "(A4)", t4);
  EXPECT_EQ(t4.view(), "0826");
  Text<6> t6;  // w < n: left-justified and blank-padded
  read_line("0826xx", "(A4)", t6);
  EXPECT_EQ(t6.view(), "0826  ");
  read_line("ab0826", "(A6)", t4);  // w > n: the last n characters
  EXPECT_EQ(t4.view(), "0826");
  read_line("ab", "(A4)", t4);  // short record
  EXPECT_EQ(t4.view(), "ab  ");
  Text<250> name;  // a typed file name
  read_line("trk.data", "(A250)", name);
  EXPECT_EQ(name.view(), "trk.data" + std::string(242, ' '));
  EXPECT_EQ(name.trimmed(), "trk.data");
  Text<12> typed;
  read_line(" name with lead", "(A12)", typed);
  EXPECT_EQ(typed.view(), " name with l");
}

TEST(FormattedInput, TrackAndZipRecords) {
  rtest::ConsoleIn in(
      "0  2023  0826  12 00  20.80   86.10  1006.0   166.7  0.80  -\n"
      "1  2023  0826  18 00  21.30   86.20\n"  // a short record: the rest reads as blanks
      "32003  -81.719000  30.093300\n");
  Units u("test", in.get(), stdout);
  static constexpr Format track{
      "(I1,2X,I4,2X,A4,2X,A2,1X,A2,2X,F5.2,2X,F6.2,2X,F6.2,3X,F5.2,2X,F4.2,2X,A1)"};
  std::int32_t flag = -1, year = -1;
  Text<4> day;
  Text<2> hour, minute;
  Text<1> mark;
  float lat = -1, lon = -1, p = -1, rmw = -1, fac = -1;
  recordio::read_formatted(u, 5, track,
                           {flag, year, day, hour, minute, lat, lon, p, rmw, fac, mark});
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(year, 2023);
  EXPECT_EQ(day.view(), "0826");
  EXPECT_EQ(hour.view(), "12");
  EXPECT_EQ(minute.view(), "00");
  EXPECT_EQ(lat, 20.80f);
  EXPECT_EQ(lon, 86.10f);
  EXPECT_EQ(p, 1006.0f);
  EXPECT_EQ(rmw, 166.7f);
  EXPECT_EQ(fac, 0.80f);
  EXPECT_EQ(mark.view(), "-");
  recordio::read_formatted(u, 5, track,
                           {flag, year, day, hour, minute, lat, lon, p, rmw, fac, mark});
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(hour.view(), "18");
  EXPECT_EQ(lon, 86.20f);
  EXPECT_EQ(p, 0.0f);
  EXPECT_EQ(fac, 0.0f);
  EXPECT_EQ(mark.view(), " ");
  static constexpr Format zip{"(I5,2X,F10.7,2X,F9.7)"};
  std::int32_t code = 0;
  float zlon = 0, zlat = 0;
  recordio::read_formatted(u, 5, zip, {code, zlon, zlat});
  EXPECT_EQ(code, 32003);
  EXPECT_EQ(zlon, -81.719f);
  EXPECT_EQ(zlat, 30.0933f);
}

TEST(FormattedInput, RecordsTakenBySlashesAndFewerItems) {
  rtest::ConsoleIn in("  1  9\n  2\n  3\n  4  5\n  6\n");
  Units u("test", in.get(), stdout);
  std::int32_t a = 0, b = 0, c = 0;
  recordio::read_formatted(u, 5, Format{"(I3,/,I3)"}, {a, b});  // two records
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  recordio::read_formatted(u, 5, Format{"(I3,I3)"}, {c});  // one item: the rest is skipped
  EXPECT_EQ(c, 3);
  recordio::read_formatted(u, 5, Format{"(I3,I3)"}, {a, b});
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
  recordio::read_formatted(u, 5, Format{"(I3)"}, {c});
  EXPECT_EQ(c, 6);
}

// A malformed field ends the program with one line naming file, record, field and descriptor.
TEST(FormattedInput, MalformedFieldsEndTheProgram) {
  struct Case {
    const char* format;
    const char* field;
    const char* what;
  };
  const Case cases[] = {
      {"(F5.2)", " 2x.5", "malformed number '2x.5' for F5.2"},
      {"(I5)", "  1.5", "malformed number '1.5' for I5"},
      {"(I5)", " 12a ", "malformed number '12a' for I5"},
      {"(I2)", "- ", "malformed number '-' for I2"},
      {"(I3)", "1 -", "malformed number '1 -' for I3"},
      {"(F5.2)", "1.2.3", "malformed number '1.2.3' for F5.2"},
      {"(F5.2)", "  1e ", "malformed number '1e' for F5.2"},
      {"(F5.2)", " 1e+ ", "malformed number '1e+' for F5.2"},
      {"(F5.2)", "    +", "malformed number '+' for F5.2"},
      {"(F5.2)", "   . ", "malformed number '.' for F5.2"},
      {"(F5.2)", "   e5", "malformed number 'e5' for F5.2"},
      {"(F5.2)", "  nan", "malformed number 'nan' for F5.2"},
      {"(F5.2)", "  inf", "malformed number 'inf' for F5.2"},
      {"(F5.2)", " 0x10", "malformed number '0x10' for F5.2"},
      {"(F5.2)", "1,5  ", "malformed number '1,5' for F5.2"},
      {"(E10.3)", "0.1E+02E1", "malformed number '0.1E+02E1' for E10.3"},
      {"(F6.1)", "  1e99", "number out of range '1e99' for F6.1"},
      {"(I11)", "99999999999", "number out of range '99999999999' for I11"},
      {"(I11)", "-2147483649", "number out of range '-2147483649' for I11"},
  };
  rtest::ScratchDir dir;
  const std::string file = dir / "in.txt";
  for (const Case& c : cases) {
    rtest::spit(file, std::string(c.format) + "\n" + c.field + "\nnever read\n");
    bool after = false;
    const auto o = rtest::run([&](Units& u) {
      u.open(1, file, recordio::Status::old);
      recordio::Text<20> skip;
      recordio::read_formatted(u, 1, Format{"(A20)"}, {skip});
      std::int32_t i = 0;
      float f = 0;
      if (c.format[1] == 'I') recordio::read_formatted(u, 1, Format{c.format}, {i});
      else recordio::read_formatted(u, 1, Format{c.format}, {f});
      after = true;
    });
    EXPECT_EQ(o.status, 1) << c.field;
    EXPECT_EQ(o.err, "prog: " + file + ", record 2: " + c.what + "\n");
    EXPECT_FALSE(after);
  }
}

// ---------------------------------------------------------------------------------------------
// Free-format input

TEST(FreeInput, SeparatorsAndLineEnds) {
  const char* texts[] = {
      "1.5 2.5\n",     "1.5,2.5\n",     "1.5 , 2.5\n", "1.5, 2.5\n",           "1.5 ,2.5\n",
      "1.5\n2.5\n",    "1.5\n\n2.5\n",  "1.5,\n2.5\n", "  1.5\n   \n 2.5  \n", "1.5\t2.5\n",
      "15e-1 25D-1\n", "1.5d0,.25E1\n", "+1.5 +2.5\n", "1.5 2.5 3.5 x y\n",    "1.5\r\n2.5\r\n",
      "1.5 2.5",  // last line without a line end
  };
  for (const char* t : texts) {
    rtest::ConsoleIn in(t);
    Units u("test", in.get(), stdout);
    float a = 0, b = 0;
    recordio::read_free(u, 5, {a, b});
    EXPECT_EQ(a, 1.5f) << t;
    EXPECT_EQ(b, 2.5f) << t;
  }
}

TEST(FreeInput, ItemKindsAndRecordBoundaries) {
  rtest::ConsoleIn in("3, 4.5, -6 7 8\n  9\n-1e-50 1e-40\n2147483647 -2147483648\n");
  Units u("test", in.get(), stdout);
  float r = 0, s = 0;
  std::int32_t i = 0, j = 0;
  recordio::read_free(u, 5, {r, s, i});  // an integer form for a real; the 7 and 8 are discarded
  EXPECT_EQ(r, 3.0f);
  EXPECT_EQ(s, 4.5f);
  EXPECT_EQ(i, -6);
  recordio::read_free(u, 5, {j});  // starts on the next line
  EXPECT_EQ(j, 9);
  recordio::read_free(u, 5, {r, s});
  EXPECT_EQ(r, 0.0f);
  EXPECT_TRUE(std::signbit(r));
  EXPECT_EQ(s, 1e-40f);
  recordio::read_free(u, 5, {i, j});
  EXPECT_EQ(i, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(j, std::numeric_limits<std::int32_t>::min());
}

TEST(FreeInput, RefusedValuesEndTheProgram) {
  struct Case {
    const char* text;
    bool integer;
    const char* what;  // after "<file>, record <n>: "
  };
  const Case cases[] = {
      {"1.5\n", true, "record 1: malformed integer '1.5'"},
      {"1e3\n", true, "record 1: malformed integer '1e3'"},
      {"+\n", true, "record 1: malformed integer '+'"},
      {"2147483648\n", true, "record 1: number out of range '2147483648'"},
      {"nan\n", false, "record 1: malformed number 'nan'"},
      {"inf\n", false, "record 1: malformed number 'inf'"},
      {"-Inf\n", false, "record 1: malformed number '-Inf'"},
      {"-\n", false, "record 1: malformed number '-'"},
      {".\n", false, "record 1: malformed number '.'"},
      {"1.2.3\n", false, "record 1: malformed number '1.2.3'"},
      {"1e\n", false, "record 1: malformed number '1e'"},
      {"0x10\n", false, "record 1: malformed number '0x10'"},
      {"3*1.0\n", false, "record 1: malformed number '3*1.0'"},
      {"1.0/\n", false, "record 1: malformed number '1.0/'"},
      {"abc\n", false, "record 1: malformed number 'abc'"},
      {"1e40\n", false, "record 1: number out of range '1e40'"},
      {"-1e39\n", false, "record 1: number out of range '-1e39'"},
      {"\n\n 1.0 x\n", false, "record 3: malformed number 'x'"},
      {"1,,2\n", false, "record 1: empty value before ','"},
      {",1 2\n", false, "record 1: empty value before ','"},
      {"1\n", false, "record 2: end of file"},
      {"", false, "record 1: end of file"},
  };
  rtest::ScratchDir dir;
  const std::string file = dir / "wind.in";
  for (const Case& c : cases) {
    rtest::spit(file, c.text);
    const auto o = rtest::run([&](Units& u) {
      u.open(1, file, recordio::Status::old);
      std::int32_t i = 0, j = 0;
      float f = 0, g = 0;
      if (c.integer) recordio::read_free(u, 1, {i, j});
      else recordio::read_free(u, 1, {f, g});
    });
    EXPECT_EQ(o.status, 1) << c.text;
    EXPECT_EQ(o.err, "prog: " + file + ", " + c.what + "\n");
  }
}

// A diagnostic stays one line of bounded length whatever bytes the value holds: each byte is
// shown visibly (a NUL no longer cuts the line short) and a long value is cut in its middle.
TEST(Diagnostics, ValuesAreShownVisiblyAndBounded) {
  using namespace std::string_literals;
  const std::string x10000(10000, 'x');
  struct Case {
    const char* what;
    std::string line;   // the console record read (without its line end)
    bool formatted;     // read under (F5.2) rather than in free format
    std::string shown;  // the value as the diagnostic shows it
  };
  const Case cases[] = {
      {"NUL byte inside a number", "2\0x5"s, false, "2^@x5"},
      {"NUL byte inside a field", "1\0x.5"s, true, "1^@x.5"},
      {"carriage return and escape", "1\r5\x1b[2J", false, "1^M5^[[2J"},
      {"DEL", "1.5\x7f", false, "1.5^?"},
      {"byte that is no UTF-8", "7\xe9", false, "7M-i"},
      {"well-formed UTF-8", "7\xc3\xa9", false, "7\xc3\xa9"},
      {"C1 control in UTF-8", "7\xc2\x85", false, "7M-BM-^E"},
      {"direction override in UTF-8", "7\xe2\x80\xae", false, "7M-bM-^@M-."},
      {"120 bytes: whole", std::string(120, 'y'), false, std::string(120, 'y')},
      {"10000 bytes: cut in the middle", x10000, false,
       std::string(80, 'x') + "[... 9890 bytes ...]" + std::string(30, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rtest::ConsoleIn in(c.line + "\n");
    const auto o = rtest::run(
        [&](Units& u) {
          float f = 0;
          if (c.formatted) recordio::read_formatted(u, 5, Format{"(F6.2)"}, {f});
          else recordio::read_free(u, 5, {f});
        },
        in.get());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "prog: console, record 1: malformed number '" + c.shown + "'" +
                         (c.formatted ? " for F6.2" : "") + "\n");
  }
}

TEST(FreeInput, EndOfConsoleInput) {
  rtest::ConsoleIn in("1\n2\n");
  const auto o = rtest::run(
      [](Units& u) {
        std::int32_t a, b, c;
        recordio::read_free(u, 5, {a});
        recordio::read_free(u, 5, {b});
        recordio::read_free(u, 5, {c});
      },
      in.get());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "prog: console, record 3: end of console input\n");
}

// Lines of random characters either read or end in a Failure, under a format and in free format.
TEST(Input, RandomLinesReadOrFail) {
  std::mt19937 g(17);
  const std::string alphabet = "0123456789 +-.,eEdDx\t";
  static constexpr Format track{
      "(I1,2X,I4,2X,A4,2X,A2,1X,A2,2X,F5.2,2X,F6.2,2X,F6.2,3X,F5.2,2X,F4.2,2X,A1)"};
  int failures = 0;
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    for (int line = 0; line < 4; ++line) {
      const std::size_t len = g() % 70;
      for (std::size_t k = 0; k < len; ++k) text.push_back(alphabet[g() % alphabet.size()]);
      text.push_back('\n');
    }
    rtest::ConsoleIn in(text);
    Units u("test", in.get(), stdout);
    try {
      std::int32_t a, b;
      Text<4> day;
      Text<2> h, m;
      Text<1> c;
      float x, y, z, r, f;
      if (n % 2 == 0) recordio::read_formatted(u, 5, track, {a, b, day, h, m, x, y, z, r, f, c});
      else recordio::read_free(u, 5, {x, a, y, b, z});
    } catch (const recordio::Failure&) {
      ++failures;
    }
  }
  EXPECT_GT(failures, 0);
}

TEST(FreeInput, TextItemsAreAProgrammingError) {
  rtest::ConsoleIn in("abc\n");
  Units u("test", in.get(), stdout);
  Text<3> t;
  EXPECT_THROW(recordio::read_free(u, 5, {t}), std::logic_error);
}

}  // namespace
