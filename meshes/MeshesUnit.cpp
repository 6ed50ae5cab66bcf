// Start-up registration of the meshes.
#include "meshes/MeshesUnit.h"

#include "meshes/GLBaseMesh.h"
#include "meshes/GLCadencer.h"
#include "meshes/GLEarthSkyDome.h"
#include "meshes/GLLines.h"
#include "meshes/GLMirror.h"
#include "meshes/GLObjects.h"
#include "meshes/GLSMVectorFile.h"
#include "scene/SceneBase.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

template <typename T>
void RegisterPersistent() {
  RegisterClass(T().ClassName(), [] { return std::unique_ptr<TPersistent>(new T()); });
}

template <typename T>
void RegisterSceneObject(const char* name) {
  RegisterClass(name, [] { return std::unique_ptr<TPersistent>(new T(nullptr)); });
}

}  // namespace

void RegisterGLVectorFileObjects() {
  RegisterVectorFileFormat("glsm", "GLWorld Mesh", VectorFileClass<TGLGLSMVectorFile>());
  // The classes archives name, in this order; the actor, skeleton frames and bones, morph
  // targets, the animation controller, colliders and the other face-group kinds do not exist
  // in this program, so an archive naming one fails with the registry's unknown-class error.
  RegisterSceneObject<TGLFreeForm>("TGLFreeForm");
  RegisterPersistent<TSkeleton>();
  RegisterPersistent<TMeshObject>();
  RegisterPersistent<TFaceGroup>();
  RegisterPersistent<TFGVertexIndexList>();
  // The shapes and the other scene objects that scenes are made of.
  RegisterSceneObject<TGLDummyCube>("TGLDummyCube");
  RegisterSceneObject<TGLPlane>("TGLPlane");
  RegisterSceneObject<TGLCube>("TGLCube");
  RegisterSceneObject<TGLSphere>("TGLSphere");
  RegisterSceneObject<TGLNodedLines>("TGLNodedLines");
  RegisterSceneObject<TGLLines>("TGLLines");
  RegisterSceneObject<TGLMirror>("TGLMirror");
  RegisterSceneObject<TGLEarthSkyDome>("TGLEarthSkyDome");
  RegisterSceneObject<TGLCadencer>("TGLCadencer");
}

}  // namespace kv::meshes
