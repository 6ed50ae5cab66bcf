// Numeric tables for the geometry routines: rotation senses, products, inversion and
// decomposition, Euler orders, slerp, ray casts, frustum culling and the scalar helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::scene {
namespace {

// Default tolerance for ExpectMatrixNear and ExpectVectorNear. Calls that pass 0 instead demand
// exact equality.
constexpr float kTol = 2e-6f;
const float kPi = static_cast<float>(M_PI);

// Checks all sixteen entries and names the failing index, so a failing table row points straight
// at the entry that differs.
void ExpectMatrixNear(const TMatrix& a, const TMatrix& b, float tol = kTol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(a[i][j], b[i][j], tol) << "entry [" << i << "][" << j << "]";
}

// All four components are compared, W included, so every check through this helper also pins the W
// a routine leaves behind.
void ExpectVectorNear(const TVector& a, const TVector& b, float tol = kTol) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}

// Turns the out-parameter call into a value so calls can nest, as in Transform(Transform(v, a),
// b).
TVector Transform(const TVector& v, const TMatrix& m) {
  TVector r;
  VectorTransform(v, m, r);
  return r;
}

// Keeps the argument order: the result is a times b as MatrixMultiply forms it.
TMatrix Mul(const TMatrix& a, const TMatrix& b) {
  TMatrix r;
  MatrixMultiply(a, b, r);
  return r;
}

// All sixteen entries are random, the fourth column included, so these are general 4x4 matrices.
// Callers seed the generator with a constant, so each run sees the same draws.
TMatrix RandomAffine(std::mt19937& rng) {
  std::uniform_real_distribution<float> d(-2.0f, 2.0f);
  TMatrix m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = d(rng);
  for (int i = 0; i < 3; ++i) m[i][i] += 5.0f;  // well away from singular
  return m;
}

