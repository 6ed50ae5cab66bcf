// Shapes drawn in a real context through a memory viewer and read back, with the GL calls that
// matter counted on their way to GL: the dummy cube's amalgamated list, the tracer line from
// its vertex array, and the mirror's translucent disc and reflection; and the GL state that a
// shape or the mirror holds given back when its drawing fails half way.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "meshes/GLEarthSkyDome.h"
#include "meshes/GLLines.h"
#include "meshes/GLMirror.h"
#include "meshes/GLObjects.h"
#include "scene/GLCamera.h"
#include "scene/GLContext.h"
#include "scene/GLLightSource.h"
#include "scene/GLObjects.h"
#include "scene/GLWorldBuffer.h"
#include "scene/SceneBase.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"
#include "scene/tests/CountingGL.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

using TRGB = std::array<int, 3>;
using gltest::Log;
using gltest::Num;

// The table in force, with the list and array calls logged before they go to GL.
TGLFunctions ForwardingTable() {
  TGLFunctions f = GL();
  f.NewList = [](GLuint l, GLenum m) {
    Log("NewList");
    glNewList(l, m);
  };
  f.CallList = [](GLuint l) {
    Log("CallList");
    glCallList(l);
  };
  f.DrawArrays = [](GLenum mode, GLint first, GLsizei n) {
    Log("DrawArrays(" + gltest::Hex(mode) + "," + Num(first) + "," + Num(n) + ")");
    glDrawArrays(mode, first, n);
  };
  f.VertexPointer = [](GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    Log("VertexPointer");
    glVertexPointer(size, type, stride, p);
  };
  return f;
}

int CountOf(const std::vector<std::string>& calls, const std::string& what) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), what));
}

[[noreturn]] void FailingCall() { throw EOpenGLError("out of memory"); }

// A direct-draw object whose drawing fails.
class TFailing : public TGLBaseSceneObject {
 public:
  explicit TFailing(TComponent* owner) : TGLBaseSceneObject(owner) { SetObjectStyle(osDirectDraw); }
  void BuildList(TRenderContextInfo&) override { FailingCall(); }
};

// The state a frame sets up and a failed drawing must not leave changed.
struct TFrameState {
  GLint attributes, modelView, frontFace;
  GLboolean lighting, cullFace, lineStipple, stencil, clipPlane, depthWrite;
  bool operator==(const TFrameState&) const = default;
};

void PrintTo(const TFrameState& s, std::ostream* os) {
  *os << "attributes " << s.attributes << ", model-view " << s.modelView << ", front 0x" << std::hex
      << s.frontFace << std::dec << ", lighting " << int(s.lighting) << ", cull " << int(s.cullFace)
      << ", stipple " << int(s.lineStipple) << ", stencil " << int(s.stencil) << ", clip "
      << int(s.clipPlane) << ", depth write " << int(s.depthWrite);
}

TFrameState ReadFrameState(TGLContext* rc) {
  rc->Activate();
  TFrameState s{};
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attributes);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelView);
  glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
  s.lighting = glIsEnabled(GL_LIGHTING);
  s.cullFace = glIsEnabled(GL_CULL_FACE);
  s.lineStipple = glIsEnabled(GL_LINE_STIPPLE);
  s.stencil = glIsEnabled(GL_STENCIL_TEST);
  s.clipPlane = glIsEnabled(GL_CLIP_PLANE0);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthWrite);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  rc->Deactivate();
  return s;
}

class GLShapesDrawTest : public ::testing::Test {
 protected:
  GLShapesDrawTest() {
    camera_ = world_->Cameras().AddNewChild<TGLCamera>();
    camera_->Position().SetZ(10);
    camera_->SetFocalLength(25);
    viewer_.SetWidth(64);
    viewer_.SetHeight(64);
    viewer_.SetCamera(camera_);
    viewer_.Buffer().SetBackgroundColor(0);
    viewer_.Buffer().AmbientColor().SetColor({0, 0, 0, 1});
    light_ = world_->Objects().AddNewChild<TGLLightSource>();
    light_->Position().SetZ(10);
    light_->SetLightStyle(lsOmni);
    gltest::Calls().clear();
  }
  ~GLShapesDrawTest() override { gltest::Calls().clear(); }

