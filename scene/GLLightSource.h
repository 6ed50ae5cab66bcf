// A light placed in the scene tree. The scene gives each light one of its eight GL light
// numbers when the light enters the tree and sends the light's parameters before every frame
// (TGLWorld::SetupLights); a light that finds every number taken stays dark. A light draws
// nothing itself, only its children. UI thread only.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "scene/GLColor.h"
#include "scene/GLMisc.h"
#include "scene/GLWorld.h"

namespace kv {

enum TLightStyle : std::uint8_t { lsSpot, lsOmni, lsParallel };

class TGLLightSource : public TGLBaseSceneObject {
 public:
  explicit TGLLightSource(TComponent* owner);
  // Leaves its scene's light slot.
  ~TGLLightSource() override;
  TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLLightSource(owner);
  }

  // GL_LIGHT0 + the slot, 0 while the light has none.
  GLenum LightID() const { return lightID_; }

  TGLCoordinates& SpotDirection() { return spotDirection_; }
  // Copies the direction with W forced to 0; notifies.
  void SetSpotDirection(const TGLCoordinates& value);
  float SpotExponent() const { return spotExponent_; }
  void SetSpotExponent(float value);
  float SpotCutOff() const { return spotCutOff_; }
  // Degrees: accepted in [0, 90] and 180 (no spot); any other value is ignored.
  void SetSpotCutOff(float value);
  float ConstAttenuation() const { return constAttenuation_; }
  void SetConstAttenuation(float value);
  float LinearAttenuation() const { return linearAttenuation_; }
  void SetLinearAttenuation(float value);
  float QuadraticAttenuation() const { return quadraticAttenuation_; }
  void SetQuadraticAttenuation(float value);
  bool Shining() const { return shining_; }
  void SetShining(bool value);
  TLightStyle LightStyle() const { return lightStyle_; }
  void SetLightStyle(TLightStyle value);
  TGLColor& Ambient() { return ambient_; }
  TGLColor& Diffuse() { return diffuse_; }
  TGLColor& Specular() { return specular_; }
  void SetAmbient(const TGLColor& c) { ambient_.Assign(&c); }
  void SetDiffuse(const TGLColor& c) { diffuse_.Assign(&c); }
  void SetSpecular(const TGLColor& c) { specular_.Assign(&c); }

  void Assign(const TPersistent* source) override;
  GLuint GetHandle(TRenderContextInfo& rci) override { return 0; }
  bool RayCastIntersect(const TVector& rayStart, const TVector& rayVector,
                        TVector* intersectPoint = nullptr,
                        TVector* intersectNormal = nullptr) override {
    return false;
  }
  std::unique_ptr<TGLSilhouette> GenerateSilhouette(const TGLSilhouetteRequest&) override {
    return nullptr;
  }
  void DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;

 private:
  friend class TGLWorld;
  GLenum lightID_ = 0;
  TGLCoordinates spotDirection_;
  float spotExponent_ = 0;
  float spotCutOff_ = 180;
  float constAttenuation_ = 1;
  float linearAttenuation_ = 0;
  float quadraticAttenuation_ = 0;
  bool shining_ = true;
  TLightStyle lightStyle_ = lsSpot;
  TGLColor ambient_;
  TGLColor diffuse_;
  TGLColor specular_;
};

}  // namespace kv
