// Formatted and free-format output: single fields by the edit rules, every output format of the
// system with typical, negative, zero and too-wide values, and free-format reals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "recordio/edit.hpp"
#include "recordio/recordio.hpp"

namespace {

using recordio::Format;
using recordio::Out;

std::string render(const Format& f, const std::vector<Out>& items) {
  std::string s;
  recordio::render_formatted(s, f, items);
  return s;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct FieldCase {
  const char* format;
  Out item;
  const char* field;
};

TEST(FieldOutput, EditRules) {
  const FieldCase cases[] = {
      // Iw
      {"(I5)", 123456, "*****"},
      {"(I5)", 12345, "12345"},
      {"(I5)", -1234, "-1234"},
      {"(I5)", -12345, "*****"},
      {"(I2)", -5, "-5"},
      {"(I2)", -10, "**"},
      {"(I2)", 100, "**"},
      {"(I1)", 0, "0"},
      {"(I11)", std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {"(I10)", std::numeric_limits<std::int32_t>::max(), "2147483647"},
      // Fw.d: rounding, point always written, leading zero when it fits
      {"(F7.1)", 9.87f, "    9.9"},
      {"(F7.1)", -10000.0f, "*******"},
      {"(F7.1)", -9999.0f, "-9999.0"},
      {"(F7.3)", 25.5f, " 25.500"},
      {"(F7.0)", 0.0f, "     0."},
      {"(F7.0)", 50.0f, "    50."},
      {"(F2.0)", 0.0f, "0."},
      {"(F1.0)", 0.0f, "*"},
      {"(F7.0)", 920824.0f, "920824."},
      {"(F7.0)", 9999999.0f, "*******"},
      {"(F7.3)", 0.5f, "  0.500"},
      {"(F4.3)", 0.5f, ".500"},
      {"(F5.3)", -0.5f, "-.500"},
      {"(F4.3)", -0.5f, "****"},
      {"(F3.0)", 9.5f, "10."},
      {"(F2.0)", 9.5f, "**"},
      {"(F7.1)", 9.96f, "   10.0"},
      {"(F10.3)", 920824.0f, "920824.000"},
      {"(F9.3)", 920824.0f, "*********"},
      // negative values that round to zero keep the sign; negative zero has none
      {"(F5.1)", -0.04f, " -0.0"},
      {"(F4.1)", -0.04f, "-0.0"},
      {"(F3.1)", -0.04f, "-.0"},
      {"(F5.1)", -0.0f, "  0.0"},
      // the stored value decides; exact binary ties round away from zero
      {"(F5.2)", 1.005f, " 1.00"},  // stored 1.00499999523
      {"(F5.1)", 0.35f, "  0.3"},   // stored 0.349999994
      {"(F5.2)", 0.125f, " 0.13"},
      {"(F4.1)", 2.25f, " 2.3"},
      {"(F4.1)", -2.25f, "-2.3"},
      {"(F4.0)", 0.5f, "  1."},
      {"(F4.0)", 0.49999997f, "  0."},
      // fields beyond the exact double product
      {"(F20.15)", 0.1f, "   0.100000001490116"},
      {"(F20.14)", 1e-14f, "    0.00000000000001"},
      {"(F20.14)", -4e-15f, "   -0.00000000000000"},
      {"(F20.14)", 6.103515625e-05f, "    0.00006103515625"},  // 2^-14, exact
      {"(F20.13)", 6.103515625e-05f, "     0.0000610351563"},  // an exact tie
      {"(F45.0)", std::numeric_limits<float>::max(),
       "     340282346638528859811704183484516925440."},
      {"(F40.2)", 1e30f, "      1000000015047466219876688855040.00"},
      {"(F6.2)", 1e30f, "******"},
      // not a number, infinities
      {"(F5.1)", kNaN, "  NaN"},
      {"(F3.1)", kInf, "Inf"},
      {"(F4.1)", -kInf, "-Inf"},
      {"(F3.1)", -kInf, "***"},
      {"(F2.0)", kNaN, "**"},
      // Ew.d
      {"(E10.3)", 12.3f, " 0.123E+02"},
      {"(E10.3)", -12.3f, "-0.123E+02"},
      {"(E9.3)", 12.3f, "0.123E+02"},
      {"(E9.3)", -12.3f, "-.123E+02"},
      {"(E8.3)", 12.3f, ".123E+02"},
      {"(E8.3)", -12.3f, "********"},
      {"(E10.3)", 0.000123f, " 0.123E-03"},
      {"(E10.3)", -0.000123f, "-0.123E-03"},
      {"(E10.3)", 0.0f, " 0.000E+00"},
      {"(E10.3)", -0.0f, " 0.000E+00"},
      {"(E10.3)", 1.0f, " 0.100E+01"},
      {"(E10.3)", 0.1f, " 0.100E+00"},
      {"(E10.3)", 9.9996f, " 0.100E+02"},
      {"(E10.3)", 9.9949f, " 0.999E+01"},
      {"(E10.3)", 9.9994f, " 0.100E+02"},
      {"(E10.2)", 0.125f, "  0.13E+00"},
      {"(E12.5)", -1.0f, "-0.10000E+01"},
      {"(E10.3)", std::numeric_limits<float>::max(), " 0.340E+39"},
      {"(E10.3)", std::numeric_limits<float>::denorm_min(), " 0.140E-44"},
      {"(E10.3)", kNaN, "       NaN"},
      {"(E10.3)", -kInf, "      -Inf"},
      // Aw
      {"(A12)", "Cyclar_0826_12.out ", "Cyclar_0826_"},
      {"(A4)", "lsm0", "lsm0"},
      {"(A6)", "ab", "    ab"},
      {"(A3)", "", "   "},
  };
  for (const FieldCase& c : cases) {
    const Format f{c.format};
    EXPECT_EQ(render(f, {c.item}), std::string(c.field) + "\n") << c.format;
  }
}

// Every F field of up to 12 decimals against the C library's exact conversion of the same
// stored value; they may differ only on an exact binary tie, where this layer rounds away from
// zero.
TEST(FieldOutput, FixedAgreesWithExactConversionExceptOnTies) {
  std::mt19937 g(2024);
  std::uniform_int_distribution<std::uint32_t> bits;
  std::uniform_int_distribution<int> dec(0, 12);
  int checked = 0;
  for (int n = 0; n < 200000; ++n) {
    float x;
    if (n % 2 == 0) {
      const std::uint32_t b = bits(g);
      std::memcpy(&x, &b, sizeof x);
      if (!std::isfinite(x) || std::fabs(x) > 1e12f || std::fabs(x) < 1e-12f) continue;
    } else {  // values of the size the programs write, many of them short decimals
      x = static_cast<float>(static_cast<int>(bits(g) % 2000001) - 1000000) / 1000.0f;
    }
    const int d = dec(g);
    std::string mine;
    recordio::detail::put_f(mine, 60, d, x);
    char num[96], ref[128];
    std::snprintf(num, sizeof num, d == 0 ? "%.*f." : "%.*f", d,
                  static_cast<double>(x));  // F always has a point
    std::snprintf(ref, sizeof ref, "%60s", num);
    if (x < 0 && std::strchr(ref, '-') == nullptr) continue;  // never: C keeps the sign too
    if (mine != ref) {
      char exact[256];
      std::snprintf(exact, sizeof exact, "%.*f", d + 60, std::fabs(static_cast<double>(x)));
      const char* tail = std::strchr(exact, '.') + 1 + d;
      ASSERT_EQ(tail[0], '5') << "x=" << x << " d=" << d << " mine=" << mine << " ref=" << ref;
      ASSERT_EQ(std::strspn(tail + 1, "0"), std::strlen(tail + 1))
          << "not a tie: x=" << x << " d=" << d;
    }
    ++checked;
  }
  EXPECT_GT(checked, 100000);
}

// ---------------------------------------------------------------------------------------------
// The output formats of the system

struct RecordCase {
  const char* name;
  std::vector<Out> items;
  std::string expected;
};

void check_records(const Format& f, const std::vector<RecordCase>& cases, std::size_t line_length) {
  for (const RecordCase& c : cases) {
    const std::string got = render(f, c.items);
    EXPECT_EQ(got, c.expected) << f.text() << " " << c.name;
    if (line_length > 0) {
      EXPECT_EQ(got.size(), line_length + 1) << f.text() << " " << c.name;
    }
  }
}

TEST(SystemFormats, DiagnosticsRow) {
  static constexpr Format f{"(I5,E10.3,3F7.1,2E10.3,4(E10.3,F7.1))"};
  check_records(f,
                {
                    {"typical",
                     {1000, 12.3f, 45.6f, 7.89f, 0.25f, 1.5e-3f, 2.5e4f, 3.3f, 1.0f, 0.5f, 2.0f,
                      100.0f, 3.0f, 0.001f, 4.0f},
                     " 1000 0.123E+02   45.6    7.9    0.3 0.150E-02 0.250E+05 0.330E+01    1.0 "
                     "0.500E+00    2.0"
                     " 0.100E+03    3.0 0.100E-02    4.0\n"},
                    {"negative",
                     {-1000, -12.3f, -45.6f, -7.89f, -0.25f, -1.5e-3f, -2.5e4f, -3.3f, -1.0f, -0.5f,
                      -2.0f, -100.0f, -3.0f, -0.001f, -4.0f},
                     "-1000-0.123E+02  -45.6   -7.9   -0.3-0.150E-02-0.250E+05-0.330E+01   "
                     "-1.0-0.500E+00   -2.0"
                     "-0.100E+03   -3.0-0.100E-02   -4.0\n"},
                    {"zero",
                     {0, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f},
                     "    0 0.000E+00    0.0    0.0    0.0 0.000E+00 0.000E+00 0.000E+00    0.0 "
                     "0.000E+00    0.0"
                     " 0.000E+00    0.0 0.000E+00    0.0\n"},
                    {"too wide",
                     {100000, 3e38f, 1e6f, -100000.0f, 99999.95f, 1.f, 1.f, 1.f, 1e7f, 1.f, -1e6f,
                      1.f, 1e6f, 1.f, 123456.7f},
                     "***** 0.300E+39********************* 0.100E+01 0.100E+01 0.100E+01******* "
                     "0.100E+01*******"
                     " 0.100E+01******* 0.100E+01*******\n"},
                },
                124);
}

TEST(SystemFormats, TimeStepBlock) {
  static constexpr Format f{"(/,/,10H time step,I5,/,/)"};
  check_records(f,
                {
                    {"typical", {7}, "\n\n time step    7\n\n\n"},
                    {"negative", {-1234}, "\n\n time step-1234\n\n\n"},
                    {"zero", {0}, "\n\n time step    0\n\n\n"},
                    {"too wide", {123456}, "\n\n time step*****\n\n\n"},
                },
                0);
}

TEST(SystemFormats, FileOpenedLine) {
  static constexpr Format f{"(' file ',A12,' opened ')"};
  check_records(f,
                {
                    {"long name", {"Cyclar_0826_12.in  "}, " file Cyclar_0826_ opened \n"},
                    {"short name", {"a.dat"}, " file        a.dat opened \n"},
                    {"exact", {"Cyclar12.dat"}, " file Cyclar12.dat opened \n"},
                },
                26);
}

TEST(SystemFormats, PromptsLeaveTheLineOpen) {
  const char* prompts[] = {
      "(' enter radius to maximum winds (metres) : ',$)",
      "(' enter central pressure drop (mbar) : ',$)",
      "(' enter translation velocity (m/s) : ',$)",
      "(' enter latitude (degrees) : ',$)",
      "(' enter drag coefficient parameters: ',$)",
      "(' enter boundary layer height (m): ',$)",
      "(' enter profile parameter, n: ',$)",
      "(' enter output file name: ',$)",
      "(' enter input filename: ',$)",
  };
  for (const char* p : prompts) {
    const std::string text(p);
    const std::string literal = text.substr(2, text.size() - 2 - 4);  // between "('" and "',$)"
    EXPECT_EQ(render(Format{p}, {}), literal) << p;
  }
}

TEST(SystemFormats, ZipReport) {
  static constexpr Format line{"(A19,1X,I6,3X,A10,3X,F7.3,3X,A11,3X,F7.3)"};
  check_records(line,
                {
                    {"typical",
                     {"Cyclar_0826_12.out ", 32003, "latitude", 30.0933f, "longitude", 81.719f},
                     "Cyclar_0826_12.out   32003     latitude    30.093     longitude    81.719\n"},
                    {"negative",
                     {"x", -32003, "lat", -30.0933f, "lon", -81.719f},
                     "                  x -32003          lat   -30.093           lon   -81.719\n"},
                    {"zero",
                     {"", 0, "", 0.0f, "", 0.0f},
                     "                         0                  0.000                   0.000\n"},
                    {"too wide",
                     {"a name longer than nineteen", 1234567, "a text longer", 1000.0f,
                      "twelve chars", -100.0f},
                     "a name longer than  ******   a text lon   *******   twelve char   *******\n"},
                },
                73);
  static constexpr Format head{"(4(A5,3X),A10,3X,A11,3X,A10,3X,A10)"};
  check_records(head,
                {{"heading",
                  {"zip", "lat", "lon", "dist", "u (m/s)", "v (m/s)", "speed", "dir"},
                  "  zip     lat     lon    dist      u (m/s)       v (m/s)        speed          "
                  "dir\n"}},
                82);
  static constexpr Format fix{"(2(A4,5X),A4,3X,A2,5X,2(F6.1,7X),F7.1,7X,F8.3)"};
  check_records(
      fix,
      {
          {"typical",
           {"2023", "0826", "12", "00", 25.5f, 80.2f, 1005.0f, 12.345f},
           "2023     0826       12   00       25.5         80.2        1005.0         12.345\n"},
          {"negative",
           {"2023", "0826", "12", "00", -25.5f, -80.2f, -1005.0f, -12.345f},
           "2023     0826       12   00      -25.5        -80.2       -1005.0        -12.345\n"},
          {"zero",
           {"", "", "", "", 0.f, 0.f, 0.f, 0.f},
           "                                   0.0          0.0           0.0          0.000\n"},
          {"too wide",
           {"20231", "08261", "123", "001", 10000.0f, -1000.0f, 100000.0f, 10000.0f},
           "2023     0826      123   00     ******       ******       *******       ********\n"},
      },
      80);
}

TEST(SystemFormats, ZipObservation) {
  static constexpr Format f{"(I2,X,F7.0,X,I6,X,F7.3,F8.3,6(F6.1,X),A4)"};
  check_records(
      f,
      {
          {"typical",
           {13, 920824.0f, 32003, 30.0933f, 81.719f, 5.5f, -6.25f, 10.0f, 0.0f, 1.0f, 2.0f, "lsm0"},
           "13 920824.  32003  30.093  81.719   5.5   -6.3   10.0    0.0    1.0    2.0 lsm0\n"},
          {"negative",
           {-1, -82406.0f, -32003, -30.0933f, -81.719f, -5.5f, -6.25f, -10.0f, -0.01f, -1.0f, -2.0f,
            "ab"},
           "-1 -82406. -32003 -30.093 -81.719  -5.5   -6.3  -10.0   -0.0   -1.0   -2.0   ab\n"},
          {"zero",
           {0, 0.f, 0, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, ""},
           " 0      0.      0   0.000   0.000   0.0    0.0    0.0    0.0    0.0    0.0     \n"},
          {"too wide",
           {100, -920824.0f, 1234567, 1000.0f, -1000.0f, 10000.0f, -1000.0f, 1.f, 1.f, 1.f, 1.f,
            "lsm00"},
           "** ******* ****** ********************* ******    1.0    1.0    1.0    1.0 lsm0\n"},
      },
      79);
}

TEST(SystemFormats, TrackObservation) {
  static constexpr Format f{"(I2,1X,F7.0,1X,I4,'00',1X,2(F7.3,1X),3(F6.1,1X),F7.1,2(F6.1,1X),A4)"};
  check_records(
      f,
      {
          {"typical",
           {13, 920824.0f, 1200, 25.5f, 80.25f, 12.3f, -4.5f, 0.0f, 1005.5f, 3.25f, 7.75f, "lsm0"},
           "13 920824. 120000  25.500  80.250   12.3   -4.5    0.0  1005.5   3.3    7.8 lsm0\n"},
          {"negative",
           {-1, -920824.0f, -5, -25.5f, -80.25f, -12.3f, -4.5f, -0.04f, -1005.5f, -3.25f, -7.75f,
            "ab"},
           "-1 *******   -500 -25.500 -80.250  -12.3   -4.5   -0.0 -1005.5  -3.3   -7.8   ab\n"},
          {"zero",
           {0, 0.f, 0, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, "    "},
           " 0      0.    000   0.000   0.000    0.0    0.0    0.0     0.0   0.0    0.0     \n"},
          {"too wide",
           {100, 1e7f, 12345, 1000.0f, -100.0f, 10000.0f, -1000.0f, 99999.9f, 123456.0f, 1e5f, 1e6f,
            "toolong"},
           "** ******* ****00 ******* ******* ****** ****** ****** ************* ****** tool\n"},
      },
      80);
}

TEST(FormattedOutput, ItemsEndTheStatementAtTheNextDescriptor) {
  EXPECT_EQ(render(Format{"(I5,' a',I3,' b')"}, {1}), "    1 a\n");
  EXPECT_EQ(render(Format{"(/,/,10H time step,I5,/,/)"}, {}), "\n\n time step\n");
  EXPECT_EQ(render(Format{"('x',$)"}, {}), "x");
  EXPECT_EQ(render(Format{"(//)"}, {}), "\n\n\n");
}

TEST(FormattedOutput, MismatchedItemsAreRefusedAndWriteNothing) {
  std::string s = "kept";
  const Out too_many[] = {1, 2};
  EXPECT_THROW(recordio::render_formatted(s, Format{"(I5)"}, too_many), std::logic_error);
  const Out wrong_kind[] = {1, 2, 3.0f};  // third is a real for I5
  EXPECT_THROW(recordio::render_formatted(s, Format{"(I1,I2,I5)"}, wrong_kind), std::logic_error);
  const Out text_for_f[] = {"x"};
  EXPECT_THROW(recordio::render_formatted(s, Format{"(F5.1)"}, text_for_f), std::logic_error);
  const Out int_for_a[] = {1};
  EXPECT_THROW(recordio::render_formatted(s, Format{"(A5)"}, int_for_a), std::logic_error);
  EXPECT_EQ(s, "kept");
}

// ---------------------------------------------------------------------------------------------
// Free-format output

TEST(FreeOutput, NumbersAndTexts) {
  struct Case {
    std::vector<Out> items;
    const char* line;
  };
  const Case cases[] = {
      {{5.0f}, " 5.0\n"},
      {{0.00004f}, " 0.00004\n"},
      {{920824.0f}, " 920824.0\n"},
      {{-2.81f}, " -2.81\n"},
      {{1.5e-7f}, " 1.5E-07\n"},
      {{1e-7f}, " 1.0E-07\n"},
      {{1e9f}, " 1.0E+09\n"},
      {{123456792.0f}, " 123456792.0\n"},
      {{0.1f}, " 0.1\n"},
      {{1.0f / 3.0f}, " 0.33333334\n"},
      {{std::numeric_limits<float>::max()}, " 3.4028235E+38\n"},
      {{std::numeric_limits<float>::denorm_min()}, " 1.0E-45\n"},
      {{0.0f}, " 0.0\n"},
      {{-0.0f}, " -0.0\n"},
      {{kNaN, kInf, -kInf}, " NaN Inf -Inf\n"},
      {{42, -7, 0}, " 42 -7 0\n"},
      {{}, " \n"},
      // texts stand without separators; a number after a text ending in a blank adds none
      {{" CALL BLMODEL ", "0826", "12"}, "  CALL BLMODEL 082612\n"},
      {{1, 2.5f, "abc ", 3, "x"}, " 1 2.5abc 3x\n"},
      {{"vmax=", 45.5f}, " vmax= 45.5\n"},
  };
  for (const Case& c : cases) {
    std::string s;
    recordio::render_free(s, c.items);
    EXPECT_EQ(s, c.line);
  }
}

// Every finite float written in free format reads back to the same bits.
TEST(FreeOutput, RealsReadBackBitExact) {
  std::mt19937 g(99);
  std::uniform_int_distribution<std::uint32_t> bits;
  std::string s;
  for (int n = 0; n < 1000000; ++n) {
    const std::uint32_t b = bits(g);
    float x;
    std::memcpy(&x, &b, sizeof x);
    if (!std::isfinite(x)) continue;
    s.clear();
    recordio::detail::put_free_real(s, x);
    float y = 12345.0f;
    ASSERT_EQ(recordio::detail::parse_real(s, 0, y), recordio::detail::Parse::Ok) << s;
    std::uint32_t back;
    std::memcpy(&back, &y, sizeof back);
    ASSERT_EQ(back, b) << s;
  }
}

}  // namespace
