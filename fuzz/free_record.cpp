// Fuzz target: the free-format reader under the item lists of the system.
//
// The first byte picks a statement sequence: the records of a harmonic wind file (five reals;
// an integer and two reals; an integer and four reals), the answers of slabrun (seven reals,
// the fifth answer two reals), and the numeric answers of fixobs (three reals, an integer, a
// real). The statements are repeated until the reader fails. Each must either store exactly the
// values an independent reader finds, or end with a Failure naming the console and the record,
// when a value does not have its item's form or the input ends before the items are filled.
// Every value read must come back bit-identical through free-format output and input.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.hpp"

namespace {

using recordio::In;

// The values the next free-format statement of `kinds` takes from records[next...], as an
// independent reader sees them. Sets `fail_record` (1-based) when the statement must fail.
struct FreeExpect {
  bool ok = true;
  long fail_record = 0;
  std::size_t next = 0;  // first record of the next statement
  std::vector<float> reals;
  std::vector<std::int32_t> ints;
};

FreeExpect expect_free(std::span<const In::Kind> kinds, const std::vector<std::string_view>& recs, std::size_t next) {
  FreeExpect x;
  std::size_t k = 0;
  bool comma = false;  // a comma since the last value: a second one is an empty value
  std::size_t r = next;
  for (; k < kinds.size(); ++r) {
    if (r >= recs.size()) {
      x.ok = false;
      x.fail_record = static_cast<long>(r) + 1;
      return x;
    }
    const std::string_view rec = recs[r];
    std::size_t i = 0;
    while (k < kinds.size()) {
      while (i < rec.size() && (rec[i] == ' ' || rec[i] == '\t')) ++i;
      if (i == rec.size()) break;
      if (rec[i] == ',') {
        if (comma || k == 0) {
          x.ok = false;
          x.fail_record = static_cast<long>(r) + 1;
          return x;
        }
        comma = true;
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < rec.size() && rec[i] != ' ' && rec[i] != '\t' && rec[i] != ',') ++i;
      const std::string_view tok = rec.substr(start, i - start);
      oracle::R res;
      if (kinds[k] == In::Kind::Int) {
        std::int32_t v = 0;
        res = oracle::integer(tok, v);
        x.ints.push_back(v);
      } else {
        float v = 0;
        res = oracle::real(tok, 0, v);
        x.reals.push_back(v);
      }
      if (res != oracle::R::Ok) {
        x.ok = false;
        x.fail_record = static_cast<long>(r) + 1;
        return x;
      }
      comma = false;
      ++k;
    }
  }
  x.next = r;
  return x;
}

template <std::size_t N>
struct Statement {
  std::array<In::Kind, N> kinds;
};

// One statement of the sequence: its variables and a call that reads them.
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

void r1(recordio::Units& u, Vars& v) { recordio::read_free(u, 5, {v.f[0]}); }
void r2(recordio::Units& u, Vars& v) { recordio::read_free(u, 5, {v.f[0], v.f[1]}); }
void r5(recordio::Units& u, Vars& v) { recordio::read_free(u, 5, {v.f[0], v.f[1], v.f[2], v.f[3], v.f[4]}); }
void i1(recordio::Units& u, Vars& v) { recordio::read_free(u, 5, {v.i[0]}); }
void ir2(recordio::Units& u, Vars& v) { recordio::read_free(u, 5, {v.i[0], v.f[0], v.f[1]}); }
void ir4(recordio::Units& u, Vars& v) { recordio::read_free(u, 5, {v.i[0], v.f[0], v.f[1], v.f[2], v.f[3]}); }

const Step kR1{r1, {R}}, kR2{r2, {R, R}}, kR5{r5, {R, R, R, R, R}}, kI1{i1, {I}}, kIR2{ir2, {I, R, R}},
    kIR4{ir4, {I, R, R, R, R}};

// Statement sequences, repeated until the reader fails.
const std::vector<Step> kSequences[] = {
    {kR5, kIR2, kIR2, kIR4, kIR4},              // harmonic wind file
    {kR1, kR1, kR1, kR1, kR2, kR1, kR1},        // slabrun answers
    {kR1, kR1, kR1, kI1, kR1},                  // fixobs answers
    {kIR4},                                     // wave records alone
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<Step>& seq = kSequences[data[0] % std::size(kSequences)];
  const auto recs = check::records(input);
  feed::Console con(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  recordio::Units u("fuzz", con.in(), con.out());
  std::vector<float> reals;
  std::vector<std::int32_t> ints;
  std::size_t next = 0;
  for (std::size_t s = 0;; ++s) {
    const Step& st = seq[s % seq.size()];
    const FreeExpect x = expect_free(st.kinds, recs, next);
    Vars v;
    try {
      st.read(u, v);
    } catch (const recordio::Failure& f) {
      if (x.ok) feed::broken(std::string("a free-format read of well-formed values failed: ") + f.what());
      check::failure_names(f, "console", x.fail_record);
      break;
    }
    if (!x.ok) feed::broken("a free-format read succeeded where record " + std::to_string(x.fail_record) + " is bad");
    std::size_t ki = 0, kf = 0;
    for (In::Kind k : st.kinds) {
      if (k == I) {
        if (v.i[ki] != x.ints[ki]) feed::broken("integer read as " + std::to_string(v.i[ki]) + ", expected " + std::to_string(x.ints[ki]));
        ints.push_back(v.i[ki++]);
      } else {
        if (!oracle::same_bits(v.f[kf], x.reals[kf]))
          feed::broken("real read as " + std::to_string(v.f[kf]) + ", expected " + std::to_string(x.reals[kf]));
        reals.push_back(v.f[kf++]);
      }
    }
    next = x.next;
  }
  check::free_round_trip(reals, ints);
  return 0;
}
