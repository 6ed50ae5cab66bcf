// The native mesh file.
#include "meshes/GLSMVectorFile.h"

#include "meshes/GLBaseMesh.h"

namespace kv::meshes {

// The file is exactly the archive of the owning mesh's mesh-object list, read here and written
// below.
void TGLGLSMVectorFile::LoadFromStream(TStream* stream) {
  Owner()->MeshObjects().LoadFromStream(stream);
}

void TGLGLSMVectorFile::SaveToStream(TStream* stream) {
  Owner()->MeshObjects().SaveToStream(stream);
}

}  // namespace kv::meshes
