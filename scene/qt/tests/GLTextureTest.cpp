// Textures in a real context: lazy upload once, mipmaps only for mipmap filters, the format
// and wrap tables under injected capabilities, Apply through the state cache, alpha from
// black, extra textures on chosen units, shader balance, and drawn: every image-alpha mode,
// the generated-coordinate mappings and a lit, textured quad.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QOpenGLFramebufferObject>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/qt/Bitmap.h"
#include "scene/GLCapabilities.h"
#include "scene/GLContext.h"
#include "scene/GLFunctions.h"
#include "scene/GLShader.h"
#include "scene/GLStateCache.h"
#include "scene/RenderContextInfo.h"
#include "scene/XOpenGL.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLPictureImages.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::scene {
namespace {

// A function-local counter shared by every TCountedBinds; each new TCountedBinds sets it back to
// 0.
int& Binds() {
  static int binds = 0;
  return binds;
}

// The library's GL with glBindTexture counted.
class TCountedBinds {
 public:
  // While alive, GL()'s BindTexture is swapped for one that counts each call before binding. The
  // table starts as a copy of GL(), so every other entry stays the same.
  TCountedBinds() : override_(Table()) { Binds() = 0; }

 private:
  static TGLFunctions Table() {
    TGLFunctions f = GL();
    f.BindTexture = [](GLenum t, GLuint h) {
      ++Binds();
      glBindTexture(t, h);
    };
    return f;
  }
  // Holds the counting table for this object's lifetime.
  TGLFunctionsOverride override_;
};

class GLTextureTest : public testing::Test {
 protected:
  // The picture bridge is installed before any texture is made. A 32 × 32 memory context is made
  // current and multitexture is loaded, and rci_ points at the fixture's cache and its identity
  // model-view.
  void SetUp() override {
    InstallGLPictureBridge();
    rc_ = contexts_.CreateContext();
    rc_->CreateMemoryContext(nullptr, 32, 32);
    rc_->Activate();
    LoadMultitexture();
    rci_.GLStates = &cache_;
    rci_.modelViewMatrix = &modelView_;
  }
  void TearDown() override {
    // Every pending error is drained, so a failure left by one test cannot show up in a later
    // test's glGetError checks.
    while (glGetError() != GL_NO_ERROR) {
    }
    rc_->Deactivate();
  }
  // A texture whose persistent image holds a size x size picture of one colour; no mipmaps
  // unless asked (building them runs driver code whose blocks the leak checker cannot name).
  std::unique_ptr<TGLTexture> Texture(int size, QRgb colour, TGLMinFilter filter = miLinear) {
    auto t = std::make_unique<TGLTexture>(nullptr);
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(image);
    static_cast<TGLPersistentImage*>(t->Image())->Picture()->SetGraphic(std::move(bitmap));
    t->SetMinFilter(filter);
    t->SetDisabled(false);
    return t;
  }
  // Starts at -1, so a query that writes nothing is told apart from a real 0.
  static GLint Level(GLenum target, GLint level, GLenum what) {
    GLint v = -1;
    glGetTexLevelParameteriv(target, level, what, &v);
    return v;
  }

