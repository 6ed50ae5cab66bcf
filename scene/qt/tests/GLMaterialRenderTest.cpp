// Materials in a real context: the GL state of each blending mode and culling value read
// back, an opaque object drawn after a transparent one unblended, balanced counters after a
// frame, a library texture matrix only while applied, the second texture on unit 1, and a
// library material loading its texture file from the library's folders.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>

#include "platform/qt/Bitmap.h"
#include "scene/GLContext.h"
#include "scene/GLMaterial.h"
#include "scene/GLObjects.h"
#include "scene/GLStateCache.h"
#include "scene/RenderContextInfo.h"
#include "scene/XOpenGL.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLPictureImages.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::scene {
namespace {

namespace fs = std::filesystem;

// Wraps a size x size RGB32 image filled with one colour in a TBitmap, so every texel has the same
// colour and full alpha.
std::unique_ptr<TBitmap> Bitmap(int size, QRgb colour) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(colour);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(image);
  return bitmap;
}

// A texture of one colour, enabled, without mipmaps.
void GiveTexture(TGLMaterial& m, QRgb colour) {
  // The static_cast assumes the texture's image is a TGLPersistentImage and does not check it. The
  // linear minifying filter means the 8 x 8 picture needs no mipmap levels to be complete.
  TGLTexture* t = m.Texture();
  t->SetMinFilter(miLinear);
  static_cast<TGLPersistentImage*>(t->Image())->Picture()->SetGraphic(Bitmap(8, colour));
  t->SetDisabled(false);
}

// A quad over the given part of the [-1, 1] square.
class TQuad : public TGLCustomSceneObject {
 public:
  // Direct draw makes BuildList run on every Render instead of being compiled once, so draws_
  // counts one per frame the quad is drawn.
  explicit TQuad(TComponent* owner) : TGLCustomSceneObject(owner) { SetObjectStyle(osDirectDraw); }
  void BuildList(TRenderContextInfo&) override {
    ++draws_;
    glBegin(GL_QUADS);
    glVertex2f(x0_, -1);
    glVertex2f(x1_, -1);
    glVertex2f(x1_, 1);
    glVertex2f(x0_, 1);
    glEnd();
  }
  // The left and right edges in the [-1, 1] square; the defaults cover all of it, and setting one
  // of them to 0 leaves only the left or right half.
  float x0_ = -1, x1_ = 1;
  int draws_ = 0;
};

class GLMaterialRenderTest : public ::testing::Test {
 protected:
  // The viewport and the two identity matrices map the [-1, 1] square onto the whole 32 x 32
  // buffer, so pixel 8 lies at x = -0.5 and pixel 24 at x = 0.5. With no sorting and no visibility
  // culling, objects are drawn in the order they were added and none is skipped. FrameDefaults
  // runs last, after the cache is attached.
  void SetUp() override {
    InstallGLPictureBridge();
    rc_ = contexts_.CreateContext();
    rc_->CreateMemoryContext(nullptr, 32, 32);
    rc_->Activate();
    LoadMultitexture();
    glViewport(0, 0, 32, 32);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    rci_ = TRenderContextInfo{};
    rci_.GLStates = &cache_;
    rci_.modelViewMatrix = &modelView_;
    rci_.objectsSorting = osNone;
    rci_.visibilityCulling = vcNone;
    FrameDefaults();
  }
  // The world and the library are destroyed while the context is still current, and every pending
  // GL error flag is drained before it is released.
  void TearDown() override {
    world_.reset();
    library_.reset();
    while (glGetError() != GL_NO_ERROR) {
    }
    rc_->Deactivate();
  }
  // What a frame starts with: no blending, alpha test on, anything above 0 alpha.
  void FrameDefaults() {
    // Goes through the cache rather than calling glDisable directly, so the cache's record and the
    // real GL switch agree when a material later compares against them.
    cache_.Disable(stBlend);
    cache_.Enable(stAlphaTest);
    glAlphaFunc(GL_GREATER, 0);
  }
  // Reads one GL integer state value; v stays 0 if the query writes nothing.
  static GLint Int(GLenum pname) {
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
  }
  static float Float(GLenum pname) {
    GLfloat v = 0;
    glGetFloatv(pname, &v);
    return v;
  }
  // Reads one framebuffer pixel, with y counted from the bottom row, and drops its alpha.
  static QRgb Pixel(int x, int y) {
    unsigned char p[4];
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return qRgb(p[0], p[1], p[2]);
  }
  // Members are destroyed in reverse order, so driver_ is built before everything else and
  // outlives the context, cache and scene.
  TDriverAllocations driver_;
  TGLQtContextManager contexts_;
  std::unique_ptr<TGLContext> rc_;
  TGLStateCache cache_;
  TMatrix modelView_ = IdentityHmgMatrix;
  TRenderContextInfo rci_;
  // Both are reset explicitly in TearDown, ahead of the context being deactivated.
  std::unique_ptr<TGLWorld> world_ = std::make_unique<TGLWorld>();
  std::unique_ptr<TGLMaterialLibrary> library_ = std::make_unique<TGLMaterialLibrary>();
};

