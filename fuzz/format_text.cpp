// Fuzz target: format texts parsed at run time, the records written under them, and the
// records read under them.
//
// The input up to its first NUL byte is a format text; it must either parse or throw
// FormatError, never anything else. A parsed format is then used twice:
//  - to write one statement with an item of the right kind for every data descriptor: the
//    output holds one record per slash plus one (none for a `$` format), every field exactly
//    w columns; an I field reads back to its integer, an F or E field to its real within half a
//    unit of its last digit, or is w asterisks;
//  - to read the records after the NUL byte: the read either stores exactly what the fields
//    hold or fails with a Failure naming the console and the record.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/check.hpp"

namespace {

using recordio::Elem;
using recordio::Format;
using recordio::Op;

std::uint64_t mix(std::uint64_t& s) {
  std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

float some_real(std::uint64_t& s) {
  const std::uint64_t z = mix(s);
  switch (z % 6) {
    case 0: {  // any bit pattern: NaN, infinities, subnormals included
      const auto bits = static_cast<std::uint32_t>(z >> 32);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    case 1: return static_cast<float>(static_cast<std::int32_t>(z >> 40)) / 100.0f;
    case 2: return std::ldexp(static_cast<float>(z >> 40), static_cast<int>(z % 64) - 56);
    case 3: return -static_cast<float>((z >> 20) % 100000) / 1000.0f;
    case 4: return 0.5f + static_cast<float>((z >> 20) % 1000);  // ties at d = 0
    default: return 0.0f;
  }
}

std::int32_t some_int(std::uint64_t& s) {
  const std::uint64_t z = mix(s);
  switch (z % 3) {
    case 0: return static_cast<std::int32_t>(z >> 32);
    case 1: return static_cast<std::int32_t>((z >> 32) % 2001) - 1000;
    default: return z & 1 ? INT32_MIN : INT32_MAX;
  }
}

// One written field against the value it was written from.
void check_field(const Elem& e, std::string_view f, const recordio::Out& it) {
  if (f.size() != e.w)
    feed::broken("field of width " + std::to_string(e.w) + " written as '" + std::string(f) + "'");
  if (f.find_first_not_of('*') == std::string_view::npos) return;  // did not fit
  const std::string t = oracle::without_blanks(f);
  if (e.op == Op::I) {
    std::int32_t v = 0;
    if (oracle::integer(t, v) != oracle::R::Ok || v != it.i)
      feed::broken("I" + std::to_string(e.w) + " of " + std::to_string(it.i) + " written as '" +
                   std::string(f) + "'");
    return;
  }
  if (e.op != Op::F && e.op != Op::E) return;
  const float x = it.f;
  if (std::isnan(x) || std::isinf(x)) {
    const char* want = std::isnan(x) ? "NaN" : x < 0 ? "-Inf" : "Inf";
    if (t != want) feed::broken("non-finite value written as '" + std::string(f) + "'");
    return;
  }
  if (t.find('.') == std::string::npos)
    feed::broken("F/E field without a point: '" + std::string(f) + "'");
  char* end = nullptr;
  const double back = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size())
    feed::broken("F/E field does not read as a number: '" + std::string(f) + "'");
  double unit;  // one unit of the last digit written
  if (e.op == Op::F) {
    unit = std::pow(10.0, -static_cast<double>(e.d));
  } else {
    const std::size_t ep = t.find('E');
    if (ep == std::string::npos) feed::broken("E field without exponent: '" + std::string(f) + "'");
    unit = std::pow(10.0, std::atoi(t.c_str() + ep + 1) - static_cast<double>(e.d));
    if (x != 0.0f && t.find_first_of("123456789") > t.find('.') + 1)
      feed::broken("E field whose first digit is not significant: '" + std::string(f) + "'");
  }
  const double err = std::fabs(back - static_cast<double>(x));
  if (!(err <= unit * 0.5000001 + std::fabs(x) * 1e-15))
    feed::broken(std::string(e.op == Op::F ? "F" : "E") + std::to_string(e.w) + "." +
                 std::to_string(e.d) + " of " + std::to_string(x) + " written as '" +
                 std::string(f) + "'");
}

void check_writer(const Format& fmt, std::uint64_t seed) {
  std::vector<recordio::Out> items;
  for (const Elem& e : fmt.elems()) {
    if (e.op == Op::I) items.emplace_back(some_int(seed));
    else if (e.op == Op::F || e.op == Op::E) items.emplace_back(some_real(seed));
    else if (e.op == Op::A) items.emplace_back(std::string_view("text of twenty chars"));
  }
  std::string out;
  recordio::render_formatted(out, fmt, items);
  std::size_t pos = 0, k = 0;
  for (const Elem& e : fmt.elems()) {
    switch (e.op) {
      case Op::Slash:
        if (pos >= out.size() || out[pos] != '\n') feed::broken("slash did not end the record");
        ++pos;
        break;
      case Op::X:
        if (out.compare(pos, e.w, std::string(e.w, ' ')) != 0)
          feed::broken("X did not write blanks");
        pos += e.w;
        break;
      case Op::Literal:
        if (out.compare(pos, e.len, fmt.literal(e)) != 0)
          feed::broken("literal not written as it stands");
        pos += e.len;
        break;
      default:
        check_field(e, std::string_view(out).substr(pos, e.w), items[k++]);
        pos += e.w;
        break;
    }
  }
  if (!fmt.dollar()) {
    if (pos >= out.size() || out[pos] != '\n') feed::broken("record not ended");
    ++pos;
  }
  if (pos != out.size()) feed::broken("more written than the format says");
}

void check_reader(const Format& fmt, std::string_view input) {
  const auto recs = check::records(input);
  std::vector<std::int32_t> ints(Format::kMaxElems);
  std::vector<float> reals(Format::kMaxElems);
  std::vector<recordio::Text<8>> texts(Format::kMaxElems);
  std::vector<recordio::In> vars;
  std::size_t k = 0;
  for (const Elem& e : fmt.elems()) {
    if (e.op == Op::I) vars.emplace_back(ints[k++]);
    else if (e.op == Op::F || e.op == Op::E) vars.emplace_back(reals[k++]);
    else if (e.op == Op::A) vars.emplace_back(texts[k++]);
  }
  std::vector<check::Slot> slots;
  for (const auto& v : vars) slots.push_back(check::slot(v));
  feed::Console con(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  recordio::Units u("fuzz", con.in(), con.out());
  try {
    check::read_formatted_any(u, 5, fmt, vars);
  } catch (const recordio::Failure& f) {
    const check::Expect x = check::formatted(fmt, slots, recs, 0, false);
    if (x.ok) feed::broken(std::string("a read of well-formed records failed: ") + f.what());
    check::failure_names(f, "console", x.fail_record);
    return;
  }
  const check::Expect x = check::formatted(fmt, slots, recs, 0, true);
  if (!x.ok)
    feed::broken("a read succeeded where record " + std::to_string(x.fail_record) + " is bad");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  const std::string text = all.substr(0, nul);  // outlives the Format: literals point into it
  std::uint64_t seed = 1469598103934665603ULL;
  for (unsigned char c : all) seed = (seed ^ c) * 1099511628211ULL;
  try {
    const Format fmt(text);
    check_writer(fmt, seed);
    if (nul != std::string::npos) check_reader(fmt, std::string_view(all).substr(nul + 1));
  } catch (const recordio::FormatError&) {
  }
  return 0;
}