  TGLQtContextManager contexts_;
  std::unique_ptr<TGLContext> rc_;
  TGLStateCache cache_;
  TMatrix modelView_ = IdentityHmgMatrix;
  TRenderContextInfo rci_{};
};

TEST_F(GLTextureTest, SettersOnlyRecordAndTheFirstHandleUploadsOnce) {
  auto t = Texture(8, qRgb(255, 0, 0), miLinearMipmapLinear);
  // Building the texture only records change flags; no GL name exists until GetHandle.
  EXPECT_EQ(t->Changes(), tcImage | tcParams);
  EXPECT_FALSE(t->IsHandleAllocated());
  TCountedBinds binds;
  GLuint name = 0;
  {
    TDriverAllocations driver;
    // The first GetHandle allocates the name, uploads the image and parameters, and clears both
    // flags.
    name = t->GetHandle();
  }
  ASSERT_NE(name, 0u);
  EXPECT_EQ(t->Changes(), 0);
  EXPECT_EQ(t->TexWidth(), 8);
  const int uploadBinds = Binds();
  EXPECT_EQ(t->GetHandle(), name);
  EXPECT_EQ(Binds(), uploadBinds);  // nothing changed: no bind, no upload
  glBindTexture(GL_TEXTURE_2D, name);
  EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 8);
  // An 8-wide image with a mipmap filter gets a level 1 of width 8 / 2 = 4.
  EXPECT_EQ(Level(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 4);  // a mipmap filter
  glBindTexture(GL_TEXTURE_2D, 0);

  t->SetTextureMode(tmDecal);  // its current value
  EXPECT_EQ(t->Changes(), 0);
  // A fresh texture's min filter is linear-mipmap-linear, so Texture() passes miLinear unless told
  // otherwise.
  EXPECT_EQ(TGLTexture(nullptr).MinFilter(), miLinearMipmapLinear);
  t->SetMinFilter(miLinear);
  EXPECT_EQ(t->Changes(), tcParams);
  // Dropping the handles sets both flags again, so the next GetHandle uploads afresh.
  t->DestroyHandles();
  EXPECT_EQ(t->Changes(), tcImage | tcParams);
  glBindTexture(GL_TEXTURE_2D, t->GetHandle());
  EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 8);
  // Level 1 reads width 0 because miLinear does not build mipmaps.
  EXPECT_EQ(Level(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);  // no mipmaps for miLinear
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// An upload that fails (here on a GL error already pending) keeps both change flags and the
// binding in force, so the next use uploads.
TEST_F(GLTextureTest, AFailedUploadIsTriedAgain) {
  auto t = Texture(8, qRgb(0, 255, 0));
  GLuint other = 0;
  glGenTextures(1, &other);
  glBindTexture(GL_TEXTURE_2D, other);
  (void)GLCaps();    // read before the error is left pending
  // With this error pending, GetHandle throws; afterwards the flags must be unchanged and other
  // must still be bound.
  glEnable(0xFFFF);  // leaves GL_INVALID_ENUM pending
  EXPECT_THROW(t->GetHandle(), EOpenGLError);
  EXPECT_EQ(t->Changes(), tcImage | tcParams);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), other);
  // With the error consumed, the retry uploads and clears the flags.
  const GLuint name = t->GetHandle();
  EXPECT_EQ(t->Changes(), 0);
  glBindTexture(GL_TEXTURE_2D, name);
  EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 8);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &other);
  t->DestroyHandles();
}

TEST_F(GLTextureTest, FormatTableUnderCapabilities) {
  TGLCapabilities caps = GLCaps();
  struct Case {
    TGLTextureFormat format;
    TGLTextureCompression compression;
    bool compressionExt, atiFloat;
    GLenum expected;
  } cases[] = {
      {tfDefault, tcDefault, true, false, GL_RGBA8},
      {tfRGBA16, tcHighQuality, true, false, GL_COMPRESSED_RGBA_ARB},
      {tfRGBA16, tcHighQuality, false, false, GL_RGBA4},
      {tfLuminance, tcNone, true, false, GL_LUMINANCE8},
      {tfNormalMap, tcStandard, true, false, GL_COMPRESSED_RGB_ARB},
      {tfRGBAFloat16, tcHighQuality, true, false, 0x888A},
      {tfRGBAFloat16, tcDefault, true, true, 0x881A},
      {tfRGBAFloat32, tcDefault, false, false, 0x888B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.format) << " " << int(c.compression));
    // Each case edits a copy of the real capabilities, and the override lasts only for that loop
    // pass.
    caps.ARB_texture_compression = c.compressionExt;
    caps.ATI_texture_float = c.atiFloat;
    TGLCapabilitiesOverride use(caps);
    TGLTexture t(nullptr);
    t.SetTextureFormat(c.format);
    t.SetCompression(c.compression);
    EXPECT_EQ(t.OpenGLTextureFormat(), c.expected);
  }
  // Only the last compressed case in the table sets this hint, so reordering the cases changes
  // what is read here.
  GLint hint = 0;
  glGetIntegerv(GL_TEXTURE_COMPRESSION_HINT_ARB, &hint);
  EXPECT_EQ(hint, GL_DONT_CARE);  // the last compressed case asked for standard quality
}

