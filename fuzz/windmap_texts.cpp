// Fuzz target: windmap's texts (fix maps, swath map, swath table and page) from a run built from
// fuzzed inputs, read as windmap reads them.
//
// The input holds up to three parts separated by form feeds: the first records of the track
// file, of the zip-code table and of the harmonic wind file. The records after them come from
// the bundled sample track and zip table and from a synthetic harmonic wind file, so that a
// short input still makes a whole run; the harmonic wind file is the file of every fix. The zip
// table and the track are read and checked as windmap reads them, and fixes 1, 2 and 42 with
// windmap::read_fix; then every text is drawn.
//
// Reading must either succeed or fail with a Failure naming one of the three files and a record,
// in one visible line of bounded length. A position refused as not drawable must lie outside
// the globe as an independent reader of its field finds it; every position of a drawn run must
// lie on it. Drawing must end (the fuzzer's time limit) with texts of bounded size: SVG documents
// with as many '<' as '>', and no number written as inf or nan.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.hpp"
#include "tests/mapping/fixture.hpp"
#include "tests/text.hpp"
#include "windmap/windmap.hpp"

namespace {

using recordio::Out;

constexpr int drawn_fixes[] = {0, 1, legacy::nfix - 1};

std::string synthetic_harmonic_file() {
  const mapping::HarmonicWind h = mapping::testing::synthetic_wind(40.0f, 5.0f);
  std::string s;
  auto rec = [&](std::initializer_list<Out> items) {
    recordio::render_free(s, {items.begin(), items.size()});
  };
  rec({h.rmax, h.c, h.alat, h.dp, h.vmax});
  for (std::int32_t j = 1; j <= model::grid_points; ++j) rec({j, h.uu[j], h.vv[j]});
  for (std::int32_t j = 2; j <= model::grid_points; ++j)
    rec({j, h.uc[j], h.us[j], h.vc[j], h.vs[j]});
  for (std::int32_t j = 2; j <= model::grid_points; ++j)
    rec({j, h.uc2[j], h.us2[j], h.vc2[j], h.vs2[j]});
  return s;
}

// The fuzzed records, then those of `rest` after as many records.
std::string completed(std::string_view fuzzed, const std::string& rest) {
  const auto own = check::records(fuzzed);
  const auto all = check::records(rest);
  std::string s(fuzzed);
  if (!s.empty() && s.back() != '\n') s += '\n';
  for (std::size_t k = own.size(); k < all.size(); ++k) s.append(all[k]).append("\n");
  return s;
}

// A field of a record read independently: true if it holds a number (blank is 0).
bool independent(std::string_view rec, std::size_t col, std::size_t w, int d, float& v) {
  const std::string t = oracle::without_blanks(check::field(rec, col, w));
  v = 0.0f;
  return t.empty() || oracle::real(t, d, v) == oracle::R::Ok;
}

bool on_globe(float lat, float lon) {
  return lat >= -90.0f && lat <= 90.0f && lon >= -360.0f && lon <= 360.0f;
}

// Columns of the latitude and longitude: track (F5.2 at 22, F6.2 at 29), zip (F10.7 longitude at
// 7, F9.7 latitude at 19).
bool track_position_ok(std::string_view rec) {
  float lat = 0, lon = 0;
  return independent(rec, 22, 5, 2, lat) && independent(rec, 29, 6, 2, lon) && on_globe(lat, lon);
}
bool zip_position_ok(std::string_view rec) {
  float lat = 0, lon = 0;
  return independent(rec, 19, 9, 7, lat) && independent(rec, 7, 10, 7, lon) && on_globe(lat, lon);
}

bool plain_name(std::string_view name) {
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ' '))
      return false;
  return !name.empty();
}

