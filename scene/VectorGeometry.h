// The numeric floor of the scene graph: stateless routines on the types of VectorTypes.h.
//
// Conventions: inputs first; a result is either the return value or the last (out) argument;
// a routine named with a verb (Add..., Scale..., Normalize..., Negate...) works in place on its
// first argument. Angles are radians, except the angle-axis, Euler and degree helpers, which
// take degrees. Rotation sense, note well: CreateRotationMatrixX/Y/Z turn a row vector
// counter-clockwise about their axis, while CreateRotationMatrix and RotateVector turn it the
// other way for the same angle; the scene's angle setters are written against both.
// Division by a zero length is not guarded in the Normalize family, VectorAngleCosine and
// NormalizePlane: callers pass non-zero vectors.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "scene/VectorTypes.h"

namespace kv {

namespace vgdetail {
// Four floats as one value: the hot products are written once for all four lanes, in the
// operation order of the scalar formulas, so they give exactly the scalar results.
typedef float V4 __attribute__((vector_size(16)));
inline V4 Load(const TVector& v) {
  V4 r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}
inline void Store(TVector& v, V4 r) { std::memcpy(&v, &r, sizeof r); }
template <int A, int B, int C, int D>
inline V4 Shuffle(V4 x, V4 y) {
  return __builtin_shufflevector(x, y, A, B, C, D);
}
}  // namespace vgdetail

// Set at start-up from the processor's extended feature bits (the packed-float extension).
// The scalar routines are the reference; every routine gives the scalar results whatever the
// flag says.
bool Has3DNowSupport();

// --- construction and copying ---
TAffineVector AffineVectorMake(float x, float y, float z);
void AffineVectorMakeFromVector(const TVector& v, TAffineVector& out);
void SetAffineVector(TAffineVector& v, float x, float y, float z);
void MakeAffineVector(TAffineVector& v, float x, float y, float z);
void SetAffineVectorFromAffine(TAffineVector& v, const TAffineVector& src);
void SetAffineVectorFromVector(TAffineVector& v, const TVector& src);
void VectorMakeFromAffine(const TAffineVector& v, float w, TVector& out);
TVector VectorMake(float x, float y, float z, float w);
TVector PointMake(float x, float y, float z);
void PointMakeFromAffine(const TAffineVector& v, TVector& out);
void SetVector(TVector& v, float x, float y, float z, float w);
void SetVectorFromAffine(TVector& v, const TAffineVector& src, float w);
void SetVectorFromVector(TVector& v, const TVector& src);
void SetPointXYZ(TVector& v, float x, float y, float z);
void SetPointFromAffine(TVector& v, const TAffineVector& src);
void SetPointFromVector(TVector& v, const TVector& src);
void SetDirectionFromAffine(TVector& v, const TAffineVector& src);
void ZeroVector(TVector& v);
void SetDoubleVector(TDoubleVector& d, const TVector& v);
void SetDoubleMatrix(TDoubleMatrix& d, const TMatrix& m);

// --- arithmetic ---
void AffineVectorAdd(const TAffineVector& a, const TAffineVector& b, TAffineVector& out);
void VectorAdd(const TVector& a, const TVector& b, TVector& out);
void AddAffineVector(TAffineVector& a, const TAffineVector& b);
void AddVector(TVector& a, const TVector& b);
// dest[i] := src[i] + delta for i < count; dest may be src.
void AffineVectorArrayAdd(const TAffineVector* src, const TAffineVector& delta, int count,
                          TAffineVector* dest);
void AffineVectorSubtract(const TAffineVector& a, const TAffineVector& b, TAffineVector& out);
void AffineVectorSubtractTo(const TAffineVector& a, const TAffineVector& b, TAffineVector& out);
void AffineSubtractToDirection(const TAffineVector& a, const TAffineVector& b, TVector& out);
void VectorSubtract(const TVector& a, const TVector& b, TVector& out);
void VectorSubtractTo(const TVector& a, const TVector& b, TVector& out);
void VectorSubtractKeepW(const TVector& a, const TVector& b, TVector& out);
void SubtractAffineVector(TAffineVector& a, const TAffineVector& b);
void SubtractVector(TVector& a, const TVector& b);
void CombineAffineVector(TAffineVector& vr, const TAffineVector& v, const float& f);
void AffineVectorCombine(const TAffineVector& v1, const TAffineVector& v2, float f1, float f2,
                         TAffineVector& out);
void AffineVectorAddScaled(const TAffineVector& v1, const TAffineVector& v2, float f,
                           TAffineVector& out);
void VectorCombine(const TVector& v1, const TVector& v2, float f, TVector& out);
void AffineVectorNegate(const TAffineVector& v, TAffineVector& out);
void VectorNegate(const TVector& v, TVector& out);
void NegateAffineVector(TAffineVector& v);
void NegateVector(TVector& v);
void ScaleAffineVector(TAffineVector& v, float factor);
void ScaleVector(TVector& v, float factor);
void AffineVectorScale(const TAffineVector& v, float factor, TAffineVector& out);
void AffineVectorScaleTo(const TAffineVector& v, float factor, TAffineVector& out);
void VectorScale(const TVector& v, float factor, TVector& out);
void VectorScaleTo(const TVector& v, float factor, TVector& out);
void ScaleAffineVectorByVector(TAffineVector& v, const TAffineVector& factors);
void ScaleVectorByVector(TVector& v, const TVector& factors);
void ScaleFloatArray(float* values, int count, const float& factor);
void VectorAbs(const TVector& v, TVector& out);
void MaxVector(TVector& v, const TVector& a);

// --- products, lengths, comparisons ---
float AffineVectorDotProduct(const TAffineVector& a, const TAffineVector& b);
float VectorDotProduct3(const TVector& a, const TVector& b);
float VectorDotProduct4(const TVector& a, const TVector& b);
float PointProject(const TAffineVector& p, const TAffineVector& origin,
                   const TAffineVector& direction);
float PointProjectVector(const TVector& p, const TVector& origin, const TVector& direction);
void AffineVectorCrossProduct(const TAffineVector& a, const TAffineVector& b, TAffineVector& out);
void AffineVectorCrossProductTo(const TAffineVector& a, const TAffineVector& b, TAffineVector& out);
void VectorCrossProductAffine(const TAffineVector& a, const TAffineVector& b, TAffineVector& out);
void VectorCrossProduct(const TVector& a, const TVector& b, TVector& out);
void VectorCrossProductTo(const TVector& a, const TVector& b, TVector& out);
float AffineVectorLength(const TAffineVector& v);
float VectorLength(const TVector& v);
float Length2D(float x, float y);
float AffineVectorNorm(const TAffineVector& v);
float VectorNorm(const TVector& v);
void NormalizeAffineVector(TAffineVector& v);
void AffineVectorNormalize(const TAffineVector& v, TAffineVector& out);
void NormalizeAffineVectorArray(TAffineVector* list, int count);
void NormalizeVector(TVector& v);  // X, Y, Z scaled to unit length, W := 0
void VectorNormalize(const TVector& v, TVector& out);
float RSqrt(float x);
float VectorAngleCosine(const TAffineVector& a, const TAffineVector& b);
bool AffineVectorEquals(const TAffineVector& a, const TAffineVector& b);  // bit-identical
bool VectorEquals3(const TVector& a, const TVector& b);                   // X, Y, Z bit-identical
bool VectorEquals(const TVector& a, const TVector& b);                    // +0 and -0 differ
bool AffineVectorIsNull(const TAffineVector& v);                          // -0 counts as null
float AffineVectorSpacing(const TAffineVector& a, const TAffineVector& b);
float VectorDistance(const TVector& p1, const TVector& p2);
float VectorDistance2(const TVector& p1, const TVector& p2);
void VectorPerpendicular(const TAffineVector& v, const TAffineVector& n, TAffineVector& out);

// --- interpolation ---
float Lerp(float start, float stop, float t);
void AffineVectorLerp(const TAffineVector& a, const TAffineVector& b, float t, TAffineVector& out);
void VectorLerp(const TVector& a, const TVector& b, float t, TVector& out);
void VectorLerpTo(const TVector& a, const TVector& b, float t, TVector& out);
void AffineVectorArrayLerp(const TAffineVector* src1, const TAffineVector* src2, int count,
                           TAffineVector* dest, float t);
void VectorArrayLerp(const TVector* src1, const TVector* src2, int count, TVector* dest, float t);
// Angles about X, Y, Z in radians, interpolated through quaternions.
void VectorAngleLerp(const TAffineVector& angles1, const TAffineVector& angles2, float t,
                     TAffineVector& out);

// --- matrices ---
void CreateScaleAndTranslationMatrix(const TVector& scale, const TVector& offset, TMatrix& out);
TMatrix CreateRotationMatrixX(float sine, float cosine);
TMatrix CreateRotationMatrixY(float sine, float cosine);
TMatrix CreateRotationMatrixZ(float sine, float cosine);
TMatrix CreateRotationMatrix(const TAffineVector& axis, float angle);
TMatrix CreateRotationMatrixVector(const TVector& axis, float angle);
void RotateVector(TVector& v, const TAffineVector& axis, float angle);
// out[i][j] = sum_k m1[i][k] m2[k][j]. Inline: called per vertex and per object.
inline void MatrixMultiply(const TMatrix& m1, const TMatrix& m2, TMatrix& out) {
  using namespace vgdetail;
  const V4 b0 = Load(m2[0]), b1 = Load(m2[1]), b2 = Load(m2[2]), b3 = Load(m2[3]);
  V4 r[4];
  for (int i = 0; i < 4; ++i) {
    const V4 a = Load(m1[i]);
    r[i] = Shuffle<0, 0, 0, 0>(a, a) * b0 + Shuffle<1, 1, 1, 1>(a, a) * b1 +
           Shuffle<2, 2, 2, 2>(a, a) * b2 + Shuffle<3, 3, 3, 3>(a, a) * b3;
  }
  for (int i = 0; i < 4; ++i) Store(out[i], r[i]);
}
// The same through a temporary, so out may be m1 or m2.
void MatrixMultiplyTo(const TMatrix& m1, const TMatrix& m2, TMatrix& out);
// out := v x m (out[j] = sum_k v[k] m[k][j]).
inline void VectorTransform(const TVector& v, const TMatrix& m, TVector& out) {
  using namespace vgdetail;
  const V4 a = Load(v);
  Store(out, Shuffle<0, 0, 0, 0>(a, a) * Load(m[0]) + Shuffle<1, 1, 1, 1>(a, a) * Load(m[1]) +
                 Shuffle<2, 2, 2, 2>(a, a) * Load(m[2]) + Shuffle<3, 3, 3, 3>(a, a) * Load(m[3]));
}
void AffineVectorTransform(const TAffineVector& v, const TMatrix& m, TAffineVector& out);
float Det3x3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2,
             float c3);
