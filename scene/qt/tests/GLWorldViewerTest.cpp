// Viewer widgets on screen (under an X server): the frame a shown viewer draws, what stops it
// from drawing, the field of view, moves and context options, five viewers sharing one scene's
// display list and texture, a viewer moved to another window, and a viewer without OpenGL.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/Bitmap.h"
#include "scene/GLCamera.h"
#include "scene/GLStateCache.h"
#include "scene/GLTexture.h"
#include "scene/GLWorld.h"
#include "scene/GLWorldBuffer.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLPictureImages.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/GLWorldViewer.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::scene {
namespace {

// A textured square facing the camera, drawn through its display list.
class TTexturedPlate : public TGLBaseSceneObject {
 public:
  // Builds a 4 by 4 green image and gives it to the texture's picture as a bitmap; the cast
  // assumes a new texture's image is a TGLPersistentImage. Enabling the texture here means every
  // frame of every viewer applies it.
  explicit TTexturedPlate(TComponent* owner) : TGLBaseSceneObject(owner), texture_(nullptr) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(qRgb(0, 255, 0));
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(image);
    static_cast<TGLPersistentImage*>(texture_.Image())->Picture()->SetGraphic(std::move(bitmap));
    texture_.SetMinFilter(miLinear);
    texture_.SetDisabled(false);
  }
  // Lighting is turned off while the plate draws, so the white vertices and green texels give the
  // plain green the tests look for. The texture is bound around the base render, whether the list
  // is compiled or called, and the states are put back afterwards in reverse order.
  void DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override {
    rci.GLStates->Disable(stLighting);
    texture_.Apply(rci);
    TGLBaseSceneObject::DoRender(rci, renderSelf, renderChildren);
    texture_.UnApply(rci);
    rci.GLStates->Enable(stLighting);
  }
  // builds_ tells a test whether a context had to compile the list again; a shared or kept context
  // leaves it unchanged.
  void BuildList(TRenderContextInfo&) override {
    ++builds_;
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, 0);
    glEnd();
  }
  TGLTexture texture_;
  int builds_ = 0;
};

class GLWorldViewerTest : public ::testing::Test {
 protected:
  // The picture bridge is installed before the plate is made, since the plate's constructor hands
  // its texture a bitmap. The camera sits 10 units up the z axis looking at the plate at the
  // origin, close enough that the plate fills the middle of an 80 by 60 viewer.
  GLWorldViewerTest() {
    InstallGLPictureBridge();
    camera_ = world_.Cameras().AddNewChild<TGLCamera>();
    camera_->Position().SetZ(10);
    camera_->SetFocalLength(25);
    plate_ = world_.Objects().AddNewChild<TTexturedPlate>();
  }
  // The windows own their viewers as Qt children; clearing them here frees every viewer while the
  // world, the context manager and the driver record still exist.
  ~GLWorldViewerTest() override {
    viewers_.clear();
    windows_.clear();
  }
  // A shown top-level window holding one viewer of the scene.
  TGLWorldViewer* ShowViewer(int w = 80, int h = 60) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is the viewer's parent, so the window frees it; the layout fills the whole window
    // with it, as the margins are zero.
    auto* viewer = new TGLWorldViewer(&contexts_, window.get());
    // Pixels outside the plate are expected as (131, 165, 210).
    viewer->Buffer().SetBackgroundColor(13804931);
    viewer->SetCamera(camera_);
    layout->addWidget(viewer);
    window->resize(w, h);
    window->show();
    // Waiting for exposure means the viewer has a surface of its final size before the test reads
    // pixels.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    windows_.push_back(std::move(window));
    return viewer;
  }
  static QRgb At(TGLWorldViewer* viewer, int x, int y) {
    // grabFramebuffer draws a new frame before reading it back, so each call renders the scene
    // once more.
    return viewer->Surface()->grabFramebuffer().pixel(x, y);
  }
  static void ExpectColour(QRgb got, int r, int g, int b) {
    // A tolerance of 2 per channel allows for rounding in the driver.
    EXPECT_NEAR(qRed(got), r, 2);
    EXPECT_NEAR(qGreen(got), g, 2);
    EXPECT_NEAR(qBlue(got), b, 2);
  }
  static int CountFrames(TGLWorldViewer* viewer) {
    int frames = 0;
    viewer->SetAfterRender([&frames](TObject*) { ++frames; });
    return frames;
  }

  TDriverAllocations driver_;
  TGLQtContextManager contexts_;  // outlives every viewer of the test
  TGLWorld world_;
  TGLCamera* camera_;
  TTexturedPlate* plate_;
  std::vector<std::unique_ptr<QWidget>> windows_;
  std::vector<std::unique_ptr<TGLWorldViewer>> viewers_;
};

