// The push of the projection and texture stacks, which selects its stack and texture unit.
#include "scene/GLMatrixScope.h"

#include "scene/GLContext.h"

namespace kv::scene {

TGLMatrixPush::TGLMatrixPush(GLenum mode, GLenum unit) : mode_(mode), unit_(unit) {
  if (unit_ != 0) ActiveTexture(unit_);
  GL().MatrixMode(mode_);
  glPushMatrix();
}

TGLMatrixPush::~TGLMatrixPush() {
  if (!owned_) return;
  if (unit_ != 0) ActiveTexture(unit_);
  GL().MatrixMode(mode_);
  glPopMatrix();
  GL().MatrixMode(GL_MODELVIEW);
  if (unit_ != 0) ActiveTexture(GL_TEXTURE0);
}

}  // namespace kv::scene
