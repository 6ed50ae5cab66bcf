// Colours of the scene: the four-float RGBA colour property that lights, fog, materials and
// shapes own, the material colours of one face side, and the conversion of window-system colour
// values into RGBA vectors. UI thread only, like every scene property.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>

#include "platform/Colors.h"
#include "scene/GLMisc.h"
#include "scene/VectorTypes.h"

namespace kv::scene {

struct TRenderContextInfo;

// Red, green, blue, alpha.
using TColorVector = TVector;

// What a colour's owner must implement to be told that a display list built from its
// properties is out of date (a scene object). A colour owned by one tells it so before the
// ordinary change notice.
class TGLStructureOwner {
 public:
  virtual void StructureChanged() = 0;

 protected:
  ~TGLStructureOwner() = default;
};

// The keep-defaults switch: with it on, a colour keeps a copy of its initial value and is not
// stored while it still equals it. Off in this program, and nothing turns it on: a constant.
inline constexpr bool vUseDefaultColorSets = false;

// An RGBA colour property, four floats; notifies its owner on every real change.
class TGLColor : public TGLUpdateAbleObject {
 public:
  // (0, 0, 0, 1). owner is not owned (nil allowed).
  explicit TGLColor(TPersistent* owner);
  // The colour given; changeEvent (may be empty) runs after each notice to the owner.
  TGLColor(TPersistent* owner, const TColorVector& color, TGLNotifyEvent changeEvent = nullptr);
  static std::unique_ptr<TGLColor> CreateInitialized(TPersistent* owner, const TColorVector& color,
                                                     TGLNotifyEvent changeEvent = nullptr) {
    return std::make_unique<TGLColor>(owner, color, std::move(changeEvent));
  }

  // Sets the colour without notifying (and the default copy when the switch is on).
  void Initialize(const TColorVector& color);
  const TColorVector& Color() const { return color_; }
  void SetColor(const TColorVector& color);
  void SetColorRGBA(float red, float green, float blue, float alpha);
  float Red() const { return color_.X; }
  float Green() const { return color_.Y; }
  float Blue() const { return color_.Z; }
  float Alpha() const { return color_.W; }
  void SetRed(float v) { SetComponent(0, v); }
  void SetGreen(float v) { SetComponent(1, v); }
  void SetBlue(float v) { SetComponent(2, v); }
  void SetAlpha(float v) { SetComponent(3, v); }
  // The four floats, in order, for glColor4fv, glLightfv, glFogfv and the like.
  const GLfloat* AsAddress() const { return &color_.X; }

  // From a colour: the four floats and one notice; other sources: the framework's error.
  void Assign(const TPersistent* source) override;
  // A scene-object owner first learns that its structure changed; then the owner's notice.
  void NotifyChange(TObject* sender) override;
  // "Color": the 16 bytes of red, green, blue, alpha (not written while equal to a kept
  // default). Reading fewer than 16 bytes raises the stream's error and keeps the colour.
  void DefineProperties(TFiler& filer) override;

 private:
  void SetComponent(int index, float value);
  TColorVector color_{0, 0, 0, 1};
  bool hasDefault_ = false;
  TColorVector default_{0, 0, 0, 1};
};

enum TPolygonMode : std::uint8_t { pmFill, pmLines, pmPoints };

// 0..255 as stored; GL takes at most 128, which Apply sends for anything larger.
using TShininess = std::uint8_t;

// The material colours of one face side and how its polygons are drawn.
class TGLFaceProperties : public TGLUpdateAbleObject {
 public:
  explicit TGLFaceProperties(TPersistent* owner);
  TGLFaceProperties(const TGLFaceProperties&) = delete;
  TGLFaceProperties& operator=(const TGLFaceProperties&) = delete;

  // Every colour, shininess and polygon mode, then one notice.
  void Assign(const TPersistent* source) override;

  TGLColor* Ambient() const { return ambient_.get(); }
  TGLColor* Diffuse() const { return diffuse_.get(); }
  TGLColor* Specular() const { return specular_.get(); }
  TGLColor* Emission() const { return emission_.get(); }
  // Copy the four floats of the colour given; notify.
  void SetAmbient(const TGLColor* c) { ambient_->Assign(c); }
  void SetDiffuse(const TGLColor* c) { diffuse_->Assign(c); }
  void SetSpecular(const TGLColor* c) { specular_->Assign(c); }
  void SetEmission(const TGLColor* c) { emission_->Assign(c); }
  TPolygonMode PolygonMode() const { return polygonMode_; }
  void SetPolygonMode(TPolygonMode mode);
  TShininess Shininess() const { return shininess_; }
  void SetShininess(TShininess value);

  // face: GL_FRONT or GL_BACK. The material colours and polygon mode through rci's state cache.
  void Apply(TRenderContextInfo& rci, GLenum face) const;
  // Lighting off: the diffuse colour as the current colour, and the polygon mode.
  void ApplyNoLighting(TRenderContextInfo& rci, GLenum face) const;

 private:
  // Owned, each with this object as owner.
  std::unique_ptr<TGLColor> ambient_, diffuse_, specular_, emission_;
  TPolygonMode polygonMode_ = pmFill;
  TShininess shininess_ = 0;
};

// The GL polygon mode of each TPolygonMode.
GLenum GLPolygonMode(TPolygonMode mode);

// A window-system colour as RGBA: a system colour (0xFF0000nn) through the platform's palette,
// then red from the low byte, green from the second, blue from the third, each / 255.
TColorVector ConvertWinColor(TColor color, float alpha = 1.0f);

}  // namespace kv::scene
