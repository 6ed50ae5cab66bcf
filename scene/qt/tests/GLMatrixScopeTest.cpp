// Drawings that throw half way, in a real context: a picked object under a proxy, an object
// fixed to the eye, an object compiling its display list, and a material whose second extra
// texture cannot load. Each leaves GL's matrix, name and attribute stacks, the selected stack
// and unit, and the switches it had turned on as it found them, so that the next frame draws
// as if nothing had happened.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "platform/qt/Bitmap.h"
#include "scene/GLCapabilities.h"
#include "scene/GLContext.h"
#include "scene/GLFunctions.h"
#include "scene/GLMaterial.h"
#include "scene/GLObjects.h"
#include "scene/GLStateCache.h"
#include "scene/GLTexture.h"
#include "scene/GLTextureImage.h"
#include "scene/RenderContextInfo.h"
#include "scene/VectorGeometry.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLPictureImages.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::scene {
namespace {

// A direct-draw object whose drawing fails, as a texture that cannot load makes it.
class TFailing : public TGLBaseSceneObject {
 public:
  explicit TFailing(TComponent* owner) : TGLBaseSceneObject(owner) { SetObjectStyle(osDirectDraw); }
  void BuildList(TRenderContextInfo&) override { throw EOpenGLError("out of memory"); }
};

// Compiled into its display list; the first compilation fails.
class TFailingOnce : public TGLBaseSceneObject {
 public:
  using TGLBaseSceneObject::TGLBaseSceneObject;
  void BuildList(TRenderContextInfo&) override {
    if (++builds_ == 1) throw EOpenGLError("out of memory");
  }
  int builds_ = 0;
};

// A quad drawn through its material.
class TQuad : public TGLCustomSceneObject {
 public:
  explicit TQuad(TComponent* owner) : TGLCustomSceneObject(owner) { SetObjectStyle(osDirectDraw); }
  void BuildList(TRenderContextInfo&) override {
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
  }
};

constexpr int kUnits = 2;

// What a failed drawing must give back.
struct TGLStacks {
  GLint modelView, projection, attributes, names, matrixMode, activeUnit;
  std::array<GLint, kUnits> textureDepth;
  std::array<GLboolean, kUnits> textured;
  GLboolean lighting;
  bool operator==(const TGLStacks&) const = default;
};

void PrintTo(const TGLStacks& s, std::ostream* os) {
  *os << "model-view " << s.modelView << ", projection " << s.projection << ", attributes "
      << s.attributes << ", names " << s.names << ", mode 0x" << std::hex << s.matrixMode
      << ", unit 0x" << s.activeUnit << std::dec << ", texture stacks " << s.textureDepth[0] << "/"
      << s.textureDepth[1] << ", textured " << int(s.textured[0]) << "/" << int(s.textured[1])
      << ", lighting " << int(s.lighting);
}

GLint Int(GLenum pname) {
  GLint v = 0;
  glGetIntegerv(pname, &v);
  return v;
}

TGLStacks ReadStacks() {
  TGLStacks s{};
  s.modelView = Int(GL_MODELVIEW_STACK_DEPTH);
  s.projection = Int(GL_PROJECTION_STACK_DEPTH);
  s.attributes = Int(GL_ATTRIB_STACK_DEPTH);
  s.names = Int(GL_NAME_STACK_DEPTH);
  s.matrixMode = Int(GL_MATRIX_MODE);
  s.activeUnit = Int(GL_ACTIVE_TEXTURE);
  s.lighting = glIsEnabled(GL_LIGHTING);
  for (int unit = 0; unit < kUnits; ++unit) {
    GL().ActiveTextureARB(GL_TEXTURE0 + GLenum(unit));
    s.textureDepth[unit] = Int(GL_TEXTURE_STACK_DEPTH);
    s.textured[unit] = glIsEnabled(GL_TEXTURE_2D);
  }
  GL().ActiveTextureARB(GLenum(s.activeUnit));
  return s;
}

class GLMatrixScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallGLPictureBridge();
    rc_ = contexts_.CreateContext();
    rc_->CreateMemoryContext(nullptr, 16, 16);
    rc_->Activate();
    if (!LoadMultitexture() || GLCaps().maxTextureUnits < kUnits) GTEST_SKIP() << "one unit";
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    cache_.Enable(stLighting);
    rci_ = TRenderContextInfo{};
    rci_.GLStates = &cache_;
    rci_.modelViewMatrix = &modelView_;
    rci_.objectsSorting = osNone;
    rci_.visibilityCulling = vcNone;
  }
  void TearDown() override {
    world_.reset();
    while (glGetError() != GL_NO_ERROR) {
    }
    rc_->Deactivate();
  }
  // Renders the scene, which must fail, and compares the stacks with those before.
  template <typename TError>
  void ExpectFailureLeavesTheStacks() {
    const TGLStacks before = ReadStacks();
    EXPECT_THROW(world_->Objects().Render(rci_), TError);
    EXPECT_EQ(ReadStacks(), before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }

  TDriverAllocations driver_;
  TGLQtContextManager contexts_;
  std::unique_ptr<TGLContext> rc_;
  TGLStateCache cache_;
  TMatrix modelView_ = IdentityHmgMatrix;
  TRenderContextInfo rci_;
  std::unique_ptr<TGLWorld> world_ = std::make_unique<TGLWorld>();
};

