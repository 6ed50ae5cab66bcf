// The sky dome's settings and its backdrop.
#include "meshes/GLEarthSkyDome.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene/GLContext.h"
#include "scene/GLMatrixScope.h"

namespace kv::meshes {
using namespace kv::scene;

TGLEarthSkyDome::TGLEarthSkyDome(TComponent* owner)
    : TGLCameraInvariantObject(owner),
      hazeColor_(std::make_unique<TGLColor>(this, TColorVector{0.9f, 0.95f, 1, 1})),
      skyColor_(std::make_unique<TGLColor>(this, TColorVector{0.45f, 0.6f, 0.9f, 1})) {
  SetObjectStyle(ObjectStyle() | osDirectDraw);
  SetCamInvarianceMode(cimPosition);
}

TGLEarthSkyDome::~TGLEarthSkyDome() = default;

void TGLEarthSkyDome::Assign(const TPersistent* source) {
  // Settings are copied only from another sky dome that is not this one; any source still reaches
  // the camera-invariant object's Assign below.
  if (const auto* src = dynamic_cast<const TGLEarthSkyDome*>(source); src && src != this) {
    sunElevation_ = src->sunElevation_;
    turbidity_ = src->turbidity_;
    // Only the colour values are copied into this dome's own colour objects; the source's objects
    // are not shared.
    hazeColor_->Initialize(src->hazeColor_->Color());
    skyColor_->Initialize(src->skyColor_->Color());
    slices_ = src->slices_;
    stacks_ = src->stacks_;
    extendedOptions_ = src->extendedOptions_;
    StructureChanged();
  }
  TGLCameraInvariantObject::Assign(source);
}

void TGLEarthSkyDome::SetSunElevation(float value) { SetAndChange(sunElevation_, value); }
void TGLEarthSkyDome::SetTurbidity(float value) {
  // Out-of-range values are clamped to the nearer end, e.g. 0.5 becomes 1 and 200 becomes 120.
  SetAndChange(turbidity_, std::clamp(value, 1.0f, 120.0f));
}
// Fewer than 4 slices is stored as 4, e.g. SetSlices(2) keeps 4.
void TGLEarthSkyDome::SetSlices(int value) { SetAndChange(slices_, std::max(value, 4)); }
void TGLEarthSkyDome::SetStacks(int value) { SetAndChange(stacks_, std::max(value, 2)); }
void TGLEarthSkyDome::SetExtendedOptions(TEarthSkydomeOptions value) {
  SetAndChange(extendedOptions_, value);
}

void TGLEarthSkyDome::BuildList(TRenderContextInfo& rci) {
  const TGLFunctions& gl = GL();
  // Inside the view volume whatever the camera: half the far distance, or 1 without one.
  const float r = rci.rcci.farClippingDistance > 0 ? rci.rcci.farClippingDistance * 0.5f : 1.0f;
  const bool depthTest = (extendedOptions_ & esoDepthTest) != 0;
  // The current colour, enable and depth state are pushed here and restored when pushed leaves
  // scope.
  TGLAttribPush pushed(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_FOG);
  gl.Disable(GL_CULL_FACE);
  if (!depthTest) gl.Disable(GL_DEPTH_TEST);
  // Depth writes stay off even with esoDepthTest, so the dome never hides what is drawn after it.
  gl.DepthMask(GL_FALSE);
  const TColorVector haze = hazeColor_->Color(), sky = skyColor_->Color();
  const float pi = std::numbers::pi_v<float>;
  // Blends haze to sky linearly by f, with alpha forced to 1; with the default colours, f = 0.5
  // gives red 0.9 + (0.45 - 0.9) * 0.5 = 0.675.
  auto colourAt = [&](float f) {
    const TColorVector c{haze.X + (sky.X - haze.X) * f, haze.Y + (sky.Y - haze.Y) * f,
                         haze.Z + (sky.Z - haze.Z) * f, 1};
    gl.Color4fv(&c.X);
  };
  for (int j = 0; j < stacks_; ++j) {
    const float f0 = static_cast<float>(j) / static_cast<float>(stacks_);
    const float f1 = static_cast<float>(j + 1) / static_cast<float>(stacks_);
    // Stack j spans elevations f0·π/2 to f1·π/2; with 48 stacks, stack 0 runs from 0 to 1.875
    // degrees.
    const float e0 = f0 * pi * 0.5f, e1 = f1 * pi * 0.5f;
    gl.Begin(GL_QUAD_STRIP);
    for (int i = 0; i <= slices_; ++i) {
      // i runs to slices inclusive, and i % slices gives the last pair the first angle, which
      // closes the strip exactly.
      const float a = 2 * pi * static_cast<float>(i % slices_) / static_cast<float>(slices_);
      const float c = std::cos(a), s = std::sin(a);
      // The upper ring vertex comes first, then the lower one, so each pair of steps forms one
      // quad of the strip.
      colourAt(f1);
      // Elevation sets z = r·sin(e), so the zenith lies on local +z and the horizon ring lies in
      // the xy plane.
      gl.Vertex3f(r * std::cos(e1) * c, r * std::cos(e1) * s, r * std::sin(e1));
      colourAt(f0);
      gl.Vertex3f(r * std::cos(e0) * c, r * std::cos(e0) * s, r * std::sin(e0));
    }
    gl.End();
  }
}

}  // namespace kv::meshes
