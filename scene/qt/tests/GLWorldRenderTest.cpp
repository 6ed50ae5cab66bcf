// Scene objects drawn with real GL in a memory context, with a hand-made render record:
// sorted child order, display lists compiled once, a child following its parent's turn on
// screen, and picking names that map back to the objects.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/GLStateCache.h"
#include "scene/GLWorld.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::scene {
namespace {

// A single list shared by every TRecordingObject and kept for the whole run; SetUp empties it, so
// each test reads only the names emitted in its own frames, in the order BuildList ran.
std::vector<std::string>& Drawn() {
  static std::vector<std::string> drawn;
  return drawn;
}

// Records its name whenever its geometry is emitted; draws a small quad around its origin.
class TRecordingObject : public TGLBaseSceneObject {
 public:
  using TGLBaseSceneObject::TGLBaseSceneObject;
  // Logs the name and counts the build before emitting the quad, so a test sees each time geometry
  // is emitted, not each time a compiled list is called. The quad spans size_ either way from the
  // origin; with size_ 0 it has no area and lights no pixel.
  void BuildList(TRenderContextInfo&) override {
    Drawn().push_back(Name());
    ++builds_;
    glBegin(GL_QUADS);
    glVertex3f(-size_, -size_, 0);
    glVertex3f(size_, -size_, 0);
    glVertex3f(size_, size_, 0);
    glVertex3f(-size_, size_, 0);
    glEnd();
  }
  // Read by the renderer when sorting is osRenderBlendedLast; with blended_ set, that object goes
  // after the others.
  bool Blended() const override { return blended_; }
  bool blended_ = false;
  float size_ = 0.1f;
  int builds_ = 0;
};

class GLWorldRenderTest : public ::testing::Test {
 protected:
  // The 64 by 64 memory context gets a view where x and y from -1 to 1 fill the viewport (x 0
  // lands on pixel 32) and eye z from -10 to 10 is kept. Culling and sorting are switched off so
  // each test sets only what it checks, and the render record uses the fixture's state cache.
  void SetUp() override {
    rc_ = contexts_.CreateContext();
    rc_->CreateMemoryContext(nullptr, 64, 64);
    rc_->Activate();
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    rci_ = TRenderContextInfo{};
    rci_.GLStates = &cache_;
    rci_.visibilityCulling = vcNone;
    rci_.objectsSorting = osNone;
    rci_.cameraPosition = {0, 0, 0, 1};
    Drawn().clear();
  }
  void TearDown() override {
    world_.reset();  // its display lists go while the context lives
    rc_->Deactivate();
  }
  // The child is direct-drawn, so BuildList runs on every frame it is rendered; a test that wants
  // display lists clears the style on the returned object.
  TRecordingObject* Add(TGLBaseSceneObject& parent, const char* name, TVector position) {
    auto* o = parent.AddNewChild<TRecordingObject>();
    o->SetName(name);
    o->SetObjectStyle(osDirectDraw);
    o->Position().SetAsVector(position);
    return o;
  }
  // Declared first: it outlives everything drawn.
  TDriverAllocations driver_;
  TGLQtContextManager contexts_;
  std::unique_ptr<TGLContext> rc_;
  std::unique_ptr<TGLWorld> world_ = std::make_unique<TGLWorld>();
  TGLStateCache cache_;
  TRenderContextInfo rci_;
};

// The camera sits at the origin, so d1, d2 and d3 lie 1, 2 and 3 units away. Farthest first gives
// d3, d2, d1; nearest first gives d1, d2, d3; blended last moves only d2 behind d1 and d3; osNone
// keeps the order of adding. The invisible child must never appear.
TEST_F(GLWorldRenderTest, SortingModesOrderTheChildren) {
  TGLBaseSceneObject& root = world_->Objects();
  Add(root, "d1", {0, 0, -1, 1});
  Add(root, "d3", {0, 0, -3, 1});
  Add(root, "d2", {0, 0, -2, 1})->blended_ = true;
  Add(root, "hidden", {0, 0, -4, 1})->SetVisible(false);
  struct Case {
    TGLObjectsSorting sorting;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {osNone, {"d1", "d3", "d2"}},
      {osRenderFarthestFirst, {"d3", "d2", "d1"}},
      {osRenderNearestFirst, {"d1", "d2", "d3"}},
      {osRenderBlendedLast, {"d1", "d3", "d2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.sorting));
    Drawn().clear();
    rci_.objectsSorting = c.sorting;
    root.Render(rci_);
    EXPECT_EQ(Drawn(), c.order);
    // Render may change the sorting mode while it works but must hand the record back with the
    // caller's value.
    EXPECT_EQ(rci_.objectsSorting, c.sorting);  // restored
  }
  Drawn().clear();
  // Children are indexed in adding order (d1 0, d3 1, d2 2, hidden 3); a first index above the
  // last draws nothing, and the range 1 to 1 draws d3 alone.
  root.RenderChildren(2, 1, rci_);
  EXPECT_TRUE(Drawn().empty());
  root.RenderChildren(1, 1, rci_);
  EXPECT_EQ(Drawn(), std::vector<std::string>{"d3"});
}

TEST_F(GLWorldRenderTest, DisplayListCompiledOnceUntilTheStructureChanges) {
  auto* o = Add(world_->Objects(), "listed", {0, 0, 0, 1});
  // Style 0 drops direct drawing, so the object is compiled into a display list and the list is
  // called on later frames.
  o->SetObjectStyle(0);
  // Three frames but one build: the list is compiled on the first and only called afterwards.
  for (int frame = 0; frame < 3; ++frame) world_->Objects().Render(rci_);
  EXPECT_EQ(o->builds_, 1);
  EXPECT_TRUE(o->ListHandleAllocated());
  o->StructureChanged();
  EXPECT_FALSE(o->ListHandleAllocated());
  world_->Objects().Render(rci_);
  world_->Objects().Render(rci_);
  EXPECT_EQ(o->builds_, 2);
  // A colour of the object changing makes the list stale as well.
  TGLColor colour(o);
  colour.SetRed(0.5f);
  EXPECT_FALSE(o->ListHandleAllocated());
  world_->Objects().Render(rci_);
  EXPECT_EQ(o->builds_, 3);
}

// Reads one RGBA pixel into 32 bits; the mask drops one of the four bytes, which on a
// little-endian host is alpha, so the opaque black clear colour does not count as lit.
bool Lit(int x, int y) {
  std::uint32_t pixel = 0;
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
  return (pixel & 0xFFFFFF) != 0;
}

// The window pixel of a point of the [-1, 1] view.
int ToPixel(float v) { return static_cast<int>((v + 1) * 32); }

TEST_F(GLWorldRenderTest, AChildFollowsItsParentsTurnOnScreen) {
  auto* parent = Add(world_->Objects(), "parent", {0, 0, 0, 1});
  parent->size_ = 0;
  auto* child = Add(*parent, "child", {0.5f, 0, 0, 1});
  child->SetObjectStyle(0);  // through its display list
  for (float roll : {0.0f, 90.0f}) {
    SCOPED_TRACE(roll);
    parent->SetRollAngle(roll);
    // Clears to opaque black and draws in white, so any pixel the child covers reads as lit.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    world_->Objects().Render(rci_);
    const TVector p = child->GetAbsolutePosition();
    // The sum of the absolute coordinates is 0.5 at 0 and at 90 degrees, whichever way the roll
    // turns.
    EXPECT_NEAR(std::fabs(p.X) + std::fabs(p.Y), 0.5f, 1e-5f);
    EXPECT_TRUE(Lit(ToPixel(p.X), ToPixel(p.Y)));
    EXPECT_FALSE(Lit(ToPixel(-p.X), ToPixel(-p.Y)));
    EXPECT_FALSE(Lit(32, 32));
  }
  // After the quarter turn the child is on the Y axis.
  EXPECT_NEAR(std::fabs(child->GetAbsolutePosition().Y), 0.5f, 1e-5f);
}

// The pick region is 3 pixels around the centre, about 0.047 either way in view units. The near
// quad covers -0.1 to 0.1 and the far one -0.05 to 0.15, both around the centre, while aside spans
// 0.7 to 0.9; depth does not matter, so exactly two hits come back, in drawing order.
TEST_F(GLWorldRenderTest, PickingNamesMapBackToTheObjects) {
  auto* near = Add(world_->Objects(), "near", {0, 0, 1, 1});
  auto* far = Add(world_->Objects(), "far", {0.05f, 0, -1, 1});
  Add(world_->Objects(), "aside", {0.8f, 0.8f, 0, 1});
  GLuint buffer[64] = {};
  // The select buffer has to be set before entering GL_SELECT; the pushed name keeps the name
  // stack from being empty while the objects' names are loaded.
  glSelectBuffer(64, buffer);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  GLint viewport[4] = {0, 0, 64, 64};
  // The pick matrix is put on the identity before the orthographic projection, narrowing the same
  // view to the 3 by 3 pixel area.
  gluPickMatrix(32, 32, 3, 3, viewport);
  glOrtho(-1, 1, -1, 1, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  rci_.drawState = dsPicking;
  world_->Objects().Render(rci_);
  // Leaving select mode returns the number of hit records written to the buffer.
  const GLint hits = glRenderMode(GL_RENDER);
  ASSERT_EQ(hits, 2);
  std::vector<TGLBaseSceneObject*> picked;
  for (GLint h = 0, at = 0; h < hits; ++h) {
    const GLuint names = buffer[at];
    // Each record holds the count of names, the minimum and maximum depth, then the names; the
    // last name is the innermost one and is mapped back to its object.
    picked.push_back(world_->FindPickedObject(buffer[at + 3 + names - 1]));
    at += 3 + static_cast<GLint>(names);
  }
  EXPECT_EQ(picked, (std::vector<TGLBaseSceneObject*>{near, far}));
  // Name 0, the entry pushed before rendering, stands for no object.
  EXPECT_EQ(world_->FindPickedObject(0), nullptr);
}

}  // namespace
}  // namespace kv::scene
