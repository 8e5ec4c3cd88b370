// Fuzz target: the zip-code table reader of trackobs, zipwind and windmap, on a whole file.
//
// The input is written to "zip_code.txt" and read with legacy::read_zip_table (1470 records of
// (I5,2X,F10.7,2X,F9.7)). The read must either store, record by record, exactly what the fields
// hold (checked against an independent reader) or fail with a Failure naming the file and the
// first record that is missing or has a malformed field, in one visible line of bounded length.
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.hpp"
#include "legacy/track.hpp"

namespace {

constexpr recordio::Format zip_record{"(I5,2X,F10.7,2X,F9.7)"};
constexpr const char* kName = "zip_code.txt";

std::vector<check::Slot> slots(legacy::ZipTable& z, int k) {
  const recordio::In v[] = {z.zip[k], z.zlon[k], z.zlat[k]};
  std::vector<check::Slot> s;
  for (const recordio::In& i : v) s.push_back(check::slot(i));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool in_scratch = chdir(feed::scratch_dir().c_str()) == 0;
  if (!in_scratch) std::abort();
  feed::write_file(kName, data, size);
  const auto recs = check::records(std::string_view(reinterpret_cast<const char*>(data), size));

  feed::Console con(nullptr, 0);
  recordio::Units u("fuzz", con.in(), con.out());
  auto z = std::make_unique<legacy::ZipTable>();
  try {
    legacy::read_zip_table(u, *z, kName);
  } catch (const recordio::Failure& f) {
    auto scratch = std::make_unique<legacy::ZipTable>();
    for (int k = 0; k < legacy::nzip; ++k) {
      const auto s = slots(*scratch, k);
      const check::Expect x =
          check::formatted(zip_record, s, recs, static_cast<std::size_t>(k), false);
      if (!x.ok) {
        check::failure_names(f, kName, x.fail_record);
        return 0;
      }
    }
    feed::broken(std::string("a table of 1470 well-formed records failed: ") + f.what());
  }
  for (int k = 0; k < legacy::nzip; ++k) {
    const auto s = slots(*z, k);
    if (!check::formatted(zip_record, s, recs, static_cast<std::size_t>(k), true).ok)
      feed::broken("record " + std::to_string(k + 1) +
                   " of the table has a bad field but was read");
  }
  return 0;
}
