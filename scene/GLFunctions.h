// The OpenGL entry points that the scene core calls, gathered in one table of function pointers:
// the state cache, the texture-coordinate router and the object handles call GL only through it,
// so that a test can put a counting table in place (their contract is how many calls they make).
// Each rendering context has a table of its own (GL() in GLContext.h answers the current one's):
// the GL 1.1 entries point at the library's functions; the multitexture entries are empty until
// LoadMultitexture (GLContext.h) asks that context for them, since their addresses are the
// context's to give. UI-thread only, like all GL.
#pragma once

#include <GL/gl.h>

#include "platform/ScopeStack.h"

namespace kv::scene {

struct TGLFunctions {
  // GL 1.1: capabilities, state and materials.
  void (*Enable)(GLenum cap);
  void (*Disable)(GLenum cap);
  void (*PolygonMode)(GLenum face, GLenum mode);
  void (*Materiali)(GLenum face, GLenum pname, GLint param);
  void (*Materialfv)(GLenum face, GLenum pname, const GLfloat* params);
  void (*BindTexture)(GLenum target, GLuint texture);
  void (*MatrixMode)(GLenum mode);
  void (*LoadMatrixf)(const GLfloat* m);
  void (*LoadIdentity)();
  void (*FrontFace)(GLenum mode);
  // GL 1.1: texture coordinates, generation and client arrays.
  void (*TexCoord2f)(GLfloat s, GLfloat t);
  void (*TexCoord2fv)(const GLfloat* v);
  void (*TexCoord3f)(GLfloat s, GLfloat t, GLfloat r);
  void (*TexCoord3fv)(const GLfloat* v);
  void (*TexCoord4f)(GLfloat s, GLfloat t, GLfloat r, GLfloat q);
  void (*TexCoord4fv)(const GLfloat* v);
  void (*TexGenf)(GLenum coord, GLenum pname, GLfloat param);
  void (*TexGenfv)(GLenum coord, GLenum pname, const GLfloat* params);
  void (*TexGeni)(GLenum coord, GLenum pname, GLint param);
  void (*TexGeniv)(GLenum coord, GLenum pname, const GLint* params);
  void (*TexCoordPointer)(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
  void (*EnableClientState)(GLenum array);
  void (*DisableClientState)(GLenum array);
  void (*VertexPointer)(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
  void (*NormalPointer)(GLenum type, GLsizei stride, const GLvoid* pointer);
  void (*DrawElements)(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices);
  // GL 1.1: object names and errors.
  GLuint (*GenLists)(GLsizei range);
  void (*DeleteLists)(GLuint list, GLsizei range);
  void (*GenTextures)(GLsizei n, GLuint* textures);
  void (*DeleteTextures)(GLsizei n, const GLuint* textures);
  GLboolean (*IsTexture)(GLuint texture);
  GLenum (*GetError)();
  // GL 1.1: immediate drawing, attributes, lines and lists (the shapes draw through these).
  void (*PushAttrib)(GLbitfield mask);
  void (*PopAttrib)();
  void (*BlendFunc)(GLenum sfactor, GLenum dfactor);
  void (*DepthMask)(GLboolean flag);
  void (*LineWidth)(GLfloat width);
  void (*LineStipple)(GLint factor, GLushort pattern);
  void (*ColorMaterial)(GLenum face, GLenum mode);
  void (*Color4fv)(const GLfloat* v);
  void (*Begin)(GLenum mode);
  void (*End)();
  void (*Vertex3f)(GLfloat x, GLfloat y, GLfloat z);
  void (*Vertex3fv)(const GLfloat* v);
  void (*Normal3f)(GLfloat x, GLfloat y, GLfloat z);
  void (*NewList)(GLuint list, GLenum mode);
  void (*EndList)();
  void (*CallList)(GLuint list);
  void (*DrawArrays)(GLenum mode, GLint first, GLsizei count);
  // GL_ARB_multitexture: null until looked up.
  void (*ActiveTextureARB)(GLenum unit);
  void (*ClientActiveTextureARB)(GLenum unit);
  void (*MultiTexCoord2fARB)(GLenum unit, GLfloat s, GLfloat t);
  void (*MultiTexCoord2fvARB)(GLenum unit, const GLfloat* v);
  void (*MultiTexCoord3fARB)(GLenum unit, GLfloat s, GLfloat t, GLfloat r);
  void (*MultiTexCoord3fvARB)(GLenum unit, const GLfloat* v);
  void (*MultiTexCoord4fARB)(GLenum unit, GLfloat s, GLfloat t, GLfloat r, GLfloat q);
  void (*MultiTexCoord4fvARB)(GLenum unit, const GLfloat* v);

  bool HasMultitexture() const;
};

// The library's own GL 1.1 functions, multitexture entries empty.
TGLFunctions DefaultGLFunctions();

// A test's table, put in force for the override's lifetime in place of every context's own, so
// that the calls the code under test makes are seen (and no real GL is needed). Overrides may
// end in any order: the newest living one is in force. The one process-wide switch of the
// table, for tests only.
class TGLFunctionsOverride {
 public:
  explicit TGLFunctionsOverride(const TGLFunctions& table);
  TGLFunctionsOverride(const TGLFunctionsOverride&) = delete;
  TGLFunctionsOverride& operator=(const TGLFunctionsOverride&) = delete;

 private:
  TGLFunctions table_;
  TScopeStack<TGLFunctions>::TLink link_;  // after table_: ends before it
};

namespace glfunctions_detail {
// The overrides in force; the newest living one's table on top.
extern constinit TScopeStack<TGLFunctions> overrides;
}  // namespace glfunctions_detail

// The table of the newest living override, or nil (GL() then answers a context's table).
inline TGLFunctions* GLFunctionsOverride() { return glfunctions_detail::overrides.Top(); }

}  // namespace kv::scene
