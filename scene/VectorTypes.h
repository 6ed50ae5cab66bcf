// The fixed-size value types of the scene graph: vectors, matrices, quaternions, texture points,
// frustums and the constants every geometry routine shares. Plain records of 32-bit floats,
// copied by value; matrices are row-major and applied to row vectors (v' = v x M), with the
// translation in row 3.
#pragma once

#include <cstdint>

namespace kv::scene {

// A point or direction without a homogeneous coordinate.
struct TAffineVector {
  float X, Y, Z;
  float& operator[](int i) { return reinterpret_cast<float*>(this)[i]; }
  const float& operator[](int i) const { return reinterpret_cast<const float*>(this)[i]; }
};

// Homogeneous vector: W = 1 for a point, 0 for a direction; also a plane (A, B, C, D) and a
// colour (R, G, B, A).
struct TVector {
  float X, Y, Z, W;
  float& operator[](int i) { return reinterpret_cast<float*>(this)[i]; }
  const float& operator[](int i) const { return reinterpret_cast<const float*>(this)[i]; }
};

// Four rows; M[row][column]. The product M1 x M2 applies M1 first.
struct TMatrix {
  TVector Rows[4];
  TVector& operator[](int i) { return Rows[i]; }
  const TVector& operator[](int i) const { return Rows[i]; }
};

// ImagPart (X, Y, Z) then RealPart (W); the identity rotation is (0, 0, 0, 1).
struct TQuaternion {
  TAffineVector ImagPart;
  float RealPart;
};

struct TTexPoint {
  float S, T;
};

// Widened copies for double-precision entry points.
struct TDoubleVector {
  double X, Y, Z, W;
  double& operator[](int i) { return reinterpret_cast<double*>(this)[i]; }
  const double& operator[](int i) const { return reinterpret_cast<const double*>(this)[i]; }
};

struct TDoubleMatrix {
  TDoubleVector Rows[4];
  TDoubleVector& operator[](int i) { return Rows[i]; }
  const TDoubleVector& operator[](int i) const { return Rows[i]; }
};

// Six planes in this order; a point is inside a plane when A*x + B*y + C*z + D >= 0.
struct TFrustum {
  TVector pLeft, pTop, pRight, pBottom, pNear, pFar;
};

// The order in which three axis rotations are composed.
enum TEulerOrder : std::uint8_t {
  eulXYZ = 0,
  eulXZY = 1,
  eulYXZ = 2,
  eulYZX = 3,
  eulZXY = 4,
  eulZYX = 5
};

// Indexes into TTransformations, the result of MatrixDecompose.
enum TTransType : int {
  ttScaleX,
  ttScaleY,
  ttScaleZ,
  ttShearXY,
  ttShearXZ,
  ttShearYZ,
  ttRotateX,
  ttRotateY,
  ttRotateZ,
  ttTranslateX,
  ttTranslateY,
  ttTranslateZ,
  ttPerspectiveX,
  ttPerspectiveY,
  ttPerspectiveZ,
  ttPerspectiveW
};

struct TTransformations {
  float V[16];
  float& operator[](int i) { return V[i]; }
  const float& operator[](int i) const { return V[i]; }
};

static_assert(sizeof(TAffineVector) == 12 && sizeof(TVector) == 16 && sizeof(TMatrix) == 64);
static_assert(sizeof(TQuaternion) == 16 && sizeof(TTexPoint) == 8);
static_assert(sizeof(TDoubleMatrix) == 128 && sizeof(TFrustum) == 96);

// Shared constants.
inline constexpr TAffineVector NullVector{0, 0, 0};
inline constexpr TVector NullHmgVector{0, 0, 0, 0};
inline constexpr TVector NullHmgPoint{0, 0, 0, 1};
inline constexpr TMatrix ZeroMatrix{};
inline constexpr TMatrix IdentityHmgMatrix{
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
inline constexpr TAffineVector XVector{1, 0, 0};
inline constexpr TAffineVector YVector{0, 1, 0};
inline constexpr TAffineVector ZVector{0, 0, 1};
inline constexpr TQuaternion IdentityQuaternion{{0, 0, 0}, 1};

inline constexpr float EPSILON = 1e-30f;
// A denormal on purpose: InvertMatrix treats only truly vanishing determinants as singular.
inline constexpr float EPSILON2 = 1e-40f;
inline constexpr float cPIdiv180 = 0.017453292f;
inline constexpr float c180divPI = 57.29578f;
inline constexpr double cInv360 = 1.0 / 360.0;
inline constexpr double c180 = 180.0;
inline constexpr double c360 = 360.0;

// For each order, the slot (1, 2 or 3) taken by the X, the Y and the Z rotation.
inline constexpr std::uint8_t cEulerOrderSlots[6][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3},
                                                        {3, 1, 2}, {2, 3, 1}, {3, 2, 1}};

}  // namespace kv::scene
