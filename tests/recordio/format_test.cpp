// Smoke tests of formatted and free-format rendering.
#include <gtest/gtest.h>

#include "recordio/recordio.hpp"

namespace {

using recordio::Format;
using recordio::Out;

std::string render(const Format& f, std::initializer_list<Out> items) {
  std::string s;
  recordio::render_formatted(s, f, std::span<const Out>(items.begin(), items.size()));
  return s;
}

TEST(FormatSmoke, VortexRow) {
  static constexpr Format f{"(I5,E10.3,3F7.1,2E10.3,4(E10.3,F7.1))"};
  static_assert(f.descriptors() == 15);
  EXPECT_EQ(render(Format{"(I5,E10.3,F7.1)"}, {7, 12.3f, 9.87f}), "    7 0.123E+02    9.9\n");
}

TEST(FormatSmoke, FreeOutput) {
  std::string s;
  const Out items[] = {5.0f, 920824.0f, 0.00004f, 1.5e-7f, 3, "ab"};
  recordio::render_free(s, items);
  EXPECT_EQ(s, " 5.0 920824.0 0.00004 1.5E-07 3ab\n");
}

}  // namespace
