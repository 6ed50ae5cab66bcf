// The mirror: a flat rectangle or disc in the plane z = 0 of its own frame, drawn in its
// material (translucent in the arm scene), which shows the scene reflected in its plane where
// the buffer has a stencil. UI thread only.
#pragma once

#include <cstdint>

#include "scene/GLObjects.h"

namespace kv::meshes {

enum TMirrorOption : std::uint8_t {
  moUseStencil = 1,       // the reflection is drawn only where the mirror shows
  moOpaque = 2,           // the mirror's area is cleared to the far depth before the reflection
  moMirrorPlaneClip = 4,  // what lies behind the mirror is not reflected
};
using TMirrorOptions = std::uint8_t;

enum TMirrorShapes : std::uint8_t { msRect, msDisk };

class TGLMirror : public scene::TGLCustomSceneObject {
 public:
  // Direct draw; the state cache is reset after it (the reflection turns the winding).
  explicit TGLMirror(TComponent* owner);
  ~TGLMirror() override;
  scene::TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLMirror(owner);
  }
  // From another mirror: every property below, then the custom object's copy.
  void Assign(const TPersistent* source) override;

  // The only object reflected (with its children); none: every object of the scene but the
  // mirror. Not owned; free-notified.
  scene::TGLBaseSceneObject* MirrorObject() const { return mirrorObject_; }
  void SetMirrorObject(scene::TGLBaseSceneObject* value);
  TMirrorOptions MirrorOptions() const { return mirrorOptions_; }
  void SetMirrorOptions(TMirrorOptions value);
  TMirrorShapes Shape() const { return shape_; }
  void SetShape(TMirrorShapes value);
  // The rectangle (1 by 1) and the disc (radius 1, 16 slices, at least 3).
  float Width() const { return width_; }
  void SetWidth(float value);
  float Height() const { return height_; }
  void SetHeight(float value);
  float Radius() const { return radius_; }
  void SetRadius(float value);
  int Slices() const { return slices_; }
  void SetSlices(int value);

  // Rectangle (|Width|/2, |Height|/2, 0); disc (|Radius|, |Radius|, 0).
  scene::TVector AxisAlignedDimensionsUnscaled() const override;
  // The shape, normal +z.
  void BuildList(scene::TRenderContextInfo& rci) override;
  // While rendering (not picking, not inside a compiled list, not reflected in itself): the
  // reflection, then the shape in its material.
  void DoRender(scene::TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void RenderReflection(scene::TRenderContextInfo& rci);

  scene::TGLBaseSceneObject* mirrorObject_ = nullptr;
  TMirrorOptions mirrorOptions_ = moUseStencil | moOpaque | moMirrorPlaneClip;
  TMirrorShapes shape_ = msRect;
  float width_ = 1, height_ = 1, radius_ = 1;
  int slices_ = 16;
  bool rendering_ = false;  // guards against the mirror reflecting itself
};

}  // namespace kv::meshes
