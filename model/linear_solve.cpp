// Dense linear solver: Gauss-Jordan inversion with full pivoting, and the solve built on it.
// Matrices are stored by columns; A(i, j) below is element (i, j), both 1-based.
#include <cmath>

#include "model/parts.hpp"

namespace model {

void invert(float* a, int n, float& d, int* l, int* m) {
  auto A = [a, n](int i, int j) -> float& { return a[(i - 1) + (j - 1) * n]; };
  d = 1.0f;
  for (int k = 1; k <= n; ++k) {
    // Pivot: the largest magnitude in the lower-right block, first met column by column.
    l[k - 1] = k;
    m[k - 1] = k;
    float biga = A(k, k);
    for (int j = k; j <= n; ++j)
      for (int i = k; i <= n; ++i)
        if (std::fabs(biga) < std::fabs(A(i, j))) {
          biga = A(i, j);
          l[k - 1] = i;
          m[k - 1] = j;
        }
    // Bring the pivot to (k, k); each interchange negates the values that leave row/column k,
    // which keeps the sign of the determinant right.
    if (const int i = l[k - 1]; i > k)
      for (int c = 1; c <= n; ++c) {
        const float hold = -A(k, c);
        A(k, c) = A(i, c);
        A(i, c) = hold;
      }
    if (const int j = m[k - 1]; j > k)
      for (int r = 1; r <= n; ++r) {
        const float hold = -A(r, k);
        A(r, k) = A(r, j);
        A(r, j) = hold;
      }
    if (biga == 0.0f) {
      d = 0.0f;
      return;
    }
    for (int i = 1; i <= n; ++i)
      if (i != k) A(i, k) = A(i, k) / (-biga);
    for (int i = 1; i <= n; ++i) {
      if (i == k) continue;
      const float hold = A(i, k);
      for (int j = 1; j <= n; ++j)
        if (j != k) A(i, j) = hold * A(k, j) + A(i, j);
    }
    for (int j = 1; j <= n; ++j)
      if (j != k) A(k, j) = A(k, j) / biga;
    d = d * biga;
    A(k, k) = 1.0f / biga;
  }
  // Undo the interchanges in reverse order: row swaps become column swaps and vice versa.
  for (int k = n - 1; k >= 1; --k) {
    if (const int i = l[k - 1]; i > k)
      for (int r = 1; r <= n; ++r) {
        const float hold = A(r, k);
        A(r, k) = -A(r, i);
        A(r, i) = hold;
      }
    if (const int j = m[k - 1]; j > k)
      for (int c = 1; c <= n; ++c) {
        const float hold = A(k, c);
        A(k, c) = -A(j, c);
        A(j, c) = hold;
      }
  }
}

void solve(int n, const float* amat, float* temp, const float* b, float* a) {
  for (int i = 0; i < n * n; ++i) temp[i] = amat[i];
  float d = 0;
  int l[6];
  int m[6];
  invert(temp, n, d, l, m);
  for (int i = 0; i < n; ++i) {
    a[i] = 0.0f;
    for (int j = 0; j < n; ++j) a[i] = a[i] + temp[i + j * n] * b[j];
  }
}

}  // namespace model
