// The mesh-file registry: lookup by extension, its error, the one list, the owner check.
#include <gtest/gtest.h>

#include "meshes/GLBaseMesh.h"
#include "meshes/GLSMVectorFile.h"
#include "meshes/VectorFileFormats.h"
#include "scene/SceneBase.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

// A format that reads nothing: stands in for formats registered after the native one.
class TTestVectorFile : public TVectorFile {
 public:
  static constexpr const char* kClassName = "TTestVectorFile";
  using TVectorFile::TVectorFile;
  std::unique_ptr<TDataFile> NewInstance(TPersistent* owner) const override {
    return std::make_unique<TTestVectorFile>(owner);
  }
  void LoadFromStream(TStream*) override {}
};
class TOtherTestVectorFile : public TTestVectorFile {
 public:
  static constexpr const char* kClassName = "TOtherTestVectorFile";
  using TTestVectorFile::TTestVectorFile;
};

TEST(VectorFileRegistryTest, FindsFormatsByExtension) {
  // A list of its own, so the process-wide one keeps only real formats.
  TVectorFileFormatsList list;
  list.Add("glsm", "GLWorld Mesh", 0, VectorFileClass<TGLGLSMVectorFile>());
  list.Add("3DS", "3D Studio", 0, VectorFileClass<TTestVectorFile>());
  EXPECT_EQ(list.Items(1)->Extension, "3ds");
  struct Case {
    const char* fileName;
    TVectorFileClass found;  // nil: EInvalidVectorFile with these arguments
    const char* ext;
    const char* unit;
  };
  const Case cases[] = {
      {"part.3DS", VectorFileClass<TTestVectorFile>(), "", ""},
      {"part.3ds", VectorFileClass<TTestVectorFile>(), "", ""},
      {"part.3Ds", VectorFileClass<TTestVectorFile>(), "", ""},
      {"dir.x/arm.part.glsm", VectorFileClass<TGLGLSMVectorFile>(), "", ""},
      {"part.xyz", nullptr, "xyz", "GLFileXYZ"},
      {"file", nullptr, "", "GLFile"},
      {"dir.x\\file", nullptr, "", "GLFile"},
      {"dir.x/file", nullptr, "", "GLFile"},
      {"c:file", nullptr, "", "GLFile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    if (c.found) {
      EXPECT_EQ(list.FindFromFileName(c.fileName), c.found);
      continue;
    }
    try {
      list.FindFromFileName(c.fileName);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidVectorFile& e) {
      EXPECT_EQ(e.Message(), std::string("Unknown file extension (") + c.ext +
                                 "), maybe you forgot to add the support unit to your uses? (" +
                                 c.unit + "?)");
    }
  }
  // A later registration of an extension wins over an earlier one.
  list.Add("3ds", "again", 0, VectorFileClass<TOtherTestVectorFile>());
  EXPECT_EQ(list.FindExt("3DS"), VectorFileClass<TOtherTestVectorFile>());
  EXPECT_EQ(list.FindExt("3d"), nullptr);
}

TEST(VectorFileRegistryTest, TheProcessListHoldsTheNativeFormat) {
  TVectorFileFormatsList& formats = GetVectorFileFormats();
  EXPECT_EQ(&formats, &GetVectorFileFormats());
  ASSERT_GE(formats.Count(), 1);
  EXPECT_EQ(formats.Items(0)->Extension, "glsm");
  EXPECT_EQ(formats.Items(0)->Description, "GLWorld Mesh");
  TVectorFileClass glsm = formats.FindFromFileName("part.GLSM");
  EXPECT_EQ(glsm, VectorFileClass<TGLGLSMVectorFile>());
  EXPECT_EQ(glsm->Capabilities(), dfcRead | dfcWrite);
  EXPECT_EQ(VectorFileClass<TTestVectorFile>()->Capabilities(), dfcRead);
  // The class is known by name too; made without a mesh it fails its owner check.
  ASSERT_NE(GetClass("TGLGLSMVectorFile"), nullptr);
  EXPECT_THROW((*GetClass("TGLGLSMVectorFile"))(), EAssertionFailed);
}

TEST(VectorFileRegistryTest, AFormatBelongsToABaseMesh) {
  TGLFreeForm mesh(nullptr);
  TTestVectorFile file(&mesh);
  EXPECT_EQ(file.Owner(), &mesh);
  EXPECT_EQ(file.NormalsOrientation(), mnoDefault);
  file.SetNormalsOrientation(mnoInvert);
  EXPECT_EQ(file.NormalsOrientation(), mnoInvert);
  TGLBaseSceneObject notAMesh(nullptr);
  for (TPersistent* owner :
       {static_cast<TPersistent*>(&notAMesh), static_cast<TPersistent*>(nullptr)}) {
    try {
      TTestVectorFile bad(owner);
      ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
      EXPECT_STREQ(e.what(), "Assertion failure (GLVectorFileObjects, line 5780)");
    }
  }
}

}  // namespace
}  // namespace kv::meshes
