// The table of GL entry points and its multitexture lookup.
#include "scene/GLFunctions.h"

namespace kv::scene {

namespace glfunctions_detail {
// The test seam of TGLFunctionsOverride: empty outside tests.
constinit TScopeStack<TGLFunctions> overrides;
}  // namespace glfunctions_detail

// True only when all eight multitexture entries are set; a table with some of them looked up and
// others still null answers false, so a partial lookup counts as no extension.
bool TGLFunctions::HasMultitexture() const {
  return ActiveTextureARB && ClientActiveTextureARB && MultiTexCoord2fARB && MultiTexCoord2fvARB &&
         MultiTexCoord3fARB && MultiTexCoord3fvARB && MultiTexCoord4fARB && MultiTexCoord4fvARB;
}

// Value-initialising with {} leaves every entry null; the eight multitexture ones are not assigned
// below, so they stay null until a context's lookup fills them.
TGLFunctions DefaultGLFunctions() {
  TGLFunctions f{};
  // These point at the library's exported GL 1.1 functions, which need no lookup per context, so
  // each context starts from its own copy of this table.
  f.Enable = &glEnable;
  f.Disable = &glDisable;
  f.PolygonMode = &glPolygonMode;
  f.Materiali = &glMateriali;
  f.Materialfv = &glMaterialfv;
  f.BindTexture = &glBindTexture;
  f.MatrixMode = &glMatrixMode;
  f.LoadMatrixf = &glLoadMatrixf;
  f.LoadIdentity = &glLoadIdentity;
  f.FrontFace = &glFrontFace;
  f.TexCoord2f = &glTexCoord2f;
  f.TexCoord2fv = &glTexCoord2fv;
  f.TexCoord3f = &glTexCoord3f;
  f.TexCoord3fv = &glTexCoord3fv;
  f.TexCoord4f = &glTexCoord4f;
  f.TexCoord4fv = &glTexCoord4fv;
  f.TexGenf = &glTexGenf;
  f.TexGenfv = &glTexGenfv;
  f.TexGeni = &glTexGeni;
  f.TexGeniv = &glTexGeniv;
  f.TexCoordPointer = &glTexCoordPointer;
  f.EnableClientState = &glEnableClientState;
  f.DisableClientState = &glDisableClientState;
  f.VertexPointer = &glVertexPointer;
  f.NormalPointer = &glNormalPointer;
  f.DrawElements = &glDrawElements;
  f.GenLists = &glGenLists;
  f.DeleteLists = &glDeleteLists;
  f.GenTextures = &glGenTextures;
  f.DeleteTextures = &glDeleteTextures;
  f.IsTexture = &glIsTexture;
  f.GetError = &glGetError;
  f.PushAttrib = &glPushAttrib;
  f.PopAttrib = &glPopAttrib;
  f.BlendFunc = &glBlendFunc;
  f.DepthMask = &glDepthMask;
  f.LineWidth = &glLineWidth;
  f.LineStipple = &glLineStipple;
  f.ColorMaterial = &glColorMaterial;
  f.Color4fv = &glColor4fv;
  f.Begin = &glBegin;
  f.End = &glEnd;
  f.Vertex3f = &glVertex3f;
  f.Vertex3fv = &glVertex3fv;
  f.Normal3f = &glNormal3f;
  f.NewList = &glNewList;
  f.EndList = &glEndList;
  f.CallList = &glCallList;
  f.DrawArrays = &glDrawArrays;
  return f;
}

// table_ is copied before link_ is built, so the stack points at the override's own copy and the
// caller's table need not outlive it; link_, declared after table_, leaves the stack first.
TGLFunctionsOverride::TGLFunctionsOverride(const TGLFunctions& table)
    : table_(table), link_(glfunctions_detail::overrides, &table_) {}

}  // namespace kv::scene
