// Fuzz target: the track file reader of the mapping programs, on a whole file, with the date,
// hour and file names each fix yields.
//
// The input is written to "model_input.txt" and read with legacy::read_track (42 records of
// the leading track fields). The read must either store, record by record, exactly what the
// fields hold (checked against an independent reader) or fail with a Failure naming the file
// and the first record that is short or has a malformed field. A read track then gives every
// fix's date and hour, or a Failure naming the file and the fix's record when its day, hour or
// minute holds anything but digits and blanks; and every fix's file names.
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.hpp"
#include "legacy/track.hpp"

namespace {

using recordio::In;

constexpr recordio::Format track_lead{"(I1,2X,I4,2X,A4,2X,A2,1X,A2,2X,F5.2,2X,F6.2,2X)"};
constexpr const char* kName = "model_input.txt";

std::vector<check::Slot> slots(legacy::Track& t, int k) {
  const In v[] = {t.cat, t.year[k], t.dday[k], t.ttime[k], t.mn[k], t.lat0[k], t.lon0[k]};
  std::vector<check::Slot> s;
  for (const In& i : v) s.push_back(check::slot(i));
  if (k != legacy::nfix - 1) s[0].p = nullptr;  // one category for the track: the last record's
  return s;
}

void names_file(const recordio::Failure& f, long record) {
  check::visible_line(f.what());
  const std::string want = std::string(kName) + ", record " + std::to_string(record) + ": ";
  if (std::string_view(f.what()).substr(0, want.size()) != want)
    feed::broken("failure '" + std::string(f.what()) + "', expected it to start with '" + want +
                 "'");
}

// Digits with blanks ignored, as a number; false on any other character.
bool digits(std::string_view s, std::int32_t& n) {
  n = 0;
  for (char c : s) {
    if (c == ' ') continue;
    if (!oracle::digit(c)) return false;
    n = n * 10 + (c - '0');
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool in_scratch = chdir(feed::scratch_dir().c_str()) == 0;
  if (!in_scratch) std::abort();
  feed::write_file(kName, data, size);
  const auto recs = check::records(std::string_view(reinterpret_cast<const char*>(data), size));

  feed::Console con(nullptr, 0);
  recordio::Units u("fuzz", con.in(), con.out());
  auto t = std::make_unique<legacy::Track>();
  try {
    legacy::read_track(u, kName, *t);
  } catch (const recordio::Failure& f) {
    legacy::Track scratch;
    for (int k = 0; k < legacy::nfix; ++k) {
      const auto s = slots(scratch, k);
      const check::Expect x =
          check::formatted(track_lead, s, recs, static_cast<std::size_t>(k), false);
      if (!x.ok) {
        names_file(f, x.fail_record);
        return 0;
      }
    }
    feed::broken(std::string("a track of 42 well-formed records failed: ") + f.what());
  }
  for (int k = 0; k < legacy::nfix; ++k) {
    const auto s = slots(*t, k);
    if (!check::formatted(track_lead, s, recs, static_cast<std::size_t>(k), true).ok)
      feed::broken("record " + std::to_string(k + 1) +
                   " of the track has a bad field but was read");
  }

  for (int k = 0; k < legacy::nfix; ++k) {
    std::int32_t day = 0, hh = 0, mm = 0;
    const bool good = digits(t->dday[k].view(), day) && digits(t->ttime[k].view(), hh) &&
                      digits(t->mn[k].view(), mm);
    float date = 0.0f;
    std::int32_t hour = 0;
    try {
      legacy::fix_date_hour(*t, k, kName, date, hour);
    } catch (const recordio::Failure& f) {
      if (good) feed::broken(std::string("the date of a fix of digits failed: ") + f.what());
      names_file(f, k + 1);
      continue;
    }
    if (!good)
      feed::broken("fix " + std::to_string(k + 1) +
                   " has a day, hour or minute that is not a number");
    if (date != static_cast<float>((t->year[k] % 100) * 10000 + day) || hour != hh * 100 + mm)
      feed::broken("fix " + std::to_string(k + 1) + " gives date " + std::to_string(date) +
                   " hour " + std::to_string(hour));
    const legacy::FixFiles files = legacy::fix_files(t->dday[k], t->ttime[k]);
    if (files.in_file.view().substr(0, 7) != "Cyclar_" ||
        files.obs_file.view().substr(0, 10) != "ZELUT_CYCL")
      feed::broken("file names of fix " + std::to_string(k + 1) + " do not start as they should");
  }
  return 0;
}
