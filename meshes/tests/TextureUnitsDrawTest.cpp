// The texture coordinates of the shapes, the mirror and the face groups of a mesh reach the
// second texture unit: each is drawn through a memory viewer with a striped texture on the first
// unit, then again with the same texture on the second unit only, and both pictures must match.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meshes/GLBaseMesh.h"
#include "meshes/GLMirror.h"
#include "meshes/GLObjects.h"
#include "platform/qt/Bitmap.h"
#include "scene/GLCamera.h"
#include "scene/GLContext.h"
#include "scene/GLMaterial.h"
#include "scene/GLWorldBuffer.h"
#include "scene/qt/GLPictureImages.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

constexpr int kSize = 64;
using TImage = std::vector<std::uint8_t>;  // RGBA rows of the viewer, bottom first

class TextureUnitsDrawTest : public ::testing::Test {
 protected:
  TextureUnitsDrawTest() {
    auto* camera = world_->Cameras().AddNewChild<TGLCamera>();
    camera->Position().SetZ(10);
    camera->SetFocalLength(25);
    viewer_.SetWidth(kSize);
    viewer_.SetHeight(kSize);
    viewer_.SetCamera(camera);
    viewer_.Buffer().SetBackgroundColor(0);
    // Left half red, right half blue, taken as it is.
    TGLLibMaterial* stripes = library_->Materials().Add();
    stripes->SetName("Stripes");
    TGLTexture* t = stripes->Material().Texture();
    QImage image(4, 4, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 4; ++y) image.setPixel(x, y, x < 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(image);
    static_cast<TGLPersistentImage*>(t->Image())->Picture()->SetGraphic(std::move(bitmap));
    t->SetMinFilter(miNearest);
    t->SetMagFilter(maNearest);
    t->SetTextureWrap(twNone);
    t->SetTextureMode(tmReplace);
    t->SetDisabled(false);
    // No texture of its own: the stripes on the second unit.
    TGLLibMaterial* second = library_->Materials().Add();
    second->SetName("Second");
    second->SetTexture2Name("Stripes");
  }
  ~TextureUnitsDrawTest() override {
    TGLContext* rc = viewer_.Buffer().RenderingContext();
    rc->Activate();
    library_->DestroyHandles();
    rc->Deactivate();
  }

  TImage Frame() {
    viewer_.Render();
    TGLContext* rc = viewer_.Buffer().RenderingContext();
    rc->Activate();
    TImage pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    rc->Deactivate();
    return pixels;
  }

  TDriverAllocations driver_;
  std::unique_ptr<TGLMaterialLibrary> library_ = std::make_unique<TGLMaterialLibrary>();
  std::unique_ptr<TGLWorld> world_ = std::make_unique<TGLWorld>();
  TGLQtContextManager contexts_;
  TGLMemoryViewer viewer_{&contexts_};
};

// A shape of the scene wearing the library material of that name.
template <typename TShape>
TShape* Shape(TGLBaseSceneObject& parent, TGLMaterialLibrary* library, const std::string& name) {
  auto* shape = parent.AddNewChild<TShape>();
  shape->Material()->SetMaterialLibrary(library);
  shape->Material()->SetLibMaterialName(name);
  return shape;
}

// A square of two triangles whose one face group wears the library material of that name.
TGLBaseSceneObject* Mesh(TGLBaseSceneObject& parent, TGLMaterialLibrary* library,
                         const std::string& name) {
  auto* mesh = parent.AddNewChild<TGLFreeForm>();
  auto* m = new TMeshObject(&mesh->MeshObjects());
  for (TAffineVector v : {TAffineVector{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}) {
    m->Vertices().Add(v);
    m->Normals().Add({0, 0, 1});
    m->TexCoords().Add({(v.X + 1) / 2, (v.Y + 1) / 2, 0});
  }
  auto* g = new TFGVertexIndexList(&m->FaceGroups());
  g->SetMaterialName(name);
  g->Add(0, 1, 2);
  g->Add(0, 2, 3);
  mesh->SetMaterialLibrary(library);
  return mesh;
}

TEST_F(TextureUnitsDrawTest, TheSecondUnitGetsTheCoordinatesOfTheFirst) {
  struct Case {
    const char* name;
    std::function<TGLBaseSceneObject*(TGLBaseSceneObject&, TGLMaterialLibrary*, const std::string&)>
        make;
  };
  const Case cases[] = {
      {"plane", &Shape<TGLPlane>},
      {"tiled plane",
       [](TGLBaseSceneObject& p, TGLMaterialLibrary* l, const std::string& n) {
         auto* plane = Shape<TGLPlane>(p, l, n);
         plane->SetStyle(psTileTexture);
         plane->SetXTiles(3);
         plane->SetYTiles(2);
         return plane;
       }},
      {"cube", &Shape<TGLCube>},
      {"sphere", &Shape<TGLSphere>},
      {"mirror", &Shape<TGLMirror>},
      {"mirror disc",
       [](TGLBaseSceneObject& p, TGLMaterialLibrary* l, const std::string& n) {
         auto* mirror = Shape<TGLMirror>(p, l, n);
         mirror->SetShape(msDisk);
         return mirror;
       }},
      {"mesh", &Mesh},
  };
  Frame();  // the context, for the capabilities
  TGLContext* rc = viewer_.Buffer().RenderingContext();
  rc->Activate();
  const bool second = GLCaps().ARB_multitexture && GLCaps().maxTextureUnits > 1;
  rc->Deactivate();
  if (!second) GTEST_SKIP() << "no second texture unit";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TImage pictures[2];
    const char* materials[2] = {"Stripes", "Second"};
    for (int k = 0; k < 2; ++k) {
      std::unique_ptr<TGLBaseSceneObject> object(
          c.make(world_->Objects(), library_.get(), materials[k]));
      pictures[k] = Frame();
    }
    int red = 0, blue = 0, different = 0;
    for (std::size_t i = 0; i < pictures[0].size(); i += 4) {
      red += pictures[0][i] > 250 && pictures[0][i + 2] < 5;
      blue += pictures[0][i + 2] > 250 && pictures[0][i] < 5;
      for (std::size_t k = 0; k < 3; ++k)
        if (std::abs(int(pictures[0][i + k]) - int(pictures[1][i + k])) > 2) {
          ++different;
          break;
        }
    }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    EXPECT_EQ(different, 0);
  }
}

}  // namespace
}  // namespace kv::meshes
