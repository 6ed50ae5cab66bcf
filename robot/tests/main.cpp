// The arm model's tests run with the mesh formats registered as at program start; they need no
// window and no GL context.
#include <gtest/gtest.h>

#include "meshes/3ds/GLFile3DS.h"
#include "meshes/MeshesUnit.h"

int main(int argc, char** argv) {
  kv::meshes::RegisterGLVectorFileObjects();
  kv::meshes::RegisterGL3DSVectorFile();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
