// The small object classes drawn in a real context: a direct-OpenGL callback, a proxy
// drawing its master at its own place, a position-invariant object fixed relative to the eye,
// and a material whose shader asks for a second pass.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QColor>

#include "scene/GLCamera.h"
#include "scene/GLObjects.h"
#include "scene/GLStateCache.h"
#include "scene/RenderContextInfo.h"
#include "scene/XOpenGL.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::scene {
namespace {

// An axis-aligned quad centred at (cx, cy) with sides of 2 * half, drawn in the current
// model-view.
void Square(float cx, float cy, float half) {
  glBegin(GL_QUADS);
  glVertex2f(cx - half, cy - half);
  glVertex2f(cx + half, cy - half);
  glVertex2f(cx + half, cy + half);
  glVertex2f(cx - half, cy + half);
  glEnd();
}

// Immaterial and drawn directly, so each Render calls BuildList. seen_ captures the model-view in
// force at that moment, which is how the tests see where the object was placed.
class TSquare : public TGLImmaterialSceneObject {
 public:
  explicit TSquare(TComponent* owner) : TGLImmaterialSceneObject(owner) {
    SetObjectStyle(osDirectDraw);
  }
  void BuildList(TRenderContextInfo&) override {
    ++draws_;
    glGetFloatv(GL_MODELVIEW_MATRIX, &seen_[0].X);
    Square(0, 0, 0.2f);
  }
  int draws_ = 0;
  TMatrix seen_{};
};

class GLObjectsRenderTest : public ::testing::Test {
 protected:
  // The identity matrices map [-1, 1] onto the 40 x 40 buffer. The black clear and the white
  // current colour make a drawn pixel read red 255 and an empty one 0.
  void SetUp() override {
    rc_ = contexts_.CreateContext();
    rc_->CreateMemoryContext(nullptr, 40, 40);
    rc_->Activate();
    glViewport(0, 0, 40, 40);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    rci_ = TRenderContextInfo{};
    rci_.GLStates = &cache_;
    rci_.modelViewMatrix = &modelView_;
    rci_.objectsSorting = osNone;
    rci_.visibilityCulling = vcNone;
  }
  void TearDown() override {
    world_.reset();
    rc_->Deactivate();
  }
  // Lit or not at a point of the [-1, 1] square.
  static bool Lit(float x, float y) {
    unsigned char p[4];
    glReadPixels(int((x + 1) * 20), int((y + 1) * 20), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0] > 128;
  }
  TDriverAllocations driver_;
  TGLQtContextManager contexts_;
  std::unique_ptr<TGLContext> rc_;
  TGLStateCache cache_;
  TMatrix modelView_ = IdentityHmgMatrix;
  TRenderContextInfo rci_;
  std::unique_ptr<TGLWorld> world_ = std::make_unique<TGLWorld>();
};

TEST_F(GLObjectsRenderTest, DirectOpenGLCallbackDraws) {
  auto* d = world_->Objects().AddNewChild<TGLDirectOpenGL>();
  d->Position().SetPoint(0.5f, 0.5f, 0);
  int calls = 0;
  // The callback must receive the object itself as sender.
  d->OnRender = TDirectRenderEvent::FromCallable([&](TObject* sender, TRenderContextInfo&) {
    EXPECT_EQ(sender, d);
    ++calls;
    Square(0, 0, 0.2f);
  });
  world_->Objects().Render(rci_);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Lit(0.5f, 0.5f));
  EXPECT_FALSE(Lit(-0.5f, -0.5f));
  // Compiled once into a list, then replayed.
  d->SetUseBuildList(true);
  world_->Objects().Render(rci_);
  world_->Objects().Render(rci_);
  EXPECT_EQ(calls, 2);
}

TEST_F(GLObjectsRenderTest, ProxyDrawsItsMasterAtItsOwnPlace) {
  auto* master = world_->Objects().AddNewChild<TSquare>();
  master->Position().SetPoint(0.5f, 0, 0);
  // Hidden so that anything lit comes from the proxy alone.
  master->SetVisible(false);  // only the proxy shows it
  auto* proxy = world_->Objects().AddNewChild<TGLProxyObject>();
  proxy->Position().SetPoint(-0.5f, 0.5f, 0);
  proxy->SetMasterObject(master);
  proxy->SetProxyOptions(pooObjects);
  // With pooObjects alone the master is drawn at the proxy's place (-0.5, 0.5) and nowhere at its
  // own.
  world_->Objects().Render(rci_);
  EXPECT_TRUE(Lit(-0.5f, 0.5f));
  EXPECT_FALSE(Lit(0.5f, 0));
  EXPECT_FALSE(rci_.proxySubObject);
  // With the master's own transformation on top of the proxy's place.
  glClear(GL_COLOR_BUFFER_BIT);
  // Adding pooTransformation puts the master's offset on top: (-0.5 + 0.5, 0.5 + 0) = (0, 0.5).
  proxy->SetProxyOptions(pooObjects | pooTransformation);
  world_->Objects().Render(rci_);
  EXPECT_TRUE(Lit(0, 0.5f));
  EXPECT_FALSE(Lit(-0.5f, 0.5f));
  // A proxy of itself draws nothing and does not recurse.
  auto* loop = world_->Objects().AddNewChild<TGLProxyObject>();
  // The call returning at all is the check that the proxy does not recurse into itself.
  loop->SetMasterObject(loop);
  loop->Render(rci_);
}