TEST_F(GLWorldViewerTest, AShownViewerDrawsTheSceneOrWithoutCameraItsBackground) {
  TGLWorldViewer* viewer = ShowViewer();
  ASSERT_TRUE(viewer->OpenGLAvailable());
  ASSERT_NE(viewer->Surface(), nullptr);
  // A corner pixel lies outside the plate and shows the background; the centre shows the unlit
  // green texture.
  ExpectColour(At(viewer, 2, 2), 131, 165, 210);
  ExpectColour(At(viewer, 40, 30), 0, 255, 0);
  EXPECT_TRUE(viewer->LastError().empty()) << viewer->LastError();

  // Without a camera the next grab draws only the background, even over the plate's place.
  viewer->SetCamera(nullptr);
  ExpectColour(At(viewer, 40, 30), 131, 165, 210);
}

TEST_F(GLWorldViewerTest, AViewerWithoutHeightNeverRenders) {
  TGLWorldViewer* viewer = ShowViewer();
  int frames = 0;
  viewer->SetAfterRender([&frames](TObject*) { ++frames; });
  // Taken out of the layout, the viewer keeps the height of zero it is given.
  windows_.back()->layout()->removeWidget(viewer);
  viewer->setGeometry(0, 0, 80, 0);
  // A viewer of the same scene in the same window that does draw: once its frame is in, the
  // repaint asked of both has run.
  auto* witness = new TGLWorldViewer(&contexts_, windows_.back().get());
  witness->SetCamera(camera_);
  witness->setGeometry(0, 0, 80, 60);
  witness->show();
  int witnessFrames = 0;
  witness->SetAfterRender([&witnessFrames](TObject*) { ++witnessFrames; });
  // Waits until the witness has a surface and a rendering context, so its frames come through the
  // normal paint path.
  QTRY_VERIFY(witness->Surface() != nullptr && witness->Buffer().RCInstantiated());
  witnessFrames = 0;
  // Both the direct repaint of the zero-height viewer and the change notice sent to every viewer
  // of the world must pass without a frame.
  viewer->Surface()->update();
  world_.NotifyChange(nullptr);
  QTRY_VERIFY(witnessFrames > 0);
  EXPECT_EQ(frames, 0);
}

TEST_F(GLWorldViewerTest, FieldOfViewFollowsTheSmallerSide) {
  // Made without a parent; a false last argument gives a viewer with no OpenGL surface, yet it
  // still sets the camera's lens.
  TGLWorldViewer viewer(&contexts_, nullptr, false);
  EXPECT_EQ(viewer.FieldOfView(), 0);
  viewer.SetFieldOfView(90);  // no camera: nothing
  viewer.resize(300, 200);
  viewer.SetCamera(camera_);
  // The smaller side is 200 pixels; at 90 degrees the focal length comes to 100, half of that
  // side.
  viewer.SetFieldOfView(90);
  EXPECT_NEAR(camera_->FocalLength(), 100, 1e-3f);
  EXPECT_NEAR(viewer.FieldOfView(), 90, 1e-3f);
}

TEST_F(GLWorldViewerTest, AMoveRepostsOneResize) {
  TGLWorldViewer* viewer = ShowViewer();
  // One frame and the pending events first, so the count starts from a settled window.
  At(viewer, 1, 1);
  QApplication::processEvents();
  const int before = viewer->MoveResizes();
  At(viewer, 1, 1);  // a paint without a move
  EXPECT_EQ(viewer->MoveResizes(), before);
  QWidget* window = windows_.back().get();
  window->move(window->pos() + QPoint(40, 30));
  // Waits until the move has reached the viewer's position on screen.
  QTRY_VERIFY(viewer->mapToGlobal(QPoint(0, 0)) != QPoint(0, 0));
  At(viewer, 1, 1);
  At(viewer, 1, 1);
  // Two frames after one move add one resize: the first frame after the move posts it, the second
  // does not.
  EXPECT_EQ(viewer->MoveResizes(), before + 1);
}

