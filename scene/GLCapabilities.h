// What a GL context offers that the texture code chooses by: version, the extensions it asks
// about, and the limits on texture size and units. Each rendering context keeps its own record,
// read on the first ask while it is current (GLCaps() in GLContext.h answers the current
// one's); tests put a record of their own in force to run the branches that a given driver
// never takes. UI thread only.
#pragma once

#include "platform/ScopeStack.h"

namespace kv::scene {

struct TGLCapabilities {
  int versionMajor = 1, versionMinor = 1;
  bool ARB_multitexture = false;
  bool ARB_texture_cube_map = false;
  bool ARB_texture_compression = false;
  bool ARB_transpose_matrix = false;
  bool ATI_texture_float = false;
  bool EXT_texture_edge_clamp = false;
  bool EXT_texture_filter_anisotropic = false;
  bool SGIS_generate_mipmap = false;
  int maxTextureSize = 64;  // GL_MAX_TEXTURE_SIZE
  int maxTextureUnits = 1;  // GL_MAX_TEXTURE_UNITS_ARB (1 without multitexture)

  bool AtLeast(int major, int minor) const {
    return versionMajor > major || (versionMajor == major && versionMinor >= minor);
  }
};

// Reads the record from the GL of the current context.
TGLCapabilities ReadGLCapabilities();

// Puts a record in force for its lifetime in place of every context's own (tests). Overrides
// may end in any order: the newest living one is in force. The one process-wide switch of the
// record, for tests only.
class TGLCapabilitiesOverride {
 public:
  explicit TGLCapabilitiesOverride(const TGLCapabilities& caps);
  TGLCapabilitiesOverride(const TGLCapabilitiesOverride&) = delete;
  TGLCapabilitiesOverride& operator=(const TGLCapabilitiesOverride&) = delete;

 private:
  TGLCapabilities caps_;
  TScopeStack<const TGLCapabilities>::TLink link_;  // after caps_: ends before it
};

// The record of the newest living override, or nil (GLCaps() then answers a context's).
const TGLCapabilities* GLCapabilitiesOverride();

}  // namespace kv::scene
