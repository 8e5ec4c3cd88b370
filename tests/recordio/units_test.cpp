// Smoke tests of units and statements.
#include <gtest/gtest.h>

#include <cstdio>

#include "recordio/recordio.hpp"

namespace {

TEST(UnitsSmoke, ReadFreeFromConsole) {
  char data[] = "1.5, 2\n\n 3\n";
  std::FILE* in = fmemopen(data, sizeof data - 1, "r");
  float a = 0;
  std::int32_t b = 0, c = 0;
  int rc = recordio::run_program("t", [&](recordio::Units& u) { recordio::read_free(u, 5, {a, b, c}); }, in,
                                 stdout);
  std::fclose(in);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(a, 1.5f);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
}

}  // namespace