TEST_F(GLWorldViewerTest, NewContextOptionsGiveANewSurfaceThatStillRenders) {
  TGLWorldViewer* viewer = ShowViewer();
  At(viewer, 1, 1);
  ASSERT_EQ(plate_->builds_, 1);
  QOpenGLWidget* old = viewer->Surface();
  // A new depth precision needs new context options, so the viewer replaces its surface.
  viewer->Buffer().SetDepthPrecision(dp32bits);
  QTRY_VERIFY(viewer->Surface() != old);
  // The old context freed the plate's list and texture while it lived; the new one makes them
  // again.
  ExpectColour(At(viewer, 40, 30), 0, 255, 0);
  EXPECT_EQ(plate_->builds_, 2);
  TGLContext* rc = viewer->Buffer().RenderingContext();
  ASSERT_NE(rc, nullptr);
  // What the driver gave is recorded, not what was asked.
  EXPECT_EQ(rc->DepthBits(), viewer->Surface()->context()->format().depthBufferSize());
  EXPECT_GT(rc->DepthBits(), 0);
  EXPECT_TRUE(viewer->LastError().empty()) << viewer->LastError();
}

// Five viewers in one window share the scene: the plate's list is compiled once, its texture has
// one handle, and the world counts five buffers.
TEST_F(GLWorldViewerTest, FiveViewersShareTheSceneAndRepaintOncePerChange) {
  auto window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window.get());
  std::vector<TGLWorldViewer*> viewers;
  std::vector<int> frames(5, 0);
  for (int i = 0; i < 5; ++i) {
    auto* v = new TGLWorldViewer(&contexts_, window.get());
    v->SetCamera(camera_);
    v->SetAfterRender([&frames, i](TObject*) { ++frames[i]; });
    v->setMinimumSize(64, 48);
    layout->addWidget(v);
    viewers.push_back(v);
  }
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  for (TGLWorldViewer* v : viewers) ExpectColour(At(v, 32, 24), 0, 255, 0);
  EXPECT_EQ(plate_->builds_, 1);
  const GLuint texture = plate_->texture_.TextureHandle().Handle();
  EXPECT_NE(texture, 0u);
  EXPECT_EQ(world_.BufferCount(), 5);

  QApplication::processEvents();
  // Events are flushed and counts reset so only frames caused by the change are counted.
  std::fill(frames.begin(), frames.end(), 0);
  // The roll and pitch between BeginUpdate and EndUpdate reach the viewers as one change, so each
  // should draw exactly one frame.
  world_.BeginUpdate();
  plate_->SetRollAngle(10);
  plate_->SetPitchAngle(5);
  world_.EndUpdate();
  // The last viewer drawing means the repaint requests have started to run.
  QTRY_VERIFY(frames[4] > 0);
  // A repaint asked after the change, of a viewer of no scene in another window: once it has
  // drawn, any second frame the change had asked of the five would have been drawn before it.
  TGLWorldViewer witness(&contexts_, nullptr, true);
  witness.resize(40, 30);
  int witnessFrames = 0;
  witness.SetAfterRender([&witnessFrames](TObject*) { ++witnessFrames; });
  witness.show();
  QTRY_VERIFY(witnessFrames > 0);
  witnessFrames = 0;
  witness.Surface()->update();
  QTRY_VERIFY(witnessFrames > 0);
  // Every viewer drew once after the change, and none had to build the list or the texture again.
  EXPECT_EQ(frames, std::vector<int>(5, 1));
  EXPECT_EQ(plate_->builds_, 1);
  EXPECT_EQ(plate_->texture_.TextureHandle().Handle(), texture);
  for (TGLWorldViewer* v : viewers) EXPECT_TRUE(v->LastError().empty()) << v->LastError();
}