  // One frame; the calls logged during it.
  std::vector<std::string> Frame() {
    gltest::Calls().clear();
    viewer_.Render();
    std::vector<std::string> calls;
    calls.swap(gltest::Calls());
    return calls;
  }
  // The colour of the last frame at the scene point p.
  TRGB At(const TVector& p) {
    const TVector s = viewer_.Buffer().WorldToScreen(p);
    TGLContext* rc = viewer_.Buffer().RenderingContext();
    rc->Activate();
    std::uint8_t px[4] = {};
    glReadPixels(static_cast<GLint>(s.X), static_cast<GLint>(s.Y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 px);
    rc->Deactivate();
    return {px[0], px[1], px[2]};
  }
  static void ExpectNear(const TRGB& got, const TRGB& want) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 2) << "channel " << k;
  }
  static void Colour(TGLCustomSceneObject* o, const TColorVector& diffuse) {
    o->Material()->FrontProperties()->Ambient()->SetColor({0, 0, 0, 1});
    o->Material()->FrontProperties()->Diffuse()->SetColor(diffuse);
  }

  TDriverAllocations driver_;
  std::unique_ptr<TGLWorld> world_ = std::make_unique<TGLWorld>();
  TGLQtContextManager contexts_;
  TGLMemoryViewer viewer_{&contexts_};
  TGLCamera* camera_ = nullptr;
  TGLLightSource* light_ = nullptr;
  TGLFunctionsOverride forwarding_{ForwardingTable()};
};

TEST_F(GLShapesDrawTest, AmalgamatedChildrenAreCompiledOnceUntilAChange) {
  auto* group = world_->Objects().AddNewChild<TGLDummyCube>();
  group->SetAmalgamate(true);
  auto* cube = group->AddNewChild<TGLCube>();
  Colour(cube, {1, 0, 0, 1});

  auto calls = Frame();
  EXPECT_EQ(CountOf(calls, "NewList"), 1);
  EXPECT_EQ(CountOf(calls, "CallList"), 1);
  ExpectNear(At({0, 0, 0.5f, 1}), {255, 0, 0});
  calls = Frame();
  EXPECT_EQ(CountOf(calls, "NewList"), 0);
  EXPECT_EQ(CountOf(calls, "CallList"), 1);
  ExpectNear(At({0, 0, 0.5f, 1}), {255, 0, 0});

  group->SetVisibleAtRunTime(true);
  calls = Frame();
  EXPECT_EQ(CountOf(calls, "NewList"), 1);
  EXPECT_EQ(CountOf(Frame(), "NewList"), 0);

  // Without amalgamation the list goes and the children draw themselves.
  group->SetAmalgamate(false);
  EXPECT_FALSE(group->AmalgamatedListAllocated());
  calls = Frame();
  EXPECT_EQ(CountOf(calls, "NewList") + CountOf(calls, "CallList"), 0);
  ExpectNear(At({0, 0, 0.5f, 1}), {255, 0, 0});
}

TEST_F(GLShapesDrawTest, NoListForTheAmalgamationIsAnAssertionFailure) {
  auto* group = world_->Objects().AddNewChild<TGLDummyCube>();
  group->SetAmalgamate(true);
  Frame();
  group->StructureChanged();
  TGLFunctions refusing = GL();
  refusing.GenLists = [](GLsizei) -> GLuint { return 0; };
  TGLFunctionsOverride refuse(refusing);
  TGLContext* rc = viewer_.Buffer().RenderingContext();
  rc->Activate();
  TRenderContextInfo rci{};
  try {
    group->DoRender(rci, true, true);
    ADD_FAILURE() << "no assertion failure";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Handle=0 for TGLDummyCube (GLObjects)");
  }
  rc->Deactivate();
  EXPECT_FALSE(group->AmalgamatedListAllocated());
}