void check_text(const std::string& t, bool svg) {
  if (t.size() > 8'000'000) feed::broken("a text of " + std::to_string(t.size()) + " bytes");
  if (t.find("inf") != std::string::npos || t.find("nan") != std::string::npos)
    feed::broken("a text with a number written as inf or nan");
  if (!svg) return;
  if (!t.starts_with("<svg ") || !t.ends_with("</svg>\n")) feed::broken("an SVG text not closed");
  std::size_t open = 0, close = 0;
  for (char c : t) open += c == '<', close += c == '>';
  if (open != close) feed::broken("an SVG text with unbalanced '<' and '>'");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool in_scratch = chdir(feed::scratch_dir().c_str()) == 0;
  if (!in_scratch) std::abort();
  static const std::string sample_track = ttext::slurp(EXAMPLES_DIR "/model_input.txt");
  static const std::string sample_zip = ttext::slurp(EXAMPLES_DIR "/zip_code.txt");
  static const std::string harmonic = synthetic_harmonic_file();
  static const std::vector<windmap::Ring> outlines =
      windmap::parse_outlines(windmap::builtin_outlines());

  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view part[3];
  for (int k = 0; k < 3 && !in.empty(); ++k) {
    const std::size_t ff = k < 2 ? in.find('\f') : std::string_view::npos;
    part[k] = in.substr(0, ff);
    in.remove_prefix(ff == std::string_view::npos ? in.size() : ff + 1);
  }
  const std::string track = completed(part[0], sample_track);
  const std::string zip = completed(part[1], sample_zip);
  const std::string wind = completed(part[2], harmonic);
  const auto u8 = [](const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
  };
  feed::write_file("model_input.txt", u8(track), track.size());
  feed::write_file("zip_code.txt", u8(zip), zip.size());
  const auto track_recs = check::records(track);
  const auto zip_recs = check::records(zip);

  feed::Console con(nullptr, 0);
  recordio::Units u("fuzz", con.in(), con.out());
  auto run = std::make_unique<windmap::Run>();
  try {
    legacy::read_zip_table(u, run->zip, "zip_code.txt");
    windmap::check_drawable(run->zip, "zip_code.txt");
    legacy::Track t;
    legacy::read_track(u, "model_input.txt", t);
    for (int k : drawn_fixes) {
      const std::string name(legacy::fix_files(t.dday[k], t.ttime[k]).in_file.trimmed());
      if (plain_name(name)) feed::write_file(name, u8(wind), wind.size());
      run->fixes.push_back(windmap::read_fix(u, ".", t, k));
      add_to_swath(*run->fixes.back(), run->zip, run->swath);
    }
  } catch (const recordio::Failure& f) {
    const std::string_view what = f.what();
    check::visible_line(what);
    const bool track_file = what.starts_with("model_input.txt, record ");
    const bool zip_file = what.starts_with("zip_code.txt, record ");
    if (!track_file && !zip_file &&
        !(what.starts_with("Cyclar_") && what.find(".in, record ") != std::string_view::npos))
      feed::broken("failure '" + std::string(what) + "' names none of the run's files");
    if (what.find("cannot be drawn") != std::string_view::npos) {
      const long record = std::stol(std::string(what.substr(what.find(", record ") + 9)));
      const auto& recs = track_file ? track_recs : zip_recs;
      if (record < 1 || static_cast<std::size_t>(record) > recs.size())
        feed::broken("refused record out of range: " + std::string(what));
      const std::string_view rec = recs[static_cast<std::size_t>(record - 1)];
      if (track_file ? track_position_ok(rec) : zip_position_ok(rec))
        feed::broken("a position on the globe was refused: " + std::string(what));
    }
    return 0;
  }
  for (int k : drawn_fixes)
    if (!track_position_ok(track_recs[static_cast<std::size_t>(k)]))
      feed::broken("fix " + std::to_string(k + 1) + " off the globe was drawn");
  for (int k = 0; k < legacy::nzip; ++k)
    if (!zip_position_ok(zip_recs[static_cast<std::size_t>(k)]))
      feed::broken("zip point " + std::to_string(k + 1) + " off the globe was drawn");

  run->outlines = outlines;
  for (std::size_t k = 0; k < run->fixes.size(); ++k)
    check_text(windmap::fix_map_svg(*run, k), true);
  check_text(windmap::swath_svg(*run), true);
  check_text(windmap::swath_csv(*run), false);
  check_text(windmap::index_html(*run), false);
  return 0;
}