// The X/Y/Z builders turn counter-clockwise (seen from the positive axis, row vector on the
// left); the axis-angle builder and RotateVector turn clockwise for the same angle.
TEST(VectorGeometryTest, RotationSensesOfTheTwoBuilderFamilies) {
  // The builder is called with the sine first and the cosine second. The in vector is
  // perpendicular to the axis, and expectedCcw is where a counter-clockwise quarter turn takes it.
  struct Case {
    const char* name;
    TMatrix (*builder)(float, float);
    TAffineVector axis;
    TVector in, expectedCcw;
  };
  // For example, on the X row, (0,1,0) turned a quarter turn counter-clockwise about X lands on
  // (0,0,1).
  const Case cases[] = {
      {"X", CreateRotationMatrixX, XVector, {0, 1, 0, 0}, {0, 0, 1, 0}},
      {"Y", CreateRotationMatrixY, YVector, {0, 0, 1, 0}, {1, 0, 0, 0}},
      {"Z", CreateRotationMatrixZ, ZVector, {1, 0, 0, 0}, {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A quarter turn gives sine 1 and cosine almost 0. The cosine of the float pi/2 is not exactly
    // zero, but the gap is far below kTol.
    const float angle = kPi / 2;
    const TMatrix byAxis = c.builder(std::sin(angle), std::cos(angle));
    ExpectVectorNear(Transform(c.in, byAxis), c.expectedCcw);

    // A quarter turn clockwise takes the input to the negation of its counter-clockwise image. W
    // stays 0 because the vector is a direction.
    const TVector expectedCw{-c.expectedCcw.X, -c.expectedCcw.Y, -c.expectedCcw.Z, 0};
    // The matrix builder and the in-place RotateVector must both give the clockwise image.
    ExpectVectorNear(Transform(c.in, CreateRotationMatrix(c.axis, angle)), expectedCw);
    TVector v = c.in;
    RotateVector(v, c.axis, angle);
    ExpectVectorNear(v, expectedCw);

    // For any angle the axis-angle matrix is the X/Y/Z matrix of the negated angle.
    for (float a : {0.3f, -1.2f, 2.9f}) {
      // Passing sin(-a) and cos(-a) makes the single-axis builder produce the rotation for the
      // negated angle.
      ExpectMatrixNear(CreateRotationMatrix(c.axis, a), c.builder(std::sin(-a), std::cos(-a)));
      // The W of 7 must not change the matrix: only the X, Y and Z of the axis are read.
      ExpectMatrixNear(CreateRotationMatrixVector({c.axis.X, c.axis.Y, c.axis.Z, 7}, a),
                       CreateRotationMatrix(c.axis, a));
    }
  }
  // The axis need not be unit length.
  ExpectMatrixNear(CreateRotationMatrix({0, 0, 5}, 0.7f), CreateRotationMatrix(ZVector, 0.7f));
}

TEST(VectorGeometryTest, MatrixProductsAndTransforms) {
  // The fixed seed makes a and b the same on every run.
  std::mt19937 rng(7);
  const TMatrix a = RandomAffine(rng), b = RandomAffine(rng);
  // A tolerance of 0 means multiplying by the identity must reproduce a exactly, in either order.
  ExpectMatrixNear(Mul(a, IdentityHmgMatrix), a, 0);
  ExpectMatrixNear(Mul(IdentityHmgMatrix, a), a, 0);

  // The two MatrixMultiplyTo calls write the result over the first operand and then over the
  // second. Both must match the product written to a separate matrix exactly.
  TMatrix viaThird = Mul(a, b), inPlace = a;
  MatrixMultiplyTo(inPlace, b, inPlace);
  ExpectMatrixNear(inPlace, viaThird, 0);
  inPlace = b;
  MatrixMultiplyTo(a, inPlace, inPlace);
  ExpectMatrixNear(inPlace, viaThird, 0);

  // M1 x M2 applies M1 first.
  const TVector v{0.5f, -1, 2, 1};
  // The looser tolerance covers the different rounding of one product against two successive
  // transforms.
  ExpectVectorNear(Transform(v, viaThird), Transform(Transform(v, a), b), 1e-4f);

  // Translation sits in row 3, the row-vector convention used throughout.
  TMatrix t = IdentityHmgMatrix;
  t[3] = {10, 20, 30, 1};
  // A point with W = 1 picks up the translation: (1+10, 2+20, 3+30).
  ExpectVectorNear(Transform({1, 2, 3, 1}, t), {11, 22, 33, 1}, 0);
  // A direction with W = 0 passes through unchanged.
  ExpectVectorNear(Transform({1, 2, 3, 0}, t), {1, 2, 3, 0}, 0);
  TAffineVector p;
  // The affine form treats its input as a point, so it also lands on (11, 22, 33).
  AffineVectorTransform({1, 2, 3}, t, p);
  EXPECT_TRUE(AffineVectorEquals(p, {11, 22, 33}));

  TMatrix st;
  // Scale (2,3,4), then move (5,6,7): (1,1,1) goes to (2+5, 3+6, 4+7) = (7, 9, 11). The W of 9 on
  // both inputs plays no part, and the result keeps W = 1.
  CreateScaleAndTranslationMatrix({2, 3, 4, 9}, {5, 6, 7, 9}, st);
  ExpectVectorNear(Transform({1, 1, 1, 1}, st), {7, 9, 11, 1}, 0);
}

TEST(VectorGeometryTest, InversionAndDeterminant) {
  std::mt19937 rng(11);
  // Twenty random matrices from seed 11; none is near singular.
  for (int k = 0; k < 20; ++k) {
    const TMatrix m = RandomAffine(rng);
    TMatrix inv = m;
    InvertMatrix(inv);
    ExpectMatrixNear(Mul(m, inv), IdentityHmgMatrix, 1e-5f);
    // Determinant of a product is the product of determinants.
    EXPECT_NEAR(MatrixDeterminant(Mul(m, inv)), 1.0f, 1e-4f);
  }
  // The nine arguments are read row by row: 1(50-48) - 2(40-42) + 3(32-35) = 2 + 4 - 9 = -3.
  EXPECT_FLOAT_EQ(Det3x3(1, 2, 3, 4, 5, 6, 7, 8, 10), -3);
  TMatrix d = IdentityHmgMatrix;
  d[0][0] = 2;
  d[1][1] = 3;
  d[2][2] = 4;
  // The diagonal is 2, 3, 4 and 1, so the determinant is 2*3*4*1 = 24.
  EXPECT_FLOAT_EQ(MatrixDeterminant(d), 24);

  // Singular: the identity comes back.
  TMatrix singular = IdentityHmgMatrix;
  // Two equal rows make the determinant zero.
  singular[1] = singular[0];
  InvertMatrix(singular);
  ExpectMatrixNear(singular, IdentityHmgMatrix, 0);
  TMatrix zero = ZeroMatrix;
  InvertMatrix(zero);
  ExpectMatrixNear(zero, IdentityHmgMatrix, 0);

  // The threshold is a denormal: a tiny but normal determinant (1e-36) still inverts.
  TMatrix tiny = IdentityHmgMatrix;
  // Each diagonal entry is 1e-9, so the inverse diagonal should be 1e9.
  for (int i = 0; i < 4; ++i) tiny[i][i] = 1e-9f;
  InvertMatrix(tiny);
  // A tolerance of 1e3 on 1e9 is about one part in a million, a few float steps.
  EXPECT_NEAR(tiny[0][0], 1e9f, 1e3f);

  // M x adj(M) = det(M) I for any matrix.
  for (int k = 0; k < 5; ++k) {
    // The same generator keeps drawing, so these five matrices differ from the twenty above.
    const TMatrix m = RandomAffine(rng);
    TMatrix adj = m;
    AdjointMatrix(adj);
    TMatrix expected = IdentityHmgMatrix;
    // The line-607 reset shows ScaleMatrix scales [3][3] too, so this yields det(m) on the whole
    // diagonal.
    ScaleMatrix(expected, MatrixDeterminant(m));
    // The tolerance is wide because the adjoint entries and the determinant are large products,
    // and the absolute error grows with them.
    ExpectMatrixNear(Mul(m, adj), expected, 1e-2f);
  }
  // Adjoint of a diagonal matrix: products of the other diagonal entries.
  AdjointMatrix(d);
  EXPECT_FLOAT_EQ(d[0][0], 12);
  EXPECT_FLOAT_EQ(d[1][1], 8);
  EXPECT_FLOAT_EQ(d[2][2], 6);
  EXPECT_FLOAT_EQ(d[3][3], 24);
}

TEST(VectorGeometryTest, AnglePreservingInvertMatchesFullInverse) {
  // The axis (1,2,3) is not unit length. The uniform scale of 2 keeps angles. Row 3 is then
  // overwritten with a translation and W = 1, undoing the scale there.
  TMatrix m = CreateRotationMatrix({1, 2, 3}, 0.8f);
  ScaleMatrix(m, 2.0f);
  m[3] = {4, -5, 6, 1};
  TMatrix fast, full = m;
  AnglePreservingMatrixInvert(m, fast);
  InvertMatrix(full);
  ExpectMatrixNear(fast, full, 1e-5f);
  // On a zero matrix this inverse returns the identity exactly, as InvertMatrix does on singular
  // input.
  AnglePreservingMatrixInvert(ZeroMatrix, fast);
  ExpectMatrixNear(fast, IdentityHmgMatrix, 0);
}

TEST(VectorGeometryTest, TransposeNormalizeReflect) {
  TMatrix m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = float(i * 4 + j);
  TransposeMatrix(m);
  // [0][3] now holds the old [3][0] = 12, [3][0] the old [0][3] = 3, and [2][1] the old [1][2] =
  // 6.
  EXPECT_EQ(m[0][3], 12);
  EXPECT_EQ(m[3][0], 3);
  EXPECT_EQ(m[2][1], 6);

  TMatrix n = IdentityHmgMatrix;
  // Rows 0 and 1 have lengths 2 and 3 and a W of 5, and row 3 is all 7s. Matching the identity
  // afterwards shows that NormalizeMatrix rescales the rows, zeroes their W and resets row 3 to
  // (0,0,0,1).
  n[0] = {2, 0, 0, 5};
  n[1] = {0, 3, 0, 5};
  n[3] = {7, 7, 7, 7};
  NormalizeMatrix(n);
  ExpectMatrixNear(n, IdentityHmgMatrix);

  TMatrix r;
  CreateReflectionMatrix({0, 2, 0}, YVector, r);  // mirror in the plane y = 2
  // The point y = 5 is 3 above the plane y = 2, so its mirror image lies 3 below, at y = -1. X, Z
  // and W are kept.
  ExpectVectorNear(Transform({1, 5, 3, 1}, r), {1, -1, 3, 1});
}

TEST(VectorGeometryTest, DecomposeRecoversScaleRotationTranslation) {
  struct Case {
    TAffineVector scale, angles, move;
  };
  // The Y angles stay inside (-pi/2, pi/2) and the others inside (-pi, pi), where an X-Y-Z angle
  // triple is unique, so the decomposed angles can be compared directly.
  const Case cases[] = {
      {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
      {{2, 3, 4}, {0.3f, -0.5f, 1.1f}, {10, -20, 30}},
      {{0.5f, 0.5f, 0.5f}, {-2.0f, 0.7f, -3.0f}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    // Row vectors: scale first, then X, Y, Z rotations, then the move.
    TMatrix m = IdentityHmgMatrix;
    m[0][0] = c.scale.X;
    m[1][1] = c.scale.Y;
    m[2][2] = c.scale.Z;
    m = Mul(m, CreateRotationMatrixX(std::sin(c.angles.X), std::cos(c.angles.X)));
    m = Mul(m, CreateRotationMatrixY(std::sin(c.angles.Y), std::cos(c.angles.Y)));
    m = Mul(m, CreateRotationMatrixZ(std::sin(c.angles.Z), std::cos(c.angles.Z)));
    // Row 3 of the product is already (0,0,0,1); this only adds the move.
    m[3] = {c.move.X, c.move.Y, c.move.Z, 1};
    TTransformations tr;
    // ASSERT ends the case on failure, so tr is read only after a successful decomposition.
    ASSERT_TRUE(MatrixDecompose(m, tr));
    for (int i = 0; i < 3; ++i) {
      // Each group of entries is indexed from its X member plus i, so the X, Y and Z entries of
      // each group must be consecutive in the enum.
      EXPECT_NEAR(tr[ttScaleX + i], c.scale[i], 1e-5f);
      EXPECT_NEAR(tr[ttRotateX + i], c.angles[i], 1e-5f);
      EXPECT_NEAR(tr[ttTranslateX + i], c.move[i], 1e-5f);
      EXPECT_NEAR(tr[ttShearXY + i], 0, 1e-5f);
      // The fourth column is (0,0,0,1), so the perspective entries must come out exactly zero.
      EXPECT_EQ(tr[ttPerspectiveX + i], 0);
    }
  }

  // A half turn about Z: row 0 Y is +0 or -0 depending on rounding, so RotateZ may come
  // out as +pi or -pi; both are the same turn.
  TTransformations tr;
  // Sine 0 and cosine -1 give a half turn about Z.
  ASSERT_TRUE(MatrixDecompose(CreateRotationMatrixZ(0.0f, -1.0f), tr));
  EXPECT_NEAR(std::fabs(tr[ttRotateZ]), kPi, 1e-6f);
  // The negative-zero sine checks that the sign of zero only flips the reported angle between +pi
  // and -pi.
  TMatrix negZero = CreateRotationMatrixZ(-0.0f, -1.0f);
  ASSERT_TRUE(MatrixDecompose(negZero, tr));
  EXPECT_NEAR(std::fabs(tr[ttRotateZ]), kPi, 1e-6f);

  // A mirror folds into negative scales.
  TMatrix mirror = IdentityHmgMatrix;
  mirror[0][0] = -1;
  // A single negative axis makes the determinant -1. Only the sign of the product of scales is
  // fixed, not which axis carries it.
  ASSERT_TRUE(MatrixDecompose(mirror, tr));
  EXPECT_LT(tr[ttScaleX] * tr[ttScaleY] * tr[ttScaleZ], 0);

  TMatrix bad = IdentityHmgMatrix;
  // A zero W corner is rejected.
  bad[3][3] = 0;
  EXPECT_FALSE(MatrixDecompose(bad, tr));
  bad = IdentityHmgMatrix;
  // Two equal rows make the upper 3x3 singular, which is also rejected.
  bad[2] = bad[1];
  EXPECT_FALSE(MatrixDecompose(bad, tr));
}

TEST(VectorGeometryTest, QuaternionFromEulerForEveryOrder) {
  // The angles are in degrees and are converted only to build the reference matrices.
  const float x = 30, y = -50, z = 70;
  const TMatrix mx =
      CreateRotationMatrixX(std::sin(DegToRadSingle(x)), std::cos(DegToRadSingle(x)));
  const TMatrix my =
      CreateRotationMatrixY(std::sin(DegToRadSingle(y)), std::cos(DegToRadSingle(y)));
  const TMatrix mz =
      CreateRotationMatrixZ(std::sin(DegToRadSingle(z)), std::cos(DegToRadSingle(z)));
  // slot1 * (slot2 * slot3) as a row-vector matrix applies slot 3 first.
  struct Case {
    TEulerOrder order;
    TMatrix expected;
  };
  // Each expected matrix multiplies the three single-axis matrices in the reverse of the order's
  // letters: eulXYZ pairs with mz, my, mx.
  const Case cases[] = {
      {eulXYZ, Mul(Mul(mz, my), mx)}, {eulXZY, Mul(Mul(my, mz), mx)},
      {eulYXZ, Mul(Mul(mz, mx), my)}, {eulYZX, Mul(Mul(mx, mz), my)},
      {eulZXY, Mul(Mul(my, mx), mz)}, {eulZYX, Mul(Mul(mx, my), mz)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.order));
    TQuaternion q, direct;
    QuaternionFromEuler(c.order, x, y, z, q);
    QuaternionFromEulerDirect(c.order, x, y, z, direct);
    TMatrix m;
    QuaternionToMatrix(q, m);
    ExpectMatrixNear(m, c.expected, 1e-5f);
    // This is a byte comparison, so both routines must give identical bits for these angles, which
    // is stricter than the matrix check.
    EXPECT_EQ(std::memcmp(&q, &direct, sizeof q), 0);
  }
  // Angles are reduced first: 390 degrees is 30.
  TQuaternion a, b;
  QuaternionFromEuler(eulXYZ, 390, 0, 0, a);
  QuaternionFromEuler(eulXYZ, 30, 0, 0, b);
  EXPECT_NEAR(a.ImagPart.X, b.ImagPart.X, 1e-6f);
  EXPECT_NEAR(a.RealPart, b.RealPart, 1e-6f);
  // The value 6 is one past the six orders in the table; QuaternionFromEuler throws
  // EAssertionFailed on it.
  EXPECT_THROW(QuaternionFromEuler(static_cast<TEulerOrder>(6), 0, 0, 0, a), EAssertionFailed);
}

TEST(VectorGeometryTest, EulerGimbalLockTakesTheSlerpedPath) {
  // Middle angle per order: Y for 0 and 5, Z for 1 and 3, X for 2 and 4.
  const int middle[6] = {1, 2, 0, 2, 0, 1};
  for (int order = 0; order < 6; ++order) {
    SCOPED_TRACE(order);
    float angles[3] = {20, 40, 60};
    // Setting the middle angle to 90 degrees puts each order into gimbal lock.
    angles[middle[order]] = 90;
    TQuaternion q, direct;
    QuaternionFromEuler(TEulerOrder(order), angles[0], angles[1], angles[2], q);
    QuaternionFromEulerDirect(TEulerOrder(order), angles[0], angles[1], angles[2], direct);
    EXPECT_NEAR(QuaternionMagnitude(q), 1.0f, 1e-6f);
    // Same orientation to within the 0.001 degree nudge, but computed the other way.
    const float dot = q.ImagPart.X * direct.ImagPart.X + q.ImagPart.Y * direct.ImagPart.Y +
                      q.ImagPart.Z * direct.ImagPart.Z + q.RealPart * direct.RealPart;
    // A dot product of magnitude 1 means the two quaternions are equal or negated, and both
    // describe the same rotation.
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-6f);
  }
}

TEST(VectorGeometryTest, QuaternionBasics) {
  TQuaternion q;
  // The axis (0,0,2) is not unit length, yet the result has Z = W = sqrt(0.5), the sine and cosine
  // of 45 degrees. So the axis is normalised.
  QuaternionFromAngleAxis(90, {0, 0, 2}, q);
  EXPECT_NEAR(q.ImagPart.Z, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(q.RealPart, std::sqrt(0.5f), 1e-6f);
  TQuaternion qq;
  QuaternionMultiply(q, q, qq);  // two quarter turns: a half turn
  // A half turn has sin(90°) = 1 in Z and cos(90°) = 0 in W.
  EXPECT_NEAR(qq.ImagPart.Z, 1, 1e-6f);
  EXPECT_NEAR(qq.RealPart, 0, 1e-6f);

  // The magnitude is only 1e-31. The result must be the identity quaternion bit for bit.
  TQuaternion tiny{{1e-31f, 0, 0}, 0};
  NormalizeQuaternion(tiny);
  EXPECT_EQ(std::memcmp(&tiny, &IdentityQuaternion, sizeof tiny), 0);
  // The magnitude is sqrt(9 + 16) = 5, giving 3/5 = 0.6 and 4/5 = 0.8.
  TQuaternion big{{0, 3, 0}, 4};
  NormalizeQuaternion(big);
  EXPECT_FLOAT_EQ(big.ImagPart.Y, 0.6f);
  EXPECT_FLOAT_EQ(big.RealPart, 0.8f);
}

TEST(VectorGeometryTest, QuaternionSlerpTable) {
  TQuaternion z0, z90, z180;
  QuaternionFromAngleAxis(0, ZVector, z0);
  QuaternionFromAngleAxis(90, ZVector, z90);
  QuaternionFromAngleAxis(180, ZVector, z180);
  struct Case {
    TQuaternion a, b;
    float t, expectedDegrees;
  };
  // For z0 to z90 the expected angle is t*90. The reversed row, z90 to z0 at t = 0.5, also lands
  // at 45.
  const Case cases[] = {
      {z0, z90, 0.0f, 0},      {z0, z90, 1.0f, 90}, {z0, z90, 0.5f, 45},
      {z0, z90, 0.25f, 22.5f}, {z90, z0, 0.5f, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    TQuaternion r;
    QuaternionSlerp(c.a, c.b, c.t, r);
    EXPECT_NEAR(QuaternionMagnitude(r), 1, 1e-6f);
    // A turn of θ about Z has Z = sin(θ/2) and W = cos(θ/2), so 2*atan2(Z, W) recovers θ. For z90,
    // Z = W = sqrt(0.5), giving 2*45 = 90.
    EXPECT_NEAR(2 * RadToDeg(std::atan2(r.ImagPart.Z, r.RealPart)), c.expectedDegrees, 1e-3);
  }
  // Half a half turn: either way round is as short, so only the size of the turn is fixed.
  TQuaternion h;
  QuaternionSlerp(z0, z180, 0.5f, h);
  EXPECT_NEAR(std::fabs(2 * RadToDeg(std::atan2(h.ImagPart.Z, h.RealPart))), 90, 1e-3);
  // A negated end (same rotation) takes the short way.
  const TQuaternion negEnd{{-z90.ImagPart.X, -z90.ImagPart.Y, -z90.ImagPart.Z}, -z90.RealPart};
  TQuaternion r;
  QuaternionSlerp(z0, negEnd, 0.5f, r);
  EXPECT_NEAR(std::fabs(2 * RadToDeg(std::atan2(r.ImagPart.Z, r.RealPart))), 45, 1e-3);
  // Nearly equal ends fall back to a linear blend without dividing by sin(0).
  QuaternionSlerp(z90, z90, 0.3f, r);
  EXPECT_NEAR(r.ImagPart.Z, z90.ImagPart.Z, 1e-6f);
  EXPECT_FALSE(std::isnan(r.RealPart));
}

// The slerp as the textbook states it, in double precision, for comparison.
TQuaternion ReferenceSlerp(const TQuaternion& a, const TQuaternion& b, double t) {
  double qa[4] = {a.ImagPart.X, a.ImagPart.Y, a.ImagPart.Z, a.RealPart};
  double qb[4] = {b.ImagPart.X, b.ImagPart.Y, b.ImagPart.Z, b.RealPart};
  double c = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
  // A negative dot product means the arc is longer than a half turn. Flipping b takes the shorter
  // arc to the same rotation.
  if (c < 0) {
    c = -c;
    for (double& v : qb) v = -v;
  }
  // Rounding can push the dot product of two unit quaternions just above 1, where acos would
  // return NaN.
  const double om = std::acos(std::min(c, 1.0));
  double s0 = 1 - t, s1 = t;
  // Near a zero arc, sin(om) is close to 0. The weights stay linear, 1 - t and t.
  if (1 - c > 1e-12) {
    s0 = std::sin((1 - t) * om) / std::sin(om);
    s1 = std::sin(t * om) / std::sin(om);
  }
  double r[4], n = 0;
  for (int i = 0; i < 4; ++i) {
    r[i] = s0 * qa[i] + s1 * qb[i];
    n += r[i] * r[i];
  }
  // Renormalising matters mainly for the linear fallback, whose blend is not unit length.
  n = std::sqrt(n);
  return {{float(r[0] / n), float(r[1] / n), float(r[2] / n)}, float(r[3] / n)};
}

TEST(VectorGeometryTest, QuaternionSlerpMatchesReference) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-1, 1);
  // Two hundred random pairs from seed 3.
  for (int k = 0; k < 200; ++k) {
    TQuaternion a{{d(rng), d(rng), d(rng)}, d(rng)}, b{{d(rng), d(rng), d(rng)}, d(rng)};
    NormalizeQuaternion(a);
    NormalizeQuaternion(b);
    if (k % 4 == 0)
      b = {{a.ImagPart.X + 1e-4f, a.ImagPart.Y, a.ImagPart.Z}, a.RealPart};  // nearly equal
    // Maps the draw from [-1, 1] onto t in [0, 1].
    const float t = (d(rng) + 1) / 2;
    TQuaternion r;
    QuaternionSlerp(a, b, t, r);
    const TQuaternion e = ReferenceSlerp(a, b, t);
    EXPECT_NEAR(r.ImagPart.X, e.ImagPart.X, 2e-6f);
    EXPECT_NEAR(r.ImagPart.Y, e.ImagPart.Y, 2e-6f);
    EXPECT_NEAR(r.ImagPart.Z, e.ImagPart.Z, 2e-6f);
    EXPECT_NEAR(r.RealPart, e.RealPart, 2e-6f);
  }
}

TEST(VectorGeometryTest, VectorAngleLerp) {
  const TAffineVector a{0.1f, 0.2f, 0.3f}, b{0.5f, -0.2f, 0.9f};
  TAffineVector r;
  // Equal ends must return a bit for bit; AffineVectorEquals compares bits.
  VectorAngleLerp(a, a, 0.5f, r);
  EXPECT_TRUE(AffineVectorEquals(r, a));
  VectorAngleLerp(a, b, 0.0f, r);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], a[i], 1e-4f);
  VectorAngleLerp(a, b, 1.0f, r);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], b[i], 1e-4f);
  // The start vector is zero and has no direction. Only the Z halfway value is checked.
  VectorAngleLerp({0, 0, 0}, {0, 0, 1.0f}, 0.5f, r);
  EXPECT_NEAR(r.Z, 0.5f, 1e-4f);
}

