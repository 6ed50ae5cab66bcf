// The window-system colours as RGBA vectors.
#include "scene/GLCrossPlatform.h"

#include <array>

#include "scene/SceneBase.h"

namespace kv::scene {

namespace {

// The platform's palette is fixed: its vectors are made once, on first use, and never change.
const std::array<TColorVector, kGLSystemColorCount>& SystemColors() {
  static const std::array<TColorVector, kGLSystemColorCount> colors = [] {
    std::array<TColorVector, kGLSystemColorCount> c{};
    for (int i = 0; i < kGLSystemColorCount; ++i)
      c[std::size_t(i)] = ConvertWinColor(kSysColorBase + TColor(i), 1.0f);
    return c;
  }();
  return colors;
}

}  // namespace

const TColorVector& GLSystemColor(int index) {
  SceneAssert(index >= 0 && index < kGLSystemColorCount, "GLCrossPlatform");
  return SystemColors()[std::size_t(index)];
}

}  // namespace kv::scene
