// Geometry routines. One path only: the lane-parallel products compute the scalar formulas in
// their own operation order, so they are the reference results. Built without -ffast-math: the
// denormal determinant threshold, signed zeros and NaN comparisons below depend on strict IEEE
// rules.
#include "scene/VectorGeometry.h"

#if defined(__FAST_MATH__)
#error "The geometry routines need strict IEEE arithmetic: build them without -ffast-math"
#endif

#include <cmath>
#include <cstring>
#include <limits>

#include "scene/SceneBase.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kv::scene {

using vgdetail::Load;
using vgdetail::Shuffle;
using vgdetail::Store;
using vgdetail::V4;

namespace {

// Reads the processor's extended feature leaf through CPUID. Off x86 targets the answer is always
// false.
bool Detect3DNow() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 0x80000000 returns in a the highest extended leaf the processor answers. Leaf 0x80000001
  // may only be queried when that value is above 0x80000000.
  if (!__get_cpuid(0x80000000u, &a, &b, &c, &d)) return false;
  if (a <= 0x80000000u) return false;
  if (!__get_cpuid(0x80000001u, &a, &b, &c, &d)) return false;
  // Bit 31 of EDX in leaf 0x80000001 is the feature flag tested.
  return (d & 0x80000000u) != 0;
#else
  return false;
#endif
}

// Evaluated once during static initialisation, so Has3DNowSupport never runs CPUID itself.
const bool g3DNow = Detect3DNow();

}  // namespace

bool Has3DNowSupport() { return g3DNow; }

// --- construction and copying ---

TAffineVector AffineVectorMake(float x, float y, float z) { return {x, y, z}; }
void AffineVectorMakeFromVector(const TVector& v, TAffineVector& out) { out = {v.X, v.Y, v.Z}; }
void SetAffineVector(TAffineVector& v, float x, float y, float z) { v = {x, y, z}; }
void MakeAffineVector(TAffineVector& v, float x, float y, float z) { v = {x, y, z}; }
void SetAffineVectorFromAffine(TAffineVector& v, const TAffineVector& src) { v = src; }
void SetAffineVectorFromVector(TAffineVector& v, const TVector& src) { v = {src.X, src.Y, src.Z}; }
void VectorMakeFromAffine(const TAffineVector& v, float w, TVector& out) {
  out = {v.X, v.Y, v.Z, w};
}
TVector VectorMake(float x, float y, float z, float w) { return {x, y, z, w}; }
// Points carry W = 1 and directions W = 0. The transforms here keep translation in row 3, so only
// W = 1 picks it up.
TVector PointMake(float x, float y, float z) { return {x, y, z, 1}; }
void PointMakeFromAffine(const TAffineVector& v, TVector& out) { out = {v.X, v.Y, v.Z, 1}; }
void SetVector(TVector& v, float x, float y, float z, float w) { v = {x, y, z, w}; }
void SetVectorFromAffine(TVector& v, const TAffineVector& src, float w) {
  v = {src.X, src.Y, src.Z, w};
}
void SetVectorFromVector(TVector& v, const TVector& src) { v = src; }
void SetPointXYZ(TVector& v, float x, float y, float z) { v = {x, y, z, 1}; }
void SetPointFromAffine(TVector& v, const TAffineVector& src) { v = {src.X, src.Y, src.Z, 1}; }
void SetPointFromVector(TVector& v, const TVector& src) { v = {src.X, src.Y, src.Z, 1}; }
void SetDirectionFromAffine(TVector& v, const TAffineVector& src) { v = {src.X, src.Y, src.Z, 0}; }
void ZeroVector(TVector& v) { v = {0, 0, 0, 0}; }

void SetDoubleVector(TDoubleVector& d, const TVector& v) { d = {v.X, v.Y, v.Z, v.W}; }

void SetDoubleMatrix(TDoubleMatrix& d, const TMatrix& m) {
  for (int i = 0; i < 4; ++i) SetDoubleVector(d[i], m[i]);
}

// --- arithmetic ---

