// The footprint drawn: isotachs by marching squares against fields whose contours are known, the
// built-in outlines, the swath map and the page of small footprints, and absurd inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <set>
#include <sstream>

#include "stormwind/maps.hpp"
#include "tests/stormwind/footprint_fixture.hpp"

namespace stormwind {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A grid of 1-degree cells centred on (0, 0), 2 n + 1 cells each way, holding f(lat, lon).
template <class F>
std::vector<float> field_on(const LatLonGrid& g, F f) {
  std::vector<float> v(g.size());
  for (int i = 0; i < g.nlat; ++i)
    for (int k = 0; k < g.nlon; ++k) v[g.index(i, k)] = f(g.lat(i), g.lon(k));
  return v;
}
LatLonGrid square_grid(int n, double step = 1.0) {
  return LatLonGrid{-n * step, -n * step, step, step, 2 * n + 1, 2 * n + 1};
}

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST(Isolines, RadialFieldGivesOneClosedCircleAtTheLevelsRadius) {
  // Speed 40 - r: the 17.5 m/s isotach is the circle r = 22.5.
  const LatLonGrid g = square_grid(30);
  const auto v = field_on(g, [](double lat, double lon) { return 40 - std::hypot(lat, lon); });
  const auto lines = isolines(g, v, 17.5);
  ASSERT_EQ(lines.size(), 1u);
  const Polyline& c = lines[0];
  ASSERT_GT(c.size(), 100u);
  EXPECT_EQ(c.front(), c.back());  // closed
  std::vector<double> angles;
  for (const auto& p : c) {
    // Linear interpolation along a cell edge of 1 degree misses a circle of radius 22.5 by at
    // most 1 / (8 * 22.5) = 0.0056.
    EXPECT_NEAR(std::hypot(p[0], p[1]), 22.5, 0.006) << p[0] << " " << p[1];
    angles.push_back(std::atan2(p[1], p[0]));
  }
  // All the way round: no gap of more than 5 degrees between vertices.
  std::sort(angles.begin(), angles.end());
  double gap = angles.front() + 2 * std::numbers::pi - angles.back();
  for (std::size_t k = 1; k < angles.size(); ++k) gap = std::max(gap, angles[k] - angles[k - 1]);
  EXPECT_LT(gap, 5 * std::numbers::pi / 180);
}

TEST(Isolines, CrossingsOnOneSquare) {
  // A 2 x 2 grid of cell centres at lon 0 and 10, lat 0 and 10: values south-west, south-east,
  // north-east, north-west; the expected crossings as (lon, lat), in either order and direction.
  const LatLonGrid g{0, 0, 10, 10, 2, 2};
  using P = std::array<double, 2>;
  const struct {
    const char* what;
    float sw, se, ne, nw;
    double level;
    std::vector<std::vector<P>> lines;
  } cases[] = {
      {"west-east ramp", 0, 20, 20, 0, 5, {{{2.5, 0}, {2.5, 10}}}},
      {"one corner above", 0, 0, 20, 0, 10, {{{10, 5}, {5, 10}}}},
      {"level equal to a corner counts above", 10, 0, 0, 0, 10, {{{0, 0}, {0, 0}}}},
      {"all below", 0, 1, 2, 3, 10, {}},
      {"all above", 11, 12, 13, 14, 10, {}},
      // Saddle, mean above the level: the low corners are cut off.
      {"saddle, centre above", 20, 0, 20, 4, 10, {{{5, 0}, {10, 5}}, {{0, 6.25}, {3.75, 10}}}},
      // Saddle, mean below: the high corners are cut off.
      {"saddle, centre below",
       12,
       0,
       12,
       0,
       10,
       {{{0, 1.6667}, {1.6667, 0}}, {{10, 8.3333}, {8.3333, 10}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> v{c.sw, c.se, c.nw, c.ne};  // index order: south row, then north
    auto lines = isolines(g, v, c.level);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (const auto& want : c.lines) {
      const auto match = std::find_if(lines.begin(), lines.end(), [&](const Polyline& l) {
        if (l.size() != 2) return false;
        const auto near = [](const P& a, const P& b) {
          return std::fabs(a[0] - b[0]) < 1e-3 && std::fabs(a[1] - b[1]) < 1e-3;
        };
        return (near(l[0], want[0]) && near(l[1], want[1])) ||
               (near(l[0], want[1]) && near(l[1], want[0]));
      });
      EXPECT_NE(match, lines.end()) << want[0][0] << "," << want[0][1];
    }
  }
}

TEST(Isolines, NanCellsBreakTheLine) {
  // The radial field with the column at longitude 0 not a number: the circle falls into two
  // open arcs that end on the edges next to the column.
  const LatLonGrid g = square_grid(30);
  auto v = field_on(g, [](double lat, double lon) {
    return lon == 0 ? nan : static_cast<float>(40 - std::hypot(lat, lon));
  });
  const auto lines = isolines(g, v, 17.5);
  ASSERT_EQ(lines.size(), 2u);
  for (const Polyline& l : lines) {
    EXPECT_NE(l.front(), l.back());
    for (const auto& p : l) EXPECT_GE(std::fabs(p[0]), 1.0 - 1e-12);
    EXPECT_NEAR(std::fabs(l.front()[0]), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(l.back()[0]), 1.0, 1e-12);
  }
  // Nothing at all: every value NaN, or values that do not fit the grid.
  EXPECT_TRUE(isolines(g, std::vector<float>(g.size(), nan), 17.5).empty());
  EXPECT_TRUE(isolines(g, std::vector<float>(10, 20.0f), 17.5).empty());
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The box of the rings of `name`.
std::array<double, 4> box_of(const std::vector<windmap::Ring>& rings, const std::string& name) {
  std::array<double, 4> b{1e9, 1e9, -1e9, -1e9};  // W S E N
  for (const auto& r : rings)
    if (r.state == name)
      for (const auto& p : r.lonlat) {
        b[0] = std::min(b[0], p[0]), b[1] = std::min(b[1], p[1]);
        b[2] = std::max(b[2], p[0]), b[3] = std::max(b[3], p[1]);
      }
  return b;
}

TEST(MapOutlines, BuiltInFilesParseAndPlaceKnownCoasts) {
  EXPECT_EQ(builtin_world_outlines(), slurp(EXAMPLES_DIR "/world_outlines.csv"));
  EXPECT_EQ(builtin_us_states(), slurp(EXAMPLES_DIR "/us_states.csv"));
  const MapOutlines& o = builtin_map_outlines();
  std::set<std::string> countries, states;
  for (const auto& r : o.countries) countries.insert(r.state);
  for (const auto& r : o.states) states.insert(r.state);
  EXPECT_GT(countries.size(), 200u);
  // The 50 states, the District of Columbia, Puerto Rico and the island areas.
  EXPECT_GE(states.size(), 52u);
  for (const char* s : {"Florida", "Texas", "Alaska", "Hawaii", "Puerto Rico", "Maine"})
    EXPECT_TRUE(states.count(s)) << s;
  for (const auto& rings : {&o.countries, &o.states})
    for (const auto& r : *rings) {
      ASSERT_GE(r.lonlat.size(), 3u) << r.state;
      for (const auto& p : r.lonlat) {
        ASSERT_LE(std::fabs(p[0]), 180.0) << r.state;
        ASSERT_LE(std::fabs(p[1]), 90.0) << r.state;
      }
    }
  // Known extents (atlas values, degrees W S E N), to a few hundredths of a degree.
  const struct {
    const std::vector<windmap::Ring>* rings;
    const char* name;
    std::array<double, 4> box;
    double tol;
  } known[] = {
      {&o.states, "Florida", {-87.63, 24.52, -80.03, 31.00}, 0.1},
      {&o.countries, "Cuba", {-84.95, 19.83, -74.13, 23.19}, 0.1},
      {&o.countries, "Jamaica", {-78.37, 17.70, -76.19, 18.52}, 0.1},
  };
  for (const auto& k : known) {
    SCOPED_TRACE(k.name);
    const auto b = box_of(*k.rings, k.name);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(b[j], k.box[j], k.tol) << j;
  }
}

// A footprint on a 0.1-degree grid around 26 N 82 W whose strongest wind falls off from the
// centre, 50 - 20 r m/s (r in degrees): the 34, 50 and 64 kt isotachs are circles of radius 1.625,
// 1.215 and 0.855 degrees; cells below 5 m/s were never reached (NaN). Three fixes, the middle
// one a landfall, and an interpolated time between each.
Footprint radial_footprint() {
  Footprint f = fixture::footprint();
  f.grid = LatLonGrid{24.0, -84.0, 0.1, 0.1, 41, 41};
  f.grid_swath.resize(f.grid.size());
  for (int i = 0; i < f.grid.nlat; ++i)
    for (int k = 0; k < f.grid.nlon; ++k) {
      const double v = 50 - 20 * std::hypot(f.grid.lat(i) - 26, f.grid.lon(k) + 82);
      f.grid_swath.max_site_ms[f.grid.index(i, k)] = v < 5 ? nan : static_cast<float>(v);
    }
  f.grid_swath.speed_ms.clear();
  f.grid_swath.dir_deg.clear();
  f.track.times.clear();
  for (int t = 0; t < 5; ++t) {
    TrackTime x;
    x.time_s = fixture::t12 + t * 3 * 3600;
    x.lat = 24.5 + 0.75 * t, x.lon = -82.5 + 0.25 * t;
    x.heading_deg = 18, x.speed_ms = 4.4;
    x.v10_ms = t == 2 ? 69.5 : 30 + 5 * t;  // Cat 4 (135 kt) at the landfall
    x.pressure_mb = 960;
    x.rmax_m = 20000;
    x.original = t % 2 == 0;
    x.record = t == 2 ? 'L' : ' ';
    x.status = x.original ? "HU" : "";
    x.size_source = x.original ? SizeSource::climatology : SizeSource::interpolated;
    x.model_peak_ms = x.v10_ms;
    if (t == 2) x.asymmetry = 0.25, x.asymmetry_bearing_deg = 210;
    f.track.times.push_back(x);
  }
  return f;
}

// The text of the element that starts with `start`, up to its `end`.
std::string element(const std::string& svg, const std::string& start, const std::string& end) {
  const auto a = svg.find(start);
  if (a == std::string::npos) return {};
  return svg.substr(a, svg.find(end, a) - a);
}

TEST(SwathMap, ShowsTheFieldColourBarIsotachsTrackAndMarks) {
  const Footprint f = radial_footprint();
  const std::string svg = swath_map_svg(f, builtin_map_outlines());
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  // The colour bar: m/s every 10, kt at the category edges and the isotachs.
  const std::string bar = element(svg, "<g class=\"colour-bar\">", "landfall</text>");
  ASSERT_FALSE(bar.empty());
  EXPECT_NE(bar.find(">m/s</text>"), std::string::npos);
  EXPECT_NE(bar.find(">kt</text>"), std::string::npos);
  for (const char* t : {">0<", ">10<", ">40<", ">80<", ">34<", ">50<", ">64<", ">83<", ">96<",
                        ">113<", ">137<", ">Cat 5<"})
    EXPECT_NE(bar.find(t), std::string::npos) << t;
  // The field: a colour step near the centre (45-46 m/s, 0.22 degrees out) and the edge's (5 m/s)
  // are drawn.
  EXPECT_NE(svg.find("<path fill=\"" + windmap::hex(windmap::step_colour(45.5f)) + "\" d=\"M"),
            std::string::npos);
  EXPECT_NE(svg.find("<path fill=\"" + windmap::hex(windmap::step_colour(5.5f)) + "\" d=\"M"),
            std::string::npos);
  // Three isotachs, each one closed ring drawn.
  for (const char* kt : {"34", "50", "64"}) {
    const std::string p = element(svg, std::string("data-kt=\"") + kt + "\"", "/>");
    SCOPED_TRACE(kt);
    EXPECT_EQ(count(p, "M"), 1u);
    EXPECT_GT(count(p, "L"), 20u);
  }
  // The track through all five times; dots at the three fixes in their category colours; one
  // landfall ring; the heading arrow at the strongest fix.
  EXPECT_EQ(count(element(svg, "<path class=\"track\"", "/>"), "L"), 4u);
  EXPECT_EQ(count(svg, "<circle class=\"fix\""), 3u);
  EXPECT_EQ(count(svg, "<circle class=\"landfall\""), 1u);
  EXPECT_NE(svg.find("fill=\"" + windmap::hex(windmap::bands[5].dark) + "\""), std::string::npos);
  EXPECT_NE(svg.find("<path class=\"heading\""), std::string::npos);
  // Title: name, id, peak in m/s and kt.
  EXPECT_NE(svg.find("IAN (AL092022)"), std::string::npos);
  EXPECT_NE(svg.find("peak best-track wind 69.5 m/s (135 kt)"), std::string::npos);
  // Florida's outline meets this panel.
  EXPECT_NE(svg.find("<path id=\"sw-states\" d=\"M"), std::string::npos);
}

TEST(SwathMap, FieldOfMoreCellsThanPixelsIsDrawnInBlocksKeepingThePeak) {
  // 2000 x 2000 cells over 10 degrees: blocks of 3 rows (the panel is 720 pixels high); the
  // single strongest cell still gives its colour to the map.
  Footprint f = radial_footprint();
  f.grid = LatLonGrid{21.0, -87.0, 0.005, 0.005, 2000, 2000};
  f.grid_swath.resize(f.grid.size());
  std::fill(f.grid_swath.max_site_ms.begin(), f.grid_swath.max_site_ms.end(), 10.0f);
  f.grid_swath.max_site_ms[f.grid.index(1001, 999)] = 75.0f;
  const std::string svg = swath_map_svg(f, MapOutlines{});
  EXPECT_NE(svg.find("drawn in blocks of 3 × "), std::string::npos);
  EXPECT_NE(svg.find("<path fill=\"" + windmap::hex(windmap::step_colour(75.0f)) + "\" d=\"M"),
            std::string::npos);
  // One run per row of display cells except the row of the peak (three runs).
  const std::string tenth =
      element(svg, "<path fill=\"" + windmap::hex(windmap::step_colour(10.0f)), "/>");
  EXPECT_EQ(count(tenth, "M"), 667u + 1u);
  EXPECT_LT(svg.size(), 1'000'000u);
}

TEST(SwathMap, AbsurdInputsStayBounded) {
  const double huge = 1e20;
  const struct {
    const char* what;
    LatLonGrid grid;
  } cases[] = {
      {"a million cells wide at 1e20", {huge, -huge, 1.0, 1.0, 2, 1'000'000}},
      {"cells 1e20 degrees wide", {0, 0, huge, huge, 3, 3}},
      {"NaN spacing", {10, 10, std::nan(""), std::nan(""), 3, 3}},
      {"no cells", {10, 10, 0.1, 0.1, 0, 0}},
      {"one cell", {-90, 179.99, 0.001, 0.001, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Footprint f = radial_footprint();
    f.grid = c.grid;
    f.grid_swath.resize(f.grid.size());
    for (std::size_t k = 0; k < f.grid.size(); ++k)
      f.grid_swath.max_site_ms[k] = static_cast<float>(k % 97);
    for (TrackTime& t : f.track.times) t.lat = huge, t.lon = -huge, t.heading_deg = huge;
    const std::string svg = swath_map_svg(f, builtin_map_outlines());
    EXPECT_LT(svg.size(), 4'000'000u);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    const std::string page = footprint_page_html(f, builtin_map_outlines());
    EXPECT_LT(page.size(), svg.size() + 20'000u);
  }
}

TEST(TimeMap, ShowsThatTimesFieldTrackSoFarAndHeading) {
  // The fields of the radial footprint: at time t the wind is the swath's minus 4 t m/s, so each
  // time's map has its own strongest wind and isotachs.
  Footprint f = radial_footprint();
  const std::size_t cells = f.grid.size(), times = f.track.times.size();
  f.fields = true;
  f.grid_swath.speed_ms.assign(cells * times, nan);
  f.grid_swath.dir_deg.assign(cells * times, nan);
  for (std::size_t t = 0; t < times; ++t)
    for (std::size_t c = 0; c < cells; ++c)
      f.grid_swath.speed_ms[t * cells + c] = f.grid_swath.max_site_ms[c] - 4.0f * t;
  f.track.times[3].heading_deg = 90;
  const std::string svg = time_map_svg(f, 3, builtin_map_outlines());
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  // Time 3 (21:00): its strongest wind is 50 - 12 = 38 m/s, drawn in its colour; the swath's 50
  // m/s is not.
  EXPECT_NE(svg.find("IAN (AL092022) · 2022-09-28 21:00 UTC"), std::string::npos);
  EXPECT_NE(svg.find("strongest modelled wind 38.0 m/s (74 kt)"), std::string::npos);
  EXPECT_NE(svg.find("<path fill=\"" + windmap::hex(windmap::step_colour(38.0f)) + "\" d=\"M"),
            std::string::npos);
  EXPECT_EQ(svg.find("<path fill=\"" + windmap::hex(windmap::step_colour(49.5f)) + "\" d=\"M"),
            std::string::npos);
  // Its 64 kt isotach (32.9 m/s) is the circle where this time's wind is 32.9 m/s; at time 4
  // (peak 34 m/s) it is smaller, and the swath's is larger still.
  EXPECT_EQ(count(element(svg, "data-kt=\"64\"", "/>"), "M"), 1u);
  // The track so far (times 0..3: three segments) and the rest dashed (one segment); the fixes
  // up to now (times 0 and 2); the centre and this time's heading, east.
  EXPECT_EQ(count(element(svg, "<path class=\"track\"", "/>"), "L"), 3u);
  EXPECT_EQ(count(element(svg, "<path class=\"track-ahead\"", "/>"), "L"), 1u);
  EXPECT_EQ(count(svg, "<circle class=\"fix\""), 2u);
  EXPECT_EQ(count(svg, "<circle class=\"centre\""), 1u);
  EXPECT_NE(svg.find("heading 90°, 4.4 m/s"), std::string::npos);
  // Every time has a map; a footprint without fields, or a time beyond the track, has none.
  for (std::size_t t = 0; t < times; ++t)
    EXPECT_NE(time_map_svg(f, t, MapOutlines{}).find("<svg"), std::string::npos) << t;
  EXPECT_THROW(time_map_svg(f, times, MapOutlines{}), std::invalid_argument);
  f.fields = false;
  EXPECT_THROW(time_map_svg(f, 0, MapOutlines{}), std::invalid_argument);
  // Its name, and the page's links to every one.
  EXPECT_EQ(time_map_name(f.track, 3), "AL092022_IAN_maps/AL092022_IAN_20220928T2100Z.svg");
  const std::string page = footprint_page_html(f, builtin_map_outlines(), true);
  EXPECT_EQ(count(page, "href=\"AL092022_IAN_maps/AL092022_IAN_2022"), times);
  EXPECT_EQ(footprint_page_html(f, builtin_map_outlines()).find("_maps/"), std::string::npos);
}

TEST(OutputNames, KeepToLettersDigitsDashesAndUnderscores) {
  PreparedTrack t;
  t.id = "../AL01";
  t.name = "A B/C";
  EXPECT_EQ(output_names(t).netcdf, "___AL01_A_B_C.nc");
  t.id = "-x";
  t.name = "ÄN";
  EXPECT_EQ(output_names(t).page.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-."),
            std::string::npos);
  EXPECT_EQ(output_names(t).page[0], '_');
}

TEST(FootprintPage, ListsEveryOriginalFixAndLinksTheFiles) {
  const Footprint f = radial_footprint();
  const std::string h = footprint_page_html(f, builtin_map_outlines());
  EXPECT_EQ(h.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(count(h, "<tr class=\"fix\">"), 3u);
  // The original fixes (12:00, 18:00, 00:00), not the interpolated times between them.
  for (const char* t : {"2022-09-28 12:00", "2022-09-28 18:00", "2022-09-29 00:00"})
    EXPECT_NE(h.find("<tr class=\"fix\"><td class=\"l\">" + std::string(t)), std::string::npos)
        << t;
  EXPECT_EQ(h.find("<td class=\"l\">2022-09-28 15:00"), std::string::npos);
  // The landfall's row: record, stage, heading, speed, wind in kt and m/s, pressure, rmax, model
  // peak, where its size came from, the forcing's asymmetry; a fix without one leaves it blank.
  EXPECT_NE(h.find("<td class=\"l\">L (landfall)</td><td class=\"l\">HU</td><td>26.00°N</td>"
                   "<td>82.00°W</td><td>18</td><td>4.4</td><td>135</td><td>69.5</td><td>960</td>"
                   "<td>20</td><td>69.5</td><td>135</td><td class=\"l\">climatology</td>"
                   "<td>0.25 toward 210</td></tr>"),
            std::string::npos);
  EXPECT_EQ(count(h, "<td class=\"l\">climatology</td><td></td></tr>"), 2u);
  EXPECT_EQ(count(h, "<svg "), 1u);  // inline: the page needs no other file
  for (const char* link : {"href=\"AL092022_IAN.nc\"", "href=\"AL092022_IAN_points.csv\"",
                           "href=\"AL092022_IAN_swath.svg\""})
    EXPECT_NE(h.find(link), std::string::npos) << link;
  // No network resources: the only address is the SVG namespace's name.
  EXPECT_EQ(count(h, "http"), count(h, "xmlns=\"http://www.w3.org/2000/svg\""));
  EXPECT_EQ(h.find("src="), std::string::npos);
}

TEST(Maps, DrawTheChosenWindAtEachPlacesExposure) {
  // The swath: the 1-minute wind by default, the gust (here 1.3 times it) when chosen.
  Footprint f = radial_footprint();
  f.grid_swath.max_gust_ms = f.grid_swath.max_site_ms;
  for (float& v : f.grid_swath.max_gust_ms) v *= 1.3f;
  const std::string wind = swath_map_svg(f, MapOutlines{});
  const std::string gust = swath_map_svg(f, MapOutlines{}, MapWind::gust);
  EXPECT_NE(wind.find("strongest modelled wind 50.0 m/s"), std::string::npos);
  EXPECT_NE(wind.find("strongest 1-minute wind at 10 m at each place's exposure"),
            std::string::npos);
  EXPECT_NE(gust.find("strongest modelled gust 65.0 m/s"), std::string::npos);
  EXPECT_NE(gust.find("3-second gust"), std::string::npos);
  const std::string peak = "<path fill=\"" + windmap::hex(windmap::step_colour(65.0f)) + "\"";
  EXPECT_NE(gust.find(peak), std::string::npos);
  EXPECT_EQ(wind.find(peak), std::string::npos);
  EXPECT_NE(footprint_page_html(f, MapOutlines{}, false, MapWind::gust).find(peak),
            std::string::npos);

  // A time's map brings the marine field of that time to each cell's exposure: every cell here
  // far inland (100 km of land in every direction), open terrain, 0.8 of the marine wind.
  const std::size_t cells = f.grid.size(), times = f.track.times.size();
  f.fields = true;
  f.grid_swath.speed_ms.assign(cells * times, nan);
  f.grid_swath.dir_deg.assign(cells * times, 45.0f);
  for (std::size_t c = 0; c < cells; ++c)
    f.grid_swath.speed_ms[cells + c] = f.grid_swath.max_site_ms[c];
  f.exposure = SiteExposure::from_fetch(std::vector<float>(cells * 16, 100e3f), 16);
  EXPECT_NE(time_map_svg(f, 1, MapOutlines{}).find("strongest modelled wind 40.0 m/s"),
            std::string::npos);
  EXPECT_NE(time_map_svg(f, 1, MapOutlines{}, MapWind::gust)
                .find("strongest modelled gust 54.7 m/s"),
            std::string::npos);
}

}  // namespace
}  // namespace stormwind
