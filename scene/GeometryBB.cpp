// Box arithmetic, component by component.
#include "scene/GeometryBB.h"

#include <cmath>

#include "scene/VectorGeometry.h"

namespace kv::scene {

void AddAABB(TAABB& box, const TAABB& other) {
  for (int k = 0; k < 3; ++k) {
    if (other.min[k] < box.min[k]) box.min[k] = other.min[k];
    if (other.max[k] > box.max[k]) box.max[k] = other.max[k];
  }
}

void AABBIncludePoint(TAABB& box, const TAffineVector& point) {
  for (int k = 0; k < 3; ++k) {
    if (point[k] < box.min[k]) box.min[k] = point[k];
    if (point[k] > box.max[k]) box.max[k] = point[k];
  }
}

// Taking the absolute value keeps min at or below max whatever the signs: extent (-2, 3, 0) gives
// min (-2, -3, 0) and max (2, 3, 0).
void SetAABB(TAABB& box, const TVector& extent) {
  box.max = {std::fabs(extent.X), std::fabs(extent.Y), std::fabs(extent.Z)};
  box.min = {-box.max.X, -box.max.Y, -box.max.Z};
}

void AABBScale(TAABB& box, const TAffineVector& factors) {
  ScaleAffineVectorByVector(box.min, factors);
  ScaleAffineVectorByVector(box.max, factors);
}

void AABBTransform(TAABB& box, const TMatrix& matrix) {
  // The old bounds are copied first because the first corner overwrites the box while the seven
  // later corners are still built from them.
  const TAffineVector lo = box.min, hi = box.max;
  for (int corner = 0; corner < 8; ++corner) {
    // Bit 0 of corner picks X, bit 1 picks Y and bit 2 picks Z from hi or lo, so corner 5 is
    // (hi.X, lo.Y, hi.Z).
    const TAffineVector p{corner & 1 ? hi.X : lo.X, corner & 2 ? hi.Y : lo.Y,
                          corner & 4 ? hi.Z : lo.Z};
    TAffineVector q;
    AffineVectorTransform(p, matrix, q);
    // The first transformed corner restarts the box, so none of the untransformed extent is kept.
    if (corner == 0) {
      box.min = box.max = q;
    } else {
      AABBIncludePoint(box, q);
    }
  }
}

}  // namespace kv::scene
