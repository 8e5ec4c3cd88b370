// Fuzz target: the free-format reader under the item lists of the system.
//
// The first byte picks a statement sequence: the records of a harmonic wind file (five reals;
// an integer and two reals; an integer and four reals), the answers of slabrun (seven reals,
// the fifth answer two reals), and the numeric answers of fixobs (three reals, an integer, a
// real). The statements are repeated until the reader fails. Each must either store exactly the
// values an independent reader finds, or end with a Failure naming the console and the record,
// when a value does not have its item's form or the input ends before the items are filled.
// Every value read must come back bit-identical through free-format output and input.
//
// The independent reader works in two stages of its own: a lexer, an automaton over three
// character classes (blank, comma, anything else) that turns all records into one list of
// value and comma tokens, and a parser, a three-state machine over that list (a statement's
// start, after a value, after a comma) that takes the values of one statement and converts
// them with the readers of fuzz/oracle.hpp (a 64-bit accumulation, strtof of a rebuilt text).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.hpp"

namespace {

using recordio::In;

// ---------------------------------------------------------------------------------------------
// Lexer

enum class CharClass { blank, comma, other };

CharClass class_of(char c) {
  switch (c) {
    case ' ':
    case '\t': return CharClass::blank;
    case ',': return CharClass::comma;
    default: return CharClass::other;
  }
}

// A value (a maximal run of `other` characters) or a comma, and the record (0-based) it is on.
struct Token {
  bool comma;
  std::string_view text;
  std::size_t record;
};

std::vector<Token> lex(const std::vector<std::string_view>& recs) {
  std::vector<Token> tokens;
  for (std::size_t r = 0; r < recs.size(); ++r) {
    const std::string_view rec = recs[r];
    std::size_t run = 0;  // length of the value run that ends before position i
    for (std::size_t i = 0; i <= rec.size(); ++i) {
      // The record end acts as a blank: it closes a value.
      const CharClass c = i < rec.size() ? class_of(rec[i]) : CharClass::blank;
      if (c == CharClass::other) {
        ++run;
        continue;
      }
      if (run > 0) tokens.push_back({false, rec.substr(i - run, run), r});
      run = 0;
      if (c == CharClass::comma) tokens.push_back({true, rec.substr(i, 1), r});
    }
  }
  return tokens;
}

// ---------------------------------------------------------------------------------------------
// Parser

// What the next free-format statement of `kinds` must do: store `reals` and `ints` and leave
// the next statement at token `next`, or fail on record `fail_record` (1-based).
struct FreeExpect {
  bool ok = true;
  long fail_record = 0;
  std::size_t next = 0;
  std::vector<float> reals;
  std::vector<std::int32_t> ints;
};

// The statement starts at token `first`; `nrecs` records are in the input, and a statement that
// runs out of tokens fails on the record after the last.
FreeExpect expect_free(std::span<const In::Kind> kinds, const std::vector<Token>& tokens,
                       std::size_t first, std::size_t nrecs) {
  enum class State { start, after_value, after_comma };
  FreeExpect x;
  auto fail = [&x](std::size_t record) {
    x.ok = false;
    x.fail_record = static_cast<long>(record) + 1;
    return x;
  };
  State state = State::start;
  std::size_t t = first;
  for (std::size_t k = 0; k < kinds.size(); ++t) {
    if (t == tokens.size()) return fail(nrecs);
    const Token& tok = tokens[t];
    if (tok.comma) {
      // A comma must follow a value of this statement: none before the first, none doubled.
      if (state != State::after_value) return fail(tok.record);
      state = State::after_comma;
      continue;
    }
    oracle::R res;
    if (kinds[k] == In::Kind::Int) {
      x.ints.push_back(0);
      res = oracle::integer(tok.text, x.ints.back());
    } else {
      x.reals.push_back(0.0f);
      res = oracle::real(tok.text, 0, x.reals.back());
    }
    if (res != oracle::R::Ok) return fail(tok.record);
    state = State::after_value;
    ++k;
  }
  // The rest of the record holding the last value is skipped.
  const std::size_t last_record = tokens[t - 1].record;
  while (t < tokens.size() && tokens[t].record == last_record) ++t;
  x.next = t;
  return x;
}

// ---------------------------------------------------------------------------------------------
// Statements

// The variables of one statement and a call that reads them.
struct Vars {
  std::int32_t i[8]{};
  float f[8]{};
};

using Reader = void (*)(recordio::Units&, Vars&);
struct Step {
  Reader read;
  std::vector<In::Kind> kinds;
};

constexpr auto I = In::Kind::Int;
constexpr auto R = In::Kind::Real;
constexpr int in = recordio::console_in;

void r1(recordio::Units& u, Vars& v) { recordio::read_free(u, in, {v.f[0]}); }
void r2(recordio::Units& u, Vars& v) { recordio::read_free(u, in, {v.f[0], v.f[1]}); }
void r5(recordio::Units& u, Vars& v) {
  recordio::read_free(u, in, {v.f[0], v.f[1], v.f[2], v.f[3], v.f[4]});
}
void i1(recordio::Units& u, Vars& v) { recordio::read_free(u, in, {v.i[0]}); }
void ir2(recordio::Units& u, Vars& v) { recordio::read_free(u, in, {v.i[0], v.f[0], v.f[1]}); }
void ir4(recordio::Units& u, Vars& v) {
  recordio::read_free(u, in, {v.i[0], v.f[0], v.f[1], v.f[2], v.f[3]});
}

const Step kR1{r1, {R}}, kR2{r2, {R, R}}, kR5{r5, {R, R, R, R, R}}, kI1{i1, {I}},
    kIR2{ir2, {I, R, R}}, kIR4{ir4, {I, R, R, R, R}};

// Statement sequences, repeated until the reader fails.
const std::vector<Step> kSequences[] = {
    {kR5, kIR2, kIR2, kIR4, kIR4},        // harmonic wind file
    {kR1, kR1, kR1, kR1, kR2, kR1, kR1},  // slabrun answers
    {kR1, kR1, kR1, kI1, kR1},            // fixobs answers
    {kIR4},                               // wave records alone
};

// The values the reader stored agree with the expected ones; they are added to the round trip.
void compare(const Step& st, const Vars& v, const FreeExpect& x, std::vector<float>& reals,
             std::vector<std::int32_t>& ints) {
  std::size_t ki = 0, kf = 0;
  for (In::Kind k : st.kinds) {
    if (k == I) {
      if (v.i[ki] != x.ints[ki])
        feed::broken("integer read as " + std::to_string(v.i[ki]) + ", expected " +
                     std::to_string(x.ints[ki]));
      ints.push_back(v.i[ki++]);
    } else {
      if (!oracle::same_bits(v.f[kf], x.reals[kf]))
        feed::broken("real read as " + std::to_string(v.f[kf]) + ", expected " +
                     std::to_string(x.reals[kf]));
      reals.push_back(v.f[kf++]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<Step>& seq = kSequences[data[0] % std::size(kSequences)];
  const auto recs = check::records(input);
  const std::vector<Token> tokens = lex(recs);
  feed::Console con(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  recordio::Units u("fuzz", con.in(), con.out());
  std::vector<float> reals;
  std::vector<std::int32_t> ints;
  std::size_t next = 0;
  for (std::size_t s = 0;; ++s) {
    const Step& st = seq[s % seq.size()];
    const FreeExpect x = expect_free(st.kinds, tokens, next, recs.size());
    Vars v;
    try {
      st.read(u, v);
    } catch (const recordio::Failure& f) {
      if (x.ok)
        feed::broken(std::string("a free-format read of well-formed values failed: ") + f.what());
      check::failure_names(f, "console", x.fail_record);
      break;
    }
    if (!x.ok)
      feed::broken("a free-format read succeeded where record " + std::to_string(x.fail_record) +
                   " is bad");
    compare(st, v, x, reals, ints);
    next = x.next;
  }
  check::free_round_trip(reals, ints);
  return 0;
}
