// Reading a PNG file into RGBA pixels, and the few pixel counts that checks on a page's screenshot
// need. Handles 8-bit non-interlaced images of every colour type (grey, RGB, palette, grey with
// alpha, RGBA) and all five row filters; anything else is refused with std::runtime_error.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace png {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ')';
  }
};

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // row by row from the top, 4 bytes a pixel

  Rgb at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
      throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                              ") outside a " + std::to_string(width) + " x " +
                              std::to_string(height) + " image");
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }

  std::size_t pixels() const { return rgba.size() / 4; }

  // Pixels whose every channel is within `tolerance` of `c` (alpha is not looked at).
  std::size_t count_near(Rgb c, int tolerance) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      if (std::abs(rgba[i] - c.r) <= tolerance && std::abs(rgba[i + 1] - c.g) <= tolerance &&
          std::abs(rgba[i + 2] - c.b) <= tolerance)
        ++n;
    return n;
  }

  std::size_t count_exact(Rgb c) const { return count_near(c, 0); }

  std::size_t distinct_colours() const {
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      seen.insert(std::uint32_t{rgba[i]} << 16 | std::uint32_t{rgba[i + 1]} << 8 | rgba[i + 2]);
    return seen.size();
  }

  double white_fraction() const {
    return pixels() == 0 ? 0.0 : static_cast<double>(count_exact({255, 255, 255})) / pixels();
  }
};

namespace detail {

[[noreturn]] inline void fail(const std::string& what) { throw std::runtime_error("png: " + what); }

inline std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

inline std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

inline std::vector<std::uint8_t> inflate_all(const std::vector<std::uint8_t>& in,
                                             std::size_t expected) {
  std::vector<std::uint8_t> out(expected);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) fail("cannot start zlib");
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const std::size_t got = z.total_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END) fail("image data is corrupt or truncated");
  if (got != expected)
    fail("image data holds " + std::to_string(got) + " bytes, not " + std::to_string(expected));
  return out;
}

}  // namespace detail

// Decodes PNG bytes held in memory.
inline Image decode(const std::vector<std::uint8_t>& file) {
  using detail::fail;
  static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P',  'N',  'G',
                                                         '\r', '\n', 0x1a, '\n'};
  if (file.size() < 8 || !std::equal(signature.begin(), signature.end(), file.begin()))
    fail("not a PNG file");

  int width = 0, height = 0, colour_type = -1;
  std::vector<std::uint8_t> palette, alpha_of_index, data;
  bool ended = false;
  for (std::size_t pos = 8; !ended;) {
    if (file.size() - pos < 12) fail("truncated chunk");
    const std::uint32_t len = detail::be32(&file[pos]);
    const std::string type(file.begin() + pos + 4, file.begin() + pos + 8);
    if (len > file.size() - pos - 12) fail("truncated " + type + " chunk");
    const std::uint8_t* body = &file[pos + 8];
    if (type == "IHDR") {
      if (len != 13) fail("bad IHDR length");
      width = static_cast<int>(detail::be32(body));
      height = static_cast<int>(detail::be32(body + 4));
      const int depth = body[8];
      colour_type = body[9];
      if (width <= 0 || height <= 0 || width > (1 << 15) || height > (1 << 15) ||
          std::int64_t{width} * height > (1 << 26))
        fail("unsupported image size");
      if (depth != 8) fail("bit depth " + std::to_string(depth) + " not supported");
      if (colour_type != 0 && colour_type != 2 && colour_type != 3 && colour_type != 4 &&
          colour_type != 6)
        fail("bad colour type " + std::to_string(colour_type));
      if (body[10] != 0 || body[11] != 0) fail("unknown compression or filter method");
      if (body[12] != 0) fail("interlaced images not supported");
    } else if (type == "PLTE") {
      if (len % 3 != 0 || len == 0 || len > 768) fail("bad palette");
      palette.assign(body, body + len);
    } else if (type == "tRNS") {
      alpha_of_index.assign(body, body + len);
    } else if (type == "IDAT") {
      data.insert(data.end(), body, body + len);
    } else if (type == "IEND") {
      ended = true;
    }
    if (pos == 8 && type != "IHDR") fail("first chunk is not IHDR");
    pos += 12 + len;
  }
  if (colour_type == 3 && palette.empty()) fail("palette image without a palette");

  static constexpr int channels_of_type[7] = {1, 0, 3, 1, 2, 0, 4};
  const std::size_t bpp = channels_of_type[colour_type];
  const std::size_t stride = bpp * width;
  std::vector<std::uint8_t> raw = detail::inflate_all(data, (stride + 1) * height);

  // Undo the row filters in place: each byte becomes the sum of its filtered value and the
  // predictor from the already decoded bytes to its left (a), above (b) and above-left (c).
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = &raw[y * (stride + 1) + 1];
    const std::uint8_t* up = y > 0 ? row - (stride + 1) : nullptr;
    const int filter = row[-1];
    if (filter > 4)
      fail("bad filter type " + std::to_string(filter) + " in row " + std::to_string(y));
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= bpp ? up[i - bpp] : 0;
      const int pred = filter == 1   ? a
                       : filter == 2 ? b
                       : filter == 3 ? (a + b) / 2
                       : filter == 4 ? detail::paeth(a, b, c)
                                     : 0;
      row[i] = static_cast<std::uint8_t>(row[i] + pred);
    }
  }

  Image img{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = &raw[y * (stride + 1) + 1];
    std::uint8_t* d = &img.rgba[static_cast<std::size_t>(y) * width * 4];
    for (int x = 0; x < width; ++x, s += bpp, d += 4) {
      switch (colour_type) {
        case 0:
          d[0] = d[1] = d[2] = s[0];
          d[3] = 255;
          break;
        case 2:
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
          d[3] = 255;
          break;
        case 3: {
          const std::size_t k = s[0];
          if (3 * k + 2 >= palette.size())
            fail("palette index " + std::to_string(k) + " out of range");
          d[0] = palette[3 * k];
          d[1] = palette[3 * k + 1];
          d[2] = palette[3 * k + 2];
          d[3] = k < alpha_of_index.size() ? alpha_of_index[k] : 255;
          break;
        }
        case 4:
          d[0] = d[1] = d[2] = s[0];
          d[3] = s[1];
          break;
        default:
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
          d[3] = s[3];
          break;
      }
    }
  }
  return img;
}

inline Image read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("png: cannot open " + path.string());
  return decode(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace png
