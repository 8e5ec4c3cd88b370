// Reading a run directory for the maps, and refusing positions no map can show.
#include <cmath>
#include <filesystem>

#include "legacy/harmonic_file.hpp"
#include "windmap/windmap.hpp"

namespace windmap {

namespace {

// Blanks removed, zeros put in front up to `width` digits: "8 6" -> "86" -> "0086" for 4.
std::string digits(std::string_view text, std::size_t width) {
  std::string s;
  for (char c : text)
    if (c != ' ') s += c;
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Throws the Failure of a latitude or longitude outside its range on the globe.
void check_position(std::string_view file, int record, float lat, float lon,
                    std::string_view lon_sense) {
  const auto refuse = [&](const char* what, float v, const char* range) {
    throw recordio::Failure(recordio::place(file, record) + what + " " + recordio::free_form(v) +
                            " cannot be drawn: it is not within " + range);
  };
  if (!(lat >= -max_latitude && lat <= max_latitude))
    refuse("latitude", lat, "-90 to 90 degrees north");
  if (!(lon >= -max_longitude && lon <= max_longitude))
    refuse("longitude", lon,
           lon_sense == "west" ? "-360 to 360 degrees west" : "-360 to 360 degrees east");
}

}  // namespace

std::string run_file(const std::string& run_dir, std::string_view name) {
  return (std::filesystem::path(run_dir) / name).lexically_normal().string();
}

void check_drawable(const legacy::Track& t, int k, std::string_view track_file) {
  check_position(track_file, k + 1, t.lat0[k], t.lon0[k], "west");
}

void check_drawable(const legacy::ZipTable& z, std::string_view zip_file) {
  for (int k = 0; k < legacy::nzip; ++k)
    check_position(zip_file, k + 1, z.zlat[k], z.zlon[k], "east");
}

std::unique_ptr<Fix> read_fix(recordio::Units& u, const std::string& run_dir,
                              const legacy::Track& t, int k) {
  const std::string track_file = run_file(run_dir, legacy::track_file);
  float date = 0;
  std::int32_t hour = 0;
  legacy::fix_date_hour(t, k, track_file, date, hour);  // day, hour and minute are numbers
  check_drawable(t, k, track_file);
  auto f = std::make_unique<Fix>();
  f->number = k + 1;
  f->year = t.year[k];
  f->day = digits(t.dday[k].view(), 4);
  f->hour = digits(t.ttime[k].view(), 2);
  f->minute = digits(t.mn[k].view(), 2);
  f->lat0 = t.lat0[k];
  f->lon0 = t.lon0[k];
  const legacy::FixFiles names = legacy::fix_files(t.dday[k], t.ttime[k]);
  legacy::read_harmonic_wind(u, run_file(run_dir, names.in_file.trimmed()), f->h);
  compute_fix(*f);
  return f;
}

std::unique_ptr<Run> read_run(recordio::Units& u, const std::string& run_dir) {
  auto run = std::make_unique<Run>();
  const std::string zip_file = run_file(run_dir, legacy::zip_file);
  legacy::read_zip_table(u, run->zip, zip_file);
  check_drawable(run->zip, zip_file);
  legacy::Track t;
  legacy::read_track(u, run_file(run_dir, legacy::track_file), t);
  for (int k = 0; k < legacy::nfix; ++k) {
    run->fixes.push_back(read_fix(u, run_dir, t, k));
    add_to_swath(*run->fixes.back(), run->zip, run->swath);
  }
  run->outlines = parse_outlines(builtin_outlines());
  return run;
}

}  // namespace windmap