TEST(VectorGeometryTest, ComparisonsAndSignedZero) {
  // VectorEquals compares bits, so +0 and -0 differ.
  EXPECT_FALSE(VectorEquals({0, 0, 0, 0}, {-0.0f, 0, 0, 0}));
  EXPECT_TRUE(VectorEquals({1, 2, 3, 4}, {1, 2, 3, 4}));
  // VectorEquals3 ignores W.
  EXPECT_TRUE(VectorEquals3({1, 2, 3, 4}, {1, 2, 3, 5}));
  // AffineVectorIsNull compares values, so -0 counts as zero, while AffineVectorEquals tells -0
  // from +0.
  EXPECT_TRUE(AffineVectorIsNull({-0.0f, 0, 0}));
  EXPECT_FALSE(AffineVectorEquals({-0.0f, 0, 0}, {0, 0, 0}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(AffineVectorEquals({nan, 0, 0}, {nan, 0, 0}));  // bit comparison
  EXPECT_FALSE(AffineVectorIsNull({nan, 0, 0}));

  TVector m{1, 5, -2, 0};
  // Each component is compared in place: X 3 > 1, Y keeps 5, Z -1 > -2. W stays 0 because a
  // comparison with NaN is false.
  MaxVector(m, {3, 4, -1, nan});
  ExpectVectorNear({m.X, m.Y, m.Z, 0}, {3, 5, -1, 0}, 0);
  EXPECT_EQ(m.W, 0);  // NaN is never larger
}

TEST(VectorGeometryTest, ArithmeticAndLengths) {
  TAffineVector r;
  // 2*(1,2,3) + 0.5*(10,20,30) = (2+5, 4+10, 6+15) = (7, 14, 21).
  AffineVectorCombine({1, 2, 3}, {10, 20, 30}, 2, 0.5f, r);
  EXPECT_TRUE(AffineVectorEquals(r, {7, 14, 21}));
  AffineVectorCrossProduct(XVector, YVector, r);
  EXPECT_TRUE(AffineVectorEquals(r, ZVector));
  TVector c;
  // The W inputs of 5 are ignored, and the result has W = 0.
  VectorCrossProduct({0, 1, 0, 5}, {0, 0, 1, 5}, c);
  EXPECT_TRUE(VectorEquals(c, {1, 0, 0, 0}));
  TVector n{3, 0, 4, 9};
  // The length is taken over X, Y and Z only: 5. The W of 9 is set to 0.
  NormalizeVector(n);
  ExpectVectorNear(n, {0.6f, 0, 0.8f, 0});
  // The vectors are 45 degrees apart, and cos 45° = sqrt(0.5).
  EXPECT_FLOAT_EQ(VectorAngleCosine({1, 0, 0}, {1, 1, 0}), std::sqrt(0.5f));
  // The result 6 = |1-0| + |2-4| + |3-0| is the sum of the absolute differences, not the
  // straight-line sqrt(14).
  EXPECT_FLOAT_EQ(AffineVectorSpacing({1, 2, 3}, {0, 4, 0}), 6);
  // Only X, Y and Z count: a 3-4-0 triangle gives 5, and the W difference of 7 is ignored.
  EXPECT_FLOAT_EQ(VectorDistance({0, 0, 0, 7}, {3, 4, 0, 0}), 5);
  // Removing the X part of (1,1,0) leaves (0,1,0).
  VectorPerpendicular({1, 1, 0}, XVector, r);
  EXPECT_TRUE(AffineVectorEquals(r, {0, 1, 0}));
  TVector k;
  // X, Y and Z are subtracted; W keeps the first operand's 9.
  VectorSubtractKeepW({5, 5, 5, 9}, {1, 2, 3, 4}, k);
  EXPECT_TRUE(VectorEquals(k, {4, 3, 2, 9}));

  TAffineVector arr[3] = {{1, 2, 3}, {4, 5, 6}, {0, 0, 2}};
  // A count of 2 touches only the first two elements, writing over the same array. arr[2] stays as
  // it was.
  AffineVectorArrayAdd(arr, {1, 1, 1}, 2, arr);
  EXPECT_TRUE(AffineVectorEquals(arr[1], {5, 6, 7}));
  EXPECT_TRUE(AffineVectorEquals(arr[2], {0, 0, 2}));
  // (0,0,2) normalises to (0,0,1).
  NormalizeAffineVectorArray(arr + 2, 1);
  EXPECT_TRUE(AffineVectorEquals(arr[2], ZVector));
  float f[3] = {1, 2, 3};
  ScaleFloatArray(f, 3, 2.0f);
  EXPECT_EQ(f[2], 6);
}

TEST(VectorGeometryTest, ScalarAndAngleRoutines) {
  struct Deg {
    float in, out;
  };
  for (const Deg& d :
       {Deg{270, -90}, Deg{-190, 170}, Deg{180, 180}, Deg{-180, -180}, Deg{720, 0}, Deg{540, 180},
        Deg{45, 45}, Deg{359.5f, -0.5f}, Deg{-359.5f, 0.5f}, Deg{360, 0}}) {
    SCOPED_TRACE(d.in);
    EXPECT_FLOAT_EQ(NormalizeDegAngle(d.in), d.out);
  }
  // Huge angles still land within one turn; a whole number of turns stays a whole turn.
  EXPECT_FLOAT_EQ(NormalizeDegAngle(std::ldexp(360.0f, 100)), 0);
  // Finite values up to near the float maximum; only the range is checked.
  for (float huge : {-3e38f, 3.4e38f, 1e22f, -7.5e21f}) {
    SCOPED_TRACE(huge);
    const float r = NormalizeDegAngle(huge);
    EXPECT_TRUE(r >= -180 && r <= 180) << r;
  }
  EXPECT_DOUBLE_EQ(ArcCos(0), M_PI / 2);
  EXPECT_DOUBLE_EQ(ArcCos(1), 0);
  EXPECT_DOUBLE_EQ(ArcSin(1), M_PI / 2);
  EXPECT_NEAR(ArcCos(-1), M_PI, 1e-12);
  for (float x : {-1.0f, -0.75f, -0.2f, 0.0f, 0.4f, 1.0f}) {
    SCOPED_TRACE(x);
    // The single-precision version must track std::acos across [-1, 1], endpoints included.
    EXPECT_NEAR(ArcCosSingle(x), std::acos(x), 1e-6f);
  }
  // A negative exponent gives the reciprocal: 2^-2 = 1/4.
  EXPECT_FLOAT_EQ(IntPower(2, -2), 0.25f);
  EXPECT_FLOAT_EQ(IntPower(3, 0), 1);
  EXPECT_FLOAT_EQ(IntPower(-2, 3), -8);
  // The exponent INT_MIN has no positive int counterpart. With base 1 the result must still be 1.
  EXPECT_FLOAT_EQ(IntPower(1, std::numeric_limits<int>::min()), 1);
  EXPECT_FLOAT_EQ(PowerSingle(0, 2), 0);
  EXPECT_FLOAT_EQ(PowerSingle(7, 0), 1);
  // A negative base with a whole exponent keeps the sign: (-2)^3 = -8.
  EXPECT_FLOAT_EQ(PowerSingle(-2, 3), -8);
  EXPECT_NEAR(PowerSingle(2, 0.5f), std::sqrt(2.0f), 1e-6f);

  // Truncation is toward zero: -2.7 becomes -2.
  EXPECT_EQ(TruncSingle(-2.7f), -2);
  // NaN and the out-of-range 1e20 both give INT32_MIN.
  EXPECT_EQ(TruncSingle(std::numeric_limits<float>::quiet_NaN()),
            std::numeric_limits<int32_t>::min());
  EXPECT_EQ(TruncSingle(1e20f), std::numeric_limits<int32_t>::min());
  // Halves round to even: 2.5 to 2, 3.5 to 4, -2.5 to -2.
  EXPECT_EQ(Round(2.5f), 2);
  EXPECT_EQ(Round(3.5f), 4);
  EXPECT_EQ(Round(-2.5f), -2);
  // The fraction keeps the sign: -2.25 gives -0.25.
  EXPECT_FLOAT_EQ(FracSingle(-2.25f), -0.25f);
  EXPECT_EQ(TruncExtended(-7.9), -7);
  EXPECT_EQ(ClampValue(5, 0, 1), 1);
  EXPECT_EQ(ClampValue(-5, 0, 1), 0);
  EXPECT_EQ(ClampValue(0.5f, 0, 1), 0.5f);
  EXPECT_EQ(MaxInteger(-3, 2), 2);
  EXPECT_NEAR(DegToRad(180.0), M_PI, 1e-12);
  EXPECT_NEAR(RadToDegSingle(kPi), 180.0f, 1e-4f);
  float s, c;
  // Both values are scaled by the radius: 3*sin(pi/2) = 3, and 3*cos(pi/2) is about 0.
  SinCosRadius(kPi / 2, 3, s, c);
  EXPECT_NEAR(s, 3, 1e-6f);
  EXPECT_NEAR(c, 0, 1e-6f);
}

TEST(VectorGeometryTest, SphereVisibleRadius) {
  // Outside: sqrt(h^2 + r^2) with h = r^2 / i, i = sqrt(d^2 - r^2).
  const float i = std::sqrt(25.0f - 9.0f), h = 9.0f / i;
  // With d = 5 and r = 3: i = 4, h = 9/4 = 2.25, and the result is sqrt(5.0625 + 9) = 3.75.
  EXPECT_FLOAT_EQ(SphereVisibleRadius(5, 3), std::sqrt(h * h + 9));
  // Inside or on the sphere: the radius, not a division by zero or a NaN.
  EXPECT_EQ(SphereVisibleRadius(1, 3), 3);
  EXPECT_EQ(SphereVisibleRadius(3, 3), 3);
  EXPECT_EQ(SphereVisibleRadius(0, 3), 3);
}

TEST(VectorGeometryTest, PlanesAndHalfSpaces) {
  TAffineVector n;
  // (2,0,0) × (0,3,0) points along +Z. Exact equality with ZVector shows the normal is scaled to
  // unit length.
  CalcPlaneNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, n);
  EXPECT_TRUE(AffineVectorEquals(n, ZVector));
  TVector plane;
  PlaneMake({0, 0, 2}, ZVector, plane);
  // The plane's fourth component is -n·p = -2.
  EXPECT_TRUE(VectorEquals(plane, {0, 0, 1, -2}));
  // Evaluating at z = 5 gives 5 - 2 = 3; X and Y do not matter.
  EXPECT_FLOAT_EQ(PlaneEvaluatePoint(plane, {5, 5, 5}), 3);
  TVector p2{0, 0, 2, -4};
  // Dividing by the normal's length 2 gives (0,0,1,-2), bit-equal to plane.
  NormalizePlane(p2);
  EXPECT_TRUE(VectorEquals(p2, plane));
  // z = -1 is 3 below the plane z = 2 on the side opposite the normal, hence -3.
  EXPECT_FLOAT_EQ(PointPlaneDistance({1, 1, -1}, {0, 0, 2}, ZVector), -3);
  EXPECT_TRUE(PointIsInHalfSpace({0, 0, 3}, {0, 0, 2}, ZVector));
  // A point on the plane is not in the half space: the test is strict.
  EXPECT_FALSE(PointIsInHalfSpace({0, 0, 2}, {0, 0, 2}, ZVector));
}

TEST(VectorGeometryTest, RayCastTriangle) {
  // A right triangle in the z = 0 plane, wound p1, p2, p3 counter-clockwise as seen from +Z.
  const TAffineVector p1{0, 0, 0}, p2{1, 0, 0}, p3{0, 1, 0};
  struct Case {
    const char* name;
    TVector start, dir;
    bool hit;
  };
  const Case cases[] = {
      {"straight down onto it", {0.25f, 0.25f, 5, 1}, {0, 0, -1, 0}, true},
      {"from below, upward", {0.25f, 0.25f, -5, 1}, {0, 0, 1, 0}, true},
      {"triangle behind the start", {0.25f, 0.25f, 5, 1}, {0, 0, 1, 0}, false},
      {"ray in the triangle's plane", {-1, 0.2f, 0, 1}, {1, 0, 0, 0}, false},
      {"misses past the hypotenuse", {0.8f, 0.8f, 5, 1}, {0, 0, -1, 0}, false},
      {"misses at negative u", {-0.1f, 0.5f, 5, 1}, {0, 0, -1, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVector point{}, normal{};
    // The hit point and normal are returned through the pointers.
    EXPECT_EQ(RayCastTriangleIntersect(c.start, c.dir, p1, p2, p3, &point, &normal), c.hit);
    if (c.hit) {
      // The hit point comes back with W = 1 and the normal with W = 0. The normal is (0,0,1) even
      // for the ray from below, so it follows the winding, not the ray.
      ExpectVectorNear(point, {0.25f, 0.25f, 0, 1});
      EXPECT_TRUE(VectorEquals(normal, {0, 0, 1, 0}));
    }
  }
  // The output pointers can be left out when only the hit matters.
  EXPECT_TRUE(RayCastTriangleIntersect({0.25f, 0.25f, 5, 1}, {0, 0, -1, 0}, p1, p2, p3));
}

TEST(VectorGeometryTest, RayCastSphere) {
  const TVector center{0, 0, 0, 1};
  TVector i1{}, i2{};
  // From outside straight through the centre: two points, the nearer first.
  EXPECT_EQ(RayCastSphereIntersect({-5, 0, 0, 1}, {1, 0, 0, 0}, center, 1, i1, i2), 2);
  ExpectVectorNear(i1, {-1, 0, 0, 1});
  ExpectVectorNear(i2, {1, 0, 0, 1});
  // From inside: the exit point only.
  EXPECT_EQ(RayCastSphereIntersect({0, 0, 0, 1}, {0, 1, 0, 0}, center, 1, i1, i2), 1);
  ExpectVectorNear(i1, {0, 1, 0, 1});
  // Pointing away, missing, and grazing.
  EXPECT_EQ(RayCastSphereIntersect({-5, 0, 0, 1}, {-1, 0, 0, 0}, center, 1, i1, i2), 0);
  // The line passes 2 from the centre, beyond the radius 1.
  EXPECT_EQ(RayCastSphereIntersect({-5, 2, 0, 1}, {1, 0, 0, 0}, center, 1, i1, i2), 0);
  // At y = 1 the line touches the sphere at one point, (0,1,0).
  EXPECT_EQ(RayCastSphereIntersect({-5, 1, 0, 1}, {1, 0, 0, 0}, center, 1, i1, i2), 1);
  ExpectVectorNear(i1, {0, 1, 0, 1});
  // The tangent point lies behind the start, so nothing is reported.
  EXPECT_EQ(RayCastSphereIntersect({5, 1, 0, 1}, {1, 0, 0, 0}, center, 1, i1, i2), 0);
}

TEST(VectorGeometryTest, FrustumExtractionAndClipping) {
  // An orthographic box |x| <= 1, |y| <= 1, |z| <= 1 as a row-vector matrix: the identity.
  TFrustum f;
  // With the identity, each plane is column 3 plus or minus another column. Left is col3 + col0 =
  // (1,0,0,1), right is col3 - col0, top is col3 - col1, bottom is col3 + col1, near is col3 +
  // col2 and far is col3 - col2.
  ExtractFrustum(IdentityHmgMatrix, f);
  ExpectVectorNear(f.pLeft, {1, 0, 0, 1});
  ExpectVectorNear(f.pTop, {0, -1, 0, 1});
  ExpectVectorNear(f.pRight, {-1, 0, 0, 1});
  ExpectVectorNear(f.pBottom, {0, 1, 0, 1});
  ExpectVectorNear(f.pNear, {0, 0, 1, 1});
  ExpectVectorNear(f.pFar, {0, 0, -1, 1});

  // Scaling the box by 2 widens the frustum and normalises the planes.
  TMatrix half = IdentityHmgMatrix;
  // ScaleMatrix also halves [3][3], so it is reset to 1. That leaves x, y and z halved, and the
  // box becomes |x| <= 2.
  ScaleMatrix(half, 0.5f);
  half[3][3] = 1;
  TFrustum wide;
  ExtractFrustum(half, wide);
  // The raw left plane (0.5,0,0,1) is divided by its normal length 0.5, giving (1,0,0,2).
  ExpectVectorNear(wide.pLeft, {1, 0, 0, 2}, 1e-6f);
  // With radius 0, x = 1.9 lies inside the left plane x = -2 and x = -2.1 lies outside it.
  EXPECT_FALSE(IsVolumeClipped({1.9f, 0, 0}, 0, wide));
  EXPECT_TRUE(IsVolumeClipped({-2.1f, 0, 0}, 0, wide));

  struct Case {
    TAffineVector center;
    float radius;
    bool clipped;
  };
  // A sphere is clipped only when it lies wholly beyond a plane. For example, (1.5,0,0) with
  // radius 0.6 reaches x = 0.9, inside the plane x = 1, while (0,0,-5) with radius 3.9 reaches
  // only z = -1.1, beyond the plane z = -1.
  const Case cases[] = {
      {{0, 0, 0}, 0.1f, false}, {{3, 0, 0}, 1.0f, true},  {{1.5f, 0, 0}, 0.6f, false},
      {{0, -2.1f, 0}, 1, true}, {{0, 0, 5}, 4.5f, false}, {{0, 0, -5}, 3.9f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.center.X << "," << c.center.Y << "," << c.center.Z);
    EXPECT_EQ(IsVolumeClipped(c.center, c.radius, f), c.clipped);
    // The vector form with W = 1 must agree with the affine form.
    EXPECT_EQ(IsVolumeClippedVector({c.center.X, c.center.Y, c.center.Z, 1}, c.radius, f),
              c.clipped);
  }
  // The two corners are the box's minimum and maximum. (0.5..3) overlaps the cube, while (3..4)
  // lies wholly beyond x = 1.
  EXPECT_FALSE(IsBoxClipped({0.5f, 0.5f, 0.5f}, {3, 3, 3}, f));
  EXPECT_TRUE(IsBoxClipped({3, 3, 3}, {4, 4, 4}, f));
}

}  // namespace
}  // namespace kv::scene
