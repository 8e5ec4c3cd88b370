// Format texts: compile-time parsing of every format text the programs use, expansion of
// repeat counts and groups, and the malformed texts that must be refused.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "recordio/recordio.hpp"

namespace {

using recordio::Elem;
using recordio::Format;
using recordio::FormatError;
using recordio::Op;

// Every format text of the system, parsed at compile time, with its data descriptor count and
// the characters one statement writes (line end included; none after '$').
struct Known {
  std::string_view text;
  int descriptors;
  std::size_t chars;
};
constexpr Known kKnown[] = {
    {"(I1,2X,I4,2X,A4,2X,A2,1X,A2,2X,F5.2,2X,F6.2,2X,F6.2,3X,F5.2,2X,F4.2,2X,A1)", 11, 61},
    {"(I1,2X,I4,2X,A4,2X,A2,1X,A2,2X,F5.2,2X,F6.2,2X)", 7, 38},
    {"(I5,2X,F10.7,2X,F9.7)", 3, 29},
    {"(/,/,10H time step,I5,/,/)", 1, 20},
    {"(I5,E10.3,3F7.1,2E10.3,4(E10.3,F7.1))", 15, 125},
    {"(' file ',A12,' opened ')", 1, 27},
    {"(' enter radius to maximum winds (metres) : ',$)", 0, 42},
    {"(' enter central pressure drop (mbar) : ',$)", 0, 38},
    {"(' enter translation velocity (m/s) : ',$)", 0, 36},
    {"(' enter latitude (degrees) : ',$)", 0, 28},
    {"(' enter drag coefficient parameters: ',$)", 0, 36},
    {"(' enter boundary layer height (m): ',$)", 0, 34},
    {"(' enter profile parameter, n: ',$)", 0, 29},
    {"(' enter output file name: ',$)", 0, 25},
    {"(A12)", 1, 13},
    {"(A19,1X,I6,3X,A10,3X,F7.3,3X,A11,3X,F7.3)", 6, 74},
    {"(4(A5,3X),A10,3X,A11,3X,A10,3X,A10)", 8, 83},
    {"(2(A4,5X),A4,3X,A2,5X,2(F6.1,7X),F7.1,7X,F8.3)", 8, 81},
    {"(I2,X,F7.0,X,I6,X,F7.3,F8.3,6(F6.1,X),A4)", 12, 80},
    {"(I2,1X,F7.0,1X,I4,'00',1X,2(F7.3,1X),3(F6.1,1X),F7.1,2(F6.1,1X),A4)", 12, 81},
    {"(' enter input filename: ',$)", 0, 23},
    {"(A250)", 1, 251},
};

template <std::size_t... I>
constexpr bool all_known_parse(std::index_sequence<I...>) {
  return ((Format{kKnown[I].text}.descriptors() == kKnown[I].descriptors &&
           Format{kKnown[I].text}.chars() == kKnown[I].chars) &&
          ...);
}
static_assert(all_known_parse(std::make_index_sequence<std::size(kKnown)>{}));

TEST(FormatParse, SystemFormatsParseAtRunTimeAlike) {
  for (const Known& k : kKnown) {
    const Format f{k.text};
    EXPECT_EQ(f.descriptors(), k.descriptors) << k.text;
    EXPECT_EQ(f.chars(), k.chars) << k.text;
    EXPECT_EQ(f.dollar(), k.text.find('$') != std::string_view::npos) << k.text;
  }
}

std::string shape(const Format& f) {
  std::string s;
  for (const Elem& e : f.elems()) {
    if (!s.empty()) s += ' ';
    switch (e.op) {
      case Op::I: s += "I" + std::to_string(e.w); break;
      case Op::F: s += "F" + std::to_string(e.w) + "." + std::to_string(e.d); break;
      case Op::E: s += "E" + std::to_string(e.w) + "." + std::to_string(e.d); break;
      case Op::A: s += "A" + std::to_string(e.w); break;
      case Op::X: s += std::to_string(e.w) + "X"; break;
      case Op::Slash: s += "/"; break;
      case Op::Literal: s += "<" + std::string(f.literal(e)) + ">"; break;
    }
  }
  return s;
}

TEST(FormatParse, ExpandsCountsGroupsAndLiterals) {
  struct Case {
    const char* text;
    const char* shape;
  };
  const Case cases[] = {
      {"(I5,E10.3,3F7.1,2E10.3,4(E10.3,F7.1))",
       "I5 E10.3 F7.1 F7.1 F7.1 E10.3 E10.3 E10.3 F7.1 E10.3 F7.1 E10.3 F7.1 E10.3 F7.1"},
      {"(2(A4,5X),A4)", "A4 5X A4 5X A4"},
      {"(I2,X,6(F6.1,X),A4)", "I2 1X F6.1 1X F6.1 1X F6.1 1X F6.1 1X F6.1 1X F6.1 1X A4"},
      {"(/,/,10H time step,I5,/,/)", "/ / < time step> I5 / /"},
      {"(I4,'00',1X)", "I4 <00> 1X"},
      {"('it''s',I1)", "<it'> <s> I1"},
      {"(2/I3)", "/ / I3"},
      {"( i5 , f7.1 , a3 )", "I5 F7.1 A3"},
      {"(I1I2)", "I1 I2"},
      {"()", ""},
      {"(' enter output file name: ',$)", "< enter output file name: >"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shape(Format{c.text}), c.shape) << c.text;
  }
}

TEST(FormatParse, RefusesMalformedTexts) {
  const char* bad[] = {
      "I5",           // no parentheses
      "(I5",          // not closed
      "(I5))",        // text after the end
      "(I5)x",        // text after the end
      "(I0)",         // zero width
      "(I)",          // no width
      "(F7)",         // no decimals
      "(F7.)",        // no decimals
      "(E10.0)",      // no significant digit
      "(0I5)",        // zero count
      "(0X)",         // zero count
      "(2(3(I1)))",   // nesting beyond one level
      "(2())",        // empty group
      "($,I5)",       // $ not last
      "(I5,$,I2)",    // $ not last
      "(2(I5,$))",    // $ inside a group
      "(3$)",         // count before $
      "('abc)",       // unterminated literal
      "(3'x')",       // count before apostrophe literal
      "(5Habc)",      // H literal past the end
      "(H)",          // H without count
      "(Q5)",         // unknown descriptor
      "(I5,)",        // missing element
      "(,I5)",        // missing element
      "(I5,,I3)",     // missing element
      "(I99999)",     // width too large
      "(65I1)",       // more elements than a format holds
      "(33(I1,1X))",  // the same, through a group
  };
  for (const char* t : bad) {
    EXPECT_THROW(Format{t}, FormatError) << t;
  }
  try {
    Format{"(I5,Q3)"};
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "bad format text '(I5,Q3)' at column 5: unknown descriptor");
  }
}

