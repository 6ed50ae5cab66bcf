// Frames of a scene rendered off screen through a memory viewer and read back pixel by pixel:
// background and clearing, a quad seen through the camera and its projected corner, lights and
// their attenuation, the light parameters sent, re-entry, timing, swaps, face culling, blending
// order, fog modes and distances, after-effects, the frozen image, the model-view stack, a pick
// rectangle, and the cube-map mappings.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/qt/Bitmap.h"
#include "scene/GLBehaviours.h"
#include "scene/GLCamera.h"
#include "scene/GLLightSource.h"
#include "scene/GLStateCache.h"
#include "scene/GLTexture.h"
#include "scene/GLWorld.h"
#include "scene/GLWorldBuffer.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLPictureImages.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::scene {
namespace {

// A square in the XY plane facing +Z, drawn with a plain colour (unlit) or with the material GL
// starts with (lit), optionally blended.
class TPlate : public TGLBaseSceneObject {
 public:
  explicit TPlate(TComponent* owner) : TGLBaseSceneObject(owner) { SetObjectStyle(osDirectDraw); }
  bool Blended() const override { return blended_; }
  void BuildList(TRenderContextInfo& rci) override {
    if (!lit_) rci.GLStates->Disable(stLighting);
    if (blended_) {
      rci.GLStates->Enable(stBlend);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glColor4fv(&colour_.X);
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-half_, -half_, 0);
    glVertex3f(half_, -half_, 0);
    glVertex3f(half_, half_, 0);
    glVertex3f(-half_, half_, 0);
    glEnd();
    if (blended_) rci.GLStates->Disable(stBlend);
    if (!lit_ && rci.bufferLighting) rci.GLStates->Enable(stLighting);
  }
  TVector colour_{1, 0, 0, 1};
  bool lit_ = false;
  bool blended_ = false;
  float half_ = 0.5f;
};

// A square facing +Z whose texture (a cube map in its test) is drawn unlit.
class TCubePlate : public TGLBaseSceneObject {
 public:
  explicit TCubePlate(TComponent* owner) : TGLBaseSceneObject(owner), texture_(nullptr) {
    SetObjectStyle(osDirectDraw);
  }
  void BuildList(TRenderContextInfo& rci) override {
    rci.GLStates->Disable(stLighting);
    texture_.Apply(rci);
    glColor4f(1, 1, 1, 1);
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    texture_.UnApply(rci);
    if (rci.bufferLighting) rci.GLStates->Enable(stLighting);
  }
  TGLTexture texture_;
};

// Fails to draw, as an object whose texture cannot be uploaded fails on every frame.
class TFailing : public TGLBaseSceneObject {
 public:
  explicit TFailing(TComponent* owner) : TGLBaseSceneObject(owner) { SetObjectStyle(osDirectDraw); }
  void BuildList(TRenderContextInfo&) override { throw EOpenGLError("invalid operation"); }
};

int& SquareRenders() {
  static int renders = 0;
  return renders;
}

// Draws a small green square over its object's place with the depth test off. As a post-effect
// it draws right after its object; as an after-effect, after the whole scene.
template <typename TKind>
class TSquareEffect : public TKind {
 public:
  KV_XCOLLECTION_ITEM(TSquareEffect)
  void Render(TRenderContextInfo& rci) override {
    ++SquareRenders();
    rci.GLStates->Disable(stDepthTest);
    rci.GLStates->Disable(stLighting);
    glColor4f(0, 1, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-0.2f, -0.2f, 0);
    glVertex3f(0.2f, -0.2f, 0);
    glVertex3f(0.2f, 0.2f, 0);
    glVertex3f(-0.2f, 0.2f, 0);
    glEnd();
    rci.GLStates->Enable(stDepthTest);
  }
};
template <typename TKind>
const TXCollectionItemClass& TSquareEffect<TKind>::XClass() {
  static const auto cls =
      MakeXClass<TSquareEffect>("TSquareEffect", TKind::XClass(), "Square effect");
  return cls;
}

using TRGB = std::array<int, 3>;

class GLWorldBufferTest : public ::testing::Test {
 protected:
  GLWorldBufferTest() {
    camera_ = world_.Cameras().AddNewChild<TGLCamera>();
    camera_->Position().SetZ(10);
    camera_->SetFocalLength(25);
    viewer_.SetWidth(64);
    viewer_.SetHeight(64);
    viewer_.SetCamera(camera_);
    Buffer().SetBackgroundColor(0);  // black
  }
  TGLWorldBuffer& Buffer() { return viewer_.Buffer(); }
  TPlate* AddPlate(float z = 0) {
    auto* p = world_.Objects().AddNewChild<TPlate>();
    p->Position().SetZ(z);
    return p;
  }
  TRGB Pixel(int x, int y) {
    TGLContext* rc = Buffer().RenderingContext();
    rc->Activate();
    std::uint8_t p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    rc->Deactivate();
    return {p[0], p[1], p[2]};
  }
  static void ExpectNear(const TRGB& got, const TRGB& want) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 2) << "channel " << k;
  }

  TDriverAllocations driver_;
  TGLQtContextManager contexts_;
  TGLWorld world_;
  TGLCamera* camera_;
  TGLMemoryViewer viewer_{&contexts_};
};

