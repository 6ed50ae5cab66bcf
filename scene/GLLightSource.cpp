// Lights of the scene tree: properties and their notices, their slot in the scene, and what
// they send to GL before each frame.
#include "scene/GLLightSource.h"

namespace kv::scene {

// Defaults: a spot light pointing down negative Z as a vector (W 0) with a 180-degree cut-off, so
// there is no cone yet; black ambient and specular, white diffuse.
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

// Takes one of the scene's light numbers, which LightID then names in SendToGL.
void TGLLightSource::EnteredScene() { Scene()->AddLight(this); }

// Frees the number so another light can take it.
void TGLLightSource::LeavingScene() { Scene()->RemoveLight(this); }

void TGLLightSource::SendToGL() {
  const GLenum id = LightID();
  LocalMatrix();
  TVector position;
  if (lightStyle_ == lsParallel) {
    glMultMatrixf(&AbsoluteMatrixAsAddress()->operator[](0).X);
    position = spotDirection_.AsVector();
    position.W = 0;  // a directional light
  } else {
    // With no parent, the position is taken in whatever matrix is already current.
    if (Parent()) glMultMatrixf(&Parent()->AbsoluteMatrixAsAddress()->operator[](0).X);
    position = Position().AsVector();
    position.W = 1;
  }
  glLightfv(id, GL_POSITION, &position.X);
  glLightfv(id, GL_AMBIENT, ambient_.AsAddress());
  glLightfv(id, GL_DIFFUSE, diffuse_.AsAddress());
  glLightfv(id, GL_SPECULAR, specular_.AsAddress());
  // Only a spot light gets its direction and exponent, and only while its cut-off is not 180.
  if (lightStyle_ == lsSpot) {
    if (spotCutOff_ != 180) {
      glLightfv(id, GL_SPOT_DIRECTION, &spotDirection_.AsAddress()->X);
      glLightf(id, GL_SPOT_EXPONENT, spotExponent_);
    }
    glLightf(id, GL_SPOT_CUTOFF, spotCutOff_);
  } else {
    // Every other style sends 180, so a light that was a spot loses its cone in GL.
    glLightf(id, GL_SPOT_CUTOFF, 180);
  }
  glLightf(id, GL_CONSTANT_ATTENUATION, constAttenuation_);
  glLightf(id, GL_LINEAR_ATTENUATION, linearAttenuation_);
  glLightf(id, GL_QUADRATIC_ATTENUATION, quadraticAttenuation_);
}

// One notice is sent even when the direction is unchanged.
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
  // Values out of range are dropped without a notice: 120 leaves the old cut-off, while 45 and 180
  // are taken.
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

// Fields are copied directly, without setters or notices, and colours go through Initialize; the
// base class then copies the rest. A source that is not a light goes only to the base class.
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

// renderSelf is ignored: a light has nothing to draw, only its children, and only when there is at
// least one.
void TGLLightSource::DoRender(TRenderContextInfo& rci, bool /*renderSelf*/, bool renderChildren) {
  if (renderChildren && Count() > 0) RenderChildren(0, Count() - 1, rci);
}

}  // namespace kv::scene
