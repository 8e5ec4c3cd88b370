// The browser harness must tell a good page from a bad one: the screenshot shows what an image
// on the page draws, and the page errors name a missing image, an uncaught exception and
// console.error, while a clean page (even one that logs) has none.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/browser/chromium.hpp"
#include "tests/browser/png.hpp"

namespace {

namespace fs = std::filesystem;

// ---- PNG files written by hand ----------------------------------------------------------------

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  put32(out,
        static_cast<std::uint32_t>(crc32(0, &out[start], static_cast<uInt>(out.size() - start))));
}

int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit image whose row y is filtered with filter type y % 5, its data split over two IDAT
// chunks as Chromium writes them.
std::vector<std::uint8_t> make_png(int width, int height, int colour_type, int channels,
                                   const std::vector<std::uint8_t>& samples,
                                   const std::vector<std::uint8_t>& palette = {},
                                   const std::vector<std::uint8_t>& transparency = {}) {
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = &samples[y * stride];
    const std::uint8_t* up = y > 0 ? row - stride : nullptr;
    raw.push_back(static_cast<std::uint8_t>(y % 5));
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= static_cast<std::size_t>(channels) ? up[i - channels] : 0;
      const int pred = std::vector<int>{0, a, b, (a + b) / 2, paeth(a, b, c)}[y % 5];
      raw.push_back(static_cast<std::uint8_t>(row[i] - pred));
    }
  }
  std::vector<std::uint8_t> z(compressBound(static_cast<uLong>(raw.size())));
  uLongf zlen = static_cast<uLongf>(z.size());
  compress(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()));
  z.resize(zlen);

  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(colour_type), 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  if (!palette.empty()) chunk(out, "PLTE", palette);
  if (!transparency.empty()) chunk(out, "tRNS", transparency);
  chunk(out, "IDAT", {z.begin(), z.begin() + z.size() / 2});
  chunk(out, "IDAT", {z.begin() + z.size() / 2, z.end()});
  chunk(out, "IEND", {});
  return out;
}

TEST(Png, DecodesEveryColourTypeAndRowFilter) {
  const int w = 7, h = 10;  // each filter on two rows
  const std::vector<std::uint8_t> palette{10, 20, 30, 200, 100, 0, 255, 255, 255, 0, 0, 0};
  const std::vector<std::uint8_t> transparency{0, 128};  // entries 2 and 3 stay opaque

  struct Case {
    int colour_type, channels;
  };
  for (const Case c : {Case{2, 3}, Case{6, 4}, Case{3, 1}, Case{0, 1}, Case{4, 2}}) {
    SCOPED_TRACE("colour type " + std::to_string(c.colour_type));
    // Busy samples, so that every predictor matters and sums wrap; in the lower half only
    // multiples of 64, so that Paeth's neighbours often tie and its order of preference shows.
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(w) * h * c.channels);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      samples[i] = static_cast<std::uint8_t>(seed >> 16);
      if (i >= samples.size() / 2) samples[i] &= 0xC0;
      if (c.colour_type == 3) samples[i] %= 4;
    }
    const auto file = c.colour_type == 3 ? make_png(w, h, 3, 1, samples, palette, transparency)
                                         : make_png(w, h, c.colour_type, c.channels, samples);
    const png::Image img = png::decode(file);
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    for (int i = 0; i < w * h; ++i) {
      const std::uint8_t* s = &samples[i * c.channels];
      std::vector<int> want;
      switch (c.colour_type) {
        case 2: want = {s[0], s[1], s[2], 255}; break;
        case 6: want = {s[0], s[1], s[2], s[3]}; break;
        case 3:
          want = {palette[3 * s[0]], palette[3 * s[0] + 1], palette[3 * s[0] + 2],
                  s[0] < 2 ? transparency[s[0]] : 255};
          break;
        case 0: want = {s[0], s[0], s[0], 255}; break;
        case 4: want = {s[0], s[0], s[0], s[1]}; break;
      }
      const std::vector<int> got(img.rgba.begin() + 4 * i, img.rgba.begin() + 4 * i + 4);
      ASSERT_EQ(got, want) << "pixel " << i % w << ", " << i / w;
    }
  }

  const auto good = make_png(w, h, 2, 3, std::vector<std::uint8_t>(w * h * 3, 7));
  auto deep = good, interlaced = good;
  deep[8 + 8 + 8] = 16;        // bit depth in IHDR
  interlaced[8 + 8 + 12] = 1;  // interlace method in IHDR
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> bad{
      {"not a PNG", {'<', 's', 'v', 'g', '>', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"cut in the middle of the data", {good.begin(), good.begin() + good.size() / 2}},
      {"cut before IEND", {good.begin(), good.end() - 12}},
      {"16-bit samples", deep},
      {"interlaced", interlaced},
  };
  for (const auto& [what, bytes] : bad)
    EXPECT_THROW(png::decode(bytes), std::runtime_error) << what;
}