// Texts mangled at random either parse to a format whose literals lie inside the text, or are
// refused with FormatError; nothing else may happen.
TEST(FormatParse, MangledTextsParseOrAreRefused) {
  std::mt19937 g(5);
  const std::string alphabet = "IFEAXH/$'(),.0123456789 aix";
  int parsed = 0, refused = 0;
  for (int n = 0; n < 50000; ++n) {
    std::string t(kKnown[g() % std::size(kKnown)].text);
    for (int k = 1 + static_cast<int>(g() % 3); k > 0; --k) {
      const std::size_t at = g() % (t.size() + 1);
      switch (g() % 3) {
        case 0: t.insert(at, 1, alphabet[g() % alphabet.size()]); break;
        case 1:
          if (at < t.size()) t.erase(at, 1);
          break;
        default:
          if (at < t.size()) t[at] = alphabet[g() % alphabet.size()];
      }
    }
    try {
      const Format f{t};
      for (const Elem& e : f.elems())
        if (e.op == Op::Literal) {
          ASSERT_LE(static_cast<std::size_t>(e.pos) + e.len, t.size()) << t;
        }
      ASSERT_LE(f.elems().size(), Format::kMaxElems);
      ++parsed;
    } catch (const FormatError&) {
      ++refused;
    }
  }
  EXPECT_GT(parsed, 0);
  EXPECT_GT(refused, 0);
}

// ---------------------------------------------------------------------------------------------
// Fixed-length texts

TEST(Text, CopyPadsOrCuts) {
  recordio::Text<6> day;
  recordio::copy_text(day, "0824");
  EXPECT_EQ(day.view(), "0824  ");
  recordio::Text<3> cut;
  recordio::copy_text(cut, "abcdef");
  EXPECT_EQ(cut.view(), "abc");
  recordio::Text<4> exact{"lsm0"};
  EXPECT_EQ(exact.view(), "lsm0");
}

TEST(Text, ConcatenationBuildsFileNames) {
  // "Cyclar_" + date + "_" + hour + ".in": 7 + 4 + 1 + 2 + 4 = 18 characters in a 19-character
  // text.
  recordio::Text<19> name;
  recordio::concat_text(name, {"Cyclar_", "0826", "_", "12", ".in "});
  EXPECT_EQ(name.view(), "Cyclar_0826_12.in  ");
  EXPECT_EQ(name.trimmed(), "Cyclar_0826_12.in");
  recordio::Text<5> shortname;
  recordio::concat_text(shortname, {"abc", "def"});
  EXPECT_EQ(shortname.view(), "abcde");
  // Leading blanks stay part of a name; only trailing ones go.
  recordio::Text<8> lead{"  a b"};
  EXPECT_EQ(lead.trimmed(), "  a b");
  recordio::Text<4> blank;
  EXPECT_EQ(blank.trimmed(), "");
}

constexpr recordio::Text<6> kConstexprText = [] {
  recordio::Text<6> t;
  recordio::concat_text(t, {"ab", "c"});
  return t;
}();
static_assert(kConstexprText.view() == "abc   ");

}  // namespace
