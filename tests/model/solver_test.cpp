// Dense linear solver: pivot order, interchange signs, singular matrices, and random systems
// against an independent double-precision determinant and the identity.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "model/parts.hpp"

namespace {

// Builds a column-major matrix from rows.
std::vector<float> by_columns(std::initializer_list<std::initializer_list<float>> rows) {
  const int n = static_cast<int>(rows.size());
  std::vector<float> a(n * n);
  int i = 0;
  for (const auto& row : rows) {
    int j = 0;
    for (float v : row) a[i + j++ * n] = v;
    ++i;
  }
  return a;
}

struct Inverted {
  std::vector<float> a;
  float d;
  int l[6], m[6];
};

Inverted invert(std::vector<float> a) {
  Inverted r{std::move(a), 0, {}, {}};
  model::invert(r.a.data(), static_cast<int>(std::lround(std::sqrt(r.a.size()))), r.d, r.l, r.m);
  return r;
}

TEST(Minv, OrderOne) {
  Inverted r = invert({4.0f});
  EXPECT_EQ(r.d, 4.0f);
  EXPECT_EQ(r.a[0], 0.25f);
  float temp[1], a[1];
  const float amat[1] = {8.0f}, b[1] = {3.0f};
  model::solve(1, amat, temp, b, a);
  EXPECT_EQ(a[0], (1.0f / 8.0f) * 3.0f);
}

TEST(Minv, IdentityKeepsDiagonalPivots) {
  for (int n = 1; n <= 6; ++n) {
    std::vector<float> id(n * n, 0.0f);
    for (int k = 0; k < n; ++k) id[k + k * n] = 1.0f;
    Inverted r = invert(id);
    EXPECT_EQ(r.d, 1.0f);
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(r.l[k], k + 1);
      EXPECT_EQ(r.m[k], k + 1);
    }
    for (int k = 0; k < n * n; ++k) EXPECT_EQ(r.a[k], id[k]);
    std::vector<float> temp(n * n), b(n), a(n);
    for (int k = 0; k < n; ++k) b[k] = 1.5f * (k + 1);
    model::solve(n, id.data(), temp.data(), b.data(), a.data());
    for (int k = 0; k < n; ++k) EXPECT_EQ(a[k], b[k]);
  }
}

TEST(Minv, PivotOrderAndSigns) {
  // The exchange matrix: determinant -1, its own inverse (diagonal may be negative zeros).
  Inverted swap = invert(by_columns({{0, 1}, {1, 0}}));
  EXPECT_EQ(swap.d, -1.0f);
  const std::vector<float> expect = by_columns({{0, 1}, {1, 0}});
  for (int k = 0; k < 4; ++k) EXPECT_EQ(swap.a[k], expect[k]) << k;  // -0 == 0

  // Equal magnitudes: the element met first in the column-by-column scan wins, (2, 1) not (1, 2).
  Inverted tie = invert(by_columns({{1, 3}, {3, 1}}));
  EXPECT_EQ(tie.l[0], 2);
  EXPECT_EQ(tie.m[0], 1);
  EXPECT_FLOAT_EQ(tie.d, -8.0f);
  const std::vector<float> inv = by_columns({{-1.0f / 8, 3.0f / 8}, {3.0f / 8, -1.0f / 8}});
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(tie.a[k], inv[k]) << k;

  // A strictly larger element in row 1, column 2 is taken.
  Inverted off = invert(by_columns({{1, 5}, {2, 1}}));
  EXPECT_EQ(off.l[0], 1);
  EXPECT_EQ(off.m[0], 2);
  EXPECT_FLOAT_EQ(off.d, 1.0f - 10.0f);
}

TEST(Minv, SingularMatrices) {
  // Rank one: the first step takes 4 at (2, 2), the second finds only zero.
  Inverted r = invert(by_columns({{1, 2}, {2, 4}}));
  EXPECT_EQ(r.d, 0.0f);
  EXPECT_EQ(r.l[0], 2);
  EXPECT_EQ(r.m[0], 2);

  // All zero: returns at the first step with the matrix unchanged; solve yields zeros.
  Inverted z = invert(std::vector<float>(9, 0.0f));
  EXPECT_EQ(z.d, 0.0f);
  for (float v : z.a) EXPECT_EQ(v, 0.0f);
  const std::vector<float> zero(9, 0.0f);
  float temp[9], a[3] = {7, 7, 7};
  const float b[3] = {1, 2, 3};
  model::solve(3, zero.data(), temp, b, a);
  for (float v : a) EXPECT_EQ(v, 0.0f);
}

// Determinant by Gaussian elimination with partial pivoting in double precision.
double determinant(const std::vector<float>& a, int n) {
  std::vector<double> m(a.begin(), a.end());
  double d = 1;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(m[i + k * n]) > std::fabs(m[p + k * n])) p = i;
    if (p != k) {
      for (int j = 0; j < n; ++j) std::swap(m[k + j * n], m[p + j * n]);
      d = -d;
    }
    d *= m[k + k * n];
    for (int i = k + 1; i < n; ++i) {
      const double q = m[i + k * n] / m[k + k * n];
      for (int j = k; j < n; ++j) m[i + j * n] -= q * m[k + j * n];
    }
  }
  return d;
}

TEST(Minv, RandomMatricesAgainstDeterminantAndIdentity) {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
  for (int n = 1; n <= 6; ++n) {
    for (int trial = 0; trial < 20; ++trial) {
      SCOPED_TRACE(testing::Message() << "order " << n << " trial " << trial);
      std::vector<float> amat(n * n);
      for (float& v : amat) v = dist(gen);
      const double det = determinant(amat, n);
      if (std::fabs(det) < 1.0) continue;  // keep to well-conditioned cases
      std::vector<float> temp(n * n), b(n), x(n);
      for (float& v : b) v = dist(gen);
      model::solve(n, amat.data(), temp.data(), b.data(), x.data());
      Inverted r = invert(amat);
      EXPECT_NEAR(r.d, det, 1e-4 * std::fabs(det));
      for (int k = 0; k < n * n; ++k) EXPECT_EQ(r.a[k], temp[k]);  // solve uses the same inverse
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          double s = 0;
          for (int k = 0; k < n; ++k) s += double(temp[i + k * n]) * amat[k + j * n];
          EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 2e-4) << i << "," << j;
        }
      for (int i = 0; i < n; ++i) {  // residual of the solution
        double s = 0;
        for (int k = 0; k < n; ++k) s += double(amat[i + k * n]) * x[k];
        EXPECT_NEAR(s, b[i], 2e-3 * (1 + std::fabs(b[i])));
      }
    }
  }
}

}  // namespace
