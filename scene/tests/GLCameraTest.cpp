// The camera without GL: lens setting rules, field of view, target bookkeeping and the two
// target operations.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/GLCamera.h"
#include "scene/GLWorld.h"
#include "scene/VectorGeometry.h"

namespace kv::scene {
namespace {

// Counts change notices made outside BeginUpdate and EndUpdate, where UpdateCount is zero, and
// still passes every notice to the world.
class TCountingWorld : public TGLWorld {
 public:
  using TGLWorld::TGLWorld;
  void NotifyChange(TObject* sender) override {
    if (UpdateCount() == 0) ++notifications_;
    TGLWorld::NotifyChange(sender);
  }
  int notifications_ = 0;
};

float Distance(const TVector& a, const TVector& b) {
  // Three-argument hypot; only X, Y and Z count, W plays no part.
  return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z);
}

TEST(CameraTest, LensSettersReplaceBadValuesAndNotifyOnlyOnChange) {
  struct Case {
    const char* name;
    void (TGLCamera::*set)(float);
    float (TGLCamera::*get)() const;
    float given, stored;
    bool notifies;
  };
  // A focal length of zero or less becomes 1 and notifies, as 1 differs from the default of 50;
  // the same value again does not notify. Depth of view and scene scale keep a negative value. A
  // bias of zero or less is stored as 1 without a notice, as is a scale of 0.
  const Case cases[] = {
      {"focal 0", &TGLCamera::SetFocalLength, &TGLCamera::FocalLength, 0, 1, true},
      {"focal -3", &TGLCamera::SetFocalLength, &TGLCamera::FocalLength, -3, 1, true},
      {"focal same", &TGLCamera::SetFocalLength, &TGLCamera::FocalLength, 50, 50, false},
      {"focal 35", &TGLCamera::SetFocalLength, &TGLCamera::FocalLength, 35, 35, true},
      {"depth -5 kept", &TGLCamera::SetDepthOfView, &TGLCamera::DepthOfView, -5, -5, true},
      {"bias 0", &TGLCamera::SetNearPlaneBias, &TGLCamera::NearPlaneBias, 0, 1, false},
      {"bias -2", &TGLCamera::SetNearPlaneBias, &TGLCamera::NearPlaneBias, -2, 1, false},
      {"bias 0.5", &TGLCamera::SetNearPlaneBias, &TGLCamera::NearPlaneBias, 0.5f, 0.5f, true},
      {"scale 0", &TGLCamera::SetSceneScale, &TGLCamera::SceneScale, 0, 1, false},
      {"scale -2 kept", &TGLCamera::SetSceneScale, &TGLCamera::SceneScale, -2, -2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCountingWorld world;
    auto* cam = world.Cameras().AddNewChild<TGLCamera>();
    cam->GetAbsolutePosition();  // matrices current, as after a frame
    // The count is reset after the camera is added so only the setter's notices are counted.
    world.notifications_ = 0;
    (cam->*c.set)(c.given);
    EXPECT_FLOAT_EQ((cam->*c.get)(), c.stored);
    EXPECT_EQ(world.notifications_ > 0, c.notifies);
  }
}

TEST(CameraTest, DefaultsAndFieldOfView) {
  // Without an owner or world the camera still has its defaults and works out its field of view.
  TGLCamera cam(nullptr);
  EXPECT_FLOAT_EQ(cam.FocalLength(), 50);
  EXPECT_FLOAT_EQ(cam.DepthOfView(), 100);
  EXPECT_EQ(cam.CameraStyle(), csPerspective);
  EXPECT_FLOAT_EQ(cam.Direction().Z(), -1);
  // 90 degrees over 200 pixels gives a focal length of 100, and reading the angle back at the same
  // size gives 90 again.
  cam.SetFieldOfView(90, 200);
  EXPECT_NEAR(cam.FocalLength(), 100, 1e-4);
  EXPECT_NEAR(cam.GetFieldOfView(200), 90, 1e-4);
}

// The camera's parent is moved and turned, so a correct result has to work on absolute positions:
// a ratio of 0.5 halves the absolute distance to the target and keeps the camera on the same line.
TEST(CameraTest, DistanceToTargetScalesInAbsoluteSpaceUnderAParent) {
  TGLWorld world;
  auto* target = world.Objects().AddNewChild<TGLBaseSceneObject>();
  target->Position().SetPoint(1, 2, 3);
  // The camera sits under a moved, turned parent: the ratio works on absolute positions.
  auto* holder = world.Objects().AddNewChild<TGLBaseSceneObject>();
  holder->Position().SetPoint(5, 0, 0);
  holder->SetTurnAngle(40);
  auto* cam = holder->AddNewChild<TGLCamera>();
  cam->Position().SetPoint(0, 4, 6);
  const TVector before = cam->GetAbsolutePosition();
  const float d = Distance(before, target->GetAbsolutePosition());

  // Without a target the call leaves the camera where it was.
  cam->AdjustDistanceToTarget(0.5f);  // no target yet: nothing
  EXPECT_NEAR(Distance(cam->GetAbsolutePosition(), before), 0, 1e-6f);

  cam->SetTargetObject(target);
  cam->AdjustDistanceToTarget(0.5f);
  const TVector after = cam->GetAbsolutePosition();
  EXPECT_NEAR(Distance(after, target->GetAbsolutePosition()), d / 2, 1e-4f);
  // Still on the line from the target through the old place.
  const TVector t = target->GetAbsolutePosition();
  // Each coordinate offset from the target halves, which keeps the camera on the line through its
  // old place.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k] - t[k], (before[k] - t[k]) / 2, 1e-4f);
  // A ratio of 1 leaves the camera in place.
  cam->AdjustDistanceToTarget(1);
  EXPECT_NEAR(Distance(cam->GetAbsolutePosition(), after), 0, 1e-4f);
}

TEST(CameraTest, OrbitKeepsTheDistanceAndNeedsATarget) {
  TGLWorld world;
  auto* cam = world.Cameras().AddNewChild<TGLCamera>();
  cam->Position().SetPoint(0, 0, 10);
  // Without a target, orbiting moves nothing.
  cam->MoveAroundTarget(20, 30);
  EXPECT_NEAR(Distance(cam->GetAbsolutePosition(), {0, 0, 10, 1}), 0, 1e-6f);

  auto* target = world.Objects().AddNewChild<TGLBaseSceneObject>();
  target->Position().SetPoint(0, 1, 0);
  cam->SetTargetObject(target);
  // The target at (0, 1, 0) is about 10.05 units from the camera; orbiting must keep that distance
  // while carrying the camera more than a unit from where it began.
  const float d = Distance(cam->GetAbsolutePosition(), target->GetAbsolutePosition());
  cam->MoveAroundTarget(20, 30);
  const TVector p = cam->GetAbsolutePosition();
  EXPECT_GT(Distance(p, {0, 0, 10, 1}), 1);
  EXPECT_NEAR(Distance(p, target->GetAbsolutePosition()), d, 1e-3f);
}

TEST(CameraTest, AFreedTargetLeavesTheCameraWithoutOne) {
  TGLWorld world;
  auto* cam = world.Cameras().AddNewChild<TGLCamera>();
  auto* target = world.Objects().AddNewChild<TGLBaseSceneObject>();
  cam->SetTargetObject(target);
  EXPECT_EQ(cam->TargetObject(), target);
  // Freeing the target clears the camera's link, so the next orbit works as with no target.
  delete target;
  EXPECT_EQ(cam->TargetObject(), nullptr);
  cam->MoveAroundTarget(10, 10);  // and nothing dangles

  // A camera freed first drops its subscription: the target's end tells nobody stale.
  auto* other = world.Objects().AddNewChild<TGLBaseSceneObject>();
  auto* cam2 = world.Cameras().AddNewChild<TGLCamera>();
  cam2->SetTargetObject(other);
  // The camera goes first and drops its link, so freeing the target afterwards notifies nothing
  // already freed.
  delete cam2;
  delete other;
}

}  // namespace
}  // namespace kv::scene
