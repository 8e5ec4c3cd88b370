// Fuzz target: the formatted reader under every input format text of the system.
//
// The first byte picks the format (track record of slabtrack, leading fields of a track record,
// zip-code record, "(A12)" and "(A250)" of the console dialogues); the rest is the input, read
// record by record until the reader fails. Every record must either be read into exactly the
// values its fields hold (checked against an independent reader) or end the read with a
// Failure naming the record, when a field does not have its form or the input has ended. Every
// value read must come back bit-identical through free-format output and input.
#include <cstdint>
#include <vector>

#include "fuzz/check.hpp"

namespace {

using recordio::Format;
using recordio::In;
using recordio::Text;

struct TrackFull {
  std::int32_t cat, year;
  Text<4> day;
  Text<2> hour, minute;
  float lat, lon, prs, rm, hb;
  Text<1> flag;
};

constexpr Format track_full{
    "(I1,2X,I4,2X,A4,2X,A2,1X,A2,2X,F5.2,2X,F6.2,2X,F6.2,3X,F5.2,2X,F4.2,2X,A1)"};
constexpr Format track_lead{"(I1,2X,I4,2X,A4,2X,A2,1X,A2,2X,F5.2,2X,F6.2,2X)"};
constexpr Format zip_record{"(I5,2X,F10.7,2X,F9.7)"};
constexpr Format name12{"(A12)"};
constexpr Format name250{"(A250)"};

// Reads records under `fmt` into `vars` until the reader fails, checking each outcome.
void run(const Format& fmt, std::span<const In> vars, std::span<const float* const> reals,
         std::span<const std::int32_t* const> ints, std::string_view input) {
  const auto recs = check::records(input);
  std::vector<check::Slot> slots;
  for (const In& v : vars) slots.push_back(check::slot(v));
  feed::Console con(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  recordio::Units u("fuzz", con.in(), con.out());
  std::vector<float> got_reals;
  std::vector<std::int32_t> got_ints;
  for (std::size_t next = 0;; ++next) {
    bool ok = true;
    try {
      check::read_formatted_any(u, 5, fmt, vars);
    } catch (const recordio::Failure& f) {
      const check::Expect x = check::formatted(fmt, slots, recs, next, false);
      if (x.ok) feed::broken(std::string("a read of a well-formed record failed: ") + f.what());
      check::failure_names(f, "console", x.fail_record);
      ok = false;
    }
    if (!ok) break;
    const check::Expect x = check::formatted(fmt, slots, recs, next, true);
    if (!x.ok)
      feed::broken("a read of record " + std::to_string(x.fail_record) +
                   " succeeded on a bad field");
    for (const float* r : reals) got_reals.push_back(*r);
    for (const std::int32_t* i : ints) got_ints.push_back(*i);
  }
  check::free_round_trip(got_reals, got_ints);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      TrackFull t{};
      const In v[] = {t.cat, t.year, t.day, t.hour, t.minute, t.lat,
                      t.lon, t.prs,  t.rm,  t.hb,   t.flag};
      const float* r[] = {&t.lat, &t.lon, &t.prs, &t.rm, &t.hb};
      const std::int32_t* i[] = {&t.cat, &t.year};
      run(track_full, v, r, i, input);
      break;
    }
    case 1: {
      TrackFull t{};
      const In v[] = {t.cat, t.year, t.day, t.hour, t.minute, t.lat, t.lon};
      const float* r[] = {&t.lat, &t.lon};
      const std::int32_t* i[] = {&t.cat, &t.year};
      run(track_lead, v, r, i, input);
      break;
    }
    case 2: {
      std::int32_t zip = 0;
      float lon = 0, lat = 0;
      const In v[] = {zip, lon, lat};
      const float* r[] = {&lon, &lat};
      const std::int32_t* i[] = {&zip};
      run(zip_record, v, r, i, input);
      break;
    }
    case 3: {
      Text<12> name;
      const In v[] = {name};
      run(name12, v, {}, {}, input);
      break;
    }
    default: {
      Text<250> name;
      const In v[] = {name};
      run(name250, v, {}, {}, input);
      break;
    }
  }
  return 0;
}