void AffineVectorAdd(const TAffineVector& a, const TAffineVector& b, TAffineVector& out) {
  out = {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}
void VectorAdd(const TVector& a, const TVector& b, TVector& out) {
  out = {a.X + b.X, a.Y + b.Y, a.Z + b.Z, a.W + b.W};
}
void AddAffineVector(TAffineVector& a, const TAffineVector& b) { AffineVectorAdd(a, b, a); }
void AddVector(TVector& a, const TVector& b) { VectorAdd(a, b, a); }

void AffineVectorArrayAdd(const TAffineVector* src, const TAffineVector& delta, int count,
                          TAffineVector* dest) {
  // Copied before the loop so that a delta stored inside dest keeps its value while dest is
  // written.
  const TAffineVector d = delta;
  for (int i = 0; i < count; ++i) dest[i] = {src[i].X + d.X, src[i].Y + d.Y, src[i].Z + d.Z};
}

void AffineVectorSubtract(const TAffineVector& a, const TAffineVector& b, TAffineVector& out) {
  out = {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
void AffineVectorSubtractTo(const TAffineVector& a, const TAffineVector& b, TAffineVector& out) {
  AffineVectorSubtract(a, b, out);
}
void AffineSubtractToDirection(const TAffineVector& a, const TAffineVector& b, TVector& out) {
  out = {a.X - b.X, a.Y - b.Y, a.Z - b.Z, 0};
}
void VectorSubtract(const TVector& a, const TVector& b, TVector& out) {
  out = {a.X - b.X, a.Y - b.Y, a.Z - b.Z, a.W - b.W};
}
void VectorSubtractTo(const TVector& a, const TVector& b, TVector& out) {
  VectorSubtract(a, b, out);
}
// Unlike VectorSubtract, the result keeps a's W instead of a.W - b.W. A point minus an offset
// therefore stays a point.
void VectorSubtractKeepW(const TVector& a, const TVector& b, TVector& out) {
  out = {a.X - b.X, a.Y - b.Y, a.Z - b.Z, a.W};
}
void SubtractAffineVector(TAffineVector& a, const TAffineVector& b) {
  AffineVectorSubtract(a, b, a);
}
void SubtractVector(TVector& a, const TVector& b) { VectorSubtract(a, b, a); }

void CombineAffineVector(TAffineVector& vr, const TAffineVector& v, const float& f) {
  // The factor is read once before vr is written, so f may refer to one of vr's own components.
  const float k = f;
  vr = {vr.X + k * v.X, vr.Y + k * v.Y, vr.Z + k * v.Z};
}
void AffineVectorCombine(const TAffineVector& v1, const TAffineVector& v2, float f1, float f2,
                         TAffineVector& out) {
  out = {f1 * v1.X + f2 * v2.X, f1 * v1.Y + f2 * v2.Y, f1 * v1.Z + f2 * v2.Z};
}
void AffineVectorAddScaled(const TAffineVector& v1, const TAffineVector& v2, float f,
                           TAffineVector& out) {
  AffineVectorCombine(v1, v2, 1.0f, f, out);
}
void VectorCombine(const TVector& v1, const TVector& v2, float f, TVector& out) {
  out = {v1.X + f * v2.X, v1.Y + f * v2.Y, v1.Z + f * v2.Z, v1.W + f * v2.W};
}
void AffineVectorNegate(const TAffineVector& v, TAffineVector& out) { out = {-v.X, -v.Y, -v.Z}; }
void VectorNegate(const TVector& v, TVector& out) { out = {-v.X, -v.Y, -v.Z, -v.W}; }
void NegateAffineVector(TAffineVector& v) { AffineVectorNegate(v, v); }
void NegateVector(TVector& v) { VectorNegate(v, v); }
void ScaleAffineVector(TAffineVector& v, float factor) { AffineVectorScale(v, factor, v); }
void ScaleVector(TVector& v, float factor) { VectorScale(v, factor, v); }
void AffineVectorScale(const TAffineVector& v, float factor, TAffineVector& out) {
  out = {factor * v.X, factor * v.Y, factor * v.Z};
}
void AffineVectorScaleTo(const TAffineVector& v, float factor, TAffineVector& out) {
  AffineVectorScale(v, factor, out);
}
void VectorScale(const TVector& v, float factor, TVector& out) {
  out = {factor * v.X, factor * v.Y, factor * v.Z, factor * v.W};
}
void VectorScaleTo(const TVector& v, float factor, TVector& out) { VectorScale(v, factor, out); }
void ScaleAffineVectorByVector(TAffineVector& v, const TAffineVector& factors) {
  v = {v.X * factors.X, v.Y * factors.Y, v.Z * factors.Z};
}
void ScaleVectorByVector(TVector& v, const TVector& factors) {
  v = {v.X * factors.X, v.Y * factors.Y, v.Z * factors.Z, v.W * factors.W};
}
void ScaleFloatArray(float* values, int count, const float& factor) {
  // Held in a local so that a factor living inside values is not scaled partway through the loop.
  const float f = factor;
  for (int i = 0; i < count; ++i) values[i] *= f;
}
void VectorAbs(const TVector& v, TVector& out) {
  out = {std::fabs(v.X), std::fabs(v.Y), std::fabs(v.Z), std::fabs(v.W)};
}
// Works per component. A NaN in a never replaces v's component, because the comparison is false.
void MaxVector(TVector& v, const TVector& a) {
  for (int i = 0; i < 4; ++i)
    if (a[i] > v[i]) v[i] = a[i];
}

// --- products, lengths, comparisons ---

float AffineVectorDotProduct(const TAffineVector& a, const TAffineVector& b) {
  return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}
float VectorDotProduct3(const TVector& a, const TVector& b) {
  return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}
float VectorDotProduct4(const TVector& a, const TVector& b) {
  return a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W;
}
// The projection length equals the distance along direction only when direction has unit length.
float PointProject(const TAffineVector& p, const TAffineVector& origin,
                   const TAffineVector& direction) {
  return direction.X * (p.X - origin.X) + direction.Y * (p.Y - origin.Y) +
         direction.Z * (p.Z - origin.Z);
}
float PointProjectVector(const TVector& p, const TVector& origin, const TVector& direction) {
  return direction.X * (p.X - origin.X) + direction.Y * (p.Y - origin.Y) +
         direction.Z * (p.Z - origin.Z);
}
void AffineVectorCrossProduct(const TAffineVector& a, const TAffineVector& b, TAffineVector& out) {
  out = {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
void AffineVectorCrossProductTo(const TAffineVector& a, const TAffineVector& b,
                                TAffineVector& out) {
  AffineVectorCrossProduct(a, b, out);
}
void VectorCrossProductAffine(const TAffineVector& a, const TAffineVector& b, TAffineVector& out) {
  AffineVectorCrossProduct(a, b, out);
}
void VectorCrossProduct(const TVector& a, const TVector& b, TVector& out) {
  out = {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X, 0};
}
void VectorCrossProductTo(const TVector& a, const TVector& b, TVector& out) {
  VectorCrossProduct(a, b, out);
}
float Length2D(float x, float y) { return std::sqrt(x * x + y * y); }

void NormalizeAffineVector(TAffineVector& v) { ScaleAffineVector(v, 1.0f / AffineVectorLength(v)); }
void NormalizeAffineVectorArray(TAffineVector* list, int count) {
  for (int i = 0; i < count; ++i) NormalizeAffineVector(list[i]);
}
// An exact reciprocal through std::sqrt, not an approximation. An input of 0 gives infinity.
float RSqrt(float x) { return 1.0f / std::sqrt(x); }
float VectorAngleCosine(const TAffineVector& a, const TAffineVector& b) {
  // A single square root of the product of the squared norms replaces two lengths. A zero vector
  // gives 0/0, which is NaN.
  return AffineVectorDotProduct(a, b) / std::sqrt(AffineVectorNorm(a) * AffineVectorNorm(b));
}
bool AffineVectorEquals(const TAffineVector& a, const TAffineVector& b) {
  // Bytewise comparison: 0.0 and -0.0 differ, and two NaNs with identical bits compare equal.
  return std::memcmp(&a, &b, sizeof(TAffineVector)) == 0;
}
// Only the first 12 bytes, three floats' worth, take part, so W is ignored.
bool VectorEquals3(const TVector& a, const TVector& b) { return std::memcmp(&a, &b, 12) == 0; }
bool VectorEquals(const TVector& a, const TVector& b) {
  return std::memcmp(&a, &b, sizeof(TVector)) == 0;
}
bool AffineVectorIsNull(const TAffineVector& v) {
  // Uses float ==, so -0.0 counts as zero here, unlike in the memcmp-based equality tests.
  return v.X == 0.0f && v.Y == 0.0f && v.Z == 0.0f;
}
float AffineVectorSpacing(const TAffineVector& a, const TAffineVector& b) {
  // The sum of the absolute component differences, not the Euclidean distance.
  return std::fabs(a.X - b.X) + std::fabs(a.Y - b.Y) + std::fabs(a.Z - b.Z);
}
float VectorDistance(const TVector& p1, const TVector& p2) {
  return std::sqrt(VectorDistance2(p1, p2));
}
void VectorPerpendicular(const TAffineVector& v, const TAffineVector& n, TAffineVector& out) {
  // The dot product is not divided by n's squared length. The result is perpendicular to n only
  // for a unit n.
  const float dot = AffineVectorDotProduct(v, n);
  out = {v.X - dot * n.X, v.Y - dot * n.Y, v.Z - dot * n.Z};
}

// --- interpolation ---

float Lerp(float start, float stop, float t) { return start + (stop - start) * t; }
// t outside 0..1 extrapolates. Because of rounding, t = 1 need not reproduce b exactly.
void AffineVectorLerp(const TAffineVector& a, const TAffineVector& b, float t, TAffineVector& out) {
  out = {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t};
}
void VectorLerp(const TVector& a, const TVector& b, float t, TVector& out) {
  out = {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t,
         a.W + (b.W - a.W) * t};
}
void VectorLerpTo(const TVector& a, const TVector& b, float t, TVector& out) {
  VectorLerp(a, b, t, out);
}
void AffineVectorArrayLerp(const TAffineVector* src1, const TAffineVector* src2, int count,
                           TAffineVector* dest, float t) {
  for (int i = 0; i < count; ++i) AffineVectorLerp(src1[i], src2[i], t, dest[i]);
}
void VectorArrayLerp(const TVector* src1, const TVector* src2, int count, TVector* dest, float t) {
  for (int i = 0; i < count; ++i) VectorLerp(src1[i], src2[i], t, dest[i]);
}

void VectorAngleLerp(const TAffineVector& angles1, const TAffineVector& angles2, float t,
                     TAffineVector& out) {
  // Identical angles skip the round trip through quaternion, matrix and decomposition, which would
  // add rounding.
  if (AffineVectorEquals(angles1, angles2)) {
    out = angles1;
    return;
  }
  TQuaternion q1, q2, qr;
  // The angles arrive in radians, as MatrixDecompose yields them, but QuaternionFromEuler takes
  // degrees. Hence the conversion, with ZYX order on both sides.
  QuaternionFromEuler(eulZYX, RadToDegSingle(angles1.X), RadToDegSingle(angles1.Y),
                      RadToDegSingle(angles1.Z), q1);
  QuaternionFromEuler(eulZYX, RadToDegSingle(angles2.X), RadToDegSingle(angles2.Y),
                      RadToDegSingle(angles2.Z), q2);
  // Spherical interpolation of the two orientations. Decomposing the resulting matrix turns it
  // back into radian angles.
  QuaternionSlerp(q1, q2, t, qr);
  TMatrix m;
  QuaternionToMatrix(qr, m);
  TTransformations tr{};
  MatrixDecompose(m, tr);
  out = {tr[ttRotateX], tr[ttRotateY], tr[ttRotateZ]};
}

// --- matrices ---

void CreateScaleAndTranslationMatrix(const TVector& scale, const TVector& offset, TMatrix& out) {
  // Starting from the identity leaves the off-diagonal entries at 0 and keeps [3][3] at 1.
  out = IdentityHmgMatrix;
  out[0][0] = scale.X;
  out[1][1] = scale.Y;
  out[2][2] = scale.Z;
  // Translation sits in row 3, where AffineVectorTransform adds it to a point.
  out[3][0] = offset.X;
  out[3][1] = offset.Y;
  out[3][2] = offset.Z;
}

TMatrix CreateRotationMatrixX(float sine, float cosine) {
  TMatrix m = ZeroMatrix;
  m[0][0] = 1;
  m[1][1] = cosine;
  // Rows are transformed axes under v·M. With sine 1 and cosine 0, row 1 becomes (0, 0, 1), so the
  // Y axis maps to Z.
  m[1][2] = sine;
  m[2][1] = -sine;
  m[2][2] = cosine;
  m[3][3] = 1;
  return m;
}

TMatrix CreateRotationMatrixY(float sine, float cosine) {
  TMatrix m = ZeroMatrix;
  m[0][0] = cosine;
  m[0][2] = -sine;
  m[1][1] = 1;
  m[2][0] = sine;
  m[2][2] = cosine;
  m[3][3] = 1;
  return m;
}

TMatrix CreateRotationMatrixZ(float sine, float cosine) {
  TMatrix m = ZeroMatrix;
  m[0][0] = cosine;
  m[0][1] = sine;
  m[1][0] = -sine;
  m[1][1] = cosine;
  m[2][2] = 1;
  m[3][3] = 1;
  return m;
}

// Deliberately the transpose of the X/Y/Z builders' sense: callers depend on it.
TMatrix CreateRotationMatrix(const TAffineVector& axis, float angle) {
  float s, c;
  // The angle is in radians, passed straight to std::sin and std::cos. QuaternionFromAngleAxis
  // takes degrees instead.
  SinCosSingle(angle, s, c);
  const float t = 1.0f - c;
  TAffineVector n;
  // The axis is normalised first, so its length has no effect on the result.
  AffineVectorNormalize(axis, n);
  const float x = n.X, y = n.Y, z = n.Z;
  TMatrix m;
  m[0] = {t * x * x + c, t * x * y - z * s, t * z * x + y * s, 0};
  m[1] = {t * x * y + z * s, t * y * y + c, t * y * z - x * s, 0};
  m[2] = {t * z * x - y * s, t * y * z + x * s, t * z * z + c, 0};
  m[3] = {0, 0, 0, 1};
  return m;
}

TMatrix CreateRotationMatrixVector(const TVector& axis, float angle) {
  return CreateRotationMatrix({axis.X, axis.Y, axis.Z}, angle);
}

void RotateVector(TVector& v, const TAffineVector& axis, float angle) {
  const TMatrix m = CreateRotationMatrix(axis, angle);
  // A copy is needed because VectorTransform writes into v, which would otherwise also be its
  // input.
  const TVector src = v;
  VectorTransform(src, m, v);
}

void MatrixMultiplyTo(const TMatrix& m1, const TMatrix& m2, TMatrix& out) {
  // The product goes into a temporary first, so out may be the same matrix as m1 or m2.
  TMatrix tmp;
  MatrixMultiply(m1, m2, tmp);
  out = tmp;
}

void AffineVectorTransform(const TAffineVector& v, const TMatrix& m, TAffineVector& out) {
  const float x = v.X, y = v.Y, z = v.Z;
  TAffineVector o;
  // Treats v as a point with W = 1, adding row 3, and ignores column 3. The inputs are copied to
  // locals first so out may alias v.
  for (int j = 0; j < 3; ++j) o[j] = x * m[0][j] + y * m[1][j] + z * m[2][j] + m[3][j];
  out = o;
}

float Det3x3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2,
             float c3) {
  // The determinant of the 3x3 matrix whose columns are (a1,a2,a3), (b1,b2,b3) and (c1,c2,c3),
  // expanded along its first row.
  return a1 * (b2 * c3 - b3 * c2) - b1 * (a2 * c3 - a3 * c2) + c1 * (a2 * b3 - a3 * b2);
}

float MatrixDeterminant(const TMatrix& m) {
  // Cofactors of row 0; each minor drops row 0 and one column.
  const float m10 = m[1][0], m11 = m[1][1], m12 = m[1][2], m13 = m[1][3];
  const float m20 = m[2][0], m21 = m[2][1], m22 = m[2][2], m23 = m[2][3];
  const float m30 = m[3][0], m31 = m[3][1], m32 = m[3][2], m33 = m[3][3];
  // Each call passes the minor transposed, which leaves its determinant unchanged. The signs
  // alternate +, -, +, - along row 0.
  return m[0][0] * Det3x3(m11, m21, m31, m12, m22, m32, m13, m23, m33) -
         m[0][1] * Det3x3(m10, m20, m30, m12, m22, m32, m13, m23, m33) +
         m[0][2] * Det3x3(m10, m20, m30, m11, m21, m31, m13, m23, m33) -
         m[0][3] * Det3x3(m10, m20, m30, m11, m21, m31, m12, m22, m32);
}

void AdjointMatrix(TMatrix& m) {
  TMatrix adj;
  // The determinant that this helper also computes is discarded here; only the adjoint is kept.
  vgdetail::AdjointAndDeterminant(m, adj);
  m = adj;
}

void ScaleMatrix(TMatrix& m, float factor) {
  for (int i = 0; i < 4; ++i) ScaleVector(m[i], factor);
}

void TransposeMatrix(TMatrix& m) {
  // j starts after i so that each off-diagonal pair is swapped exactly once.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      const float f = m[i][j];
      m[i][j] = m[j][i];
      m[j][i] = f;
    }
}

void NormalizeMatrix(TMatrix& m) {
  // W is cleared before normalising so the length is taken over X, Y and Z only.
  m[0].W = 0;
  NormalizeVector(m[0]);
  m[1].W = 0;
  NormalizeVector(m[1]);
  // Row 2 is the cross of rows 0 and 1. Row 0 is then rebuilt from rows 1 and 2, so row 1 keeps
  // its direction while row 0 is adjusted to be orthogonal.
  VectorCrossProduct(m[0], m[1], m[2]);
  VectorCrossProduct(m[1], m[2], m[0]);
  m[3] = {0, 0, 0, 1};
}

void AnglePreservingMatrixInvert(const TMatrix& m, TMatrix& out) {
  // The inverse is built as the transposed upper 3x3 divided by VectorNorm of row 0.
  const float scale = VectorNorm(m[0]);
  // A row 0 whose VectorNorm is below EPSILON2 yields the identity instead of dividing by a
  // near-zero value.
  if (std::fabs(scale) < EPSILON2) {
    out = IdentityHmgMatrix;
    return;
  }
  const float inv = 1.0f / scale;
  TMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = m[j][i] * inv;
    r[i][3] = 0;
  }
  // The new translation is minus the old translation carried through the inverted 3x3 part.
  for (int j = 0; j < 3; ++j)
    r[3][j] = -(m[3][0] * r[0][j] + m[3][1] * r[1][j] + m[3][2] * r[2][j]);
  r[3][3] = 1;
  out = r;
}

bool MatrixDecompose(const TMatrix& m, TTransformations& tran) {
  TMatrix loc = m;
  // A zero [3][3] cannot be divided out, and neither can a singular upper part later. Both cases
  // return false, leaving tran partly written.
  if (loc[3][3] == 0) return false;
  const float w = loc[3][3];
  // Dividing by [3][3] normalises the homogeneous matrix so that [3][3] becomes 1.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) loc[i][j] /= w;

  // pmat solves for perspective and shows whether the upper 3x3 part is singular.
  TMatrix pmat = loc;
  // Clearing column 3 removes perspective from pmat. Its determinant then equals that of the upper
  // 3x3 part.
  for (int i = 0; i < 3; ++i) pmat[i][3] = 0;
  pmat[3][3] = 1;
  if (MatrixDeterminant(pmat) == 0) return false;

  // A non-zero column 3 means perspective. It is solved by multiplying that column by the
  // transposed inverse of pmat, then removed from loc.
  if (loc[0][3] != 0 || loc[1][3] != 0 || loc[2][3] != 0) {
    const TVector prhs{loc[0][3], loc[1][3], loc[2][3], loc[3][3]};
    TMatrix invp = pmat;
    InvertMatrix(invp);
    TransposeMatrix(invp);
    TVector psol;
    VectorTransform(prhs, invp, psol);
    tran[ttPerspectiveX] = psol.X;
    tran[ttPerspectiveY] = psol.Y;
    tran[ttPerspectiveZ] = psol.Z;
    tran[ttPerspectiveW] = psol.W;
    loc[0][3] = loc[1][3] = loc[2][3] = 0;
    loc[3][3] = 1;
  } else {
    tran[ttPerspectiveX] = tran[ttPerspectiveY] = tran[ttPerspectiveZ] = tran[ttPerspectiveW] = 0;
  }

  // The translation uses the three consecutive slots from ttTranslateX and is then cleared from
  // row 3.
  for (int i = 0; i < 3; ++i) {
    tran[ttTranslateX + i] = loc[3][i];
    loc[3][i] = 0;
  }

  TAffineVector row0{loc[0].X, loc[0].Y, loc[0].Z};
  TAffineVector row1{loc[1].X, loc[1].Y, loc[1].Z};
  TAffineVector row2{loc[2].X, loc[2].Y, loc[2].Z};

  // Gram-Schmidt: scales are row lengths, shears the projections taken out on the way.
  tran[ttScaleX] = AffineVectorLength(row0);
  // Row 0 becomes a unit vector. The shears measured next are projections onto it.
  ScaleAffineVector(row0, 1.0f / tran[ttScaleX]);

  // The XY shear is row 1's component along row 0. It is subtracted before row 1's length is taken
  // as the Y scale.
  tran[ttShearXY] = AffineVectorDotProduct(row0, row1);
  CombineAffineVector(row1, row0, -tran[ttShearXY]);
  tran[ttScaleY] = AffineVectorLength(row1);
  ScaleAffineVector(row1, 1.0f / tran[ttScaleY]);
  // The shear is divided by the Y scale so that it is stored relative to the normalised row.
  tran[ttShearXY] /= tran[ttScaleY];

  // Row 2 loses its projections on row 0 and then on row 1. What remains gives the Z scale, and
  // both shears are divided by it.
  tran[ttShearXZ] = AffineVectorDotProduct(row0, row2);
  CombineAffineVector(row2, row0, -tran[ttShearXZ]);
  tran[ttShearYZ] = AffineVectorDotProduct(row1, row2);
  CombineAffineVector(row2, row1, -tran[ttShearYZ]);
  tran[ttScaleZ] = AffineVectorLength(row2);
  ScaleAffineVector(row2, 1.0f / tran[ttScaleZ]);
  tran[ttShearXZ] /= tran[ttScaleZ];
  tran[ttShearYZ] /= tran[ttScaleZ];

  // A left-handed basis is a mirror: fold it into negative scales.
  TAffineVector cross;
  // A negative triple product row0 · (row1 × row2) means the basis is mirrored.
  AffineVectorCrossProduct(row1, row2, cross);
  if (AffineVectorDotProduct(row0, cross) < 0) {
    for (int i = 0; i < 3; ++i) tran[ttScaleX + i] = -tran[ttScaleX + i];
    NegateAffineVector(row0);
    NegateAffineVector(row1);
    NegateAffineVector(row2);
  }

  // With the rows now a pure rotation, row 0 is (cos Y cos Z, cos Y sin Z, -sin Y), so Y comes
  // from -row0.Z.
  tran[ttRotateY] = static_cast<float>(ArcSin(-row0.Z));
  // When cos Y is exactly zero, X and Z cannot be separated. Z is then fixed at 0 and X is read
  // from row 1 alone.
  if (std::cos(tran[ttRotateY]) != 0) {
    tran[ttRotateX] = static_cast<float>(ArcTan2(row1.Z, row2.Z));
    tran[ttRotateZ] = static_cast<float>(ArcTan2(row0.Y, row0.X));
  } else {
    tran[ttRotateX] = static_cast<float>(ArcTan2(row1.X, row1.Y));
    tran[ttRotateZ] = 0;
  }
  return true;
}

void CreateReflectionMatrix(const TAffineVector& planePoint, const TAffineVector& planeNormal,
                            TMatrix& out) {
  // The normal must be unit length. The upper part is I - 2nnᵀ, and row 3 adds 2dn, so a point p
  // maps to p - 2(p·n - d)n.
  const TAffineVector& n = planeNormal;
  const float d = AffineVectorDotProduct(planePoint, n);
  out[0] = {1 - 2 * n.X * n.X, -2 * n.X * n.Y, -2 * n.X * n.Z, 0};
  out[1] = {-2 * n.Y * n.X, 1 - 2 * n.Y * n.Y, -2 * n.Y * n.Z, 0};
  out[2] = {-2 * n.Z * n.X, -2 * n.Z * n.Y, 1 - 2 * n.Z * n.Z, 0};
  out[3] = {2 * d * n.X, 2 * d * n.Y, 2 * d * n.Z, 1};
}

// --- planes ---

void CalcPlaneNormal(const TAffineVector& p1, const TAffineVector& p2, const TAffineVector& p3,
                     TAffineVector& out) {
  TAffineVector v1, v2;
  AffineVectorSubtract(p2, p1, v1);
  AffineVectorSubtract(p3, p1, v2);
  // The normal follows the right-hand rule from p1 to p2 to p3, so swapping two points flips it.
  AffineVectorCrossProduct(v1, v2, out);
  NormalizeAffineVector(out);
}

void PlaneMake(const TAffineVector& point, const TAffineVector& normal, TVector& out) {
  // W is chosen so that PlaneEvaluatePoint gives 0 at point. For point (0,0,5) and normal (0,0,1),
  // the plane is (0,0,1,-5).
  out = {normal.X, normal.Y, normal.Z, -AffineVectorDotProduct(point, normal)};
}

TVector& NormalizePlane(TVector& plane) {
  // All four components are scaled by the same factor, so the set of points evaluating to zero is
  // unchanged.
  const float inv = 1.0f / std::sqrt(VectorNorm(plane));
  ScaleVector(plane, inv);
  return plane;
}

// Gives the signed distance when the normal is unit length. Points on the normal's side give
// positive values.
float PlaneEvaluatePoint(const TVector& plane, const TAffineVector& point) {
  return plane.X * point.X + plane.Y * point.Y + plane.Z * point.Z + plane.W;
}

float PointPlaneDistance(const TAffineVector& point, const TAffineVector& planePoint,
                         const TAffineVector& planeNormal) {
  return (point.X - planePoint.X) * planeNormal.X + (point.Y - planePoint.Y) * planeNormal.Y +
         (point.Z - planePoint.Z) * planeNormal.Z;
}

bool PointIsInHalfSpace(const TAffineVector& point, const TAffineVector& planePoint,
                        const TAffineVector& planeNormal) {
  // The comparison is strict, so a point lying exactly on the plane is not inside the half-space.
  return PointPlaneDistance(point, planePoint, planeNormal) > 0;
}

// --- quaternions and Euler angles ---

float QuaternionMagnitude(const TQuaternion& q) {
  const TAffineVector& v = q.ImagPart;
  return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z + q.RealPart * q.RealPart);
}

void NormalizeQuaternion(TQuaternion& q) {
  const float m = QuaternionMagnitude(q);
  // A magnitude below EPSILON becomes the identity rotation rather than being divided by a
  // near-zero value.
  if (m < EPSILON) {
    q = IdentityQuaternion;
    return;
  }
  const float inv = 1.0f / m;
  ScaleAffineVector(q.ImagPart, inv);
  q.RealPart *= inv;
}

void QuaternionMultiply(const TQuaternion& qL, const TQuaternion& qR, TQuaternion& out) {
  const float xL = qL.ImagPart.X, yL = qL.ImagPart.Y, zL = qL.ImagPart.Z, wL = qL.RealPart;
  const float xR = qR.ImagPart.X, yR = qR.ImagPart.Y, zR = qR.ImagPart.Z, wR = qR.RealPart;
  // All eight components are read into locals first, so out may alias qL or qR. The product is
  // qL·qR in that order.
  out.ImagPart.X = wL * xR + xL * wR + yL * zR - zL * yR;
  out.ImagPart.Y = wL * yR + yL * wR + zL * xR - xL * zR;
  out.ImagPart.Z = wL * zR + zL * wR + xL * yR - yL * xR;
  out.RealPart = wL * wR - xL * xR - yL * yR - zL * zR;
}

void QuaternionToMatrix(const TQuaternion& quat, TMatrix& out) {
  TQuaternion q = quat;
  // A normalised copy is used, so the caller's quaternion is left as it was and scaled quaternions
  // still give a pure rotation.
  NormalizeQuaternion(q);
  const float x = q.ImagPart.X, y = q.ImagPart.Y, z = q.ImagPart.Z, w = q.RealPart;
  out = ZeroMatrix;
  out[0][0] = 1 - 2 * (y * y + z * z);
  // The terms are laid out for row vectors, matching v·M as used in AffineVectorTransform.
  out[0][1] = 2 * (x * y + z * w);
  out[0][2] = 2 * (x * z - y * w);
  out[1][0] = 2 * (x * y - z * w);
  out[1][1] = 1 - 2 * (x * x + z * z);
  out[1][2] = 2 * (y * z + x * w);
  out[2][0] = 2 * (x * z + y * w);
  out[2][1] = 2 * (y * z - x * w);
  out[2][2] = 1 - 2 * (x * x + y * y);
  out[3][3] = 1;
}

void QuaternionFromAngleAxis(float angle, const TAffineVector& axis, TQuaternion& out) {
  float s, c;
  // The angle is in degrees and is halved. The axis is divided by its own length, so any non-zero
  // axis length gives a unit quaternion.
  SinCosSingle(DegToRadSingle(angle * 0.5f), s, c);
  out.RealPart = c;
  AffineVectorScale(axis, s / AffineVectorLength(axis), out.ImagPart);
}

void QuaternionFromEulerDirect(TEulerOrder order, float x, float y, float z, TQuaternion& out) {
  SceneAssert(order <= eulZYX, "VectorGeometry");
  TQuaternion slots[3];
  // cEulerOrderSlots gives, for each axis, a 1-based position in the product. The assert keeps
  // order within that table.
  const std::uint8_t* s = cEulerOrderSlots[order];
  QuaternionFromAngleAxis(x, XVector, slots[s[0] - 1]);
  QuaternionFromAngleAxis(y, YVector, slots[s[1] - 1]);
  QuaternionFromAngleAxis(z, ZVector, slots[s[2] - 1]);
  TQuaternion inner;
  // The result is slots[0]·(slots[1]·slots[2]), so the axis placed in slot 1 is applied leftmost.
  QuaternionMultiply(slots[1], slots[2], inner);
  QuaternionMultiply(slots[0], inner, out);
}

void QuaternionFromEuler(TEulerOrder order, float x, float y, float z, TQuaternion& out) {
  SceneAssert(order <= eulZYX, "VectorGeometry");
  // The angles are brought into a single turn before the gimbal test, so 450 is tested as 90.
  x = NormalizeDegAngle(x);
  y = NormalizeDegAngle(y);
  z = NormalizeDegAngle(z);
  float* middle;
  // The middle rotation is the one whose ±90 degrees causes gimbal lock: Y for XYZ and ZYX, Z for
  // XZY and YZX, and X for the remaining orders.
  switch (order) {
    case eulXYZ:
    case eulZYX:
      middle = &y;
      break;
    case eulXZY:
    case eulYZX:
      middle = &z;
      break;
    default:
      middle = &x;
      break;
  }
  if (std::fabs(std::fabs(*middle) - 90.0f) < EPSILON) {
    // Gimbal lock: average the two neighbouring orientations instead.
    const float m = *middle;
    TQuaternion q1, q2;
    *middle = m - 0.001f;
    // For a middle angle of 90, this builds orientations at 89.999 and 90.001 and takes the
    // halfway slerp between them.
    QuaternionFromEulerDirect(order, x, y, z, q1);
    *middle = m + 0.001f;
    QuaternionFromEulerDirect(order, x, y, z, q2);
    QuaternionSlerp(q1, q2, 0.5f, out);
  } else {
    QuaternionFromEulerDirect(order, x, y, z, out);
  }
}

// --- scalars and angles ---

double DegToRad(double degrees) { return degrees * (M_PI / 180.0); }
float DegToRadSingle(float degrees) { return degrees * cPIdiv180; }
double RadToDeg(double radians) { return radians * (180.0 / M_PI); }
float RadToDegSingle(float radians) { return radians * c180divPI; }

float NormalizeDegAngle(float angle) {
  // The remainder is exact at every magnitude; subtracting whole turns counted by a division
  // loses the angle once it passes about 1e16 degrees and leaves a result far outside a turn.
  // Within a turn the remainder is the angle itself, so it is taken only beyond.
  double r = static_cast<double>(angle);
  // The negated test also sends NaN and infinity to fmod, which returns NaN for them.
  if (!(std::fabs(r) < c360)) r = std::fmod(r, c360);
  // Examples: 370 becomes 10 after the remainder, 190 becomes -170, and exactly ±180 stays as it
  // is.
  if (r > c180)
    r -= c360;
  else if (r < -c180)
    r += c360;
  return static_cast<float>(r);
}

void SinCos(double angle, double& sine, double& cosine) {
  sine = std::sin(angle);
  cosine = std::cos(angle);
}
void SinCosSingle(float angle, float& sine, float& cosine) {
  sine = std::sin(angle);
  cosine = std::cos(angle);
}
void SinCosRadius(float theta, float radius, float& sine, float& cosine) {
  sine = radius * std::sin(theta);
  cosine = radius * std::cos(theta);
}

// Valid for |x| ≤ 1 and returns a value in 0..π. Outside that range the square root gives NaN.
double ArcCos(double x) { return std::atan2(std::sqrt(1.0 - x * x), x); }
// The arctangent of a quotient loses the quadrant for negative x; the two-argument form keeps it.
float ArcCosSingle(float x) { return std::atan2(std::sqrt(1.0f - x * x), x); }
// The result lies in -π/2..π/2. At x = ±1 the second argument is 0, giving ±π/2 without dividing
// by zero.
double ArcSin(double x) { return std::atan2(x, std::sqrt(1.0 - x * x)); }
double ArcTan2(double y, double x) { return std::atan2(y, x); }
float ArcTan2Single(float y, float x) { return std::atan2(y, x); }
double Tan(double x) { return std::tan(x); }

float IntPower(float base, int exponent) {
  // Magnitude of the exponent in unsigned arithmetic: INT_MIN has no positive int.
  unsigned n =
      exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
  float result = 1.0f, b = base;
  // Square-and-multiply. For 3⁵ (binary 101): result 3 with b = 9, then b = 81, then result 243.
  while (n) {
    if (n & 1u) result *= b;
    b *= b;
    n >>= 1;
  }
  // A negative exponent inverts the result at the end. An overflow to infinity therefore yields 0.
  return exponent < 0 ? 1.0f / result : result;
}

float PowerSingle(float base, float exponent) {
  // A zero exponent gives 1 even for a base of 0 or NaN.
  if (exponent == 0.0f) return 1.0f;
  if (base == 0.0f && exponent > 0.0f) return 0.0f;
  // Whole exponents under 2³¹ in magnitude take the exact integer path, which also handles
  // negative bases. The bound keeps Round within int32.
  if (std::fabs(exponent) < 2147483648.0f && RoundSingleToFloat(exponent) == exponent)
    return IntPower(base, Round(exponent));
  // For other exponents the log of a negative base is NaN, and so is the result.
  return std::exp(exponent * std::log(base));
}

std::int32_t TruncSingle(float x) {
  const float t = std::trunc(x);
  // NaN and values outside the int32 range return INT32_MIN instead of performing an undefined
  // conversion.
  if (!(t >= -2147483648.0f && t < 2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}

double TruncExtended(double x) { return std::trunc(x); }
// Keeps the sign: -1.25 gives -0.25.
float FracSingle(float x) { return x - std::trunc(x); }

std::int32_t Round(float x) {
  // Uses the current rounding mode. In the default mode, ties go to even, so 2.5 gives 2 and 3.5
  // gives 4.
  const float r = std::nearbyint(x);
  if (!(r >= -2147483648.0f && r < 2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

float RoundSingleToFloat(float x) { return std::nearbyint(x); }
// If either argument is NaN the comparison is false, so b is returned.
float MaxFloat(float a, float b) { return a > b ? a : b; }
double MaxFloatExtended(double a, double b) { return a > b ? a : b; }
std::int32_t MaxInteger(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

float ClampValue(float value, float min, float max) {
  // A NaN value passes through unchanged. Nothing checks that min ≤ max.
  if (value < min) return min;
  if (value > max) return max;
  return value;
}

float SphereVisibleRadius(float distance, float radius) {
  const float d2 = distance * distance, r2 = radius * radius;
  // Inside the sphere (or on it) the whole sphere surrounds the viewer.
  if (!(d2 > r2)) return radius;
  // i is the length of the tangent from the viewer to the sphere.
  const float i = std::sqrt(d2 - r2);
  // In exact arithmetic h is r²/i, because i² = d² - r².
  const float h = (d2 + r2 - i * i) / (2 * i);
  // The result equals r·d/i. For distance 5 and radius 3: i = 4, h = 2.25, result 3.75.
  return std::sqrt(h * h + r2);
}

// --- ray casts and culling ---

bool RayCastTriangleIntersect(const TVector& rayStart, const TVector& rayVector,
                              const TAffineVector& p1, const TAffineVector& p2,
                              const TAffineVector& p3, TVector* intersectPoint,
                              TVector* intersectNormal) {
  TAffineVector e1, e2, pvec, tvec, qvec;
  const TAffineVector dir{rayVector.X, rayVector.Y, rayVector.Z};
  AffineVectorSubtract(p2, p1, e1);
  AffineVectorSubtract(p3, p1, e2);
  // Möller–Trumbore test. det is the triple product of the direction and both triangle edges.
  AffineVectorCrossProduct(dir, e2, pvec);
  const float det = AffineVectorDotProduct(e1, pvec);
  // A det near zero means the ray is nearly parallel to the triangle's plane. Because both signs
  // of det are accepted, triangles of either winding are hit.
  if (det > -EPSILON && det < EPSILON) return false;
  const float inv = 1.0f / det;
  AffineVectorSubtract({rayStart.X, rayStart.Y, rayStart.Z}, p1, tvec);
  const float u = AffineVectorDotProduct(tvec, pvec) * inv;
  // u and v are barycentric coordinates. The negated form also rejects NaN values.
  if (!(u >= 0 && u <= 1)) return false;
  AffineVectorCrossProduct(tvec, e1, qvec);
  const float v = AffineVectorDotProduct(dir, qvec) * inv;
  if (!(v >= 0 && u + v <= 1)) return false;
  const float t = AffineVectorDotProduct(e2, qvec) * inv;
  // Only hits strictly ahead of rayStart count, so a hit at the start itself is rejected.
  if (!(t > 0)) return false;
  // W is computed too, as rayStart.W + t·rayVector.W.
  if (intersectPoint) VectorCombine(rayStart, rayVector, t, *intersectPoint);
  if (intersectNormal) {
    TAffineVector n;
    // The normal is e1 × e2, left unnormalised with W = 0. It follows the triangle's winding, not
    // the ray's side.
    AffineVectorCrossProduct(e1, e2, n);
    *intersectNormal = {n.X, n.Y, n.Z, 0};
  }
  return true;
}

int RayCastSphereIntersect(const TVector& rayStart, const TVector& rayVector,
                           const TVector& sphereCenter, float sphereRadius, TVector& i1,
                           TVector& i2) {
  // proj is the parameter of the point nearest the centre. foot is that nearest point only when
  // rayVector has unit length.
  const float proj = PointProjectVector(sphereCenter, rayStart, rayVector);
  TVector foot;
  VectorCombine(rayStart, rayVector, proj, foot);
  // d2 is the squared half-chord. For start (0,0,0), direction (1,0,0), centre (5,0,0) and radius
  // 3: proj = 5 and d = 3, giving hits at parameters 2 and 8.
  const float d2 = sphereRadius * sphereRadius - VectorDistance2(sphereCenter, foot);
  if (d2 < 0) return 0;
  if (d2 == 0) {
    // A tangent point counts only when it lies ahead of the start.
    if (proj <= 0) return 0;
    i1 = foot;
    return 1;
  }
  const float d = std::sqrt(d2);
  // When the start is outside the sphere, or on it, and the sphere lies ahead, both points are
  // returned, nearer first.
  if (proj >= d) {
    VectorCombine(rayStart, rayVector, proj - d, i1);
    VectorCombine(rayStart, rayVector, proj + d, i2);
    return 2;
  }
  // When the start is inside the sphere, only the exit point is returned. i2 is written only when
  // the count is 2.
  if (proj + d >= 0) {
    VectorCombine(rayStart, rayVector, proj + d, i1);
    return 1;
  }
  return 0;
}

void ExtractFrustum(const TMatrix& m, TFrustum& out) {
  // The planes come from combinations of the matrix's columns, which fits the row-vector v·M
  // convention.
  auto column = [&m](int j) { return TVector{m[0][j], m[1][j], m[2][j], m[3][j]}; };
  const TVector c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
  VectorAdd(c3, c0, out.pLeft);
  VectorSubtract(c3, c1, out.pTop);
  VectorSubtract(c3, c0, out.pRight);
  VectorAdd(c3, c1, out.pBottom);
  // Near is column 3 plus column 2. This matches a clip depth running from -w to w.
  VectorAdd(c3, c2, out.pNear);
  VectorSubtract(c3, c2, out.pFar);
  // Normalising makes PlaneEvaluatePoint return distances, which IsVolumeClipped compares with the
  // radius.
  NormalizePlane(out.pLeft);
  NormalizePlane(out.pTop);
  NormalizePlane(out.pRight);
  NormalizePlane(out.pBottom);
  NormalizePlane(out.pNear);
  NormalizePlane(out.pFar);
}

bool IsVolumeClipped(const TAffineVector& center, float radius, const TFrustum& f) {
  const float neg = -radius;
  // A sphere is clipped when its centre lies more than radius behind any plane. Spheres near
  // frustum corners can pass even when wholly outside.
  return PlaneEvaluatePoint(f.pLeft, center) < neg || PlaneEvaluatePoint(f.pTop, center) < neg ||
         PlaneEvaluatePoint(f.pRight, center) < neg ||
         PlaneEvaluatePoint(f.pBottom, center) < neg || PlaneEvaluatePoint(f.pNear, center) < neg ||
         PlaneEvaluatePoint(f.pFar, center) < neg;
}

bool IsVolumeClippedVector(const TVector& center, float radius, const TFrustum& frustum) {
  return IsVolumeClipped({center.X, center.Y, center.Z}, radius, frustum);
}

bool IsBoxClipped(const TAffineVector& boxMin, const TAffineVector& boxMax,
                  const TFrustum& frustum) {
  const TAffineVector center{(boxMin.X + boxMax.X) * 0.5f, (boxMin.Y + boxMax.Y) * 0.5f,
                             (boxMin.Z + boxMax.Z) * 0.5f};
  // W is set to 0 in both corners so that it cannot add to the distance.
  const TVector a{boxMin.X, boxMin.Y, boxMin.Z, 0}, b{boxMax.X, boxMax.Y, boxMax.Z, 0};
  // The box is tested through its bounding sphere, with radius equal to half the diagonal.
  return IsVolumeClipped(center, VectorDistance(a, b) * 0.5f, frustum);
}

}  // namespace kv::scene
