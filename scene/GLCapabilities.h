// What the current GL context offers that the texture code chooses by: version, the extensions
// it asks about, and the limits on texture size and units. Read once per context (the first ask
// while it is current); tests put a record of their own in force to run the branches that a
// given driver never takes. UI thread only.
#pragma once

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

// The record of the current context (read from GL on the first ask in each context; read
// afresh each time when no scene context is current), or the record of an override in force.
const TGLCapabilities& GLCaps();
// Reads the record from the GL of the current context.
TGLCapabilities ReadGLCapabilities();

// Puts a record in force for its lifetime (tests), and the previous state back afterwards.
class TGLCapabilitiesOverride {
 public:
  explicit TGLCapabilitiesOverride(const TGLCapabilities& caps);
  ~TGLCapabilitiesOverride();
  TGLCapabilitiesOverride(const TGLCapabilitiesOverride&) = delete;
  TGLCapabilitiesOverride& operator=(const TGLCapabilitiesOverride&) = delete;

 private:
  const TGLCapabilities* saved_;
  TGLCapabilities caps_;
};

}  // namespace kv::scene
