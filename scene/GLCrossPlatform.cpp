// The window-system colours as RGBA vectors.
#include "scene/GLCrossPlatform.h"

#include "scene/SceneBase.h"

namespace kv::scene {

namespace {

TColorVector* SystemColors() {
  static TColorVector colors[kGLSystemColorCount] = {
      {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
      {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
      {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
      {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
      {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  return colors;
}

}  // namespace

const TColorVector& GLSystemColor(int index) {
  SceneAssert(index >= 0 && index < kGLSystemColorCount, "GLCrossPlatform");
  return SystemColors()[index];
}

void InitSystemColors() {
  TColorVector* colors = SystemColors();
  for (int i = 0; i < kGLSystemColorCount; ++i)
    colors[i] = ConvertWinColor(kSysColorBase + TColor(i), 1.0f);
}

}  // namespace kv::scene