TEST_F(GLWorldBufferTest, BackgroundAndWhatIsCleared) {
  Buffer().SetBackgroundColor(13804931);
  viewer_.Render();
  ExpectNear(Pixel(1, 1), {131, 165, 210});
  // The default background is the system button face.
  Buffer().SetBackgroundColor(TColor(-16777201));
  viewer_.Render();
  const TColor face = ColorToRGB(clBtnFace);
  ExpectNear(Pixel(1, 1), {GetRValue(face), GetGValue(face), GetBValue(face)});

  Buffer().SetContextOptions(Buffer().ContextOptions() | ContextOption(roNoColorBufferClear));
  Buffer().SetBackgroundColor(clRed);
  viewer_.Render();
  ExpectNear(Pixel(1, 1), {GetRValue(face), GetGValue(face), GetBValue(face)});
}

TEST_F(GLWorldBufferTest, AQuadThroughTheCameraAndItsProjectedCorner) {
  AddPlate();
  viewer_.Render();
  ExpectNear(Pixel(32, 32), {255, 0, 0});
  ExpectNear(Pixel(2, 32), {0, 0, 0});
  int edge = -1;
  for (int x = 0; x < 64 && edge < 0; ++x)
    if (Pixel(x, 32)[0] > 127) edge = x;
  ASSERT_GT(edge, 0);
  const TVector corner = Buffer().WorldToScreen({-0.5f, -0.5f, 0, 1});
  EXPECT_NEAR(corner.X, edge, 1.0f);
  int bottom = -1;
  for (int y = 0; y < 64 && bottom < 0; ++y)
    if (Pixel(32, y)[0] > 127) bottom = y;
  EXPECT_NEAR(corner.Y, bottom, 1.0f);
  EXPECT_GT(corner.Z, 0);
  EXPECT_LT(corner.Z, 1);
}

TEST_F(GLWorldBufferTest, LitQuadsAndTheLightParametersSent) {
  auto* plate = AddPlate();
  plate->lit_ = true;
  auto* light = world_.Objects().AddNewChild<TGLLightSource>();
  light->Position().SetZ(10);
  light->SetLightStyle(lsOmni);
  light->SetSpotCutOff(45);
  viewer_.Render();
  // GL's own material under a white light and the 0.2 ambient: 0.2 x 0.2 + 0.8.
  ExpectNear(Pixel(32, 32), {214, 214, 214});
  TGLContext* rc = Buffer().RenderingContext();
  rc->Activate();
  GLfloat cutOff = 0;
  glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutOff);
  EXPECT_EQ(cutOff, 180);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  rc->Deactivate();

  // Halved by a constant attenuation of 2: 0.04 + 0.4.
  light->SetConstAttenuation(2);
  viewer_.Render();
  ExpectNear(Pixel(32, 32), {112, 112, 112});

  // A parallel light sends its direction, W 0; a spot its cut-off.
  light->SetLightStyle(lsParallel);
  TGLCoordinates direction(nullptr, {0.6f, 0, 0.8f, 0}, csVector);
  light->SetSpotDirection(direction);
  auto* spot = world_.Objects().AddNewChild<TGLLightSource>();
  spot->SetSpotCutOff(30);
  spot->SetShining(false);
  viewer_.Render();
  rc->Activate();
  GLfloat position[4] = {};
  glGetLightfv(GL_LIGHT0, GL_POSITION, position);  // eye space: the camera only moves
  EXPECT_NEAR(position[0], 0.6f, 1e-5f);
  EXPECT_NEAR(position[2], 0.8f, 1e-5f);
  EXPECT_EQ(position[3], 0);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));  // not shining
  rc->Deactivate();
  spot->SetShining(true);
  viewer_.Render();
  rc->Activate();
  glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutOff);
  EXPECT_EQ(cutOff, 30);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  rc->Deactivate();
}