TEST_F(GLTextureTest, WrapTableWithAndWithoutEdgeClamping) {
  struct Case {
    TGLTextureWrap wrap;
    bool edge;
    GLint s, t;
  } cases[] = {{twBoth, true, GL_REPEAT, GL_REPEAT},
               {twNone, true, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
               {twVertical, true, GL_CLAMP_TO_EDGE, GL_REPEAT},
               {twHorizontal, true, GL_REPEAT, GL_CLAMP_TO_EDGE},
               {twVertical, false, GL_CLAMP, GL_REPEAT},
               {twNone, false, GL_CLAMP, GL_CLAMP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.wrap) << " " << c.edge);
    TGLCapabilities caps = GLCaps();
    // Reporting GL 1.1 without the edge-clamp extension replaces each GL_CLAMP_TO_EDGE with
    // GL_CLAMP; twVertical repeats only along t, and twHorizontal only along s.
    if (!c.edge) {
      caps.versionMajor = 1;
      caps.versionMinor = 1;
      caps.EXT_texture_edge_clamp = false;
    }
    TGLCapabilitiesOverride use(caps);
    // A new texture per case uploads its parameters under that case's capabilities.
    auto t = Texture(4, 0);
    t->SetTextureWrap(c.wrap);
    glBindTexture(GL_TEXTURE_2D, t->GetHandle());
    GLint s = 0, tt = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &tt);
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(tt, c.t);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

TEST_F(GLTextureTest, ApplySendsModeAndColourAndBindsOnce) {
  auto t = Texture(4, qRgb(0, 255, 0));
  t->SetTextureMode(tmModulate);
  t->EnvColor()->SetColorRGBA(0.25f, 0.5f, 0.75f, 1);
  TCountedBinds binds;
  // Apply binds the texture, enables GL_TEXTURE_2D, and sends the env mode and colour, as the
  // queries below check.
  t->Apply(rci_);
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_MODULATE);
  GLfloat colour[4];
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[1], 0.5f);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), t->GetHandle());
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  t->UnApply(rci_);
  const int first = Binds();
  // The second Apply calls BindTexture no more times, because the cache still records this texture
  // as bound.
  t->Apply(rci_);
  EXPECT_EQ(Binds(), first);  // the cache knows the texture is bound
  t->UnApply(rci_);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  // An upload behind the cache leaves the binding the cache knows.
  auto other = Texture(4, qRgb(0, 0, 255));
  // Uploading other must leave GL bound to t, the texture the cache believes is bound.
  other->GetHandle();
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), t->GetHandle());

  TGLTexture disabled(nullptr);
  // A texture left disabled gets no GL name from Apply.
  disabled.Apply(rci_);
  EXPECT_FALSE(disabled.IsHandleAllocated());
}