// ---- pages in the browser ---------------------------------------------------------------------

// A scratch directory holding the test pages.
struct PageDir : ttext::ScratchDir {
  PageDir() : ScratchDir("harness") {}
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path() / name, std::ios::binary) << text;
  }
};

TEST(Browser, TellsGoodPagesFromBadOnes) {
  if (!browser::find_chromium())
    GTEST_SKIP() << "no browser: install Debian's chromium or set CHROMIUM to its path";

  const png::Rgb fill{0x1e, 0x90, 0xc8};
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="80">)"
                          R"(<rect width="100" height="80" fill="#1e90c8"/></svg>)";
  const std::string head = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>)"
                           R"(<body style="margin:0;background:#fff">)"
                           R"(<img src="swath.svg" width="100" height="80" alt="swath">)";
  using Kind = browser::PageError::Kind;
  struct Case {
    const char* name;
    std::string body;  // after the image
    bool svg_present;
    std::optional<Kind> error;  // the one error expected, or none at all
    const char* error_text;
  };
  const std::vector<Case> cases{
      {"good page", R"(<script>document.body.dataset.ready = "yes";</script>)", true, {}, ""},
      {"page that logs and warns",
       R"(<script>console.log("drawn"); console.info("i"); console.warn("w");</script>)",
       true,
       {},
       ""},
      {"image file missing", "", false, Kind::resource, "ERR_FILE_NOT_FOUND"},
      {"script throws", R"(<script>throw new Error("no fixes to draw");</script>)", true,
       Kind::exception, "Uncaught Error: no fixes to draw"},
      {"console.error", R"(<script>console.error("bad fix", 7);</script>)", true, Kind::console,
       "bad fix 7"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageDir dir;
    dir.write("index.html", head + c.body + "</body></html>\n");
    if (c.svg_present) dir.write("swath.svg", svg);

    const browser::PageLoad page = browser::load_page(dir.path() / "index.html");
    ASSERT_TRUE(page.ok) << page.failure << "\n" << page.log;
    if (c.error) {
      ASSERT_EQ(page.errors.size(), 1u) << ::testing::PrintToString(page.errors);
      EXPECT_EQ(page.errors[0].kind, *c.error) << page.errors[0];
      EXPECT_NE(page.errors[0].text.find(c.error_text), std::string::npos) << page.errors[0];
      EXPECT_NE(page.errors[0].source.find(c.svg_present ? "index.html" : "swath.svg"),
                std::string::npos)
          << page.errors[0];
    } else {
      EXPECT_TRUE(page.errors.empty()) << ::testing::PrintToString(page.errors);
    }
    EXPECT_NE(page.dom.find(R"(<img src="swath.svg")"), std::string::npos) << page.dom;
    if (c.body.find("dataset.ready") != std::string::npos) {
      EXPECT_NE(page.dom.find(R"(data-ready="yes")"), std::string::npos) << page.dom;
    }

    if (c.error && *c.error != Kind::resource) continue;  // the picture is the same as the good one
    const fs::path shot = dir.path() / "shot.png";
    const browser::ScreenshotResult r =
        browser::screenshot(dir.path() / "index.html", shot, 320, 240);
    ASSERT_TRUE(r.ok) << r.failure << "\n" << r.log;
    const png::Image img = png::read(shot);
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 240);
    if (c.svg_present) {
      // The image's area in exactly its colour, everything else the page's white.
      EXPECT_EQ(img.count_exact(fill), 100u * 80u);
      EXPECT_EQ(img.at(0, 0), fill);
      EXPECT_EQ(img.at(99, 79), fill);
      EXPECT_EQ(img.at(100, 79), (png::Rgb{255, 255, 255}));
      EXPECT_EQ(img.distinct_colours(), 2u);
      EXPECT_DOUBLE_EQ(img.white_fraction(), 1.0 - 100.0 * 80.0 / (320.0 * 240.0));
    } else {
      EXPECT_EQ(img.count_near(fill, 16), 0u);
    }
  }
}

}  // namespace