TEST_F(GLShapesDrawTest, TracerGrowsWithoutRebuilding) {
  auto* tracer = world_->Objects().AddNewChild<TGLLines>();
  tracer->LineColor()->SetColor({1, 0, 0, 1});
  tracer->SetLineWidth(3);
  tracer->SetNodesAspect(lnaInvisible);
  for (TVector p : {TVector{-1, -0.5f, 0, 1}, {0, 0.5f, 0, 1}, {1, -0.5f, 0, 1}})
    tracer->AddNode(p);

  auto calls = Frame();
  EXPECT_EQ(CountOf(calls, "DrawArrays(0x0003,0,3)"), 1);
  EXPECT_EQ(CountOf(calls, "NewList"), 0);
  ExpectNear(At({-0.5f, 0, 0, 1}), {255, 0, 0});
  ExpectNear(At({0.5f, 0, 0, 1}), {255, 0, 0});
  ExpectNear(At({0, -0.5f, 0, 1}), {0, 0, 0});  // between the ends, no segment
  ExpectNear(At({1, 0, 0, 1}), {0, 0, 0});

  // One more node: the same one array call over four nodes, and nothing compiled.
  tracer->AddNode(1, 0.5f, 0);
  calls = Frame();
  EXPECT_EQ(CountOf(calls, "DrawArrays(0x0003,0,4)"), 1);
  EXPECT_EQ(CountOf(calls, "VertexPointer"), 1);
  EXPECT_EQ(CountOf(calls, "NewList"), 0);
  ExpectNear(At({1, 0, 0, 1}), {255, 0, 0});
  ExpectNear(At({-0.5f, 0, 0, 1}), {255, 0, 0});

  // Emptied from the first node on, the path draws nothing.
  while (tracer->NodeCount() > 0) tracer->DeleteNode(0);
  calls = Frame();
  EXPECT_EQ(CountOf(calls, "VertexPointer"), 0);
  ExpectNear(At({-0.5f, 0, 0, 1}), {0, 0, 0});
}

// A GL call fails on its way (an entry of the table throws, as an error our own checks raise
// would): each shape that holds GL state while it draws gives it back, so that the next frame
// is lit, culled and depth-written as the buffer asks.
TEST_F(GLShapesDrawTest, AShapeWhoseDrawingFailsGivesItsStateBack) {
  struct Case {
    const char* what;
    std::function<TGLBaseSceneObject*(TGLBaseSceneObject&)> add;
    void (*fail)(TGLFunctions&);
  };
  const Case cases[] = {
      {"dummy cube",
       [](TGLBaseSceneObject& root) {
         auto* cube = root.AddNewChild<TGLDummyCube>();
         cube->SetVisibleAtRunTime(true);
         return cube;
       },
       [](TGLFunctions& f) { f.Color4fv = [](const GLfloat*) { FailingCall(); }; }},
      {"line",
       [](TGLBaseSceneObject& root) {
         auto* line = root.AddNewChild<TGLLines>();
         line->AddNode(-1, 0, 0);
         line->AddNode(1, 0, 0);
         return line;
       },
       [](TGLFunctions& f) { f.EnableClientState = [](GLenum) { FailingCall(); }; }},
      {"sky dome", [](TGLBaseSceneObject& root) { return root.AddNewChild<TGLEarthSkyDome>(); },
       [](TGLFunctions& f) { f.Begin = [](GLenum) { FailingCall(); }; }},
      {"plane without depth writes",
       [](TGLBaseSceneObject& root) {
         auto* plane = root.AddNewChild<TGLPlane>();
         plane->SetNoZWrite(true);
         return plane;
       },
       [](TGLFunctions& f) { f.Normal3f = [](GLfloat, GLfloat, GLfloat) { FailingCall(); }; }},
  };
  Frame();
  TGLContext* rc = viewer_.Buffer().RenderingContext();
  const TFrameState before = ReadFrameState(rc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TGLBaseSceneObject> shape(c.add(world_->Objects()));
    {
      TGLFunctions failing = GL();
      c.fail(failing);
      TGLFunctionsOverride fail(failing);
      EXPECT_THROW(viewer_.Render(), EOpenGLError);
    }
    EXPECT_EQ(ReadFrameState(rc), before);
  }
}

TEST_F(GLShapesDrawTest, ShapesDrawWhereTheyStand) {
  auto* plane = world_->Objects().AddNewChild<TGLPlane>();
  plane->SetWidth(0.5f);
  plane->SetHeight(0.5f);
  plane->Position().SetX(-1);
  Colour(plane, {0, 1, 0, 1});
  auto* sphere = world_->Objects().AddNewChild<TGLSphere>();
  sphere->SetRadius(0.25f);
  sphere->Position().SetX(1);
  Colour(sphere, {0, 0, 1, 1});
  auto* inside = world_->Objects().AddNewChild<TGLCube>();
  inside->SetCubeWidth(0.5f);
  inside->SetCubeHeight(0.5f);
  inside->Position().SetY(1);
  inside->SetNormalDirection(ndInside);
  inside->SetParts(cpBack);
  Colour(inside, {1, 1, 0, 1});
  Frame();
  ExpectNear(At({-1, 0, 0, 1}), {0, 255, 0});
  // The sphere's front, lit a little off its normal.
  const TRGB ball = At({1, 0, 0.25f, 1});
  EXPECT_GT(ball[2], 240);
  EXPECT_EQ(ball[0] + ball[1], 0);
  // The back face of an inside-out cube faces the eye and is lit.
  ExpectNear(At({0, 1, -0.5f, 1}), {255, 255, 0});
  ExpectNear(At({0, 0, 0, 1}), {0, 0, 0});
}

