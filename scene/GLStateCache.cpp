// Redundant GL state calls skipped by comparing with what was last sent.
#include "scene/GLStateCache.h"

#include <cstring>

#include "scene/GLContext.h"
#include "scene/SceneBase.h"

namespace kv::scene {

// Indexed by TGLState, so this order must match the enum's.
const GLenum cGLStateToGLEnum[kGLStateCount] = {
    GL_ALPHA_TEST,   GL_AUTO_NORMAL,  GL_BLEND,          GL_COLOR_MATERIAL,
    GL_CULL_FACE,    GL_DEPTH_TEST,   GL_DITHER,         GL_FOG,
    GL_LIGHTING,     GL_LINE_SMOOTH,  GL_LINE_STIPPLE,   0x0BF1,
    GL_NORMALIZE,    GL_POINT_SMOOTH, GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE,
    GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_TEXTURE_1D,     GL_TEXTURE_2D,
    0x8513,          0x84F5,
};

namespace {

// Alpha is ignored here; only the diffuse colour compares it.
bool SameRGB(const TVector& a, const TVector& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }
bool SameRGBA(const TVector& a, const TVector& b) { return SameRGB(a, b) && a.W == b.W; }

}  // namespace

void TGLStateCache::Enable(TGLState state) {
  // Each state is one bit of states_, so the state's index must be below the bit width.
  if (IsEnabled(state)) return;
  states_ |= 1u << state;
  GL().Enable(cGLStateToGLEnum[state]);
}

void TGLStateCache::Disable(TGLState state) {
  if (!IsEnabled(state)) return;
  states_ &= ~(1u << state);
  GL().Disable(cGLStateToGLEnum[state]);
}

void TGLStateCache::SetPolygonMode(GLenum face, GLenum mode) {
  if (face == GL_FRONT_AND_BACK) {
    // Both faces are skipped only when both cached modes equal mode. With front FILL and back
    // LINE, setting both to FILL still sends the call.
    if (polygonMode_[0] == mode && polygonMode_[1] == mode) return;
    polygonMode_[0] = polygonMode_[1] = mode;
  } else {
    GLenum& cached = polygonMode_[FaceIndex(face)];
    if (cached == mode) return;
    cached = mode;
  }
  GL().PolygonMode(face, mode);
}

// Zero matches no polygon mode, so the next SetPolygonMode for each face always sends.
void TGLStateCache::ResetGLPolygonMode() { polygonMode_[0] = polygonMode_[1] = 0; }

void TGLStateCache::SetGLMaterialColors(GLenum face, const TVector& emission,
                                        const TVector& ambient, const TVector& diffuse,
                                        const TVector& specular, int shininess) {
  const int i = FaceIndex(face);
  TFaceColors& c = colors_[i];
  if (shininess_[i] != shininess) {
    shininess_[i] = shininess;
    GL().Materiali(face, GL_SHININESS, shininess);
  }
  if (!SameRGB(c.emission, emission)) {
    c.emission = emission;
    GL().Materialfv(face, GL_EMISSION, &emission.X);
  }
  if (!SameRGB(c.ambient, ambient)) {
    c.ambient = ambient;
    GL().Materialfv(face, GL_AMBIENT, &ambient.X);
  }
  if (!SameRGBA(c.diffuse, diffuse)) {
    c.diffuse = diffuse;
    GL().Materialfv(face, GL_DIFFUSE, &diffuse.X);
  }
  if (!SameRGB(c.specular, specular)) {
    c.specular = specular;
    GL().Materialfv(face, GL_SPECULAR, &specular.X);
  }
}

void TGLStateCache::SetGLMaterialAlphaChannel(GLenum face, float alpha) {
  // Only the alpha is compared; the cached RGB is sent with the new alpha.
  TVector& diffuse = colors_[FaceIndex(face)].diffuse;
  if (diffuse.W == alpha) return;
  diffuse.W = alpha;
  GL().Materialfv(face, GL_DIFFUSE, &diffuse.X);
}

void TGLStateCache::ResetGLMaterialColors() {
  static const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  static const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  static const GLfloat black[4] = {0, 0, 0, 1};
  GL().Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  GL().Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  GL().Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  GL().Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  GL().Materiali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
  // 0x7F7F7F7F is a float of about 3.4e38: no colour anyone sends equals it.
  std::memset(colors_, 0x7F, sizeof colors_);
  // The shininess cache matches the 0 just sent.
  shininess_[0] = shininess_[1] = 0;
}

void TGLStateCache::SetGLCurrentTexture(int unit, GLenum target, GLuint handle) {
  // Units outside the cache always bind, with nothing recorded.
  if (unit < 0 || unit >= kTextureUnits) {
    GL().BindTexture(target, handle);
    return;
  }
  // The comparison is in 64 bits so the reset value -1 never equals any GLuint handle.
  if (textureHandle_[unit] == static_cast<std::int64_t>(handle)) return;
  textureHandle_[unit] = handle;
  GL().BindTexture(target, handle);
}

void TGLStateCache::ResetGLCurrentTexture() {
  for (std::int64_t& h : textureHandle_) h = -1;
}

void TGLStateCache::SetGLTextureMatrix(const TMatrix& matrix) {
  // The matrix is always sent, never compared. Clearing the flag makes the next
  // ResetGLTextureMatrix load identity, and the matrix mode is returned to modelview.
  textureMatrixIsIdentity_ = false;
  GL().MatrixMode(GL_TEXTURE);
  GL().LoadMatrixf(&matrix[0].X);
  GL().MatrixMode(GL_MODELVIEW);
}

void TGLStateCache::ResetGLTextureMatrix() {
  if (textureMatrixIsIdentity_) return;
  GL().MatrixMode(GL_TEXTURE);
  GL().LoadIdentity();
  GL().MatrixMode(GL_MODELVIEW);
  textureMatrixIsIdentity_ = true;
}

void TGLStateCache::InvertGLFrontFace() {
  // The winding toggles, so two inversions give back the starting winding.
  frontFaceCCW_ = !frontFaceCCW_;
  GL().FrontFace(frontFaceCCW_ ? GL_CCW : GL_CW);
}

void TGLStateCache::ResetGLFrontFace() {
  GL().FrontFace(baseFrontFaceCCW_ ? GL_CCW : GL_CW);
  frontFaceCCW_ = baseFrontFaceCCW_;
}

// The enable bits and the texture matrix are not touched here.
void TGLStateCache::ResetAll() {
  ResetGLPolygonMode();
  ResetGLMaterialColors();
  ResetGLCurrentTexture();
  ResetGLFrontFace();
}

}  // namespace kv::scene
