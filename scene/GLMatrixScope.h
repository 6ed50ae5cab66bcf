// Scope objects for GL's stacks (matrices of every mode, attributes, picking names) and for a
// display list's compilation: each push is popped, and each list ended, on every path out of
// its scope, a throw of the drawing inside included, so that a frame that fails leaves the
// stacks and the state they keep as it found them. The scene graph and the meshes push and pop
// GL state only through these. Rendering thread, with the context current.
#pragma once

#include <GL/gl.h>

#include <exception>

#include "scene/GLContext.h"

namespace kv::scene {

// glPushMatrix of the model-view stack (the current one when made) for the scope's life.
class TGLModelViewPush {
 public:
  TGLModelViewPush() : exceptions_(std::uncaught_exceptions()) { glPushMatrix(); }
  ~TGLModelViewPush() {
    // Left by a throw: the drawing may have made another stack current meanwhile.
    if (std::uncaught_exceptions() > exceptions_) glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  TGLModelViewPush(const TGLModelViewPush&) = delete;
  TGLModelViewPush& operator=(const TGLModelViewPush&) = delete;

  // Back to the matrix saved by the push, which stays saved for the next Restore and the pop.
  void Restore() {
    glPopMatrix();
    glPushMatrix();
  }

 private:
  int exceptions_;  // in flight when the push was made
};

// Tag of the TGLMatrixPush constructor that takes over a push handed over by another one.
struct TTakeOverPush {};
inline constexpr TTakeOverPush kTakeOverPush{};

// glPushMatrix of the projection or the texture stack for the scope's life. unit names the
// texture unit whose texture stack it is (GL_TEXTURE0 + i), selected for the push and the pop,
// after which unit 0 is selected again; 0 leaves the active unit as it is. The push leaves the
// stack selected, so that the caller loads its matrix there and then selects the model-view
// stack (and unit 0) again, as drawing expects; the pop selects the stack, pops it and selects
// the model-view stack again.
class TGLMatrixPush {
 public:
  explicit TGLMatrixPush(GLenum mode, GLenum unit = 0);
  // Pushes nothing: pops at the end of this scope the push of mode (and unit) that another
  // TGLMatrixPush handed over.
  TGLMatrixPush(TTakeOverPush, GLenum mode, GLenum unit = 0) : mode_(mode), unit_(unit) {}
  ~TGLMatrixPush();
  TGLMatrixPush(const TGLMatrixPush&) = delete;
  TGLMatrixPush& operator=(const TGLMatrixPush&) = delete;

  // The pop now belongs to the TGLMatrixPush that takes the push over (made with
  // kTakeOverPush, usually in the matching end of a Begin/End pair): this scope ends without
  // popping.
  void HandOver() { owned_ = false; }

 private:
  GLenum mode_;
  GLenum unit_;
  bool owned_ = true;
};

// glPushAttrib(mask) for the scope's life: the attribute groups of mask come back as they were.
// Through the GL table, as the shapes' drawing calls are.
class TGLAttribPush {
 public:
  explicit TGLAttribPush(GLbitfield mask) { GL().PushAttrib(mask); }
  ~TGLAttribPush() { GL().PopAttrib(); }
  TGLAttribPush(const TGLAttribPush&) = delete;
  TGLAttribPush& operator=(const TGLAttribPush&) = delete;
};

// glNewList(list, GL_COMPILE) for the scope's life, ended by glEndList on every way out: a list
// left open would take every GL call after it, the pops of the scopes around it included.
class TGLListCompile {
 public:
  explicit TGLListCompile(GLuint list) { glNewList(list, GL_COMPILE); }
  ~TGLListCompile() { glEndList(); }
  TGLListCompile(const TGLListCompile&) = delete;
  TGLListCompile& operator=(const TGLListCompile&) = delete;
};

// glPushName(name) for the scope's life (picking).
class TGLNamePush {
 public:
  explicit TGLNamePush(GLuint name) { glPushName(name); }
  ~TGLNamePush() { glPopName(); }
  TGLNamePush(const TGLNamePush&) = delete;
  TGLNamePush& operator=(const TGLNamePush&) = delete;
};

}  // namespace kv::scene