class GLMirrorDrawTest : public GLShapesDrawTest {
 protected:
  GLMirrorDrawTest() {
    // The arm scene's floor: a disc in the scene's y = 0, facing up, half transparent white.
    mirror_ = world_->Objects().AddNewChild<TGLMirror>();
    mirror_->SetShape(msDisk);
    mirror_->SetRadius(5);
    mirror_->Direction().SetVector(0, 1, 0);
    mirror_->Up().SetVector(0, 0, -1);
    Colour(mirror_, {1, 1, 1, 0.5f});
    mirror_->Material()->SetBlendingMode(bmTransparency);
    // A red cube above it, and the eye above and in front.
    auto* cube = world_->Objects().AddNewChild<TGLCube>();
    cube->Position().SetY(1.5f);
    Colour(cube, {1, 0, 0, 1});
    auto* target = world_->Objects().AddNewChild<TGLDummyCube>();
    light_->Position().SetPoint(0, 10, 5);
    camera_->Position().SetPoint(0, 4, 10);
    camera_->SetTargetObject(target);
  }
  TGLMirror* mirror_ = nullptr;
};

TEST_F(GLMirrorDrawTest, WithoutAStencilTheDiscIsTranslucent) {
  Frame();
  const TRGB floor = At({0, 0, 3, 1});
  EXPECT_GT(floor[0], 40);
  EXPECT_NEAR(floor[0], floor[1], 2);
  EXPECT_NEAR(floor[1], floor[2], 2);
  // Where the reflection would be, the same grey.
  const TRGB under = At({0, -1.5f, 0, 1});
  EXPECT_NEAR(under[0], under[1], 2);
}

TEST_F(GLMirrorDrawTest, WithAStencilTheCubeIsReflected) {
  // An object that resets the state cache is reflected before the cube: the reflection's
  // winding holds after it, and the disc is drawn facing the eye afterwards.
  world_->Objects().AddNewChild<TGLRenderPoint>()->SetIndex(1);
  viewer_.Buffer().SetContextOptions(viewer_.Buffer().ContextOptions() |
                                     ContextOption(roStencilBuffer));
  Frame();
  ASSERT_GT(viewer_.Buffer().RenderingContext()->StencilBits(), 0);
  const TRGB under = At({0, -1.5f, 0, 1});
  EXPECT_GT(under[0], under[1] + 40) << "the red cube seen in the disc";
  // Away from the reflection, nearer the eye, the translucent grey.
  const TRGB floor = At({0, 0, 1, 1});
  EXPECT_GT(floor[0], 40);
  EXPECT_NEAR(floor[0], floor[1], 2);
  // The cube itself is drawn as before.
  const TRGB cube = At({0, 1.5f, 0.5f, 1});
  EXPECT_GT(cube[0], 100);
  EXPECT_LT(cube[1], 10);
}

// An object the mirror reflects fails: the reflected view, the winding, the clip plane, the
// stencil and the depth writes are given back, and the next frame reflects as before.
TEST_F(GLMirrorDrawTest, AReflectedObjectThatFailsLeavesTheViewAsItWas) {
  viewer_.Buffer().SetContextOptions(viewer_.Buffer().ContextOptions() |
                                     ContextOption(roStencilBuffer));
  Frame();
  TGLContext* rc = viewer_.Buffer().RenderingContext();
  ASSERT_GT(rc->StencilBits(), 0);
  const TFrameState before = ReadFrameState(rc);
  std::unique_ptr<TGLBaseSceneObject> failing(world_->Objects().AddNewChild<TFailing>());
  EXPECT_THROW(viewer_.Render(), EOpenGLError);
  EXPECT_EQ(ReadFrameState(rc), before);
  failing.reset();
  Frame();
  const TRGB under = At({0, -1.5f, 0, 1});
  EXPECT_GT(under[0], under[1] + 40) << "the red cube seen in the disc";
}

}  // namespace
}  // namespace kv::meshes