TEST_F(GLWorldBufferTest, FramesTimingSwapsAndReentry) {
  auto* plate = AddPlate();
  viewer_.Render();
  auto* rc = dynamic_cast<TGLQtContext*>(Buffer().RenderingContext());
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->SwapCount(), 1);

  // A scene change made while a frame runs asks for no second frame.
  int changes = 0;
  Buffer().OnChange = [&](TObject*) { ++changes; };
  Buffer().BeforeRender = [&](TObject*) { plate->SetVisible(!plate->Visible()); };
  Buffer().ResetPerformanceMonitor();
  viewer_.Render();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Buffer().FrameCount(), 1);
  EXPECT_GT(Buffer().LastFrameTime(), 0);
  EXPECT_NEAR(Buffer().FramesPerSecond() * Buffer().LastFrameTime(), 1.0f, 1e-3f);
  Buffer().BeforeRender = nullptr;

  Buffer().SetContextOptions(Buffer().ContextOptions() | ContextOption(roNoSwapBuffers));
  viewer_.Render();
  EXPECT_EQ(rc->SwapCount(), 2);
  EXPECT_EQ(Buffer().FrameCount(), 2);

  // A render event that leaves the model-view stack unbalanced stops the frame; the next runs.
  Buffer().PostRender = [&](TObject*) { Buffer().PushModelViewMatrix(IdentityHmgMatrix); };
  try {
    viewer_.Render();
    ADD_FAILURE() << "the unbalanced push went unnoticed";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Unbalance Push/PopModelViewMatrix.");
  }
  EXPECT_FALSE(Buffer().Rendering());
  Buffer().PostRender = nullptr;
  viewer_.Render();
  EXPECT_EQ(Buffer().FrameCount(), 3);

  rc->Activate();
  EXPECT_GE(Buffer().QueryLimit(lkMaxLights), 8);
  EXPECT_GT(Buffer().QueryLimit(lkMaxViewportDims), 63);
  EXPECT_EQ(Buffer().QueryLimit(lkDoubleBuffer), 0);  // a framebuffer is single-buffered
  EXPECT_GE(Buffer().QueryLimit(lkMaxTextureUnits), 1);
  rc->Deactivate();
}

TEST_F(GLWorldBufferTest, AFrameInsideTheCallersActivationLeavesItInPlace) {
  AddPlate();
  viewer_.Render();  // makes the context
  TGLContext* rc = Buffer().RenderingContext();
  rc->Activate();
  Buffer().Render();
  EXPECT_EQ(CurrentGLContext(), rc);
  EXPECT_NO_THROW(rc->Deactivate());
  EXPECT_FALSE(rc->Active());
  ExpectNear(Pixel(32, 32), {255, 0, 0});
}

TEST_F(GLWorldBufferTest, FramesThatFailLeaveTheModelViewStackAsTheyFoundIt) {
  world_.Objects().AddNewChild<TGLBaseSceneObject>()->AddNewChild<TFailing>();
  // More frames than GL's model-view stack has places (32).
  for (int frame = 0; frame < 40; ++frame) EXPECT_THROW(viewer_.Render(), EOpenGLError);
  EXPECT_FALSE(Buffer().Rendering());
  TGLContext* rc = Buffer().RenderingContext();
  rc->Activate();
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  rc->Deactivate();
}

TEST_F(GLWorldBufferTest, AxesReachAsFarAsTheCamerasDepthOfView) {
  // An orthogonal view 4 units wide whose near plane lies 2.95 from the eye; the object sits
  // between the near and the far plane, its +X axis (full red) toward the middle.
  camera_->SetCameraStyle(csOrthogonal);
  camera_->SetDepthOfView(1);
  auto* o = world_.Objects().AddNewChild<TGLBaseSceneObject>();
  o->Position().SetPoint(-1, 0.1f, 6.5f);
  o->SetShowAxes(true);
  viewer_.Render();
  ASSERT_GT(camera_->NearPlane(), 2);
  // Whether a pixel of the +X axis lies between world x0 and x1.
  auto redBetween = [&](float x0, float x1) {
    const TVector a = Buffer().WorldToScreen({x0, 0.1f, 6.5f, 1});
    const TVector b = Buffer().WorldToScreen({x1, 0.1f, 6.5f, 1});
    for (int y = int(a.Y) - 1; y <= int(a.Y) + 1; ++y)
      for (int x = int(a.X) + 1; x < int(b.X); ++x)
        if (const TRGB p = Pixel(x, y); p[0] > 200 && p[1] < 60 && p[2] < 60) return true;
    return false;
  };
  EXPECT_TRUE(redBetween(-0.9f, -0.1f));
  EXPECT_FALSE(redBetween(0.1f, 1.9f));
}

