// Start-up registration of this folder's mesh-file format, archivable classes and shapes: called
// once by the program's start-up (and by test mains) before any mesh is loaded, ahead of the 3DS
// formats.
#pragma once

namespace kv::meshes {

// Registers the "glsm" format, then the archivable classes of the meshes and the scene's
// shapes and other scene objects by name.
void RegisterGLVectorFileObjects();

}  // namespace kv::meshes
