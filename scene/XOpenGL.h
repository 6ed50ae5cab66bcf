// The texture-coordinate router: fifteen entry points that the drawing code calls in place of
// the GL texture-coordinate, texture-generation, client-array and enable functions, so that one
// drawing routine feeds no texture unit, the first, the second, both, or any list of units,
// whichever the material being drawn asks for. Each rendering context has its own router
// (XGLRouter.h), whose entry points are repointed when its mode changes; the calls below act on
// the current context's, and without a current context there is nothing to feed: the entry
// points do nothing, mode requests are dropped and the mask is 0. All GL calls go through the
// table of scene/GLFunctions.h. Rendering thread only. Modes that feed more than the first unit
// need the multitexture functions (LoadMultitexture): without them, asking for such a mode is
// an assertion failure (XOpenGL).
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "scene/GLContext.h"
#include "scene/XGLRouter.h"

namespace kv::scene {

// The entry points of the current context's router.
inline const TXGLEntries& XGLEntries() {
  TGLContext* rc = CurrentGLContext();
  return rc ? rc->TexCoordRouter().entries : kNoXGLEntries;
}

inline void xglTexCoord2f(GLfloat s, GLfloat t) { XGLEntries().TexCoord2f(s, t); }
inline void xglTexCoord2fv(const GLfloat* v) { XGLEntries().TexCoord2fv(v); }
inline void xglTexCoord3f(GLfloat s, GLfloat t, GLfloat r) { XGLEntries().TexCoord3f(s, t, r); }
inline void xglTexCoord3fv(const GLfloat* v) { XGLEntries().TexCoord3fv(v); }
inline void xglTexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
  XGLEntries().TexCoord4f(s, t, r, q);
}
inline void xglTexCoord4fv(const GLfloat* v) { XGLEntries().TexCoord4fv(v); }
inline void xglTexGenf(GLenum coord, GLenum pname, GLfloat param) {
  XGLEntries().TexGenf(coord, pname, param);
}
inline void xglTexGenfv(GLenum coord, GLenum pname, const GLfloat* params) {
  XGLEntries().TexGenfv(coord, pname, params);
}
inline void xglTexGeni(GLenum coord, GLenum pname, GLint param) {
  XGLEntries().TexGeni(coord, pname, param);
}
inline void xglTexGeniv(GLenum coord, GLenum pname, const GLint* params) {
  XGLEntries().TexGeniv(coord, pname, params);
}
inline void xglTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  XGLEntries().TexCoordPointer(size, type, stride, pointer);
}
inline void xglEnableClientState(GLenum array) { XGLEntries().EnableClientState(array); }
inline void xglDisableClientState(GLenum array) { XGLEntries().DisableClientState(array); }
inline void xglEnable(GLenum cap) { XGLEntries().Enable(cap); }
inline void xglDisable(GLenum cap) { XGLEntries().Disable(cap); }

// No unit: every entry point does nothing (the mode at start).
void XGLMapTexCoordToNull();
// The first unit: the plain GL functions.
void XGLMapTexCoordToMain();
// The second unit only (no unit while the second is forbidden).
void XGLMapTexCoordToSecond();
// The first and the second unit (the first only while the second is forbidden).
void XGLMapTexCoordToDual();
// The listed units (GL_TEXTURE0 + i, i in 0..7; GL_TEXTURE1 left out while forbidden).
void XGLMapTexCoordToArbitrary(const std::vector<GLenum>& units);
// The units whose bit is set in mask, in ascending order.
void XGLMapTexCoordToArbitrary(std::uint32_t mask);
// The units of the mode in force plus those of mask.
void XGLMapTexCoordToArbitraryAdd(std::uint32_t mask);
// Nested: while updating, mode requests are only recorded; the last EndUpdate applies the
// recorded mode when it differs from the one in force.
void XGLBeginUpdate();
void XGLEndUpdate();
void XGLForbidSecondTextureUnit();
void XGLAllowSecondTextureUnit();
// Whether the second unit is forbidden: nothing may then be drawn on it.
bool XGLSecondTextureUnitForbidden();
// Bit i set for each unit fed by the mode in force (the recorded one while updating).
std::uint32_t XGLTextureUnitMask();

}  // namespace kv::scene