TEST_F(GLObjectsRenderTest, PositionInvariantObjectKeepsItsPlaceRelativeToTheEye) {
  auto* cam = world_->Cameras().AddNewChild<TGLCamera>();
  auto* fixed = world_->Objects().AddNewChild<TGLCameraInvariantObject>();
  fixed->SetCamInvarianceMode(cimPosition);
  fixed->Position().SetPoint(0, 0, -3);
  auto* probe = fixed->AddNewChild<TSquare>();
  auto* plain = world_->Objects().AddNewChild<TSquare>();
  plain->Position().SetPoint(0, 0, -3);
  TMatrix first{};
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step);
    cam->Position().SetPoint(step * 4.0f, step * -2.0f, step * 7.0f);
    glLoadIdentity();
    // modelView_ is filled from GL after the camera is applied, and cameraPosition is set, so the
    // render info matches the GL matrix.
    cam->Apply();
    glGetFloatv(GL_MODELVIEW_MATRIX, &modelView_[0].X);
    rci_.cameraPosition = cam->GetAbsolutePosition();
    world_->Objects().Render(rci_);
    if (step == 0) {
      first = probe->seen_;
      // In step 0 the camera sits at the origin, so the probe's translation column (seen_[3]) has
      // z = -3.
      EXPECT_NEAR(first[3].Z, -3, 1e-5f);
      continue;
    }
    // After the camera moves to (4, -2, 7), the probe's translation is unchanged, while the
    // ordinary square's z shifts by more than 1.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(probe->seen_[3][k], first[3][k], 1e-4f);
    EXPECT_GT(std::fabs(plain->seen_[3].Z - first[3].Z), 1);  // an ordinary one moves
  }
}

// Asks for one more pass the first time it is un-applied.
class TTwoPassShader : public TGLShader {
 public:
  using TGLShader::TGLShader;
  // DoUnApply returns true only on its first call, asking for one more pass. applies_ shows Apply
  // is not repeated for that pass.
  int applies_ = 0, unapplies_ = 0;

 protected:
  void DoApply(TRenderContextInfo&, TObject*) override { ++applies_; }
  bool DoUnApply(TRenderContextInfo&) override { return ++unapplies_ == 1; }
};

class TMaterialSquare : public TGLCustomSceneObject {
 public:
  explicit TMaterialSquare(TComponent* owner) : TGLCustomSceneObject(owner) {
    SetObjectStyle(osDirectDraw);
  }
  // Draws nothing; it only counts passes.
  void BuildList(TRenderContextInfo&) override { ++draws_; }
  int draws_ = 0;
};

TEST_F(GLObjectsRenderTest, MaterialAskingForAnotherPassDrawsTwice) {
  // Each style gets a fresh library and shader. The object that refers to them is deleted at the
  // end of the body, before these locals are destroyed.
  for (TGLShaderStyle style : {ssHighLevel, ssLowLevel, ssReplace}) {
    SCOPED_TRACE(int(style));
    TGLMaterialLibrary lib;
    TTwoPassShader shader(nullptr);
    shader.SetShaderStyle(style);
    TGLLibMaterial* m = lib.Materials().Add();
    m->SetShader(&shader);
    auto* o = world_->Objects().AddNewChild<TMaterialSquare>();
    o->Material()->SetMaterialLibrary(&lib);
    o->Material()->SetLibMaterialName(m->Name());
    o->Render(rci_);
    // Two draws with one apply: the second pass reuses the state already applied.
    EXPECT_EQ(o->draws_, 2);
    EXPECT_EQ(shader.applies_, 1);
    EXPECT_EQ(lib.AppliedCount(), 0);
    // The router's recording ended, also for ssReplace: a mode change takes effect at once.
    XGLMapTexCoordToNull();
    const auto none = XGLEntries().TexCoord2f;
    XGLMapTexCoordToMain();
    EXPECT_NE(XGLEntries().TexCoord2f, none);
    delete o;
  }
}

}  // namespace
}  // namespace kv::scene
