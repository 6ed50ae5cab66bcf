// A light placed in the scene tree. A light takes one of its scene's eight GL light numbers
// when it enters the scene and frees it when it leaves; before every frame the scene has it
// send its parameters (TGLWorld::SetupLights). A light that finds every number taken stays
// dark. A light draws nothing itself, only its children. UI thread only.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "scene/GLColor.h"
#include "scene/GLMisc.h"
#include "scene/GLWorld.h"

namespace kv::scene {

enum TLightStyle : std::uint8_t { lsSpot, lsOmni, lsParallel };

class TGLLightSource : public TGLBaseSceneObject, public TGLWorldLight {
 public:
  explicit TGLLightSource(TComponent* owner);
  // Leaves its scene's light slot.
  ~TGLLightSource() override;
  TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLLightSource(owner);
  }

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
  bool Shining() const override { return shining_; }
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
  // Not parallel: the parent's frame and the position (W = 1); parallel: its own frame and the
  // spot direction (W = 0, a directional light). Then colours, spot and attenuation.
  void SendToGL() override;
  TGLBaseSceneObject& LightObject() override { return *this; }

 protected:
  void EnteredScene() override;
  void LeavingScene() override;

 private:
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

}  // namespace kv::scene
