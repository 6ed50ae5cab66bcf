// Axis-aligned bounding boxes: grown by boxes and points, scaled and transformed.
#pragma once

#include "scene/VectorTypes.h"

namespace kv::scene {

struct TAABB {
  TAffineVector min, max;
};

// Per component: min the smaller, max the larger of the two boxes.
void AddAABB(TAABB& box, const TAABB& other);
void AABBIncludePoint(TAABB& box, const TAffineVector& point);
// The box centred on the origin that reaches |extent| on each axis.
void SetAABB(TAABB& box, const TVector& extent);
void AABBScale(TAABB& box, const TAffineVector& factors);
// The box around the eight transformed corners.
void AABBTransform(TAABB& box, const TMatrix& matrix);

}  // namespace kv::scene