TEST_F(GLMaterialRenderTest, BlendingModesSetTheirStateAndUnApplyRestoresTheFrameDefault) {
  struct Case {
    TBlendingMode mode;
    bool blend;
    GLint src, dst, alphaFunc;
    float alphaRef;
  };
  // src and dst are -1 where blending stays off; they are not checked then. Every mode keeps the
  // alpha test on: the two alpha-test modes use GL_GEQUAL with 0.5 or 1, and all the others keep
  // GL_GREATER 0.
  const Case cases[] = {
      {bmOpaque, false, -1, -1, GL_GREATER, 0},
      {bmTransparency, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_GREATER, 0},
      {bmAdditive, true, GL_SRC_ALPHA, GL_ONE, GL_GREATER, 0},
      {bmAlphaTest50, false, -1, -1, GL_GEQUAL, 0.5f},
      {bmAlphaTest100, false, -1, -1, GL_GEQUAL, 1.0f},
      {bmModulate, true, GL_DST_COLOR, GL_ZERO, GL_GREATER, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    // Each case starts from the frame defaults, so one mode's leftovers cannot hide a wrong state
    // in the next.
    FrameDefaults();
    TGLMaterial m(nullptr);
    m.SetBlendingMode(c.mode);
    m.Apply(rci_);
    EXPECT_EQ(glIsEnabled(GL_BLEND), c.blend);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    if (c.blend) {
      EXPECT_EQ(Int(GL_BLEND_SRC), c.src);
      EXPECT_EQ(Int(GL_BLEND_DST), c.dst);
    }
    EXPECT_EQ(Int(GL_ALPHA_TEST_FUNC), c.alphaFunc);
    EXPECT_FLOAT_EQ(Float(GL_ALPHA_TEST_REF), c.alphaRef);
    // After UnApply the state must be the frame default again: blending off and GL_GREATER 0,
    // whatever the mode had set.
    m.UnApply(rci_);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(Int(GL_ALPHA_TEST_FUNC), GL_GREATER);
    EXPECT_FLOAT_EQ(Float(GL_ALPHA_TEST_REF), 0);
  }
  // Something left blending on: an opaque material draws unblended all the same.
  cache_.Enable(stBlend);
  // A default material with blending still switched on in the cache must turn it off for its own
  // drawing.
  TGLMaterial opaque(nullptr);
  opaque.Apply(rci_);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  opaque.UnApply(rci_);
  // Blending requests ignored (picking): nothing set, nothing restored.
  rci_.ignoreBlendingRequests = true;
  // Alpha testing is switched off just before Apply. Finding it still off after UnApply shows the
  // material neither set nor restored it while blending requests are ignored.
  TGLMaterial m(nullptr);
  m.SetBlendingMode(bmTransparency);
  cache_.Disable(stAlphaTest);
  m.Apply(rci_);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  m.UnApply(rci_);
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

// Twelve combinations. The expected switch depends only on the culling value and on
// bufferFaceCull, never on the starting state. For example, fcBufferDefault with bufferCull false
// gives no culling even when culling was already on.
TEST_F(GLMaterialRenderTest, FaceCullingByValueBufferSwitchAndStartingState) {
  for (bool startOn : {false, true}) {
    for (bool bufferCull : {false, true}) {
      for (TFaceCulling culling : {fcBufferDefault, fcCull, fcNoCull}) {
        SCOPED_TRACE(testing::Message() << startOn << bufferCull << int(culling));
        // Set through the cache, so the material sees the same starting state GL has.
        startOn ? cache_.Enable(stCullFace) : cache_.Disable(stCullFace);
        rci_.bufferFaceCull = bufferCull;
        TGLMaterial m(nullptr);
        m.SetFaceCulling(culling);
        m.Apply(rci_);
        const bool expected = culling == fcCull || (culling == fcBufferDefault && bufferCull);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, expected);
        m.UnApply(rci_);
      }
    }
  }
}

TEST_F(GLMaterialRenderTest, OpaqueObjectAfterATransparentOneIsNotBlendedAndCountersBalance) {
  cache_.Disable(stLighting);
  // Clearing to opaque black lets the blended half read as exactly half red.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Both through one library: a transparent red quad on the left, then an opaque green one
  // (alpha 0.5 in its colour) on the right.
  TGLLibMaterial* glass = library_->Materials().Add();
  // With alpha 0.5 and transparency blending, red over black gives 255 * 0.5 = 127.5. The
  // no-lighting and ignore-fog options are what the two disabled counters checked after the frame
  // would track.
  glass->Material().SetBlendingMode(bmTransparency);
  glass->Material().FrontProperties()->Diffuse()->SetColorRGBA(1, 0, 0, 0.5f);
  glass->Material().SetMaterialOptions(moNoLighting | moIgnoreFog);
  // Covers x from -1 to 0 and takes its material from the library by name.
  auto* left = world_->Objects().AddNewChild<TQuad>();
  left->x1_ = 0;
  left->Material()->SetMaterialLibrary(library_.get());
  left->Material()->SetLibMaterialName(glass->Name());
  // Covers x from 0 to 1 and uses its own material. Its diffuse alpha of 0.5 does not make it
  // Blended, because its blending mode stays the default.
  auto* right = world_->Objects().AddNewChild<TQuad>();
  right->x0_ = 0;
  right->Material()->FrontProperties()->Diffuse()->SetColorRGBA(0, 1, 0, 0.5f);
  EXPECT_TRUE(left->Blended());
  EXPECT_FALSE(right->Blended());

  world_->Objects().Render(rci_);
  // Pixel 8 of 32 is x = -0.5, inside the left quad. Either rounding of 127.5 is within the
  // tolerance of 1.
  const QRgb red = Pixel(8, 16);  // half of red over black
  EXPECT_NEAR(qRed(red), 127.5, 1);
  EXPECT_EQ(qGreen(red) + qBlue(red), 0);
  const QRgb green = Pixel(24, 16);
  // A full 255 green shows the right quad was not blended; blended over black at alpha 0.5 it
  // would read about 127.
  EXPECT_EQ(qGreen(green), 255);
  // A balanced frame leaves both counters at 0, nothing applied in the library and blending off.
  EXPECT_EQ(rci_.lightingDisabledCounter, 0);
  EXPECT_EQ(rci_.fogDisabledCounter, 0);
  EXPECT_EQ(library_->AppliedCount(), 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  // Materials ignored (picking without colour): drawn once, nothing applied.
  rci_.ignoreMaterials = true;
  glClear(GL_COLOR_BUFFER_BIT);
  world_->Objects().Render(rci_);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // A second Render gives a count of 2, so the quad is drawn once per frame even with materials
  // ignored.
  EXPECT_EQ(left->draws_, 2);
}

TEST_F(GLMaterialRenderTest, LibraryTextureScaleIsTheTextureMatrixOnlyWhileApplied) {
  TGLLibMaterial* m = library_->Materials().Add();
  GiveTexture(m->Material(), qRgb(255, 255, 255));
  // Scales the texture coordinates by 2 in s and 4 in t.
  m->TextureScale()->SetVector(2, 4, 1, 0);
  m->Apply(rci_);
  glMatrixMode(GL_TEXTURE);
  TMatrix during;
  // The texture matrix comes back as 16 column-major floats, so during[0].X is element 0 (the s
  // scale) and during[1].Y is element 5 (the t scale).
  glGetFloatv(GL_TEXTURE_MATRIX, &during[0].X);
  glMatrixMode(GL_MODELVIEW);
  EXPECT_FLOAT_EQ(during[0].X, 2);
  EXPECT_FLOAT_EQ(during[1].Y, 4);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  // False means UnApply asks for no further pass.
  EXPECT_FALSE(m->UnApply(rci_));
  TMatrix after;
  // GL_TEXTURE_MATRIX reads the active unit's texture matrix whatever the current matrix mode is;
  // after UnApply it must be exactly the identity, compared byte for byte.
  glGetFloatv(GL_TEXTURE_MATRIX, &after[0].X);
  EXPECT_EQ(std::memcmp(&after, &IdentityHmgMatrix, sizeof after), 0);
  EXPECT_EQ(library_->AppliedCount(), 0);
}

TEST_F(GLMaterialRenderTest, SecondTextureGoesToUnitOneAndAMissingNameIsCleared) {
  // Needs a second texture unit; with one unit the test is skipped rather than failed.
  if (!GL().HasMultitexture() || GLCaps().maxTextureUnits < 2) GTEST_SKIP() << "one unit";
  TGLLibMaterial* detail = library_->Materials().Add();
  detail->SetName("detail");
  GiveTexture(detail->Material(), qRgb(0, 0, 255));
  TGLLibMaterial* base = library_->Materials().Add();
  GiveTexture(base->Material(), qRgb(255, 0, 0));
  // The second texture is found by the name of another material in the same library.
  base->SetTexture2Name("detail");
  base->Apply(rci_);
  GL().ActiveTextureARB(GL_TEXTURE1);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GL().ActiveTextureARB(GL_TEXTURE0);
  // The mask is 3 while both units are in use and 1 once only unit 0 remains after UnApply.
  EXPECT_EQ(XGLTextureUnitMask(), 3u);
  base->UnApply(rci_);
  GL().ActiveTextureARB(GL_TEXTURE1);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GL().ActiveTextureARB(GL_TEXTURE0);
  EXPECT_EQ(XGLTextureUnitMask(), 1u);

  // While the router forbids the second unit, nothing is drawn on it.
  XGLForbidSecondTextureUnit();
  // While the second unit is forbidden, only unit 0 is textured and the mask stays 1. The stored
  // name still survives, as checked after the unit is allowed again.
  base->Apply(rci_);
  GL().ActiveTextureARB(GL_TEXTURE1);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GL().ActiveTextureARB(GL_TEXTURE0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(XGLTextureUnitMask(), 1u);
  base->UnApply(rci_);
  XGLAllowSecondTextureUnit();
  EXPECT_EQ(base->Texture2Name(), "detail");

  // The second material goes: the first forgets it.
  delete detail;
  // Deleting the named material clears the name held by the material that used it as its second
  // texture.
  EXPECT_EQ(base->Texture2Name(), "");
  // A name that matches no material is dropped by the time Apply and UnApply have run.
  base->SetTexture2Name("nowhere");
  base->Apply(rci_);
  base->UnApply(rci_);
  EXPECT_EQ(base->Texture2Name(), "");
}

TEST_F(GLMaterialRenderTest, ALibraryMaterialLoadsItsTextureFromTheLibraryFolders) {
  // The process id in the folder name keeps runs in parallel from sharing files.
  const fs::path root = fs::temp_directory_path() / ("kv_wood_" + std::to_string(::getpid()));
  fs::create_directories(root / "bin");
  Bitmap(8, qRgb(120, 80, 40))->SaveToFile((root / "bin" / "wood.bmp").string());
  // Two folders separated by ';'. The first does not exist; the second uses backslashes and a
  // different case ("Bin") from the "bin" folder on disk. Loading "WOOD.BMP" below must still find
  // bin/wood.bmp, so the search has to tolerate both the separator and the case.
  library_->SetTexturePaths(root.string() + "/Data;" + root.string() + "\\Bin\\");
  TGLLibMaterial* m = library_->Materials().Add();
  TGLTexture* t = m->Material().Texture();
  t->Image()->LoadFromFile("WOOD.BMP");
  t->SetDisabled(false);
  t->SetTextureMode(tmModulate);
  m->Apply(rci_);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_MODULATE);
  // A width of 8 and a non-zero handle show the file was really read and uploaded when the
  // material was applied.
  EXPECT_EQ(t->TexWidth(), 8);
  EXPECT_NE(t->TextureHandle().Handle(), 0u);
  m->UnApply(rci_);

  // A name found in no folder.
  TGLLibMaterial* lost = library_->Materials().Add();
  // The try/catch checks the message and rethrows, so EXPECT_THROW still sees the ETexture.
  EXPECT_THROW(
      try {
        lost->Material().Texture()->Image()->LoadFromFile("Stone.bmp");
      } catch (const ETexture& e) {
        EXPECT_STREQ(e.what(), "Could not open file: Stone.bmp");
        throw;
      },
      ETexture);
  fs::remove_all(root);
}

}  // namespace
}  // namespace kv::scene
