// The GL state cache: sits in front of the state calls of the fixed-function pipeline and skips
// a call whose value GL already has. One per rendering context (the scene buffer's); it only
// knows what went through it, so the buffer resets it when GL may have changed behind its back.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "scene/VectorTypes.h"

namespace kv::scene {

// Index into the table of capabilities that Enable and Disable switch.
enum TGLState : std::uint8_t {
  stAlphaTest,
  stAutoNormal,
  stBlend,
  stColorMaterial,
  stCullFace,
  stDepthTest,
  stDither,
  stFog,
  stLighting,
  stLineSmooth,
  stLineStipple,
  stLogicOp,
  stNormalize,
  stPointSmooth,
  stPolygonSmooth,
  stPolygonStipple,
  stScissorTest,
  stStencilTest,
  stTexture1D,
  stTexture2D,
  stTextureCubeMap,
  stTextureRect,
};
inline constexpr int kGLStateCount = 22;
// The GL capability of each state, in TGLState order.
extern const GLenum cGLStateToGLEnum[kGLStateCount];

class TGLStateCache {
 public:
  // Cached texture bindings exist for units 0..7; other units are not cached.
  static constexpr int kTextureUnits = 8;

  TGLStateCache() = default;

  bool IsEnabled(TGLState state) const { return (states_ >> state) & 1u; }
  void Enable(TGLState state);
  void Disable(TGLState state);

  // face: GL_FRONT, GL_BACK or GL_FRONT_AND_BACK.
  void SetPolygonMode(GLenum face, GLenum mode);
  void ResetGLPolygonMode();
  // face: GL_FRONT or GL_BACK. Emission, ambient and specular are compared without alpha.
  void SetGLMaterialColors(GLenum face, const TVector& emission, const TVector& ambient,
                           const TVector& diffuse, const TVector& specular, int shininess);
  void SetGLMaterialAlphaChannel(GLenum face, float alpha);
  // Sends GL's initial material to both faces, then forgets the cached colours.
  void ResetGLMaterialColors();
  // The caller has selected texture unit `unit` (0..7) already.
  void SetGLCurrentTexture(int unit, GLenum target, GLuint handle);
  void ResetGLCurrentTexture();
  void SetGLTextureMatrix(const TMatrix& matrix);
  void ResetGLTextureMatrix();
  void InvertGLFrontFace();
  // Back to the base winding: counter-clockwise, unless InvertBaseFrontFace turned it.
  void ResetGLFrontFace();
  bool FrontFaceCCW() const { return frontFaceCCW_; }
  // Turns the winding that ResetGLFrontFace returns to (not the current one). A reflection
  // turns it while it is drawn, so that objects resetting the cache inside it keep its winding.
  void InvertBaseFrontFace() { baseFrontFaceCCW_ = !baseFrontFaceCCW_; }
  // Polygon modes, materials, textures and winding; the enabled states stay as they are.
  void ResetAll();

 private:
  struct TFaceColors {
    TVector emission, ambient, diffuse, specular;
  };
  static int FaceIndex(GLenum face) { return face == GL_BACK ? 1 : 0; }

  TFaceColors colors_[2] = {};
  int shininess_[2] = {0, 0};
  // One bit per TGLState. GL starts with dithering on, so the cache does too.
  std::uint32_t states_ = 1u << stDither;
  std::int64_t textureHandle_[kTextureUnits] = {0, 0, 0, 0, 0, 0, 0, 0};  // -1: not known
  GLenum polygonMode_[2] = {0, 0};                                        // 0: not known
  bool frontFaceCCW_ = true;
  bool baseFrontFaceCCW_ = true;
  bool textureMatrixIsIdentity_ = true;
};

}  // namespace kv::scene