TEST_F(GLWorldBufferTest, FaceCullingHidesTheBack) {
  auto* plate = AddPlate();
  plate->SetTurnAngle(180);
  viewer_.Render();
  ExpectNear(Pixel(32, 32), {0, 0, 0});
  Buffer().SetFaceCulling(false);
  viewer_.Render();
  ExpectNear(Pixel(32, 32), {255, 0, 0});
}

TEST_F(GLWorldBufferTest, BlendedObjectsAreDrawnBackToFront) {
  Buffer().SetBackgroundColor(clWhite);
  auto* near = AddPlate(1);
  near->blended_ = true;
  near->colour_ = {1, 0, 0, 0.5f};
  auto* far = AddPlate(-1);
  far->blended_ = true;
  far->colour_ = {0, 0, 1, 0.5f};
  viewer_.Render();
  // Blue over white first, then red over that.
  ExpectNear(Pixel(32, 32), {191, 64, 128});
}

// Fog of each mode over a white plate 10 from the eye, towards black: linear from 5 to 15, the
// exponential modes with the density the fog colour's alpha gives. Off to the side, a plate is
// as far from the eye's plane as one in front, and farther along the ray.
TEST_F(GLWorldBufferTest, FogModesAndDistances) {
  TPlate* plate = AddPlate();
  plate->colour_ = {1, 1, 1, 1};
  Buffer().SetFogEnable(true);
  camera_->SetFocalLength(10);  // a wider view, that takes in a plate well off to the side
  TGLFogEnvironment& fog = Buffer().FogEnvironment();
  fog.SetFogStart(5);
  fog.SetFogEnd(15);
  viewer_.Render();
  TGLContext* rc = Buffer().RenderingContext();
  rc->Activate();
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const bool distances = extensions && std::strstr(extensions, "GL_NV_fog_distance ");
  rc->Deactivate();
  constexpr float kAside = 4;
  const struct {
    const char* name;
    TGLFogMode mode;
    float density;
    TGLFogDistance distance;
    float x;
    double left;  // the part of the plate's colour the fog leaves
  } cases[] = {
      {"linear", fmLinear, 1, fdDefault, 0, 0.5},
      {"exp", fmExp, 0.05f, fdDefault, 0, std::exp(-0.5)},
      {"exp2", fmExp2, 0.05f, fdDefault, 0, std::exp(-0.25)},
      {"eye plane", fmLinear, 1, fdEyePlane, kAside, 0.5},
      {"eye radial", fmLinear, 1, fdEyeRadial, kAside,
       (15 - std::sqrt(100.0 + kAside * kAside)) / 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.distance != fdDefault && !distances) {
      std::printf("no fog-distance extension: %s not drawn\n", c.name);
      continue;
    }
    plate->Position().SetX(c.x);
    fog.SetFogMode(c.mode);
    fog.FogColor().SetColor({0, 0, 0, c.density});
    fog.SetFogDistance(c.distance);
    viewer_.Render();
    const TVector at = Buffer().WorldToScreen({c.x, 0, 0, 1});
    ASSERT_TRUE(at.X > 0 && at.X < 64) << at.X;
    const int grey = int(std::lround(255 * c.left));
    ExpectNear(Pixel(int(at.X), int(at.Y)), {grey, grey, grey});
  }
  fog.SetFogDistance(TGLFogDistance(7));
  EXPECT_THROW(viewer_.Render(), EAssertionFailed);
}

