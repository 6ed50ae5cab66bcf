// A free form in a scene drawn through a memory viewer and read back: each face group in its
// library material, the object's own material where the library has none, the library's
// removal, and damaged indices.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "meshes/GLBaseMesh.h"
#include "scene/GLCamera.h"
#include "scene/GLLightSource.h"
#include "scene/GLMaterial.h"
#include "scene/GLWorldBuffer.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

using TRGB = std::array<int, 3>;

class GLFreeFormDrawTest : public ::testing::Test {
 protected:
  GLFreeFormDrawTest() {
    auto* camera = world_->Cameras().AddNewChild<TGLCamera>();
    camera->Position().SetZ(10);
    camera->SetFocalLength(25);
    viewer_.SetWidth(64);
    viewer_.SetHeight(64);
    viewer_.SetCamera(camera);
    viewer_.Buffer().SetBackgroundColor(0);
    // A white light in front and no ambient light: a lit face shows its diffuse colour.
    viewer_.Buffer().AmbientColor().SetColor({0, 0, 0, 1});
    auto* light = world_->Objects().AddNewChild<TGLLightSource>();
    light->Position().SetZ(10);
    light->SetLightStyle(lsOmni);

    mesh_ = world_->Objects().AddNewChild<TGLFreeForm>();
    auto* m = new TMeshObject(&mesh_->MeshObjects());
    for (TAffineVector v : {TAffineVector{-0.8f, -0.8f, 0}, {0.8f, -0.8f, 0}, {0, 0.8f, 0}}) {
      m->Vertices().Add(v);
      m->Normals().Add({0, 0, 1});
    }
    auto* g = new TFGVertexIndexList(&m->FaceGroups());
    g->SetMaterialName("Red");
    g->Add(0, 1, 2);
    TGLLibMaterial* red = library_->Materials().Add();
    red->SetName("Red");
    red->Material().FrontProperties()->Ambient()->SetColor({0, 0, 0, 1});
    red->Material().FrontProperties()->Diffuse()->SetColor({1, 0, 0, 1});
    mesh_->Material()->FrontProperties()->Ambient()->SetColor({0, 0, 0, 1});
    mesh_->Material()->FrontProperties()->Diffuse()->SetColor({0, 0, 1, 1});
    mesh_->SetMaterialLibrary(library_.get());
  }

  // The colour at the middle of the view after one frame.
  TRGB Frame() {
    viewer_.Render();
    TGLContext* rc = viewer_.Buffer().RenderingContext();
    rc->Activate();
    std::uint8_t p[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    rc->Deactivate();
    return {p[0], p[1], p[2]};
  }
  static void ExpectNear(const TRGB& got, const TRGB& want) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 2) << "channel " << k;
  }

  TDriverAllocations driver_;
  std::unique_ptr<TGLMaterialLibrary> library_ = std::make_unique<TGLMaterialLibrary>();
  std::unique_ptr<TGLWorld> world_ = std::make_unique<TGLWorld>();
  TGLQtContextManager contexts_;
  TGLMemoryViewer viewer_{&contexts_};
  TGLFreeForm* mesh_ = nullptr;
};

TEST_F(GLFreeFormDrawTest, FaceGroupsDrawInTheirLibraryMaterial) {
  ExpectNear(Frame(), {255, 0, 0});
  ExpectNear(Frame(), {255, 0, 0});  // again, from the compiled list
  // The material gone from the library: the object's own colour.
  delete library_->Materials().GetLibMaterialByName("Red");
  ExpectNear(Frame(), {0, 0, 255});
  mesh_->SetUseMeshMaterials(false);
  ExpectNear(Frame(), {0, 0, 255});
}

TEST_F(GLFreeFormDrawTest, FreeingTheLibraryLeavesTheMeshDrawable) {
  ExpectNear(Frame(), {255, 0, 0});
  library_.reset();
  EXPECT_EQ(mesh_->MaterialLibrary(), nullptr);
  ExpectNear(Frame(), {0, 0, 255});
}

TEST_F(GLFreeFormDrawTest, DamagedIndicesDrawNothingOutOfRange) {
  auto* g = static_cast<TFGVertexIndexList*>(mesh_->MeshObjects().Items(0)->FaceGroups().Items(0));
  g->VertexIndices().Put(2, 1000);
  mesh_->StructureChanged();
  ExpectNear(Frame(), {0, 0, 0});
  // The dimensions follow the vertices.
  EXPECT_FLOAT_EQ(mesh_->AxisAlignedDimensionsUnscaled().X, 0.8f);
}

}  // namespace
}  // namespace kv::meshes