TEST_F(GLMatrixScopeTest, APickedObjectUnderAProxyThatFailsPopsItsNameAndMatrix) {
  auto* master = world_->Objects().AddNewChild<TGLBaseSceneObject>();
  master->SetVisible(false);
  master->AddNewChild<TFailing>()->Position().SetX(0.5f);
  auto* proxy = world_->Objects().AddNewChild<TGLProxyObject>();
  proxy->SetMasterObject(master);
  proxy->SetProxyOptions(pooObjects);
  GLuint hits[16] = {};
  glSelectBuffer(16, hits);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(0);
  rci_.drawState = dsPicking;
  ExpectFailureLeavesTheStacks<EOpenGLError>();
  EXPECT_FALSE(rci_.proxySubObject);
  glRenderMode(GL_RENDER);
}

TEST_F(GLMatrixScopeTest, AnObjectFixedToTheEyeWhoseChildFailsGivesBackItsMatrices) {
  auto* fixed = world_->Objects().AddNewChild<TGLCameraInvariantObject>();
  fixed->SetCamInvarianceMode(cimPosition);
  fixed->Position().SetZ(-3);
  fixed->AddNewChild<TFailing>();
  CreateScaleAndTranslationMatrix({1, 1, 1, 0}, {1, 2, 3, 0}, modelView_);
  const TMatrix view = modelView_;
  ExpectFailureLeavesTheStacks<EOpenGLError>();
  EXPECT_EQ(std::memcmp(&modelView_, &view, sizeof view), 0);
}

TEST_F(GLMatrixScopeTest, AListWhoseDrawingFailsIsEndedAndCompiledAgain) {
  auto* object = world_->Objects().AddNewChild<TFailingOnce>();
  ExpectFailureLeavesTheStacks<EOpenGLError>();
  EXPECT_EQ(Int(GL_LIST_INDEX), 0);  // nothing after it goes into the list
  world_->Objects().Render(rci_);
  world_->Objects().Render(rci_);
  EXPECT_EQ(object->builds_, 2);  // the half list was not played: compiled again, then kept
}

TEST_F(GLMatrixScopeTest, AnExtraTextureThatCannotLoadLeavesEveryUnitAsItWas) {
  auto* quad = world_->Objects().AddNewChild<TQuad>();
  TGLTextureEx* extra = quad->Material()->TextureEx();
  // Unit 0 loads; unit 1 names a file that is not there.
  TGLTextureExItem* good = extra->Add();
  good->SetTextureIndex(0);
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(qRgb(9, 9, 9));
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(image);
  static_cast<TGLPersistentImage*>(good->Texture()->Image())
      ->Picture()
      ->SetGraphic(std::move(bitmap));
  good->Texture()->SetMinFilter(miLinear);
  good->Texture()->SetDisabled(false);
  TGLTextureExItem* missing = extra->Add();
  missing->SetTextureIndex(1);
  missing->Texture()->SetImageClassName("TGLPicFileImage");
  static_cast<TGLPicFileImage*>(missing->Texture()->Image())
      ->SetPictureFileName(std::filesystem::temp_directory_path() / "kv-no-such-texture.bmp");
  missing->Texture()->SetDisabled(false);
  missing->TextureScale()->SetVector(2, 2, 1, 0);  // a matrix of its own on unit 1's stack
  ExpectFailureLeavesTheStacks<ETexture>();
  // The next frame finds the file still missing (reported once) and draws the quad.
  const TGLStacks before = ReadStacks();
  world_->Objects().Render(rci_);
  EXPECT_EQ(ReadStacks(), before);
}

}  // namespace
}  // namespace kv::scene
