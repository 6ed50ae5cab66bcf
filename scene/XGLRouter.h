// The state of one rendering context's texture-coordinate router: the fifteen entry points of
// the mode in force, the mode itself, and what an update has recorded. Each context owns one
// (GLContext.h), since the units it feeds and the multitexture functions it feeds them through
// are that context's; the router's operations, which act on the current context's, are in
// XOpenGL.h. Plain data, below both.
#pragma once

#include <GL/gl.h>

#include <vector>

namespace kv::scene {

namespace xglrouter_detail {
template <typename... A>
void Nothing(A...) {}
}  // namespace xglrouter_detail

// The entry points of one mode; a new record does nothing at all (the mode at start).
struct TXGLEntries {
  template <typename... A>
  static constexpr auto kNothing = &xglrouter_detail::Nothing<A...>;

  void (*TexCoord2f)(GLfloat s, GLfloat t) = kNothing<GLfloat, GLfloat>;
  void (*TexCoord2fv)(const GLfloat* v) = kNothing<const GLfloat*>;
  void (*TexCoord3f)(GLfloat s, GLfloat t, GLfloat r) = kNothing<GLfloat, GLfloat, GLfloat>;
  void (*TexCoord3fv)(const GLfloat* v) = kNothing<const GLfloat*>;
  void (*TexCoord4f)(GLfloat s, GLfloat t, GLfloat r,
                     GLfloat q) = kNothing<GLfloat, GLfloat, GLfloat, GLfloat>;
  void (*TexCoord4fv)(const GLfloat* v) = kNothing<const GLfloat*>;
  void (*TexGenf)(GLenum coord, GLenum pname, GLfloat param) = kNothing<GLenum, GLenum, GLfloat>;
  void (*TexGenfv)(GLenum coord, GLenum pname,
                   const GLfloat* params) = kNothing<GLenum, GLenum, const GLfloat*>;
  void (*TexGeni)(GLenum coord, GLenum pname, GLint param) = kNothing<GLenum, GLenum, GLint>;
  void (*TexGeniv)(GLenum coord, GLenum pname,
                   const GLint* params) = kNothing<GLenum, GLenum, const GLint*>;
  void (*TexCoordPointer)(GLint size, GLenum type, GLsizei stride,
                          const GLvoid* pointer) = kNothing<GLint, GLenum, GLsizei, const GLvoid*>;
  void (*EnableClientState)(GLenum array) = kNothing<GLenum>;
  void (*DisableClientState)(GLenum array) = kNothing<GLenum>;
  void (*Enable)(GLenum cap) = kNothing<GLenum>;
  void (*Disable)(GLenum cap) = kNothing<GLenum>;
};

// What the entry points of no context are: nothing is drawn without a current context.
inline constexpr TXGLEntries kNoXGLEntries{};

// The router's modes: no unit, the first, both the first and the second, the second only, a
// list of units.
enum TXGLMapMode : int { mmNull = 1, mmMain = 2, mmDual = 3, mmSecond = 4, mmArbitrary = 5 };

struct TXGLRouter {
  TXGLEntries entries;  // of the mode in force
  int mode = mmNull;
  int updateCount = 0;
  int requestedMode = mmNull;          // recorded while updating
  std::vector<GLenum> requestedUnits;  // with a recorded mode mmArbitrary
  std::vector<GLenum> units;           // of mmArbitrary in force
  bool secondForbidden = false;
};

}  // namespace kv::scene
