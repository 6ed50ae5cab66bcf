// Cubic splines, power-of-two sizes, the square-root ramp and whole files as strings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "scene/GLUtils.h"
#include "scene/SceneBase.h"
#include "scene/Spline.h"

namespace kv::scene {
namespace {

// Keeps only the X output of SplineXYZ, so each check compares one coordinate.
float SplineX(const TCubicSpline& s, float t) {
  float x, y, z;
  s.SplineXYZ(t, x, y, z);
  return x;
}

TEST(CubicSplineTest, ValuesAtBetweenAndOutsideTheNodes) {
  const float x[] = {0, 1, 0};
  const float y[] = {2, 2, 2};
  // Nodes sit at parameters 0, 1 and 2 with X values 0, 1, 0, a constant Y of 2 and no Z array.
  const TCubicSpline s(x, y, nullptr, nullptr, 3);
  EXPECT_NEAR(SplineX(s, 0), 0, 1e-6);
  EXPECT_NEAR(SplineX(s, 1), 1, 1e-6);
  EXPECT_NEAR(SplineX(s, 2), 0, 1e-6);
  // Natural ends: slopes 1.5, 0, -1.5; the middle of the first segment is 0.6875.
  EXPECT_NEAR(SplineX(s, 0.5f), 0.6875f, 1e-6);
  // The nodes are mirror-symmetric about t = 1, so x(1.5) equals x(0.5).
  EXPECT_NEAR(SplineX(s, 1.5f), 0.6875f, 1e-6);
  // Past the ends the end segments go on: x(t) = -0.5t^3 + 1.5t on the first.
  EXPECT_NEAR(SplineX(s, -1), -1, 1e-5);
  // The last segment mirrors the first: -0.5u^3 + 1.5u at u = -0.5 gives 0.0625 - 0.75 = -0.6875.
  EXPECT_NEAR(SplineX(s, 2.5f), -0.6875f, 1e-5);
  float px, py, pz;
  s.SplineXYZ(1.3f, px, py, pz);
  EXPECT_NEAR(py, 2, 1e-6);
  EXPECT_EQ(pz, 0);  // no Z values: 0

  // A straight line stays straight.
  const float line[] = {0, 2, 4, 6, 8};
  // Five collinear nodes on x = 2t; the fit reproduces the line, and the checks at -1 and 6 cover
  // both extrapolated ends.
  const TCubicSpline l(line, nullptr, nullptr, nullptr, 5);
  for (float t : {-1.0f, 0.0f, 0.3f, 1.7f, 3.99f, 4.0f, 6.0f})
    EXPECT_NEAR(SplineX(l, t), 2 * t, 1e-4);
}

TEST(CubicSplineTest, OneAndNoPoints) {
  const float one[] = {3};
  const TCubicSpline s1(one, one, one, nullptr, 1);
  for (float t : {-5.0f, 0.0f, 0.5f, 1.0f, 100.0f}) EXPECT_EQ(SplineX(s1, t), 3);
  // The outputs start at 1, so these checks show that zero points overwrite all three with 0.
  const TCubicSpline s0(nullptr, nullptr, nullptr, nullptr, 0);
  float x = 1, y = 1, z = 1;
  s0.SplineXYZ(0.5f, x, y, z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(z, 0);
  const float empty[] = {0};
  const TCubicSpline sneg(empty, empty, empty, nullptr, -3);
  EXPECT_EQ(SplineX(sneg, 1), 0);
  // Parameters past the end, however far, and not-a-number pick the last segment.
  const float x3[] = {0, 1, 0};
  const TCubicSpline s3(x3, nullptr, nullptr, nullptr, 3);
  // Mirroring the first segment at u = -1 gives x(3) = 0.5 - 1.5 = -1.
  EXPECT_NEAR(SplineX(s3, 3), -1, 1e-5);
  // At 3e38 the cubic term overflows float, so the result is infinite rather than clamped.
  EXPECT_TRUE(std::isinf(SplineX(s3, 3e38f)));
  EXPECT_TRUE(std::isnan(SplineX(s3, std::nanf(""))));
}

TEST(GLUtilsTest, PowersOfTwoAndSquareRootRamp) {
  const int cases[][2] = {{-4, 1}, {0, 1}, {1, 1},     {2, 2},
                          {3, 4},  {4, 4}, {257, 512}, {1 << 30, 1 << 30}};
  for (const auto& c : cases) EXPECT_EQ(RoundUpToPowerOf2(c[0]), c[1]) << c[0];
  // Past 2^30 the next power, 2^31, does not fit an int, so the call throws.
  EXPECT_THROW(RoundUpToPowerOf2((1 << 30) + 1), EAssertionFailed);
  const std::uint8_t* r = GetSqrt255Array();
  EXPECT_EQ(r, GetSqrt255Array());
  const int expected[][2] = {{0, 0},     {1, 15},    {4, 31},   {64, 127},
                             {128, 180}, {254, 254}, {255, 255}};
  // Each pair fits the truncated square root of i * 255; for example, 128 * 255 = 32640 has a root
  // of about 180.7, stored as 180.
  for (const auto& e : expected) EXPECT_EQ(r[e[0]], e[1]) << e[0];
}

TEST(GLUtilsTest, StringFilesRoundTripEveryByte) {
  // The process id keeps the directories of concurrent runs apart.
  const std::string dir = ::testing::TempDir() + "/kv_glutils_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/data.bin";
  // The explicit length keeps the embedded NUL, and the CR LF and 0xFF bytes would expose any
  // text-mode translation or truncation.
  std::string data("a\0b\r\n\xFF", 6);
  SaveStringToFile(path, data);
  EXPECT_EQ(LoadStringFromFile(path), data);
  EXPECT_EQ(SizeOfFile(path), 6);
  SaveStringToFile(path, "");
  EXPECT_EQ(LoadStringFromFile(path), "");
  EXPECT_EQ(SizeOfFile(path), 0);
  // A missing file reads as empty with size 0 instead of throwing.
  EXPECT_EQ(LoadStringFromFile(dir + "/missing"), "");
  EXPECT_EQ(SizeOfFile(dir + "/missing"), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv::scene
