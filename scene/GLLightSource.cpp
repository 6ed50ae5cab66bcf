// Lights of the scene tree: properties and their notices; the scene sends them to GL.
#include "scene/GLLightSource.h"

namespace kv {

TGLLightSource::TGLLightSource(TComponent* owner)
    : TGLBaseSceneObject(owner),
      spotDirection_(this, {0, 0, -1, 0}, csVector),
      ambient_(this, {0, 0, 0, 1}),
      diffuse_(this, {1, 1, 1, 1}),
      specular_(this, {0, 0, 0, 1}) {}

TGLLightSource::~TGLLightSource() {
  // The base destructor leaves the tree when this is no longer a light: free the slot now.
  if (Scene()) Scene()->RemoveLight(this);
}

void TGLLightSource::SetSpotDirection(const TGLCoordinates& value) {
  TVector v = value.AsVector();
  v.W = 0;
  spotDirection_.SetVectorSilently(v);
  NotifyChange(this);
}

void TGLLightSource::SetSpotExponent(float value) {
  if (spotExponent_ == value) return;
  spotExponent_ = value;
  NotifyChange(this);
}

void TGLLightSource::SetSpotCutOff(float value) {
  if (spotCutOff_ == value) return;
  if (!((value >= 0 && value <= 90) || value == 180)) return;
  spotCutOff_ = value;
  NotifyChange(this);
}

void TGLLightSource::SetConstAttenuation(float value) {
  if (constAttenuation_ == value) return;
  constAttenuation_ = value;
  NotifyChange(this);
}

void TGLLightSource::SetLinearAttenuation(float value) {
  if (linearAttenuation_ == value) return;
  linearAttenuation_ = value;
  NotifyChange(this);
}

void TGLLightSource::SetQuadraticAttenuation(float value) {
  if (quadraticAttenuation_ == value) return;
  quadraticAttenuation_ = value;
  NotifyChange(this);
}

void TGLLightSource::SetShining(bool value) {
  if (shining_ == value) return;
  shining_ = value;
  NotifyChange(this);
}

void TGLLightSource::SetLightStyle(TLightStyle value) {
  if (lightStyle_ == value) return;
  lightStyle_ = value;
  NotifyChange(this);
}

void TGLLightSource::Assign(const TPersistent* source) {
  if (const auto* light = dynamic_cast<const TGLLightSource*>(source)) {
    spotDirection_.SetVectorSilently(light->spotDirection_.AsVector());
    spotExponent_ = light->spotExponent_;
    spotCutOff_ = light->spotCutOff_;
    constAttenuation_ = light->constAttenuation_;
    linearAttenuation_ = light->linearAttenuation_;
    quadraticAttenuation_ = light->quadraticAttenuation_;
    shining_ = light->shining_;
    lightStyle_ = light->lightStyle_;
    ambient_.Initialize(light->ambient_.Color());
    diffuse_.Initialize(light->diffuse_.Color());
    specular_.Initialize(light->specular_.Color());
  }
  TGLBaseSceneObject::Assign(source);
}

void TGLLightSource::DoRender(TRenderContextInfo& rci, bool /*renderSelf*/, bool renderChildren) {
  if (renderChildren && Count() > 0) RenderChildren(0, Count() - 1, rci);
}

}  // namespace kv
