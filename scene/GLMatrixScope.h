// Scope objects for GL's stacks: each push is popped on every path out of its scope, a throw
// of the drawing inside included, so that a frame that fails leaves the stacks as it found
// them. Rendering thread, with the context current.
#pragma once

#include <GL/gl.h>

#include <exception>

namespace kv {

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

 private:
  int exceptions_;  // in flight when the push was made
};

// glPushName(name) for the scope's life (picking).
class TGLNamePush {
 public:
  explicit TGLNamePush(GLuint name) { glPushName(name); }
  ~TGLNamePush() { glPopName(); }
  TGLNamePush(const TGLNamePush&) = delete;
  TGLNamePush& operator=(const TGLNamePush&) = delete;
};

}  // namespace kv