// A plate carries the effect; a nearer plate, drawn after it, covers the same place. Only an
// effect that waits for the whole scene is seen over both.
TEST_F(GLWorldBufferTest, AfterEffectsDrawAfterTheWholeScene) {
  auto* carrier = AddPlate();
  auto* cover = AddPlate(1);
  cover->colour_ = {0, 0, 1, 1};
  struct Case {
    const char* kind;
    const TXCollectionItemClass& effect;
    TRGB seen;
  };
  const Case cases[] = {
      {"post-effect", TSquareEffect<TGLObjectPostEffect>::XClass(), {0, 0, 255}},
      {"after-effect", TSquareEffect<TGLObjectAfterEffect>::XClass(), {0, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::unique_ptr<TXCollectionItem> effect(c.effect.Create(carrier->Effects()));
    SquareRenders() = 0;
    for (int frame = 0; frame < 2; ++frame) {
      viewer_.Render();
      ExpectNear(Pixel(32, 32), c.seen);
      const TVector beside = Buffer().WorldToScreen({0.35f, 0, 1, 1});
      ExpectNear(Pixel(int(beside.X), int(beside.Y)), {0, 0, 255});  // the cover only
      EXPECT_EQ(Buffer().AfterRenderEffects().Count(), 0);
    }
    EXPECT_EQ(SquareRenders(), 2);  // once a frame, never again from an earlier frame's queue
  }
}

TEST_F(GLWorldBufferTest, AFrozenImageIsReplayed) {
  auto* plate = AddPlate();
  viewer_.Render();
  Buffer().Freeze();
  EXPECT_TRUE(Buffer().Freezed());
  plate->SetVisible(false);
  Buffer().SetFogEnable(true);  // does not alter the kept pixels
  viewer_.Render();
  ExpectNear(Pixel(32, 32), {255, 0, 0});
  Buffer().Melt();
  viewer_.Render();
  ExpectNear(Pixel(32, 32), {0, 0, 0});
}

TEST_F(GLWorldBufferTest, APickRectangleSelectsTheObjectUnderIt) {
  auto* plate = AddPlate();
  plate->Position().SetX(-1);
  auto* other = AddPlate();
  other->Position().SetX(1);
  viewer_.Render();
  const TVector at = Buffer().WorldToScreen({1, 0, 0, 1});
  // Window coordinates from the top, as the mouse gives them.
  const int x = int(at.X), y = 64 - int(at.Y);
  TGLContext* rc = Buffer().RenderingContext();
  rc->Activate();
  GLuint names[64] = {};
  glSelectBuffer(64, names);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(0);
  const TGLPickRect rect{x - 1, y - 1, x + 2, y + 2};
  Buffer().PrepareRenderingMatrices(Buffer().ViewPort(), 96, &rect);
  world_.RenderScene(&Buffer(), 64, 64, dsPicking, nullptr);
  const GLint hits = glRenderMode(GL_RENDER);
  rc->Deactivate();
  ASSERT_EQ(hits, 1);
  EXPECT_EQ(world_.FindPickedObject(names[3]), other);
}

// The rendered image into a texture: straight into one large enough, else the texture takes the
// rectangle's size.
TEST_F(GLWorldBufferTest, CopyToTextureTakesTheRenderedImage) {
  InstallGLPictureBridge();
  AddPlate()->half_ = 5;  // fills the view
  viewer_.Render();
  for (int size : {64, 4}) {
    SCOPED_TRACE(size);
    TGLTexture texture(nullptr);
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(image);
    static_cast<TGLPersistentImage*>(texture.Image())->Picture()->SetGraphic(std::move(bitmap));
    texture.SetMinFilter(miLinear);
    texture.SetDisabled(false);
    viewer_.CopyToTexture(texture);
    TGLContext* rc = Buffer().RenderingContext();
    rc->Activate();
    glBindTexture(GL_TEXTURE_2D, texture.TextureHandle().Handle());
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 64);
    std::vector<std::uint8_t> texels(64 * 64 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const std::size_t centre = (32 * 64 + 32) * 4;
    EXPECT_EQ(texels[centre], 255);
    EXPECT_EQ(texels[centre + 2], 0);
    texture.DestroyHandles();
    rc->Deactivate();
  }
}

// The faces of the test cube map, in face order: +X, -X, +Y, -Y, +Z, -Z.
constexpr TRGB kFaces[6] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                            {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// A cube map of one colour per face, taken as it is, looked up in mode.
void UseCubeFaces(TGLTexture& texture, TGLTextureMappingMode mode) {
  InstallGLPictureBridge();
  texture.SetImageClassName("TGLCubeMapImage");
  auto* cube = static_cast<TGLCubeMapImage*>(texture.Image());
  for (int i = 0; i < 6; ++i) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(qRgb(kFaces[i][0], kFaces[i][1], kFaces[i][2]));
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(image);
    cube->Face(i)->SetGraphic(std::move(bitmap));
  }
  texture.SetMappingMode(mode);
  texture.SetTextureMode(tmReplace);
  texture.SetMinFilter(miNearest);
  texture.SetMagFilter(maNearest);
  texture.SetDisabled(false);
}

// The face a lookup vector points into: the axis of its largest component.
int FaceOf(const TAffineVector& v) {
  const float a[3] = {std::fabs(v.X), std::fabs(v.Y), std::fabs(v.Z)};
  const float c[3] = {v.X, v.Y, v.Z};
  const int axis = a[0] >= a[1] && a[0] >= a[2] ? 0 : (a[1] >= a[2] ? 1 : 2);
  return 2 * axis + (c[axis] < 0 ? 1 : 0);
}

// The cube-map-light mapping turns the normal's lookup by the light in the scene's first slot;
// with the slot empty the texture matrix is left alone and the normal (+Z) picks the +Z face.
TEST_F(GLWorldBufferTest, CubeMapTurnedByTheFirstLight) {
  auto* plate = world_.Objects().AddNewChild<TCubePlate>();
  TGLTexture& texture = plate->texture_;
  UseCubeFaces(texture, tmmCubeMapLight0);
  viewer_.Render();
  ExpectNear(Pixel(32, 32), kFaces[4]);  // PZ

  auto* light = world_.Objects().AddNewChild<TGLLightSource>();
  viewer_.Render();
  ExpectNear(Pixel(32, 32), kFaces[4]);  // a light facing the default way turns nothing
  light->SetTurnAngle(90);
  viewer_.Render();
  ExpectNear(Pixel(32, 32), kFaces[1]);  // a quarter turn about Y: the lookup leaves +Z for -X
  light->SetTurnAngle(-90);
  viewer_.Render();
  ExpectNear(Pixel(32, 32), kFaces[0]);

  TGLContext* rc = Buffer().RenderingContext();
  rc->Activate();
  texture.DestroyHandles();
  rc->Deactivate();
}

// Each cube-map mode looks its vector up in the world: the normal, the eye's ray reflected in the
// plate, or that reflection in the camera's own frame (rows: up x direction, -direction, up).
// Each shows the face its vector points into. Turned away from the eye, the plate gives the three
// modes three different faces; facing it, the camera frame turns the reflection to +Y.
TEST_F(GLWorldBufferTest, CubeMapModesLookUpTheirVectors) {
  auto* plate = world_.Objects().AddNewChild<TCubePlate>();
  // The camera at +10 on Z looks down -Z, its up +Y; the ray meets the plate's middle head on.
  const TAffineVector direction{0, 0, -1}, up{0, 1, 0}, ray = direction;
  const auto dot = [](const TAffineVector& a, const TAffineVector& b) {
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
  };
  const TAffineVector side{up.Y * direction.Z - up.Z * direction.Y,
                           up.Z * direction.X - up.X * direction.Z,
                           up.X * direction.Y - up.Y * direction.X};
  for (float turn : {30.0f, 0.0f}) {
    plate->SetTurnAngle(turn);
    TVector normal = plate->LocalToAbsolute({0, 0, 1, 0});
    NormalizeVector(normal);
    const TAffineVector n{normal.X, normal.Y, normal.Z};
    const float along = dot(n, ray);
    const TAffineVector r{ray.X - 2 * along * n.X, ray.Y - 2 * along * n.Y,
                          ray.Z - 2 * along * n.Z};
    const struct {
      TGLTextureMappingMode mode;
      TAffineVector lookup;
    } cases[] = {
        {tmmCubeMapNormal, n},
        {tmmCubeMapReflection, r},
        {tmmCubeMapCamera, {dot(side, r), -dot(direction, r), dot(up, r)}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "turn " << turn << ", mode " << int(c.mode));
      UseCubeFaces(plate->texture_, c.mode);
      viewer_.Render();
      ExpectNear(Pixel(32, 32), kFaces[FaceOf(c.lookup)]);
    }
  }
  TGLContext* rc = Buffer().RenderingContext();
  rc->Activate();
  plate->texture_.DestroyHandles();
  rc->Deactivate();
}

}  // namespace
}  // namespace kv::scene
