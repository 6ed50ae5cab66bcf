// Small platform routines of the scene: colour packing and byte extraction (those of the
// platform layer), the window-system colours as RGBA vectors, and the text-layout type.
#pragma once

#include <cstdint>

#include "platform/Colors.h"
#include "scene/GLColor.h"

namespace kv::scene {

enum TGLTextLayout : std::uint8_t { tlTop, tlCenter, tlBottom };

// The RGBA vector of each window-system colour 0 (COLOR_SCROLLBAR) .. 24 (COLOR_INFOBK): the
// platform's one palette, alpha 1.
inline constexpr int kGLSystemColorCount = 25;
const TColorVector& GLSystemColor(int index);

}  // namespace kv::scene
