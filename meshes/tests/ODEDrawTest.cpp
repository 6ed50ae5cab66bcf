// The manager's debug drawing in a real context: a box's outline in GeomColor through a render
// point, nothing while hidden, and the GL state as it was for what is drawn after it.
#include <GL/gl.h>

#include <vector>

#include "meshes/tests/ODETestSupport.h"
#include "scene/GLCamera.h"
#include "scene/GLObjects.h"
#include "scene/GLWorldBuffer.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

struct TGLStateSeen {
  GLboolean lighting, offsetLine;
  GLfloat color[4];
};

TGLStateSeen SeeState() {
  TGLStateSeen s{};
  s.lighting = glIsEnabled(GL_LIGHTING);
  s.offsetLine = glIsEnabled(GL_POLYGON_OFFSET_LINE);
  glGetFloatv(GL_CURRENT_COLOR, s.color);
  return s;
}

class ODEDrawTest : public ODETest {
 protected:
  void SetUp() override {
    ODETest::SetUp();
    if (IsSkipped()) return;
    auto* camera = world_->Cameras().AddNewChild<TGLCamera>();
    camera->Position().SetZ(10);
    camera->SetFocalLength(25);
    viewer_.SetWidth(kSize);
    viewer_.SetHeight(kSize);
    viewer_.SetCamera(camera);
    viewer_.Buffer().SetBackgroundColor(0);
    // The state before and after the render point, each seen by an object drawn directly.
    auto* before = world_->Objects().AddNewChild<TGLDirectOpenGL>();
    before->OnRender = TDirectRenderEvent::FromCallable([this](TObject*, TRenderContextInfo&) {
      glEnable(GL_LIGHTING);
      glColor4f(0, 0, 1, 1);
      before_ = SeeState();
    });
    point_ = world_->Objects().AddNewChild<TGLRenderPoint>();
    auto* after = world_->Objects().AddNewChild<TGLDirectOpenGL>();
    after->OnRender = TDirectRenderEvent::FromCallable(
        [this](TObject*, TRenderContextInfo&) { after_ = SeeState(); });

    manager_->SetRenderPoint(point_);
    manager_->GeomColor().SetColor({1, 0, 0, 1});
    TGLODEStatic* st = AddStatic(AddObject("Crate", {0, 0, 0, 1}));
    st->SetManager(manager_.get());
    auto* box = static_cast<TODEElementBox*>(st->AddNewElement(TODEElementBox::XClass()));
    box->SetBoxWidth(1);
    box->SetBoxHeight(1);
    box->SetBoxDepth(0.01f);
  }

  // The red pixels of the middle row, after one frame.
  std::vector<int> RedColumnsOfTheMiddleRow() {
    viewer_.Render();
    TGLContext* rc = viewer_.Buffer().RenderingContext();
    rc->Activate();
    std::vector<std::uint8_t> row(kSize * 4);
    glReadPixels(0, kSize / 2, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    rc->Deactivate();
    std::vector<int> red;
    for (int x = 0; x < kSize; ++x)
      if (row[x * 4] > 200 && row[x * 4 + 1] < 50 && row[x * 4 + 2] < 50) red.push_back(x);
    return red;
  }

  static constexpr int kSize = 64;
  TDriverAllocations driver_;
  TGLQtContextManager contexts_;
  TGLMemoryViewer viewer_{&contexts_};
  TGLRenderPoint* point_ = nullptr;
  TGLStateSeen before_{}, after_{};
};

TEST_F(ODEDrawTest, NothingIsDrawnWhileHidden) {
  manager_->SetVisibleAtRunTime(true);
  EXPECT_TRUE(RedColumnsOfTheMiddleRow().empty());
  manager_->SetVisible(true);
  manager_->SetVisibleAtRunTime(false);
  EXPECT_TRUE(RedColumnsOfTheMiddleRow().empty());
}

TEST_F(ODEDrawTest, TheBoxOutlineIsDrawnInGeomColorAndTheStateIsRestored) {
  manager_->SetVisible(true);
  manager_->SetVisibleAtRunTime(true);
  const std::vector<int> red = RedColumnsOfTheMiddleRow();
  // Two edges, left and right of the middle and as far from it, and nothing inside.
  ASSERT_FALSE(red.empty());
  const int left = red.front(), right = red.back();
  EXPECT_LT(left, kSize / 2 - 2);
  EXPECT_GT(right, kSize / 2 + 1);
  EXPECT_NEAR(kSize / 2 - left, right - kSize / 2 + 1, 2);
  for (int x : red) EXPECT_TRUE(x <= left + 1 || x >= right - 1) << x;

  EXPECT_EQ(after_.lighting, before_.lighting);
  EXPECT_EQ(after_.offsetLine, GL_FALSE);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(after_.color[k], before_.color[k]) << k;

  // The render point gone, the manager forgets it.
  delete point_;
  EXPECT_EQ(manager_->RenderPoint(), nullptr);
}

}  // namespace
}  // namespace kv::meshes
