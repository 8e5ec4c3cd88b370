// windmap's page in a real browser: index.html of a small run loads without errors, and its map
// images render (not blank, with the colour bar and the state outlines).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "tests/browser/chromium.hpp"
#include "tests/browser/png.hpp"
#include "tests/windmap/sample_run.hpp"
#include "windmap/windmap.hpp"

namespace {

namespace fs = std::filesystem;

png::Rgb rgb(windmap::Rgb c) { return {c.r, c.g, c.b}; }

std::string errors_text(const browser::PageLoad& load) {
  std::ostringstream s;
  for (const auto& e : load.errors) s << e << "\n";
  return s.str();
}

// A small run in `dir` mapped by windmap; the directory of the maps.
fs::path mapped_run(const ttext::ScratchDir& dir) {
  windmap::testing::make_run(dir.path());
  const std::string cmd =
      "cd '" + dir.path().string() + "' && '" WINDMAP_EXE "' run -o maps > /dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return dir.path() / "maps";
}

TEST(WindmapPage, LoadsWithoutErrorsAndItsMapsRender) {
  if (!browser::find_chromium()) GTEST_SKIP() << "no Chromium here (.ci/prereqs installs it)";
  ttext::ScratchDir dir("windmap_page");
  const fs::path maps = mapped_run(dir);

  const browser::PageLoad load = browser::load_page(maps / "index.html");
  ASSERT_TRUE(load.ok) << load.failure << "\n" << load.log;
  EXPECT_TRUE(load.errors.empty()) << errors_text(load);
  EXPECT_NE(load.dom.find("data-maps=\"ok\""), std::string::npos) << "not every map image loaded";

  // A window tall enough for the swath map, the table of fixes and the map of the first fix.
  const browser::ScreenshotResult shot =
      browser::screenshot(maps / "index.html", dir.path() / "page.png", 1280, 3300);
  ASSERT_TRUE(shot.ok) << shot.failure << "\n" << shot.log;
  const png::Image img = png::read(dir.path() / "page.png");
  EXPECT_LT(img.white_fraction(), 0.8) << "blank page";
  EXPECT_GT(img.distinct_colours(), 1000u);
  // Both maps carry the colour bar, whose 1 m/s steps are 9 px high (about 270 pixels of one
  // colour): the Cat 5 steps, which no wind of this run reaches, come from the bars alone.
  for (const float v : {72.5f, 79.5f})
    EXPECT_GT(img.count_exact(rgb(windmap::wind_colour(v))), 2u * 200) << v << " m/s";
  EXPECT_GT(img.count_exact(rgb(windmap::wind_colour(0.5f))), 120u);
  // Florida and its neighbours on the swath map: land, and the outlines around it.
  EXPECT_GT(img.count_exact(rgb(windmap::land)), 60000u);
  EXPECT_GT(img.count_near(rgb(windmap::outline), 24), 3000u);
  // The first fix's winds: its grid, 276 km out (330 px) around the centre, is on screen in the
  // colours of its cells.
  windmap::Fix first;
  first.h = mapping::testing::synthetic_wind(18.0f, 5.0f);
  first.lat0 = 20.8f;
  first.lon0 = 86.1f;
  windmap::compute_fix(first);
  std::set<std::uint32_t> cell_colours;
  for (const auto& p : first.grid.p) {
    const windmap::Rgb c = windmap::step_colour(p.vel);
    cell_colours.insert(std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
  }
  std::size_t cells = 0;
  for (std::size_t i = 0; i < img.rgba.size(); i += 4)
    cells += cell_colours.count(std::uint32_t{img.rgba[i]} << 16 |
                                std::uint32_t{img.rgba[i + 1]} << 8 | img.rgba[i + 2]);
  EXPECT_GT(cells, 150000u);
}

TEST(WindmapPage, SaysSoWhenAMapIsMissing) {
  if (!browser::find_chromium()) GTEST_SKIP() << "no Chromium here (.ci/prereqs installs it)";
  ttext::ScratchDir dir("windmap_page_missing");
  const fs::path maps = mapped_run(dir);
  fs::remove(maps / "fix_0830_11.svg");

  const browser::PageLoad load = browser::load_page(maps / "index.html");
  ASSERT_TRUE(load.ok) << load.failure;
  ASSERT_EQ(load.errors.size(), 1u) << errors_text(load);
  EXPECT_EQ(load.errors[0].kind, browser::PageError::Kind::resource);
  EXPECT_NE(load.errors[0].source.find("fix_0830_11.svg"), std::string::npos) << load.errors[0];
  EXPECT_NE(load.dom.find("data-maps=\"missing 1\""), std::string::npos);
  EXPECT_NE(load.dom.find("1 map image(s) could not be loaded: fix_0830_11.svg"),
            std::string::npos);
}

}  // namespace
