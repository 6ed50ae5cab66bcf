// Reading and caching the capability record.
#include "scene/GLCapabilities.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace kv::scene {

namespace {

// The test seam of TGLCapabilitiesOverride: empty outside tests.
constinit TScopeStack<const TGLCapabilities> overrides;

// Matches the name only as a whole space-separated token. strstr also finds it as a prefix of a
// longer extension name, so both ends are checked, and each partial match is skipped by the name's
// length. A null list gives false.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    const bool startOk = p == list || p[-1] == ' ';
    const bool endOk = p[n] == ' ' || p[n] == '\0';
    if (startOk && endOk) return true;
  }
  return false;
}

}  // namespace

TGLCapabilities ReadGLCapabilities() {
  TGLCapabilities c;
  // The "major.minor" string is parsed. If parsing fails, the default of 1.1 remains.
  if (auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION)))
    std::sscanf(v, "%d.%d", &c.versionMajor, &c.versionMinor);
  const auto* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  c.ARB_multitexture = HasExtension(ext, "GL_ARB_multitexture");
  c.ARB_texture_cube_map = HasExtension(ext, "GL_ARB_texture_cube_map");
  c.ARB_texture_compression = HasExtension(ext, "GL_ARB_texture_compression");
  c.ARB_transpose_matrix = HasExtension(ext, "GL_ARB_transpose_matrix");
  c.ATI_texture_float = HasExtension(ext, "GL_ATI_texture_float");
  c.EXT_texture_edge_clamp = HasExtension(ext, "GL_EXT_texture_edge_clamp");
  c.EXT_texture_filter_anisotropic = HasExtension(ext, "GL_EXT_texture_filter_anisotropic");
  c.SGIS_generate_mipmap = HasExtension(ext, "GL_SGIS_generate_mipmap");
  GLint v = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
  // A limit reported as zero or below keeps the defaults (64 texture size, 1 unit).
  if (v > 0) c.maxTextureSize = v;
  if (c.ARB_multitexture) {
    v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &v);
    if (v > 0) c.maxTextureUnits = v;
  }
  // Drains the errors the queries may have raised, so that they do not surface at some later error
  // check.
  while (glGetError() != GL_NO_ERROR) {
  }
  return c;
}

// The record is copied, and link_ pushes the copy onto the override stack, so the caller's record
// may go away.
TGLCapabilitiesOverride::TGLCapabilitiesOverride(const TGLCapabilities& caps)
    : caps_(caps), link_(overrides, &caps_) {}

const TGLCapabilities* GLCapabilitiesOverride() { return overrides.Top(); }

}  // namespace kv::scene
