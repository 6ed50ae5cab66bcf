// The texture-coordinate router: fifteen entry points that the drawing code calls in place of
// the GL texture-coordinate, texture-generation, client-array and enable functions, so that one
// drawing routine feeds no texture unit, the first, the second, both, or any list of units,
// whichever the material being drawn asks for. The entry points are variables repointed when
// the mode changes; all GL calls go through the table of scene/GLFunctions.h. Rendering thread
// only. Modes that feed more than the first unit need the multitexture functions
// (LoadMultitexture): without them, asking for such a mode is an assertion failure (XOpenGL).
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace kv::scene {

extern void (*xglTexCoord2f)(GLfloat s, GLfloat t);
extern void (*xglTexCoord2fv)(const GLfloat* v);
extern void (*xglTexCoord3f)(GLfloat s, GLfloat t, GLfloat r);
extern void (*xglTexCoord3fv)(const GLfloat* v);
extern void (*xglTexCoord4f)(GLfloat s, GLfloat t, GLfloat r, GLfloat q);
extern void (*xglTexCoord4fv)(const GLfloat* v);
extern void (*xglTexGenf)(GLenum coord, GLenum pname, GLfloat param);
extern void (*xglTexGenfv)(GLenum coord, GLenum pname, const GLfloat* params);
extern void (*xglTexGeni)(GLenum coord, GLenum pname, GLint param);
extern void (*xglTexGeniv)(GLenum coord, GLenum pname, const GLint* params);
extern void (*xglTexCoordPointer)(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
extern void (*xglEnableClientState)(GLenum array);
extern void (*xglDisableClientState)(GLenum array);
extern void (*xglEnable)(GLenum cap);
extern void (*xglDisable)(GLenum cap);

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