float MatrixDeterminant(const TMatrix& m);
void AdjointMatrix(TMatrix& m);
void ScaleMatrix(TMatrix& m, float factor);
void TransposeMatrix(TMatrix& m);
void NormalizeMatrix(TMatrix& m);
// The identity when |determinant| < EPSILON2.
void InvertMatrix(TMatrix& m);
// For rotation with uniform scale (and translation) only; the identity when degenerate.
void AnglePreservingMatrixInvert(const TMatrix& m, TMatrix& out);
// False when the matrix cannot be decomposed; the rotations come out in radians.
bool MatrixDecompose(const TMatrix& m, TTransformations& out);
void CreateReflectionMatrix(const TAffineVector& planePoint, const TAffineVector& planeNormal,
                            TMatrix& out);

// --- planes ---
void CalcPlaneNormal(const TAffineVector& p1, const TAffineVector& p2, const TAffineVector& p3,
                     TAffineVector& out);
void PlaneMake(const TAffineVector& point, const TAffineVector& normal, TVector& out);
TVector& NormalizePlane(TVector& plane);
float PlaneEvaluatePoint(const TVector& plane, const TAffineVector& point);
float PointPlaneDistance(const TAffineVector& point, const TAffineVector& planePoint,
                         const TAffineVector& planeNormal);
