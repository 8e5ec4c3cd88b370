// Fuzz target: the harmonic wind file reader of the mapping programs, on a whole file.
//
// The input is written to a file and read with legacy::read_harmonic_wind. The reader must
// either fill the harmonic wind (with a positive normal rmax) or fail with a Failure naming the
// file and a record, one visible line of bounded length; it must never crash, hang or read out
// of bounds. What it filled, written back as a harmonic wind file in free format (one record per
// statement, as the model writes it) and read again, must be bit-identical.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/check.hpp"
#include "legacy/harmonic_file.hpp"

namespace {

using recordio::Out;

bool same(const mapping::HarmonicWind& a, const mapping::HarmonicWind& b) {
  auto eq = [](const auto& x, const auto& y) {
    for (std::size_t k = 0; k < x.size(); ++k)
      if (!oracle::same_bits(x[k], y[k])) return false;
    return true;
  };
  return oracle::same_bits(a.rmax, b.rmax) && oracle::same_bits(a.c, b.c) &&
         oracle::same_bits(a.alat, b.alat) && oracle::same_bits(a.dp, b.dp) &&
         oracle::same_bits(a.vmax, b.vmax) && eq(a.uu, b.uu) && eq(a.vv, b.vv) && eq(a.uc, b.uc) &&
         eq(a.us, b.us) && eq(a.vc, b.vc) && eq(a.vs, b.vs) && eq(a.uc2, b.uc2) &&
         eq(a.us2, b.us2) && eq(a.vc2, b.vc2) && eq(a.vs2, b.vs2);
}

std::string write_back(const mapping::HarmonicWind& h) {
  constexpr int jj = model::grid_points;
  std::string s;
  auto rec = [&](std::initializer_list<Out> items) {
    recordio::render_free(s, {items.begin(), items.size()});
  };
  rec({h.rmax, h.c, h.alat, h.dp, h.vmax});
  for (std::int32_t j = 1; j <= jj; ++j) rec({j, h.uu[j], h.vv[j]});
  for (std::int32_t j = 2; j <= jj; ++j) rec({j, h.uc[j], h.us[j], h.vc[j], h.vs[j]});
  for (std::int32_t j = 2; j <= jj; ++j) rec({j, h.uc2[j], h.us2[j], h.vc2[j], h.vs2[j]});
  return s;
}

// Reads `name`; true if it read, false on a Failure that names the file.
bool read(std::string_view name, mapping::HarmonicWind& h) {
  feed::Console con(nullptr, 0);
  recordio::Units u("fuzz", con.in(), con.out());
  try {
    legacy::read_harmonic_wind(u, name, h);
  } catch (const recordio::Failure& f) {
    check::visible_line(f.what());
    const std::string want = std::string(name) + ", record ";
    if (std::string_view(f.what()).substr(0, want.size()) != want)
      feed::broken("failure '" + std::string(f.what()) + "' does not name the file and a record");
    return false;
  }
  if (!(h.rmax > 0.0f) || !std::isnormal(h.rmax))
    feed::broken("a harmonic wind file with rmax " + std::to_string(h.rmax) + " was accepted");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool in_scratch = chdir(feed::scratch_dir().c_str()) == 0;
  if (!in_scratch) std::abort();
  feed::write_file("Cyclar_0824_12.in", data, size);
  auto h = std::make_unique<mapping::HarmonicWind>();
  if (!read("Cyclar_0824_12.in", *h)) return 0;
  const std::string back = write_back(*h);
  feed::write_file("again.in", reinterpret_cast<const std::uint8_t*>(back.data()), back.size());
  auto h2 = std::make_unique<mapping::HarmonicWind>();
  if (!read("again.in", *h2))
    feed::broken("a harmonic wind file written back in free format does not read:\n" + back);
  if (!same(*h, *h2))
    feed::broken("a harmonic wind file written back in free format reads different values");
  return 0;
}