TEST_F(GLTextureTest, SuperBlackBecomesTransparent) {
  auto t = std::make_unique<TGLTexture>(nullptr);
  QImage image(4, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(0, 0, 0));
  image.setPixel(1, 0, qRgb(1, 0, 0));
  image.setPixel(2, 0, qRgb(0, 0, 0));
  image.setPixel(3, 0, qRgb(255, 255, 255));
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(image);
  static_cast<TGLPersistentImage*>(t->Image())->Picture()->SetGraphic(std::move(bitmap));
  // Only exact (0, 0, 0) becomes transparent: the texel with red 1 stays opaque. Texel k's alpha
  // sits at byte 4k + 3 of the read-back.
  t->SetImageAlpha(tiaSuperBlackTransparent);
  t->SetMinFilter(miNearest);
  glBindTexture(GL_TEXTURE_2D, t->GetHandle());
  std::uint8_t texels[16] = {};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  EXPECT_EQ(texels[3], 0);
  EXPECT_EQ(texels[7], 255);
  EXPECT_EQ(texels[11], 0);
  EXPECT_EQ(texels[15], 255);
  glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(GLTextureTest, RectangleTextureUploadsWithoutErrors) {
  TGLTexture t(nullptr);
  t.SetImageClassName("TGLFloatDataImage");
  auto* image = static_cast<TGLFloatDataImage*>(t.Image());
  image->SetWidth(20);
  image->SetHeight(10);
  t.SetDisabled(false);
  // Errors left from earlier calls are cleared first, so the check below sees only this upload.
  ClearGLError();
  const GLuint name = t.GetHandle();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glBindTexture(0x84F5, name);
  GLint wrap = 0;
  glGetTexParameteriv(0x84F5, GL_TEXTURE_WRAP_S, &wrap);
  // The float-data target is expected to clamp to edge after upload.
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  glBindTexture(0x84F5, 0);
}

TEST_F(GLTextureTest, UnknownImageClassKeepsTheImage) {
  auto t = Texture(4, 0);
  TGLTextureImage* before = t->Image();
  try {
    // An unknown class name throws ETexture naming it, and the image and its 4-wide picture stay
    // as they were.
    t->SetImageClassName("TGLNoSuchImage");
    ADD_FAILURE();
  } catch (const ETexture& e) {
    EXPECT_NE(std::string(e.what()).find("TGLNoSuchImage"), std::string::npos);
  }
  EXPECT_EQ(t->Image(), before);
  EXPECT_EQ(t->Image()->Width(), 4);
}

TEST_F(GLTextureTest, StoredPropertiesFollowTheirDefaults) {
  using V = std::vector<std::string>;
  TGLTexture t(nullptr);
  const V always = {"Image", "MappingSCoordinates", "MappingTCoordinates", "EnvColor"};
  // These four names are always listed; others appear only when they differ from defaults:
  // brightness 1, tmDecal, disabled, normal map scale 0.125 and TGLPersistentImage.
  EXPECT_EQ(t.StoredProperties(), always);
  t.SetImageBrightness(1.5f);
  t.SetTextureMode(tmModulate);
  t.SetDisabled(false);
  t.SetNormalMapScale(0.5f);
  t.SetImageClassName("TGLBlankImage");
  EXPECT_EQ(t.StoredProperties(),
            (V{"ImageClassName", "Image", "ImageBrightness", "TextureMode", "MappingSCoordinates",
               "MappingTCoordinates", "EnvColor", "Disabled", "NormalMapScale"}));
  t.SetImageBrightness(1.0f);
  t.SetTextureMode(tmDecal);
  t.SetDisabled(true);
  t.SetNormalMapScale(0.125f);
  t.SetImageClassName("TGLPersistentImage");
  EXPECT_EQ(t.StoredProperties(), always);
}

TEST_F(GLTextureTest, ExtraTexturesOnTheirUnits) {
  if (GLCaps().maxTextureUnits < 4) GTEST_SKIP() << "fewer than 4 texture units";
  TGLTextureEx ex(nullptr);
  TGLTextureExItem* items[4];
  // Each added item takes its position as unit index, so items[3] is on unit 3.
  for (auto*& item : items) item = ex.Add();
  EXPECT_EQ(items[3]->TextureIndex(), 3);
  EXPECT_EQ(items[3]->GetDisplayName(), "Tex [3]");
  // A negative unit index is kept as 0.
  items[0]->SetTextureIndex(-4);
  EXPECT_EQ(items[0]->TextureIndex(), 0);
  for (auto* item : items) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(qRgb(9, 9, 9));
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(image);
    static_cast<TGLPersistentImage*>(item->Texture()->Image())
        ->Picture()
        ->SetGraphic(std::move(bitmap));
    item->Texture()->SetMinFilter(miLinear);
  }
  // Only items 2 and 3 are enabled, and item 2 is moved past the last unit, so it must get no GL
  // name.
  items[3]->Texture()->SetDisabled(false);
  items[2]->Texture()->SetDisabled(false);
  items[2]->SetTextureIndex(GLCaps().maxTextureUnits);  // beyond the last unit: skipped
  items[3]->CalculateTextureMatrix();

  GLint depthBefore = 0;
  // The texture matrix stack depth on unit 3 is read first, so Apply's push and UnApply's pop can
  // be measured against it.
  glActiveTexture(GL_TEXTURE3);
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depthBefore);
  glActiveTexture(GL_TEXTURE0);
  XGLMapTexCoordToMain();
  ex.Apply(rci_);
  // Bit 3 (value 8) of the unit mask stands for unit 3.
  EXPECT_EQ(XGLTextureUnitMask() & 8u, 8u);
  glActiveTexture(GL_TEXTURE3);
  GLint bound = 0, depth = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
  EXPECT_EQ(GLuint(bound), items[3]->Texture()->GetHandle());
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(depth, depthBefore + 1);  // the identity pushed for the item
  glActiveTexture(GL_TEXTURE0);
  EXPECT_FALSE(items[2]->Texture()->IsHandleAllocated());
  // UnApply must pop unit 3's matrix and disable its texturing.
  ex.UnApply(rci_);
  glActiveTexture(GL_TEXTURE3);
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, depthBefore);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glActiveTexture(GL_TEXTURE0);
  XGLMapTexCoordToMain();
  // The static query is true for an enabled item on unit 3, false for unit 1 whose item is
  // disabled, and false with no TGLTextureEx.
  EXPECT_TRUE(TGLTextureEx::IsTextureEnabled(&ex, 3));
  EXPECT_FALSE(TGLTextureEx::IsTextureEnabled(&ex, 1));
  EXPECT_FALSE(TGLTextureEx::IsTextureEnabled(nullptr, 3));
}