bool PointIsInHalfSpace(const TAffineVector& point, const TAffineVector& planePoint,
                        const TAffineVector& planeNormal);

// --- quaternions and Euler angles (degrees) ---
float QuaternionMagnitude(const TQuaternion& q);
void NormalizeQuaternion(TQuaternion& q);
void QuaternionMultiply(const TQuaternion& qL, const TQuaternion& qR, TQuaternion& out);
void QuaternionToMatrix(const TQuaternion& q, TMatrix& out);
void QuaternionFromAngleAxis(float angle, const TAffineVector& axis, TQuaternion& out);
void QuaternionFromEulerDirect(TEulerOrder order, float x, float y, float z, TQuaternion& out);
// Orders outside 0..5 are an assertion failure.
void QuaternionFromEuler(TEulerOrder order, float x, float y, float z, TQuaternion& out);
// Inline: called per bone and per frame.
inline void QuaternionSlerp(const TQuaternion& qStart, const TQuaternion& qEnd, float t,
                            TQuaternion& out) {
  const TAffineVector& a = qStart.ImagPart;
  const TAffineVector& b = qEnd.ImagPart;
  const float aw = qStart.RealPart, bw = qEnd.RealPart;
  float cosom = a.X * b.X + a.Y * b.Y + a.Z * b.Z + aw * bw;
  // A negative cosine means the end is taken negated (the short way round); the sign is
  // folded into scale1, which gives the same products as negating the end itself.
  const float sign = cosom < 0 ? -1.0f : 1.0f;
  cosom = std::fabs(cosom);
  float scale0, scale1;
  if (1.0f - cosom > EPSILON) {
    // sin(omega) from the cosine, with 1 - c^2 as (1 - c)(1 + c) so that nearly equal ends
    // keep their precision; sin((1 - t)omega) expanded so that one sine and cosine serve both.
    const float omega = std::acos(cosom);
    const float invSin = 1.0f / std::sqrt((1.0f - cosom) * (1.0f + cosom));
    const float st = std::sin(t * omega), ct = std::cos(t * omega);
    scale1 = st * invSin;
    scale0 = ct - cosom * scale1;
  } else {
    scale0 = 1.0f - t;
    scale1 = t;
  }
  scale1 *= sign;
  const float x = scale0 * a.X + scale1 * b.X, y = scale0 * a.Y + scale1 * b.Y;
  const float z = scale0 * a.Z + scale1 * b.Z, w = scale0 * aw + scale1 * bw;
  // NormalizeQuaternion, kept in registers: this routine runs per bone and per frame.
  const float m = std::sqrt(x * x + y * y + z * z + w * w);
  if (m < EPSILON) {
    out = IdentityQuaternion;
    return;
  }
  const float inv = 1.0f / m;
  out.ImagPart = {x * inv, y * inv, z * inv};
  out.RealPart = w * inv;
}

