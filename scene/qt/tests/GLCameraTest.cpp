// The camera's projection and view transform read back from a real context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "scene/GLCamera.h"
#include "scene/GLWorld.h"
#include "scene/VectorGeometry.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::scene {
namespace {

class GLCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rc_ = contexts_.CreateContext();
    rc_->CreateMemoryContext(nullptr, 16, 16);
    rc_->Activate();
  }
  void TearDown() override { rc_->Deactivate(); }
  static std::array<float, 16> Read(GLenum which) {
    std::array<float, 16> m{};
    glGetFloatv(which, m.data());
    return m;
  }
  static std::array<float, 16> Projection(TGLCamera& cam, TRectangle vp, int w, int h) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    cam.ApplyPerspective(vp, w, h, 96);
    auto m = Read(GL_PROJECTION_MATRIX);
    glMatrixMode(GL_MODELVIEW);
    return m;
  }
  TDriverAllocations driver_;
  TGLQtContextManager contexts_;
  std::unique_ptr<TGLContext> rc_;
};

TEST_F(GLCameraTest, ProjectionOfEachStyleFor200By100At96Dpi) {
  // Full viewport: frustum x in [-0.5, 0.5], y in [-0.25, 0.25] (the larger side spans
  // NearPlaneBias / SceneScale); near = 50 x 2 x 96 / (25.4 x 200); far = near + 100.
  const float n = 50.0f * 2 * 96 / (25.4f * 200), f = n + 100;
  struct Case {
    TGLCameraStyle style;
    float m0, m5, m10, m11, m14, m15;
  };
  const Case cases[] = {
      {csPerspective, 2 * n, 4 * n, -(f + n) / (f - n), -1, -2 * f * n / (f - n), 0},
      // Orthogonal: 100 / FocalLength wider: x in [-1, 1], y in [-0.5, 0.5].
      {csOrthogonal, 1, 2, -2 / (f - n), 0, -(f + n) / (f - n), 1},
      {csInfinitePerspective, 2 * n, 4 * n, 1e-4f - 1, -1, (1e-4f - 2) * n, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    TGLCamera cam(nullptr);
    cam.SetCameraStyle(c.style);
    const auto m = Projection(cam, {0, 0, 200, 100}, 200, 100);
    EXPECT_NEAR(m[0], c.m0, 1e-4f);
    EXPECT_NEAR(m[5], c.m5, 1e-4f);
    EXPECT_NEAR(m[8], 0, 1e-6f);  // symmetric
    EXPECT_NEAR(m[9], 0, 1e-6f);
    EXPECT_NEAR(m[10], c.m10, 1e-4f);
    EXPECT_NEAR(m[11], c.m11, 1e-6f);
    EXPECT_NEAR(m[14], c.m14, 1e-3f);
    EXPECT_NEAR(m[15], c.m15, 1e-6f);
    EXPECT_NEAR(cam.NearPlane(), n, 1e-5f);
  }
}

TEST_F(GLCameraTest, BiasScaleOrtho2DAndEmptySurface) {
  TGLCamera cam(nullptr);
  // Bias 2, scene scale 4: the frustum is half as wide (bias / scale), near twice as far.
  cam.SetNearPlaneBias(2);
  cam.SetSceneScale(4);
  const auto m = Projection(cam, {0, 0, 200, 100}, 200, 100);
  const float n = 2 * 50.0f * 2 * 96 / (25.4f * 200);
  EXPECT_NEAR(m[0], 2 * n / 0.5f, 1e-3f);
  EXPECT_NEAR(cam.NearPlane(), n, 1e-5f);

  // Width or height 0: the matrix and the computed values stay.
  const auto same = Projection(cam, {0, 0, 0, 100}, 0, 100);
  EXPECT_EQ(same, Read(GL_MODELVIEW_MATRIX));  // both the identity
  EXPECT_NEAR(cam.NearPlane(), n, 1e-5f);

  cam.SetCameraStyle(csOrtho2D);
  const auto o = Projection(cam, {0, 0, 200, 100}, 200, 100);
  EXPECT_NEAR(o[0], 2.0f / 200, 1e-6f);
  EXPECT_NEAR(o[12], -1, 1e-6f);
  EXPECT_EQ(cam.NearPlane(), -1);

  // A custom camera leaves the matrix to its handler.
  cam.SetCameraStyle(csCustom);
  int calls = 0;
  cam.OnCustomPerspective = TOnCustomPerspective::FromCallable(
      [&](const TRectangle&, int w, int, int dpi, float& radius) {
        ++calls;
        EXPECT_EQ(w, 200);
        EXPECT_EQ(dpi, 96);
        EXPECT_NEAR(radius, std::hypot(200.0f, 100.0f) / 2, 1e-3f);
        glOrtho(-3, 3, -3, 3, -3, 3);
      });
  EXPECT_NEAR(Projection(cam, {0, 0, 200, 100}, 200, 100)[0], 1.0f / 3, 1e-6f);
  EXPECT_EQ(calls, 1);
}

TEST_F(GLCameraTest, ApplyWithATargetPutsItStraightAhead) {
  TGLWorld world;
  auto* target = world.Objects().AddNewChild<TGLBaseSceneObject>();
  target->Position().SetPoint(1, 2, -3);
  auto* cam = world.Cameras().AddNewChild<TGLCamera>();
  cam->Position().SetPoint(4, 6, 5);
  cam->SetTargetObject(target);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  cam->Apply();
  TMatrix mv;
  glGetFloatv(GL_MODELVIEW_MATRIX, &mv[0].X);
  TVector eyeSpace;
  VectorTransform(target->GetAbsolutePosition(), mv, eyeSpace);
  const float d = std::hypot(3.0f, 4.0f, 8.0f);
  EXPECT_NEAR(eyeSpace.X, 0, 1e-4f);
  EXPECT_NEAR(eyeSpace.Y, 0, 1e-4f);
  EXPECT_NEAR(eyeSpace.Z, -d, 1e-4f);
  EXPECT_NEAR(cam->LastDirection().X, -3 / d, 1e-5f);

  // Without a target the camera looks along its direction turned by its parent.
  cam->SetTargetObject(nullptr);
  auto* holder = world.Cameras().AddNewChild<TGLBaseSceneObject>();
  holder->SetTurnAngle(90);
  cam->MoveTo(holder);
  cam->Position().SetPoint(0, 0, 0);
  glLoadIdentity();
  cam->Apply();
  const TVector look = cam->LastDirection();
  const TVector expected = holder->LocalToAbsolute({0, 0, -1, 0});
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(look[k], expected[k], 1e-5f);
  EXPECT_GT(std::fabs(look.X), 0.99f);

  // A deferred apply replaces the view transform.
  int deferred = 0;
  cam->DeferredApply = TNotifyEvent::FromCallable([&](TObject*) { ++deferred; });
  glLoadIdentity();
  cam->Apply();
  EXPECT_EQ(deferred, 1);
  glGetFloatv(GL_MODELVIEW_MATRIX, &mv[0].X);
  EXPECT_EQ(mv[3].X, 0);
  EXPECT_EQ(mv[0].X, 1);
}

}  // namespace
}  // namespace kv::scene
