// stormwind: any storm's wind footprint, from its best track to standard files.
//
//   stormwind TRACK [--storm ID|NAME:YEAR|all] [--step 1h] [--points FILE.csv]
//             [--grid auto|W,S,E,N] [--res 0.05] [--intensity wind|pressure] [--fields]
//             [-o OUT_DIR]
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stormwind/files.hpp"
#include "stormwind/maps.hpp"
#include "stormwind/netcdf_output.hpp"
#include "stormwind/points_csv.hpp"
#include "stormwind/prepare.hpp"
#include "stormwind/run.hpp"
#include "stormwind/system_track.hpp"
#include "tracks/atcf.hpp"
#include "tracks/hurdat2.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view usage =
    "usage: stormwind TRACK [options]\n"
    "\n"
    "The wind footprint of a storm from its best track: the storm model at every time step,\n"
    "the reduced surface wind (1-minute mean at 10 m) with the real heading and speed, on a\n"
    "latitude-longitude grid and at points. TRACK is a HURDAT2 file (NHC best tracks, many\n"
    "storms), an ATCF b-deck (one storm), or a track file of slabtrack's 60-column layout.\n"
    "Written to OUT_DIR: <id>_<name>.nc (netCDF-4, CF-1.8: strongest wind, its direction and\n"
    "time, hours above 34, 50 and 64 kt), <id>_<name>_points.csv (m/s and kt), the swath map\n"
    "<id>_<name>_swath.svg and the page <id>_<name>.html that shows it with the track's fixes.\n"
    "\n"
    "options:\n"
    "  --storm ID|NAME:YEAR|all  the storm of a file of many (AL092022, IAN:2022); all of them\n"
    "  --step DURATION           time step, e.g. 1h (default), 30m, 900s\n"
    "  --points FILE.csv         points with columns id,lat,lon (default: the bundled ZIP points)\n"
    "  --grid auto|W,S,E,N       the grid: the area the storm's field reaches (default), or a box\n"
    "                            in degrees east and north\n"
    "  --res DEGREES             grid spacing (default 0.05)\n"
    "  --intensity wind|pressure from the best-track wind (default) or the central pressure\n"
    "  --fields                  also the wind speed and direction at every time\n"
    "  -v, --verbose             say what each step took on standard error\n"
    "  -o, --output OUT_DIR      where the files go (default .; created if missing)\n"
    "  -h, --help                this text\n";

struct Options {
  std::string track;
  std::string storm;  // empty: the only storm of the file
  double step_s = 3600;
  std::string points;  // empty: the bundled ZIP points
  bool auto_grid = true;
  double box[4] = {0, 0, 0, 0};  // W, S, E, N
  double res = 0.05;
  stormwind::Intensity intensity = stormwind::Intensity::wind;
  bool fields = false;
  bool verbose = false;
  std::string out = ".";
};

// A bad command line: one line and status 2.
struct Usage {
  std::string what;
};

bool number(std::string_view s, double& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

double duration(std::string_view s) {
  double unit = 1;
  std::string_view num = s;
  if (!s.empty() && (s.back() == 'h' || s.back() == 'm' || s.back() == 's')) {
    unit = s.back() == 'h' ? 3600 : s.back() == 'm' ? 60 : 1;
    num.remove_suffix(1);
  }
  double v = 0;
  if (!number(num, v) || !(v * unit >= 60) || v * unit > 86400)
    throw Usage{"--step '" + std::string(s) + "' is not a duration of 1 minute to 24 hours"};
  return v * unit;
}

Options parse(int argc, char** argv) {
  Options o;
  auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) throw Usage{"option " + std::string(argv[i]) + " needs a value"};
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--storm") {
      o.storm = value(i);
    } else if (a == "--step") {
      o.step_s = duration(value(i));
    } else if (a == "--points") {
      o.points = value(i);
    } else if (a == "--grid") {
      const std::string g = value(i);
      if (g == "auto") continue;
      o.auto_grid = false;
      std::stringstream ss(g);
      std::string part;
      int k = 0;
      while (std::getline(ss, part, ',') && k < 4)
        if (!number(part, o.box[k++])) k = 99;
      if (k != 4 || !ss.eof() || o.box[1] >= o.box[3] || o.box[1] < -90 || o.box[3] > 90 ||
          o.box[0] == o.box[2])
        throw Usage{"--grid '" + g + "' is not auto or W,S,E,N with S < N"};
    } else if (a == "--res") {
      const std::string r = value(i);
      if (!number(r, o.res) || !(o.res >= 0.001) || o.res > 5)
        throw Usage{"--res '" + r + "' is not a spacing of 0.001 to 5 degrees"};
    } else if (a == "--intensity") {
      const std::string m = value(i);
      if (m == "wind") o.intensity = stormwind::Intensity::wind;
      else if (m == "pressure") o.intensity = stormwind::Intensity::pressure;
      else throw Usage{"--intensity '" + m + "' is not wind or pressure"};
    } else if (a == "--fields") {
      o.fields = true;
    } else if (a == "-v" || a == "--verbose") {
      o.verbose = true;
    } else if (a == "-o" || a == "--output") {
      o.out = value(i);
      if (o.out.empty()) throw Usage{"option " + std::string(a) + " needs a directory"};
    } else if (a.size() > 1 && a[0] == '-') {
      throw Usage{"unknown option '" + std::string(a) + "'"};
    } else if (!o.track.empty()) {
      throw Usage{"more than one track file: '" + o.track + "' and '" + std::string(a) + "'"};
    } else {
      o.track = a;
    }
  }
  if (o.track.empty()) throw Usage{"no track file given"};
  return o;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ", line 0: cannot open for reading");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The storms of the file that --storm names.