// --- scalars and angles ("extended" values are carried as double) ---
double DegToRad(double degrees);
float DegToRadSingle(float degrees);
double RadToDeg(double radians);
float RadToDegSingle(float radians);
float NormalizeDegAngle(float angle);  // into [-180, 180]
void SinCos(double angle, double& sine, double& cosine);
void SinCosSingle(float angle, float& sine, float& cosine);
void SinCosRadius(float theta, float radius, float& sine, float& cosine);
double ArcCos(double x);
float ArcCosSingle(float x);
double ArcSin(double x);
double ArcTan2(double y, double x);
float ArcTan2Single(float y, float x);
double Tan(double x);
float PowerSingle(float base, float exponent);
float IntPower(float base, int exponent);
// Out-of-range and NaN arguments give the processor's "integer indefinite" (INT32_MIN).
std::int32_t TruncSingle(float x);
double TruncExtended(double x);
float FracSingle(float x);
std::int32_t Round(float x);  // nearest, ties to even
float RoundSingleToFloat(float x);
float MaxFloat(float a, float b);
double MaxFloatExtended(double a, double b);
std::int32_t MaxInteger(std::int32_t a, std::int32_t b);
float ClampValue(float value, float min, float max);
// Apparent radius of a sphere seen from a point at that distance; the radius itself when the
// point lies inside the sphere or on it.
float SphereVisibleRadius(float distance, float radius);

// --- ray casts and culling ---
bool RayCastTriangleIntersect(const TVector& rayStart, const TVector& rayVector,
                              const TAffineVector& p1, const TAffineVector& p2,
                              const TAffineVector& p3, TVector* intersectPoint = nullptr,
                              TVector* intersectNormal = nullptr);
// rayVector must be unit length. Returns 0, 1 or 2.
int RayCastSphereIntersect(const TVector& rayStart, const TVector& rayVector,
                           const TVector& sphereCenter, float sphereRadius, TVector& i1,
                           TVector& i2);
void ExtractFrustum(const TMatrix& modelViewProjection, TFrustum& out);
bool IsVolumeClipped(const TAffineVector& center, float radius, const TFrustum& frustum);
bool IsVolumeClippedVector(const TVector& center, float radius, const TFrustum& frustum);
bool IsBoxClipped(const TAffineVector& boxMin, const TAffineVector& boxMax,
                  const TFrustum& frustum);

}  // namespace kv
