// Cubic spline through points: the smooth paths of the node collections (line and path
// objects). Point i sits at parameter i; outside 0..count-1 the end segments extrapolate.
#pragma once

#include <array>
#include <vector>

namespace kv::scene {

class TCubicSpline {
 public:
  // Each array holds count values or is nil (that coordinate then evaluates as 0). One point
  // gives that point for every parameter; none gives 0.
  TCubicSpline(const float* x, const float* y, const float* z, const float* w, int count);

  void SplineXYZ(float t, float& x, float& y, float& z) const;
  int NbPoints() const { return nbPoints_; }

 private:
  // Per segment, the cubic in the global parameter: ((c0 t + c1) t + c2) t + c3.
  using TTable = std::vector<std::array<float, 4>>;
  static TTable Build(const float* p, int count);
  float Evaluate(const TTable& table, float t) const;

  TTable matX_, matY_, matZ_, matW_;
  int nbPoints_;
};

}  // namespace kv::scene