// Whether Qt gives the moved surface a new context or keeps it (with shared contexts it keeps
// it), the next frame shows the textured plate without a GL error.
TEST_F(GLWorldViewerTest, AViewerMovedToAnotherWindowStillDrawsTheTexturedScene) {
  TGLWorldViewer* viewer = ShowViewer();
  ExpectColour(At(viewer, 40, 30), 0, 255, 0);
  QOpenGLContext* first = viewer->Surface()->context();
  ASSERT_EQ(plate_->builds_, 1);

  QWidget other;
  auto* layout = new QVBoxLayout(&other);
  layout->setContentsMargins(0, 0, 0, 0);
  // Adding the viewer to another layout reparents it, so its surface may get a new context; the
  // plate is built again only in that case.
  layout->addWidget(viewer);  // takes it from its window
  other.resize(80, 60);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  ExpectColour(At(viewer, 40, 30), 0, 255, 0);
  EXPECT_EQ(plate_->builds_, viewer->Surface()->context() == first ? 1 : 2);
  EXPECT_TRUE(viewer->LastError().empty()) << viewer->LastError();
  // Deleting a Qt child removes it from its parent, so other does not free it a second time when
  // it goes out of scope.
  delete viewer;
}

TEST_F(GLWorldViewerTest, MouseEventsReachTheirHandlers) {
  // No parent and no OpenGL surface: the events are delivered straight to the widget and reach the
  // handlers without any rendering.
  TGLWorldViewer viewer(&contexts_, nullptr, false);
  viewer.resize(40, 30);
  std::vector<std::string> seen;
  viewer.OnMouseDown = [&](TGLWorldViewer*, TMouseButton b, TShiftState shift, int x, int y) {
    seen.push_back("down " + std::to_string(b) + " " + std::to_string(shift) + " " +
                   std::to_string(x) + "," + std::to_string(y));
  };
  viewer.OnMouseUp = [&](TGLWorldViewer*, TMouseButton b, TShiftState, int x, int y) {
    seen.push_back("up " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
  };
  viewer.OnClick = [&](TGLWorldViewer*) { seen.push_back("click"); };
  viewer.OnContextPopup = [&](TGLWorldViewer*, int x, int y, bool& handled) {
    seen.push_back("popup " + std::to_string(x) + "," + std::to_string(y));
    handled = true;
  };
  // Writes "in" only if the viewer already counts the mouse as over it when the enter handler
  // runs.
  viewer.OnMouseEnter = [&](TGLWorldViewer* v) { seen.push_back(v->IsMouseOver() ? "in" : "?"); };
  // The press and release at different points are still followed by a click. The expected text
  // gives the button and shift state as numbers.
  QTest::mousePress(&viewer, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 6));
  QTest::mouseRelease(&viewer, Qt::LeftButton, Qt::ShiftModifier, QPoint(7, 8));
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 4), viewer.mapToGlobal(QPoint(3, 4)));
  QApplication::sendEvent(&viewer, &menu);
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&viewer, &enter);
  const std::vector<std::string> want{"down 0 9 5,6", "up 0 7,8", "click", "popup 3,4", "in"};
  EXPECT_EQ(seen, want);
}

TEST_F(GLWorldViewerTest, WithoutOpenGLTheBackgroundIsPaintedAndNothingRenders) {
  TGLWorldViewer viewer(&contexts_, nullptr, false);
  int frames = 0;
  viewer.SetAfterRender([&frames](TObject*) { ++frames; });
  viewer.Buffer().SetBackgroundColor(13804931);
  viewer.SetCamera(camera_);
  viewer.resize(40, 30);
  viewer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
  // With no OpenGL the viewer makes no surface, yet grab still paints the background colour.
  EXPECT_EQ(viewer.Surface(), nullptr);
  const QImage image = viewer.grab().toImage();
  ExpectColour(image.pixel(20, 15), 131, 165, 210);
  // A change notice must not start a frame or make a rendering context for this viewer.
  world_.NotifyChange(nullptr);
  QApplication::processEvents();
  EXPECT_EQ(frames, 0);
  EXPECT_FALSE(viewer.Buffer().RCInstantiated());
}

}  // namespace
}  // namespace kv::scene
