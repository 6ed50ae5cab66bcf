// The sky dome of the earth: a backdrop centred on the eye whose colours run from the haze at
// the horizon to the sky at the zenith (local +z). It keeps the sun's elevation and the
// turbidity for the scene's settings; the arm scene keeps it invisible. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/GLColor.h"
#include "scene/GLObjects.h"

namespace kv::meshes {

enum TEarthSkydomeOption : std::uint8_t {
  esoFadeStarsWithSun = 1,
  esoRotateOnTwelveHours = 2,
  esoDepthTest = 4,  // the dome is depth-tested like other objects instead of lying behind all
};
using TEarthSkydomeOptions = std::uint8_t;

class TGLEarthSkyDome : public scene::TGLCameraInvariantObject {
 public:
  // Direct draw, placed at the camera (camera invariance cimPosition).
  explicit TGLEarthSkyDome(TComponent* owner);
  ~TGLEarthSkyDome() override;
  scene::TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLEarthSkyDome(owner);
  }
  // From another sky dome: every setting below, then the camera-invariant object's copy.
  void Assign(const TPersistent* source) override;

  // Degrees above the horizon (75).
  float SunElevation() const { return sunElevation_; }
  void SetSunElevation(float value);
  // Haziness of the air, 1..120 (15); a value outside is brought to the nearer end.
  float Turbidity() const { return turbidity_; }
  void SetTurbidity(float value);
  // Owned colours at the horizon and at the zenith; their changes are structure changes.
  scene::TGLColor* HazeColor() const { return hazeColor_.get(); }  // (0.9, 0.95, 1, 1)
  scene::TGLColor* SkyColor() const { return skyColor_.get(); }    // (0.45, 0.6, 0.9, 1)
  // Segments around (24, at least 4) and from the horizon up (48, at least 2).
  int Slices() const { return slices_; }
  void SetSlices(int value);
  int Stacks() const { return stacks_; }
  void SetStacks(int value);
  TEarthSkydomeOptions ExtendedOptions() const { return extendedOptions_; }
  void SetExtendedOptions(TEarthSkydomeOptions value);

  // The dome from horizon to zenith in its colours, lit by nothing and behind everything.
  void BuildList(scene::TRenderContextInfo& rci) override;

 private:
  float sunElevation_ = 75;
  float turbidity_ = 15;
  std::unique_ptr<scene::TGLColor> hazeColor_, skyColor_;
  int slices_ = 24;
  int stacks_ = 48;
  TEarthSkydomeOptions extendedOptions_ = 0;
};

}  // namespace kv::meshes