// Logs each hook as one letter; DoUnApply asks for another pass only on its first call, since
// passes_ is never reset.
class TTwoPassShader : public TGLShader {
 public:
  using TGLShader::TGLShader;
  std::string log;

 protected:
  void DoApply(TRenderContextInfo&, TObject*) override { log += "A"; }
  bool DoUnApply(TRenderContextInfo&) override {
    log += "U";
    return ++passes_ < 2;
  }
  void DoInitialize() override { log += "I"; }
  void DoFinalize() override { log += "F"; }

 private:
  int passes_ = 0;
};

TEST_F(GLTextureTest, ShaderBalanceAndInitialisation) {
  TTwoPassShader shader(nullptr);
  // UnApply before Apply, a second Apply while active, and SetEnabled while active each throw
  // EAssertionFailed.
  EXPECT_THROW(shader.UnApply(rci_), EAssertionFailed);
  shader.Apply(rci_, nullptr);
  EXPECT_THROW(shader.Apply(rci_, nullptr), EAssertionFailed);
  EXPECT_THROW(shader.SetEnabled(false), EAssertionFailed);
  // True asks for another pass: the shader stays active until UnApply returns false, so the log
  // reads IAUU.
  EXPECT_TRUE(shader.UnApply(rci_));
  EXPECT_FALSE(shader.UnApply(rci_));
  EXPECT_FALSE(shader.Active());
  // Initialisation is not repeated: this Apply adds only A, and its UnApply returns false because
  // passes_ is already past 2.
  shader.Apply(rci_, nullptr);  // initialised once
  EXPECT_FALSE(shader.UnApply(rci_));
  shader.SetEnabled(false);  // a change finalises
  EXPECT_EQ(shader.log, "IAUUAUF");
  // While disabled, no hook runs, yet Apply and UnApply must still pair up.
  shader.Apply(rci_, nullptr);  // disabled: nothing runs, balance still kept
  EXPECT_FALSE(shader.UnApply(rci_));
  EXPECT_EQ(shader.log, "IAUUAUF");
}

// A texture of one row of texels, taken as it is (nearest, clamped, replace mode).
std::unique_ptr<TGLTexture> Row(const std::vector<QRgb>& texels) {
  // ARGB32 keeps each texel's own alpha; nearest filtering, no wrap and replace mode make each
  // drawn pixel exactly its texel.
  auto t = std::make_unique<TGLTexture>(nullptr);
  QImage image(int(texels.size()), 1, QImage::Format_ARGB32);
  for (std::size_t x = 0; x < texels.size(); ++x) image.setPixel(int(x), 0, texels[x]);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(image);
  static_cast<TGLPersistentImage*>(t->Image())->Picture()->SetGraphic(std::move(bitmap));
  t->SetMinFilter(miNearest);
  t->SetMagFilter(maNearest);
  t->SetTextureWrap(twNone);
  t->SetTextureMode(tmReplace);
  t->SetDisabled(false);
  return t;
}

