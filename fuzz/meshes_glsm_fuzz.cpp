// Native mesh files: arbitrary bytes loaded as "x.glsm" into a free form, then its extents,
// barycentre, triangles and a list build through a GL table that checks every index drawn
// against the vertices of the mesh it came from. A file that loads is saved and must load back
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "meshes/GLBaseMesh.h"
#include "meshes/MeshesUnit.h"
#include "platform/Streams.h"
#include "scene/GLFunctions.h"

namespace {

struct TDrawCheck {
  std::int64_t vertexCount = 0;  // of the vertex array in force
  std::int64_t triangles = 0;
};
TDrawCheck& Check() {
  static TDrawCheck check;
  return check;
}

kv::scene::TGLFunctions CheckingTable() {
  kv::scene::TGLFunctions f{};
  f.EnableClientState = [](GLenum) {};
  f.DisableClientState = [](GLenum) {};
  f.VertexPointer = [](GLint size, GLenum, GLsizei, const GLvoid*) { KV_FUZZ_CHECK(size == 3); };
  f.NormalPointer = [](GLenum, GLsizei, const GLvoid*) {};
  f.TexCoordPointer = [](GLint, GLenum, GLsizei, const GLvoid*) {};
  f.DrawElements = [](GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    KV_FUZZ_CHECK(mode == GL_TRIANGLES && type == GL_UNSIGNED_INT && count % 3 == 0);
    const auto* index = static_cast<const GLuint*>(indices);
    for (GLsizei i = 0; i < count; ++i)
      KV_FUZZ_CHECK(static_cast<std::int64_t>(index[i]) < Check().vertexCount);
    Check().triangles += count / 3;
  };
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kv::meshes::RegisterGLVectorFileObjects();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::meshes::TGLFreeForm mesh(nullptr);
  kv::TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
  bool loaded = false;
  try {
    mesh.LoadFromStream("x.glsm", &in);
    loaded = true;
  } catch (const kv::Exception&) {
  }
  kv::scene::TAffineVector min, max;
  mesh.GetExtents(min, max);
  mesh.GetBarycenter();
  mesh.AxisAlignedDimensionsUnscaled();
  kv::scene::TAffineVectorList normals;
  mesh.MeshObjects().ExtractTriangles(&normals);

  kv::scene::TGLFunctionsOverride table(CheckingTable());
  kv::scene::TRenderContextInfo rci{};
  for (int i = 0; i < mesh.MeshObjects().Count(); ++i) {
    kv::meshes::TMeshObject* m = mesh.MeshObjects().Items(i);
    Check().vertexCount = m->Vertices().Count();
    for (int g = 0; g < m->FaceGroups().Count(); ++g) m->FaceGroups().Items(g)->BuildList(rci);
  }

  if (loaded) {
    kv::TStringStream saved;
    mesh.SaveToStream("x.glsm", &saved);
    kv::meshes::TGLFreeForm again(nullptr);
    saved.SetPosition(0);
    again.LoadFromStream("x.glsm", &saved);
    kv::TStringStream resaved;
    again.SaveToStream("x.glsm", &resaved);
    KV_FUZZ_CHECK(resaved.DataString() == saved.DataString());
  }
  return 0;
}
