// Coefficients by the natural-end tridiagonal system, solved by its Cholesky factorisation.
#include "scene/Spline.h"

#include <cmath>

namespace kv::scene {

TCubicSpline::TCubicSpline(const float* x, const float* y, const float* z, const float* w,
                           int count)
    : matX_(Build(x, count)),
      matY_(Build(y, count)),
      matZ_(Build(z, count)),
      matW_(Build(w, count)),
      nbPoints_(count > 0 ? count : 0) {}

// A null array or a count of zero or less gives an empty table, which Evaluate turns into 0 for
// every parameter.
TCubicSpline::TTable TCubicSpline::Build(const float* p, int n) {
  if (!p || n <= 0) return {};
  // One point: a constant, which a cubic row holds as well.
  if (n == 1) return {{0, 0, 0, p[0]}};
  // d receives the slope at each point. r is the right-hand side of the slope system: three times
  // the chord across each interior point's neighbours, and across the single segment at each end.
  std::vector<float> r(n), l(n), s(n), yv(n), d(n);
  r[0] = 3 * (p[1] - p[0]);
  r[n - 1] = 3 * (p[n - 1] - p[n - 2]);
  for (int i = 1; i < n - 1; ++i) r[i] = 3 * (p[i + 1] - p[i - 1]);
  // Diagonal (2, 4, ..., 4, 2), ones beside it.
  l[0] = 1.4142135f;
  s[0] = 0.70710677f;
  // Cholesky factor of the tridiagonal matrix. l is its diagonal and s its only subdiagonal, with
  // l[i] = sqrt(4 - s[i-1]²) and s[i] = 1/l[i].
  for (int i = 1; i < n - 1; ++i) {
    l[i] = std::sqrt(4 - s[i - 1] * s[i - 1]);
    s[i] = 1 / l[i];
  }
  l[n - 1] = std::sqrt(2 - s[n - 2] * s[n - 2]);
  // Forward substitution solves L yv = r, then the backward pass solves Lᵀ d = yv.
  yv[0] = r[0] / l[0];
  for (int i = 1; i < n; ++i) yv[i] = (r[i] - yv[i - 1] * s[i - 1]) / l[i];
  d[n - 1] = yv[n - 1] / l[n - 1];
  for (int i = n - 2; i >= 0; --i) d[i] = (yv[i] - d[i + 1] * s[i]) / l[i];
  TTable table(n - 1);
  for (int i = 0; i < n - 1; ++i) {
    const float a = p[i], b = d[i];
    const float c = 3 * (p[i + 1] - p[i]) - 2 * d[i] - d[i + 1];
    const float dd = -2 * (p[i + 1] - p[i]) + d[i] + d[i + 1];
    const float fi = static_cast<float>(i);
    // The local cubic a + b u + c u² + dd u³, with u = t - i, is expanded in t. For i = 2 the t²
    // coefficient is c - 6 dd.
    table[i] = {dd, c - 3 * fi * dd, b - 2 * fi * c + 3 * fi * fi * dd,
                a - fi * b + fi * fi * c - fi * fi * fi * dd};
  }
  return table;
}

float TCubicSpline::Evaluate(const TTable& table, float t) const {
  if (table.empty()) return 0;
  const int last = nbPoints_ - 1;
  int i;
  if (t < 0)
    i = 0;
  else if (t <= static_cast<float>(last))
    i = static_cast<int>(t);
  else
    i = last;  // also NaN
  // This clamp sends parameters past the end to the final segment. With one point, last is 0, so i
  // drops to -1 and then to row 0.
  if (i >= last) i = last - 1;
  if (i < 0) i = 0;
  const std::array<float, 4>& c = table[static_cast<std::size_t>(i)];
  return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
}

void TCubicSpline::SplineXYZ(float t, float& x, float& y, float& z) const {
  x = Evaluate(matX_, t);
  y = Evaluate(matY_, t);
  z = Evaluate(matZ_, t);
}

}  // namespace kv::scene