// The colour of the pixel at (x, y) of the 32 x 32 view.
QRgb PixelAt(int x, int y) {
  // The alpha byte is dropped, so only the colour is compared.
  std::uint8_t p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return qRgb(p[0], p[1], p[2]);
}

// Allows 2 per channel for rounding in blending and filtering.
void ExpectNear(QRgb got, QRgb want) {
  EXPECT_NEAR(qRed(got), qRed(want), 2);
  EXPECT_NEAR(qGreen(got), qGreen(want), 2);
  EXPECT_NEAR(qBlue(got), qBlue(want), 2);
}

// The whole view as one quad with texture coordinates from 0 to 1, or none.
void DrawView(bool texCoords) {
  glBegin(GL_QUADS);
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) {
    if (texCoords) glTexCoord2f(c[0], c[1]);
    // Maps texture coordinates 0..1 to -1..1, so with identity matrices the quad fills the view.
    glVertex2f(c[0] * 2 - 1, c[1] * 2 - 1);
  }
  glEnd();
}

// Each image-alpha mode as drawn: four texels of known colour, half transparent in the picture,
// blended over green; each pixel shows the alpha the mode gave its texel.
TEST_F(GLTextureTest, ImageAlphaModesReachTheDrawnPixels) {
  const std::vector<QRgb> texels = {qRgba(200, 100, 0, 128), qRgba(0, 0, 0, 128),
                                    qRgba(255, 255, 255, 128), qRgba(60, 120, 180, 128)};
  const auto intensity = [](QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3; };
  const auto sqrt255 = [](int i) { return int(std::sqrt(i / 255.0) * 255); };
  struct Case {
    TGLTextureImageAlpha mode;
    std::function<int(QRgb)> alpha;
  };
  const Case cases[] = {
      {tiaDefault, [](QRgb c) { return qAlpha(c); }},
      {tiaAlphaFromIntensity, intensity},
      {tiaSuperBlackTransparent, [](QRgb c) { return (c & 0xFFFFFF) == 0 ? 0 : 255; }},
      {tiaLuminance, intensity},
      {tiaLuminanceSqrt, [&](QRgb c) { return sqrt255(intensity(c)); }},
      {tiaOpaque, [](QRgb) { return 255; }},
      {tiaTopLeftPointColorTransparent, [&](QRgb c) { return c == texels[0] ? 0 : 255; }},
      {tiaInverseLuminance, [&](QRgb c) { return 255 - intensity(c); }},
      {tiaInverseLuminanceSqrt, [&](QRgb c) { return 255 - sqrt255(intensity(c)); }},
  };
  // The 32-pixel view holds 4 texels of 8 pixels each, so x = 4 + 8k is the centre of texel k.
  glViewport(0, 0, 32, 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    auto t = Row(texels);
    t->SetImageAlpha(c.mode);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    cache_.Enable(stBlend);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    t->Apply(rci_);
    DrawView(true);
    t->UnApply(rci_);
    cache_.Disable(stBlend);
    for (int k = 0; k < 4; ++k) {
      const QRgb texel = texels[std::size_t(k)];
      const int a = c.alpha(texel);
      // Texel 0 by default has alpha 128: red (200 × 128) / 255 ≈ 100, green (100 × 128 + 255 ×
      // 127) / 255 ≈ 177.
      const auto over = [a](int colour, int background) {
        return int(std::lround((colour * a + background * (255 - a)) / 255.0));
      };
      ExpectNear(PixelAt(4 + 8 * k, 16),
                 qRgb(over(qRed(texel), 0), over(qGreen(texel), 255), over(qBlue(texel), 0)));
    }
    // Each case uploads a new texture, so its alpha mode is applied from scratch.
    t->DestroyHandles();
  }
}

