// A GL function table that records each call as text instead of calling GL, for tests of the
// code whose contract is which GL calls it makes (state cache, router, handles).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "scene/GLFunctions.h"

namespace kv::scene::gltest {

// One log shared by every function of the counting table; TCountingGL empties it on construction
// and Take hands it over.
inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// At least four hex digits, upper case, so 10 becomes "0x000A"; larger values widen rather than
// being cut, and a 32-bit value needs 11 of the 16 bytes.
inline std::string Hex(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04X", v);
  return b;
}
// The shortest form of up to six significant digits: 1 gives "1", 0.5 gives "0.5", 0.1234567 gives
// "0.123457", so expected logs can be written by hand.
inline std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

inline void Log(std::string s) { Calls().push_back(std::move(s)); }

// The next names glGenLists and glGenTextures hand out; glIsTexture answers true.
inline GLuint& NextName() {
  // Starts at 1 so a handed-out name is never 0; TCountingGL sets it back to 1 for each test.
  static GLuint next = 1;
  return next;
}
// An error a test puts here is returned by the next GetError, which clears it, matching GL's
// reporting each error once.
inline GLenum& PendingError() {
  static GLenum e = GL_NO_ERROR;
  return e;
}

inline TGLFunctions CountingTable() {
  // Value-initialised, so any entry not set below stays empty. Every entry set is a lambda without
  // captures that logs the call instead of calling GL.
  TGLFunctions f{};
  f.Enable = [](GLenum c) { Log("Enable(" + Hex(c) + ")"); };
  f.Disable = [](GLenum c) { Log("Disable(" + Hex(c) + ")"); };
  f.PolygonMode = [](GLenum face, GLenum mode) {
    Log("PolygonMode(" + Hex(face) + "," + Hex(mode) + ")");
  };
  f.Materiali = [](GLenum face, GLenum p, GLint v) {
    Log("Materiali(" + Hex(face) + "," + Hex(p) + "," + Num(v) + ")");
  };
  f.Materialfv = [](GLenum face, GLenum p, const GLfloat* v) {
    // Reads exactly four values, so callers must pass a full four-component parameter.
    Log("Materialfv(" + Hex(face) + "," + Hex(p) + "," + Num(v[0]) + "," + Num(v[1]) + "," +
        Num(v[2]) + "," + Num(v[3]) + ")");
  };
  f.BindTexture = [](GLenum t, GLuint h) { Log("BindTexture(" + Hex(t) + "," + Num(h) + ")"); };
  f.MatrixMode = [](GLenum m) { Log("MatrixMode(" + Hex(m) + ")"); };
  f.LoadMatrixf = [](const GLfloat*) { Log("LoadMatrixf"); };
  f.LoadIdentity = [] { Log("LoadIdentity"); };
  f.FrontFace = [](GLenum m) { Log("FrontFace(" + Hex(m) + ")"); };
  f.TexCoord2f = [](GLfloat s, GLfloat t) { Log("TexCoord2f(" + Num(s) + "," + Num(t) + ")"); };
  f.TexCoord2fv = [](const GLfloat*) { Log("TexCoord2fv"); };
  f.TexCoord3f = [](GLfloat, GLfloat, GLfloat) { Log("TexCoord3f"); };
  f.TexCoord3fv = [](const GLfloat*) { Log("TexCoord3fv"); };
  f.TexCoord4f = [](GLfloat, GLfloat, GLfloat, GLfloat) { Log("TexCoord4f"); };
  f.TexCoord4fv = [](const GLfloat*) { Log("TexCoord4fv"); };
  f.TexGenf = [](GLenum, GLenum, GLfloat) { Log("TexGenf"); };
  f.TexGenfv = [](GLenum, GLenum, const GLfloat*) { Log("TexGenfv"); };
  f.TexGeni = [](GLenum c, GLenum p, GLint v) {
    Log("TexGeni(" + Hex(c) + "," + Hex(p) + "," + Hex(v) + ")");
  };
  f.TexGeniv = [](GLenum, GLenum, const GLint*) { Log("TexGeniv"); };
  f.TexCoordPointer = [](GLint, GLenum, GLsizei, const GLvoid*) { Log("TexCoordPointer"); };
  f.VertexPointer = [](GLint size, GLenum, GLsizei, const GLvoid*) {
    Log("VertexPointer(" + Num(size) + ")");
  };
  f.NormalPointer = [](GLenum, GLsizei, const GLvoid*) { Log("NormalPointer"); };
  f.DrawElements = [](GLenum m, GLsizei n, GLenum, const GLvoid*) {
    Log("DrawElements(" + Hex(m) + "," + Num(n) + ")");
  };
  f.EnableClientState = [](GLenum a) { Log("EnableClientState(" + Hex(a) + ")"); };
  f.DisableClientState = [](GLenum a) { Log("DisableClientState(" + Hex(a) + ")"); };
  // The count is ignored: each call uses up one name, so the first list of a test is 1 and the
  // next name goes to the next list or texture.
  f.GenLists = [](GLsizei) -> GLuint {
    Log("GenLists");
    return NextName()++;
  };
  f.DeleteLists = [](GLuint l, GLsizei) { Log("DeleteLists(" + Num(l) + ")"); };
  // Writes only the first element, so the code under test is expected to ask for one texture at a
  // time.
  f.GenTextures = [](GLsizei, GLuint* t) {
    Log("GenTextures");
    *t = NextName()++;
  };
  // Logs only the first name, matching the one-at-a-time generation.
  f.DeleteTextures = [](GLsizei, const GLuint* t) { Log("DeleteTextures(" + Num(*t) + ")"); };
  // Answers true for any name, so code that checks a handle before using it always goes on.
  f.IsTexture = [](GLuint) -> GLboolean { return GL_TRUE; };
  f.GetError = []() -> GLenum {
    const GLenum e = PendingError();
    PendingError() = GL_NO_ERROR;
    return e;
  };
  f.PushAttrib = [](GLbitfield m) { Log("PushAttrib(" + Hex(m) + ")"); };
  f.PopAttrib = [] { Log("PopAttrib"); };
  f.BlendFunc = [](GLenum s, GLenum d) { Log("BlendFunc(" + Hex(s) + "," + Hex(d) + ")"); };
  f.DepthMask = [](GLboolean b) { Log("DepthMask(" + Num(b) + ")"); };
  f.LineWidth = [](GLfloat w) { Log("LineWidth(" + Num(w) + ")"); };
  f.LineStipple = [](GLint factor, GLushort pattern) {
    Log("LineStipple(" + Num(factor) + "," + Hex(pattern) + ")");
  };
  f.ColorMaterial = [](GLenum face, GLenum mode) {
    Log("ColorMaterial(" + Hex(face) + "," + Hex(mode) + ")");
  };
  f.Color4fv = [](const GLfloat* v) {
    Log("Color4fv(" + Num(v[0]) + "," + Num(v[1]) + "," + Num(v[2]) + "," + Num(v[3]) + ")");
  };
  f.Begin = [](GLenum m) { Log("Begin(" + Hex(m) + ")"); };
  f.End = [] { Log("End"); };
  f.Vertex3f = [](GLfloat x, GLfloat y, GLfloat z) {
    Log("Vertex3f(" + Num(x) + "," + Num(y) + "," + Num(z) + ")");
  };
  f.Vertex3fv = [](const GLfloat* v) {
    // Logged with the same text as Vertex3f, so an expected log holds whichever form the code
    // uses.
    Log("Vertex3f(" + Num(v[0]) + "," + Num(v[1]) + "," + Num(v[2]) + ")");
  };
  f.Normal3f = [](GLfloat x, GLfloat y, GLfloat z) {
    Log("Normal3f(" + Num(x) + "," + Num(y) + "," + Num(z) + ")");
  };
  f.NewList = [](GLuint l, GLenum m) { Log("NewList(" + Num(l) + "," + Hex(m) + ")"); };
  f.EndList = [] { Log("EndList"); };
  f.CallList = [](GLuint l) { Log("CallList(" + Num(l) + ")"); };
  f.DrawArrays = [](GLenum m, GLint first, GLsizei n) {
    Log("DrawArrays(" + Hex(m) + "," + Num(first) + "," + Num(n) + ")");
  };
  // Units are logged as offsets from GL_TEXTURE0, so GL_TEXTURE1 appears as "ActiveTexture(1)".
  f.ActiveTextureARB = [](GLenum u) { Log("ActiveTexture(" + Num(u - GL_TEXTURE0) + ")"); };
  f.ClientActiveTextureARB = [](GLenum u) {
    Log("ClientActiveTexture(" + Num(u - GL_TEXTURE0) + ")");
  };
  f.MultiTexCoord2fARB = [](GLenum u, GLfloat s, GLfloat t) {
    Log("MultiTexCoord2f(" + Num(u - GL_TEXTURE0) + "," + Num(s) + "," + Num(t) + ")");
  };
  f.MultiTexCoord2fvARB = [](GLenum u, const GLfloat*) {
    Log("MultiTexCoord2fv(" + Num(u - GL_TEXTURE0) + ")");
  };
  f.MultiTexCoord3fARB = [](GLenum u, GLfloat, GLfloat, GLfloat) {
    Log("MultiTexCoord3f(" + Num(u - GL_TEXTURE0) + ")");
  };
  f.MultiTexCoord3fvARB = [](GLenum u, const GLfloat*) {
    Log("MultiTexCoord3fv(" + Num(u - GL_TEXTURE0) + ")");
  };
  f.MultiTexCoord4fARB = [](GLenum u, GLfloat, GLfloat, GLfloat, GLfloat) {
    Log("MultiTexCoord4f(" + Num(u - GL_TEXTURE0) + ")");
  };
  f.MultiTexCoord4fvARB = [](GLenum u, const GLfloat*) {
    Log("MultiTexCoord4fv(" + Num(u - GL_TEXTURE0) + ")");
  };
  return f;
}

// Puts the counting table in force for a test, with an empty log.
class TCountingGL {
 public:
  // The counting table is installed in the member initialiser, then the log, the name counter and
  // the pending error are reset, so earlier tests leave no trace.
  TCountingGL() : override_(CountingTable()) {
    Calls().clear();
    NextName() = 1;
    PendingError() = GL_NO_ERROR;
  }
  // The swap hands over the log and leaves it empty, so the next Take sees only calls made after
  // this one.
  std::vector<std::string> Take() {
    std::vector<std::string> c;
    c.swap(Calls());
    return c;
  }

 private:
  TGLFunctionsOverride override_;
};

}  // namespace kv::scene::gltest