std::vector<tracks::Storm> chosen(const std::vector<tracks::Storm>& all, const Options& o) {
  if (all.empty()) throw std::runtime_error(o.track + ", line 1: no storm in the file");
  if (o.storm == "all") return all;
  if (o.storm.empty()) {
    if (all.size() == 1) return all;
    throw std::runtime_error(o.track + " holds " + std::to_string(all.size()) +
                             " storms: choose one with --storm ID, NAME:YEAR or all");
  }
  std::vector<tracks::Storm> out;
  const auto colon = o.storm.find(':');
  for (const tracks::Storm& s : all) {
    const std::string year = s.id.size() == 8 ? s.id.substr(4) : "";
    const bool match = colon == std::string::npos ? s.id == o.storm
                                                  : s.name == o.storm.substr(0, colon) &&
                                                        year == o.storm.substr(colon + 1);
    if (match) out.push_back(s);
  }
  if (out.empty()) throw std::runtime_error(o.track + ": no storm " + o.storm);
  return out;
}

stormwind::LatLonGrid box_grid(const Options& o) {
  stormwind::LatLonGrid g;
  g.dlat = g.dlon = o.res;
  const double west = o.box[0], east = o.box[2] > o.box[0] ? o.box[2] : o.box[2] + 360;
  g.lat0 = std::ceil(o.box[1] / o.res) * o.res;
  g.lon0 = std::ceil(west / o.res) * o.res;
  g.nlat = static_cast<int>(std::floor((o.box[3] - g.lat0) / o.res + 1e-9)) + 1;
  g.nlon = static_cast<int>(std::floor((east - g.lon0) / o.res + 1e-9)) + 1;
  return g;
}

void run(const Options& o) {
  const std::string text = slurp(o.track);
  std::vector<tracks::Storm> all;
  if (tracks::looks_like_atcf(text)) all.push_back(tracks::read_atcf(text, o.track));
  else if (stormwind::looks_like_system_track(text))
    all.push_back(stormwind::read_system_track(o.track));
  else all = tracks::read_hurdat2(text, o.track);
  const std::vector<tracks::Storm> storms = chosen(all, o);
  const std::vector<stormwind::Point> points =
      o.points.empty()
          ? stormwind::read_points_csv(stormwind::builtin_zip_points(), "zip_points.csv")
          : stormwind::read_points_csv(slurp(o.points), o.points);
  std::error_code ec;
  fs::create_directories(o.out, ec);
  if (ec || !fs::is_directory(o.out))
    throw std::runtime_error(o.out + ", line 0: cannot create the output directory" +
                             (ec ? " (" + ec.message() + ")" : std::string()));
  using clock = std::chrono::steady_clock;
  auto lap = [&o, t = clock::now()](const char* what) mutable {
    const auto now = clock::now();
    if (o.verbose)
      std::fprintf(stderr, "stormwind: %s %.2f s\n", what,
                   std::chrono::duration<double>(now - t).count());
    t = now;
  };
  for (const tracks::Storm& storm : storms) {
    const stormwind::PreparedTrack track = stormwind::prepare(storm, o.step_s);
    if (track.times.size() < 2 || track.times.front().time_s == track.times.back().time_s)
      throw std::runtime_error(o.track + ", line " + std::to_string(storm.line) + ": storm " +
                               storm.id + " has one fix: a track needs two to move");
    stormwind::Options opt;
    opt.intensity = o.intensity;
    opt.fields = o.fields;
    opt.resolution_deg = o.res;
    const auto solved = stormwind::solve_track(track, opt);
    lap(("storm model, " + std::to_string(track.times.size()) + " times:").c_str());
    const stormwind::LatLonGrid grid =
        o.auto_grid ? stormwind::reach_grid(track, solved, o.res) : box_grid(o);
    if (grid.size() == 0) throw std::runtime_error(o.track + ": the grid has no cells");
    const stormwind::Footprint f = stormwind::footprint(track, solved, grid, points, opt);
    lap(("winds, " + std::to_string(grid.nlat) + " x " + std::to_string(grid.nlon) + " cells and " +
         std::to_string(points.size()) + " points:")
            .c_str());
    const stormwind::OutputNames names = stormwind::output_names(f.track);
    const auto path = [&o](const std::string& name) { return (fs::path(o.out) / name).string(); };
    stormwind::write_netcdf(f, path(names.netcdf));
    stormwind::write_text_file(path(names.points), stormwind::points_csv(f));
    lap("files:");
    const stormwind::MapOutlines& outlines = stormwind::builtin_map_outlines();
    stormwind::write_text_file(path(names.swath_map), stormwind::swath_map_svg(f, outlines));
    stormwind::write_text_file(path(names.page), stormwind::footprint_page_html(f, outlines));
    lap("map and page:");
    for (const std::string* n : {&names.netcdf, &names.points, &names.swath_map, &names.page})
      std::printf("%s\n", path(*n).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "-h" || std::string_view(argv[i]) == "--help") {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      return 0;
    }
  try {
    run(parse(argc, argv));
  } catch (const Usage& u) {
    std::fprintf(stderr, "stormwind: %s (stormwind --help tells the usage)\n", u.what.c_str());
    return 2;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "stormwind: out of memory (try a coarser --res or a smaller --grid)\n");
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stormwind: %s\n", e.what());
    return 1;
  }
  return 0;
}