// Generated coordinates, drawn with the quad moved after the texture was applied: object-linear
// coordinates move with the quad, eye-linear ones stay where the eye had them; the sphere map
// looks up by the reflection of the eye's ray in the normal.
TEST_F(GLTextureTest, GeneratedCoordinatesSampleTheirTexels) {
  const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
             white = qRgb(255, 255, 255);
  struct Case {
    const char* name;
    TGLTextureMappingMode mode;
    TVector normal;
    QRgb at12, at28;  // pixels a quarter of the view left and three eighths right of the middle
  };
  const Case cases[] = {
      {"object linear", tmmObjectLinear, {0, 0, 1, 0}, red, blue},
      {"eye linear", tmmEyeLinear, {0, 0, 1, 0}, green, white},
      {"sphere, normal to the right", tmmSphere, {0.7071068f, 0, 0.7071068f, 0}, white, white},
      {"sphere, normal to the left", tmmSphere, {-0.7071068f, 0, 0.7071068f, 0}, red, red},
  };
  glViewport(0, 0, 32, 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = Row({red, green, blue, white});
    // s from 0 at x = -1 to 1 at x = 1; t in the middle of the one row.
    t->MappingSCoordinates()->SetVector(0.5f, 0, 0, 0.5f);
    t->MappingTCoordinates()->SetVector(0, 0, 0, 0.5f);
    t->SetMappingMode(c.mode);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const bool sphere = c.mode == tmmSphere;
    // The sphere map reflects the ray from the eye: a view narrow round the axis sees it head on.
    if (sphere) glOrtho(-0.01, 0.01, -0.01, 0.01, 0.5, 1.5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Apply comes before the translate, so eye-linear planes are fixed under the identity
    // model-view. Object-linear: pixel 12 is at object x ≈ -0.72, giving s 0.14 and red;
    // eye-linear at eye x ≈ -0.22 gives s 0.39 and green.
    t->Apply(rci_);
    // Scaling by 0.01 at z = -1 keeps the quad inside the narrow ortho view. The two tilted
    // normals are expected to pick opposite ends of the row.
    if (sphere) {
      glTranslatef(0, 0, -1);
      glScalef(0.01f, 0.01f, 1);
    } else {
      glTranslatef(0.5f, 0, 0);
    }
    glNormal3f(c.normal.X, c.normal.Y, c.normal.Z);
    DrawView(false);
    t->UnApply(rci_);
    // Both matrices go back to identity, so the next case starts untransformed.
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    ExpectNear(PixelAt(12, 16), c.at12);
    ExpectNear(PixelAt(28, 16), c.at28);
    // UnApply must turn s generation off again.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    t->DestroyHandles();
  }
}

TEST_F(GLTextureTest, LitTexturedQuadInModulateMode) {
  auto t = Texture(4, qRgb(255, 128, 0));
  t->SetTextureMode(tmModulate);
  t->SetMinFilter(miNearest);
  glViewport(0, 0, 32, 32);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const GLfloat ambient[4] = {0.5f, 0.5f, 0.5f, 1};
  const GLfloat none[4] = {0, 0, 0, 1};
  // No light is enabled, so the lit colour is model ambient 0.5 × material ambient 1 = 0.5 grey.
  // Modulated with texel (255, 128, 0), that gives about (128, 64, 0).
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  cache_.Enable(stLighting);
  TGLFaceProperties face(nullptr);
  face.Ambient()->SetColorRGBA(1, 1, 1, 1);
  face.Diffuse()->SetColor({0, 0, 0, 1});
  face.Apply(rci_, GL_FRONT);
  glMaterialfv(GL_BACK, GL_AMBIENT, none);
  t->Apply(rci_);
  {
    TDriverAllocations driver;
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    // Drawing must be finished before the framebuffer is read through Qt.
    glFinish();
  }
  t->UnApply(rci_);
  cache_.Disable(stLighting);
  // The pixel is read from the context's framebuffer object as a QImage; (16, 16) is the centre of
  // the 32 × 32 view.
  QImage frame = static_cast<TGLQtContext*>(rc_.get())->Framebuffer()->toImage();
  const QRgb p = frame.pixel(16, 16);
  EXPECT_NEAR(qRed(p), 128, 2);  // texel red 255 times lit 0.5
  EXPECT_NEAR(qGreen(p), 64, 2);
  EXPECT_NEAR(qBlue(p), 0, 2);
}

}  // namespace
}  // namespace kv::scene
