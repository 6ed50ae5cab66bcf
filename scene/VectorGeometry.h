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

namespace kv::scene {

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

// Classical adjoint from the 2x2 minors of rows (0, 1) and rows (2, 3); returns the
// determinant, expanded along row 0. With P_j := (a1j, -a0j, a3j, -a2j) and, for the column
// pair (i, j), K_ij := (minor23, minor23, minor01, minor01):
//   adj row 0 =  P1 K23 - P2 K13 + P3 K12
//   adj row 1 = -P0 K23 + P2 K03 - P3 K02
//   adj row 2 =  P0 K13 - P1 K03 + P3 K01
//   adj row 3 = -P0 K12 + P1 K02 - P2 K01
inline float AdjointAndDeterminant(const TMatrix& m, TMatrix& adj) {
  const V4 r0 = Load(m[0]), r1 = Load(m[1]), r2 = Load(m[2]), r3 = Load(m[3]);
  // Minors of rows (u, v): lanes (01, 02, 03, 12) and (13, 23, 13, 23), each u_i v_j - v_i u_j.
  auto minorsA = [](V4 u, V4 v) {
    return Shuffle<0, 0, 0, 1>(u, u) * Shuffle<1, 2, 3, 2>(v, v) -
           Shuffle<0, 0, 0, 1>(v, v) * Shuffle<1, 2, 3, 2>(u, u);
  };
  auto minorsB = [](V4 u, V4 v) {
    return Shuffle<1, 2, 1, 2>(u, u) * Shuffle<3, 3, 3, 3>(v, v) -
           Shuffle<1, 2, 1, 2>(v, v) * Shuffle<3, 3, 3, 3>(u, u);
  };
  const V4 a23 = minorsA(r2, r3), a01 = minorsA(r0, r1);
  const V4 b23 = minorsB(r2, r3), b01 = minorsB(r0, r1);
  const V4 k01 = Shuffle<0, 0, 4, 4>(a23, a01), k02 = Shuffle<1, 1, 5, 5>(a23, a01);
  const V4 k03 = Shuffle<2, 2, 6, 6>(a23, a01), k12 = Shuffle<3, 3, 7, 7>(a23, a01);
  const V4 k13 = Shuffle<0, 0, 4, 4>(b23, b01), k23 = Shuffle<1, 1, 5, 5>(b23, b01);
  // P_j: the transpose of the rows (r1, -r0, r3, -r2).
  const V4 n0 = -r0, n2 = -r2;
  const V4 lo1 = Shuffle<0, 4, 1, 5>(r1, n0), hi1 = Shuffle<2, 6, 3, 7>(r1, n0);
  const V4 lo2 = Shuffle<0, 4, 1, 5>(r3, n2), hi2 = Shuffle<2, 6, 3, 7>(r3, n2);
  const V4 p0 = Shuffle<0, 1, 4, 5>(lo1, lo2), p1 = Shuffle<2, 3, 6, 7>(lo1, lo2);
  const V4 p2 = Shuffle<0, 1, 4, 5>(hi1, hi2), p3 = Shuffle<2, 3, 6, 7>(hi1, hi2);
  const V4 c0 = p1 * k23 - p2 * k13 + p3 * k12;
  const V4 c1 = p2 * k03 - p0 * k23 - p3 * k02;
  const V4 c2 = p0 * k13 - p1 * k03 + p3 * k01;
  const V4 c3 = p1 * k02 - p0 * k12 - p2 * k01;
  Store(adj[0], c0);
  Store(adj[1], c1);
  Store(adj[2], c2);
  Store(adj[3], c3);
  return r0[0] * c0[0] + r0[1] * c1[0] + r0[2] * c2[0] + r0[3] * c3[0];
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
// The same products as values (a vector's fourth component 0).
inline TAffineVector AffineVectorCrossProduct(const TAffineVector& a, const TAffineVector& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
inline TVector VectorCrossProduct(const TVector& a, const TVector& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X, 0};
}
// The lengths and normalisations below are inline: the scene graph's frame and matrix updates
// call them several times per change.
inline float AffineVectorNorm(const TAffineVector& v) { return v.X * v.X + v.Y * v.Y + v.Z * v.Z; }
inline float VectorNorm(const TVector& v) { return v.X * v.X + v.Y * v.Y + v.Z * v.Z; }
inline float AffineVectorLength(const TAffineVector& v) { return std::sqrt(AffineVectorNorm(v)); }
inline float VectorLength(const TVector& v) { return std::sqrt(VectorNorm(v)); }
float Length2D(float x, float y);
void NormalizeAffineVector(TAffineVector& v);
inline void AffineVectorNormalize(const TAffineVector& v, TAffineVector& out) {
  const float factor = 1.0f / AffineVectorLength(v);
  out = {factor * v.X, factor * v.Y, factor * v.Z};
}
void NormalizeAffineVectorArray(TAffineVector* list, int count);
// X, Y, Z scaled to unit length, W := 0.
inline void VectorNormalize(const TVector& v, TVector& out) {
  const float inv = 1.0f / VectorLength(v);
  out = {v.X * inv, v.Y * inv, v.Z * inv, 0};
}
inline void NormalizeVector(TVector& v) { VectorNormalize(v, v); }
float RSqrt(float x);
float VectorAngleCosine(const TAffineVector& a, const TAffineVector& b);
bool AffineVectorEquals(const TAffineVector& a, const TAffineVector& b);  // bit-identical
bool VectorEquals3(const TVector& a, const TVector& b);                   // X, Y, Z bit-identical
bool VectorEquals(const TVector& a, const TVector& b);                    // +0 and -0 differ
bool AffineVectorIsNull(const TAffineVector& v);                          // -0 counts as null
float AffineVectorSpacing(const TAffineVector& a, const TAffineVector& b);
float VectorDistance(const TVector& p1, const TVector& p2);
inline float VectorDistance2(const TVector& p1, const TVector& p2) {
  const float dx = p2.X - p1.X, dy = p2.Y - p1.Y, dz = p2.Z - p1.Z;
  return dx * dx + dy * dy + dz * dz;
}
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
// The identity when |determinant| < EPSILON2. Inline: called per object and per frame.
inline void InvertMatrix(TMatrix& m) {
  using namespace vgdetail;
  TMatrix adj;
  const float det = AdjointAndDeterminant(m, adj);
  if (std::fabs(det) < EPSILON2) {
    m = IdentityHmgMatrix;
    return;
  }
  const float inv = 1.0f / det;
  for (int i = 0; i < 4; ++i) Store(m[i], Load(adj[i]) * inv);
}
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
    // The textbook weights are sin((1 - t)omega) / sin(omega) and sin(t omega) / sin(omega).
    // The common divisor cancels in the normalisation below, so both weights are left
    // multiplied by sin(omega): sin((1 - t)omega) expanded as cos(t omega) sin(omega) -
    // cos(omega) sin(t omega), so that one sine and cosine serve both. sin(omega) comes from
    // the cosine, with 1 - c^2 as (1 - c)(1 + c) so that nearly equal ends keep their precision.
    const float omega = std::acos(cosom);
    const float sinom = std::sqrt((1.0f - cosom) * (1.0f + cosom));
    const float st = std::sin(t * omega), ct = std::cos(t * omega);
    scale1 = st;
    scale0 = ct * sinom - cosom * st;
  } else {
    scale0 = 1.0f - t;
    scale1 = t;
  }
  scale1 *= sign;
  using namespace vgdetail;
  V4 qa, qb;
  std::memcpy(&qa, &qStart, sizeof qa);
  std::memcpy(&qb, &qEnd, sizeof qb);
  const V4 r = scale0 * qa + scale1 * qb;
  // NormalizeQuaternion, kept in registers: this routine runs per bone and per frame.
  const V4 sq = r * r;
  const float m = std::sqrt(sq[0] + sq[1] + sq[2] + sq[3]);
  if (m < EPSILON) {
    out = IdentityQuaternion;
    return;
  }
  const V4 n = r * (1.0f / m);
  std::memcpy(&out, &n, sizeof n);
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

}  // namespace kv::scene
