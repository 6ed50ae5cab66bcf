// The small scene-object classes without drawing: render-point callbacks by identity and
// their freed events, copies of custom and proxy objects, direct-OpenGL style flags, and a
// proxy whose master goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/GLObjects.h"

namespace kv::scene {
namespace {

// Logs its name and the called method into a shared vector, held by reference, so the vector must
// outlive the listener.
struct TListener : TObject {
  explicit TListener(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}
  void DrawA(TObject*, TRenderContextInfo&) { log_.push_back(name_ + ".A"); }
  void DrawB(TObject*, TRenderContextInfo&) { log_.push_back(name_ + ".B"); }
  void Freed(TObject*) { log_.push_back(name_ + " freed"); }
  std::string name_;
  std::vector<std::string>& log_;
};

TEST(RenderPointTest, CallbacksRunInOrderUnregisterByIdentityAndHearOfTheEnd) {
  std::vector<std::string> log;
  TListener one("one", log), two("two", log);
  auto* point = new TGLRenderPoint(nullptr);
  // There are four registrations, including one.A twice. BuildList runs them in registration
  // order, duplicates included.
  point->RegisterCallBack({&one, &TListener::DrawA}, {&one, &TListener::Freed});
  point->RegisterCallBack({&one, &TListener::DrawB}, {&one, &TListener::Freed});
  point->RegisterCallBack({&two, &TListener::DrawA}, {&two, &TListener::Freed});
  point->RegisterCallBack({&one, &TListener::DrawA}, {&one, &TListener::Freed});
  TRenderContextInfo rci{};
  point->BuildList(rci);
  EXPECT_EQ(log, (std::vector<std::string>{"one.A", "one.B", "two.A", "one.A"}));

  // Equal by object and code: a fresh reference to one.A removes the first such entry only;
  // two.B and a code of another object remove nothing.
  point->UnRegisterCallBack({&one, &TListener::DrawA});
  point->UnRegisterCallBack({&two, &TListener::DrawB});
  // Four entries minus the one removed leaves three.
  EXPECT_EQ(point->CallBackCount(), 3);
  log.clear();
  point->BuildList(rci);
  EXPECT_EQ(log, (std::vector<std::string>{"one.B", "two.A", "one.A"}));

  log.clear();
  // Deleting the point fires the freed event of each remaining entry, in order: one.B, two.A, then
  // one.A.
  delete point;
  EXPECT_EQ(log, (std::vector<std::string>{"one freed", "two freed", "one freed"}));
}

TEST(CustomObjectTest, CopiesCarryMaterialHintAndModes) {
  TGLWorld world;
  auto* a = world.Objects().AddNewChild<TGLCameraInvariantObject>();
  a->Material()->SetBlendingMode(bmAdditive);
  a->Material()->FrontProperties()->Diffuse()->SetColorRGBA(1, 0, 0, 1);
  a->Hint = "tip";
  a->SetCamInvarianceMode(cimOrientation);
  a->Position().SetPoint(1, 2, 3);
  auto* b = world.Objects().AddNewChild<TGLCameraInvariantObject>();
  // Assign copies the material settings, hint, invariance mode and position.
  b->Assign(a);
  EXPECT_EQ(b->Material()->BlendingMode(), bmAdditive);
  EXPECT_FLOAT_EQ(b->Material()->FrontProperties()->Diffuse()->Red(), 1);
  EXPECT_EQ(b->Hint, "tip");
  EXPECT_EQ(b->CamInvarianceMode(), cimOrientation);
  EXPECT_FLOAT_EQ(b->Position().Y(), 2);
  EXPECT_TRUE(b->Blended());
  // The copy has its own material object, not the source's.
  EXPECT_NE(b->Material(), a->Material());
  EXPECT_EQ(TGLCameraInvariantObject(nullptr).CamInvarianceMode(), cimNone);
}

TEST(DirectOpenGLTest, BuildListSwitchesDirectDrawAndBlendIsBlended) {
  TGLDirectOpenGL d(nullptr);
  // By default the object draws directly and resets the state cache.
  EXPECT_TRUE(d.ObjectStyle() & osDirectDraw);
  EXPECT_TRUE(d.ObjectStyle() & osResetsStateCache);
  // Using a build list clears the direct-draw flag, and turning it off sets the flag again.
  d.SetUseBuildList(true);
  EXPECT_FALSE(d.ObjectStyle() & osDirectDraw);
  d.SetUseBuildList(false);
  EXPECT_TRUE(d.ObjectStyle() & osDirectDraw);
  EXPECT_FALSE(d.Blended());
  d.SetBlend(true);
  EXPECT_TRUE(d.Blended());
}

TEST(ProxyObjectTest, MasterGivesDimensionsAndRayHitsAndIsForgottenWhenItGoes) {
  TGLWorld world;
  auto* master = world.Objects().AddNewChild<TGLBaseSceneObject>();
  master->Position().SetPoint(10, 0, 0);
  master->Scale().SetVector(2, 2, 2);
  auto* proxy = world.Objects().AddNewChild<TGLProxyObject>();
  proxy->Position().SetPoint(0, 0, -5);
  TVector hit, normal;
  // Without a master the proxy has nothing to hit and no silhouette.
  EXPECT_FALSE(proxy->RayCastIntersect({0, 0, 5, 1}, {0, 0, -1, 0}, &hit, &normal));
  EXPECT_EQ(proxy->GenerateSilhouette({}), nullptr);

  proxy->SetMasterObject(master);
  EXPECT_EQ(proxy->ProxyOptions(), pooEffects | pooObjects | pooTransformation);
  // The master's sphere as if it stood at the proxy, in the proxy's frame (so unscaled): a
  // ray down the z axis hits it.
  ASSERT_TRUE(proxy->RayCastIntersect({0, 0, 5, 1}, {0, 0, -1, 0}, &hit, &normal));
  EXPECT_NEAR(hit.X, 0, 1e-4f);
  // The hit lies one master radius above the proxy at z=-5, because the sphere is centred on the
  // proxy.
  EXPECT_NEAR(hit.Z, -5 + master->BoundingSphereRadiusUnscaled(), 1e-3f);
  EXPECT_NEAR(normal.Z, 1, 1e-4f);
  // The same ray misses the master itself, which stands at x=10.
  EXPECT_FALSE(master->RayCastIntersect({0, 0, 5, 1}, {0, 0, -1, 0}));

  auto* copy = world.Objects().AddNewChild<TGLProxyObject>();
  copy->Assign(proxy);
  EXPECT_EQ(copy->MasterObject(), master);
  // Deleting the master clears the reference in both proxies, and the proxy's ray then misses
  // again.
  delete master;
  EXPECT_EQ(proxy->MasterObject(), nullptr);
  EXPECT_EQ(copy->MasterObject(), nullptr);
  EXPECT_FALSE(proxy->RayCastIntersect({0, 0, 5, 1}, {0, 0, -1, 0}));
}

}  // namespace
}  // namespace kv::scene
