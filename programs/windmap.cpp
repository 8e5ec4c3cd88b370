// windmap: maps of a finished track run. Reads model_input.txt, the harmonic wind file of every
// fix and zip_code.txt in the run directory, and writes a map per fix, the swath at the zip-code
// points (map and table) and index.html, which shows them all.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "legacy/constants.hpp"
#include "legacy/harmonic_file.hpp"
#include "legacy/track.hpp"
#include "recordio/recordio.hpp"
#include "windmap/windmap.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view usage =
    "usage: windmap [RUN_DIR] [-o OUT_DIR]\n"
    "\n"
    "Draws the reduced earth-relative surface wind of a finished track run.\n"
    "RUN_DIR (default .) holds model_input.txt, the harmonic wind file Cyclar_MMDD_HH.in of\n"
    "every fix (written by slabtrack) and zip_code.txt. Written to OUT_DIR (default\n"
    "RUN_DIR/maps):\n"
    "  fix_MMDD_HH.svg  the wind of each fix over its whole model grid\n"
    "  swath.svg        the strongest wind at every ZIP point over all fixes, with the track\n"
    "  swath.csv        the same as a table: zip,lat,lon_east,wind_ms,dir_deg,fix,time_utc\n"
    "  index.html       one page with the swath, a table of the fixes and every fix map\n"
    "\n"
    "options:\n"
    "  -o, --output OUT_DIR  where the maps go (created if missing)\n"
    "  -h, --help            this text\n";

struct Options {
  std::string run_dir = ".";
  std::string out_dir;  // empty: RUN_DIR/maps
};

// A file of the run directory, named as the user would write it ("run/model_input.txt", or just
// "model_input.txt" for the current directory).
std::string in_run(const std::string& run_dir, std::string_view name) {
  return (fs::path(run_dir) / name).lexically_normal().string();
}

std::string digits(std::string_view text, std::size_t width) {
  std::string s;
  for (char c : text)
    if (c != ' ') s += c;
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

void write_file(recordio::Units& u, const fs::path& path, const std::string& text) {
  constexpr int output_unit = 3;
  int records = 0;
  for (char c : text) records += c == '\n';
  u.open(output_unit, path.string(), recordio::Status::unknown);
  u.put(output_unit, text, records);
  u.close(output_unit);
}

void windmap_run(recordio::Units& u, const Options& opt) {
  using namespace windmap;
  auto run = std::make_unique<Run>();
  const std::string track_file = in_run(opt.run_dir, legacy::track_file);
  legacy::read_zip_table(u, run->zip, in_run(opt.run_dir, legacy::zip_file));
  legacy::Track t;
  legacy::read_track(u, track_file, t);

  for (int k = 0; k < legacy::nfix; ++k) {
    float date = 0;
    std::int32_t hour = 0;
    legacy::fix_date_hour(t, k, track_file, date, hour);  // day, hour and minute are numbers
    auto f = std::make_unique<Fix>();
    f->number = k + 1;
    f->year = t.year[k];
    f->day = digits(t.dday[k].view(), 4);
    f->hour = digits(t.ttime[k].view(), 2);
    f->minute = digits(t.mn[k].view(), 2);
    f->lat0 = t.lat0[k];
    f->lon0 = t.lon0[k];
    const legacy::FixFiles names = legacy::fix_files(t.dday[k], t.ttime[k]);
    legacy::read_harmonic_wind(u, in_run(opt.run_dir, names.in_file.trimmed()), f->h);
    compute_fix(*f);
    add_to_swath(*f, run->zip, run->swath);
    run->fixes.push_back(std::move(f));
  }
  run->outlines = parse_outlines(builtin_outlines());

  const fs::path out = opt.out_dir.empty() ? fs::path(opt.run_dir) / "maps" : fs::path(opt.out_dir);
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec || !fs::is_directory(out))
    throw recordio::Failure(out.string() + ": cannot create the output directory" +
                            (ec ? ": " + ec.message() : std::string()));
  for (std::size_t k = 0; k < run->fixes.size(); ++k)
    write_file(u, out / run->fixes[k]->map_name(), fix_map_svg(*run, k));
  write_file(u, out / swath_map_file, swath_svg(*run));
  write_file(u, out / swath_table_file, swath_csv(*run));
  const fs::path index = out / page_file;
  write_file(u, index, index_html(*run));
  const std::string done = index.lexically_normal().string() + "\n";
  u.put(recordio::console_out, done, 1);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  bool have_run_dir = false;
  auto refuse = [](const std::string& what) {
    std::fprintf(stderr, "windmap: %s (windmap --help tells the usage)\n", what.c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      return 0;
    }
    if (a == "-o" || a == "--output") {
      if (i + 1 >= argc) return refuse("option " + std::string(a) + " needs a directory");
      opt.out_dir = argv[++i];
      if (opt.out_dir.empty()) return refuse("option " + std::string(a) + " needs a directory");
    } else if (a.size() > 1 && a[0] == '-') {
      return refuse("unknown option '" + std::string(a) + "'");
    } else if (have_run_dir) {
      return refuse("more than one run directory: '" + opt.run_dir + "' and '" + std::string(a) +
                    "'");
    } else {
      if (a.empty()) return refuse("the run directory name is empty");
      opt.run_dir = std::string(a);
      have_run_dir = true;
    }
  }
  return recordio::run_program("windmap", [&opt](recordio::Units& u) { windmap_run(u, opt); });
}
