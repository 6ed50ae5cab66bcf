// The mirror's shape and its reflection of the scene.
#include "meshes/GLMirror.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene/GLContext.h"
#include "scene/GLFunctions.h"
#include "scene/GLMatrixScope.h"
#include "scene/GLStateCache.h"
#include "scene/GLWorldBuffer.h"
#include "scene/XOpenGL.h"

namespace kv::meshes {
using namespace kv::scene;

// The extra style flags ask for direct drawing and for a reset of the state cache after this
// object, which RenderReflection needs because it turns the front-face winding for the objects it
// reflects.
TGLMirror::TGLMirror(TComponent* owner) : TGLCustomSceneObject(owner) {
  SetObjectStyle(ObjectStyle() | osDirectDraw | osResetsStateCache);
}

TGLMirror::~TGLMirror() {
  // A mirror that is freed while it still holds a reflected object drops its free-notification
  // link to that object.
  if (mirrorObject_) RemoveFreeNotification(mirrorObject_);
}

void TGLMirror::Assign(const TPersistent* source) {
  // Copying a mirror onto itself skips the property copy but still calls the base class Assign.
  if (const auto* src = dynamic_cast<const TGLMirror*>(source); src && src != this) {
    // The setter is used instead of copying the pointer, so that the free-notification link moves
    // from the old object to the new one.
    SetMirrorObject(src->mirrorObject_);
    mirrorOptions_ = src->mirrorOptions_;
    shape_ = src->shape_;
    width_ = src->width_;
    height_ = src->height_;
    radius_ = src->radius_;
    slices_ = src->slices_;
    StructureChanged();
  }
  TGLCustomSceneObject::Assign(source);
}

void TGLMirror::SetMirrorObject(TGLBaseSceneObject* value) {
  // Setting the same object again changes no link and causes no structure change.
  if (value == mirrorObject_) return;
  if (mirrorObject_) RemoveFreeNotification(mirrorObject_);
  mirrorObject_ = value;
  if (mirrorObject_) FreeNotification(mirrorObject_);
  StructureChanged();
}

void TGLMirror::Notification(TComponent* component, TOperation operation) {
  // Once the reflected object is freed, the mirror reflects the whole scene. The structure change
  // is skipped while the mirror is itself being destroyed.
  if (operation == TOperation::Remove && component == mirrorObject_) {
    mirrorObject_ = nullptr;
    if (!Destroying()) StructureChanged();
  }
  TGLCustomSceneObject::Notification(component, operation);
}

void TGLMirror::SetMirrorOptions(TMirrorOptions value) { SetAndChange(mirrorOptions_, value); }
void TGLMirror::SetShape(TMirrorShapes value) { SetAndChange(shape_, value); }
void TGLMirror::SetWidth(float value) { SetAndChange(width_, value); }
void TGLMirror::SetHeight(float value) { SetAndChange(height_, value); }
void TGLMirror::SetRadius(float value) { SetAndChange(radius_, value); }
// A disc needs at least one triangle in its fan, so SetSlices(1) stores 3.
void TGLMirror::SetSlices(int value) { SetAndChange(slices_, std::max(value, 3)); }

TVector TGLMirror::AxisAlignedDimensionsUnscaled() const {
  if (shape_ == msDisk) {
    const float r = std::fabs(radius_);
    return {r, r, 0, 0};
  }
  return {std::fabs(width_) * 0.5f, std::fabs(height_) * 0.5f, 0, 0};
}

void TGLMirror::BuildList(TRenderContextInfo&) {
  const TGLFunctions& gl = GL();
  gl.Normal3f(0, 0, 1);
  if (shape_ == msDisk) {
    gl.Begin(GL_TRIANGLE_FAN);
    xglTexCoord2f(0.5f, 0.5f);
    gl.Vertex3f(0, 0, 0);
    // With the default 16 slices, step is pi/8.
    const float step = 2 * std::numbers::pi_v<float> / static_cast<float>(slices_);
    for (int i = 0; i <= slices_; ++i) {
      // The last vertex, i == slices_, takes angle 0 again through the modulo, so the fan closes
      // on exactly the first rim vertex. For example, i = 16 with 16 slices gives a = 0.
      const float a = step * static_cast<float>(i % slices_);
      const float c = std::cos(a), s = std::sin(a);
      // The texture maps the disc onto the circle inscribed in the unit square, so the centre is
      // (0.5, 0.5) and the rim touches the square's edges.
      xglTexCoord2f(0.5f + 0.5f * c, 0.5f + 0.5f * s);
      gl.Vertex3f(radius_ * c, radius_ * s, 0);
    }
    gl.End();
  } else {
    const float hw = width_ * 0.5f, hh = height_ * 0.5f;
    gl.Begin(GL_QUADS);
    xglTexCoord2f(0, 0);
    gl.Vertex3f(-hw, -hh, 0);
    xglTexCoord2f(1, 0);
    gl.Vertex3f(hw, -hh, 0);
    xglTexCoord2f(1, 1);
    gl.Vertex3f(hw, hh, 0);
    xglTexCoord2f(0, 1);
    gl.Vertex3f(-hw, hh, 0);
    gl.End();
  }
}

void TGLMirror::DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) {
  // Reflected in itself: the mirror lies in its own plane and adds nothing.
  if (rendering_) return;
  // The reflection is drawn only in a real drawing pass that has a buffer and a scene, because it
  // reads the buffer's view matrix and the scene's objects. It is not drawn while a display list
  // is compiling or while materials are ignored.
  if (renderSelf && rci.drawState == dsRendering && !rci.amalgamating && !rci.ignoreMaterials &&
      rci.buffer && Scene())
    RenderReflection(rci);
  TGLCustomSceneObject::DoRender(rci, renderSelf, renderChildren);
}

void TGLMirror::RenderReflection(TRenderContextInfo& rci) {
  const bool useStencil = (mirrorOptions_ & moUseStencil) != 0;
  // A reflection that cannot be kept to the mirror's area would cover the view: without a
  // stencil buffer the mirror is only its shape.
  TGLContext* rc = rci.buffer->RenderingContext();
  // This returns before any GL state has changed, so nothing has to be put back.
  if (useStencil && (!rc || rc->StencilBits() <= 0)) return;

  // Every state changed here is put back by hand rather than by an attribute stack, so that
  // the state cache stays true to GL.
  GLboolean depthWrite = GL_TRUE;
  GLint depthFunc = GL_LESS;
  // The depth write mask and the depth function are read so that the opaque pass and restore can
  // put them back.
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  if (useStencil) {
    rci.GLStates->Enable(stStencilTest);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    // First stencil pass: colour and depth writes are off, and every fragment of the mirror's
    // shape writes 1. After that, drawing passes only where the stencil is 1.
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    BuildList(rci);
    glStencilFunc(GL_EQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  }
  if (mirrorOptions_ & moOpaque) {
    // The mirror's area goes to the far depth, so that what is reflected behind it shows.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_ALWAYS);
    // With the depth range squeezed to (1, 1) and the depth function set to GL_ALWAYS, every
    // fragment of the mirror writes the far depth, whatever its real depth.
    glDepthRange(1, 1);
    BuildList(rci);
    glDepthRange(0, 1);
    glDepthFunc(static_cast<GLenum>(depthFunc));
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Depth writes stay on for the reflected objects. The saved mask comes back only in restore.
  glDepthMask(GL_TRUE);

  GLint maxLights = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
  TGLWorld* scene = Scene();
  const TMatrix view = rci.buffer->ModelViewMatrix();
  TMatrix* const stack = rci.modelViewMatrix;
  // The saved stack matrix is used only when the context has a stack, so its fallback value is
  // never written back.
  const TMatrix savedStack = stack ? *stack : view;
  glMatrixMode(GL_MODELVIEW);
  // Popped on every way out, after the state below is given back.
  TGLModelViewPush reflectedView;
  glLoadMatrixf(&view[0].X);
  glMultMatrixf(&(*AbsoluteMatrixAsAddress())[0].X);
  const bool clip = (mirrorOptions_ & moMirrorPlaneClip) != 0;
  if (clip) {
    // What is reflected lies on the mirror's back side (local z <= 0).
    const GLdouble plane[4] = {0, 0, -1, 0};
    // glClipPlane takes the modelview that is current when it is called. Calling it before
    // glScalef puts the plane in the mirror's own unflipped frame.
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
  }
  glScalef(1, 1, -1);
  // The result is view times mirror times a flip of z times the inverse of the mirror. A point is
  // taken into the mirror's frame, flipped across z = 0 and brought back.
  glMultMatrixf(&(*InvAbsoluteMatrixAsAddress())[0].X);
  TMatrix reflected;
  // The reflected matrix is read back so that objects which use the context's matrix stack see the
  // same reflection.
  glGetFloatv(GL_MODELVIEW_MATRIX, &reflected[0].X);
  // GL transforms light positions by the modelview that is current when they are set, so the
  // lights are set up again here to be reflected as well.
  scene->SetupLights(maxLights);
  if (stack) *stack = reflected;
  // The reflection turns the winding, also for the objects inside it that reset the cache.
  TGLStateCache& states = *rci.GLStates;
  const bool frontFaceCCW = states.FrontFaceCCW();
  states.InvertBaseFrontFace();
  states.InvertGLFrontFace();
  rendering_ = true;
  auto restore = [&] {
    rendering_ = false;
    states.InvertBaseFrontFace();
    // Objects that reset the cache may have changed the GL winding already, so the GL winding is
    // turned back only when it differs from the saved one.
    if (states.FrontFaceCCW() != frontFaceCCW) states.InvertGLFrontFace();
    if (stack) *stack = savedStack;
    if (clip) glDisable(GL_CLIP_PLANE0);
    // restore runs before reflectedView is popped, so the lights are set up again under the plain
    // view.
    glLoadMatrixf(&view[0].X);
    scene->SetupLights(maxLights);
    if (useStencil) rci.GLStates->Disable(stStencilTest);
    glDepthMask(depthWrite);
  };
  try {
    if (mirrorObject_) {
      if (mirrorObject_->Visible()) {
        TGLModelViewPush parentFrame;
        if (TGLBaseSceneObject* parent = mirrorObject_->Parent())
          glMultMatrixf(&(*parent->AbsoluteMatrixAsAddress())[0].X);
        mirrorObject_->Render(rci);
      }
    } else {
      TGLBaseSceneObject& root = scene->Objects();
      // Only the root's direct children are walked, and this mirror is skipped among them. A
      // mirror deeper in the tree stops itself through rendering_.
      for (int i = 0; i < root.Count(); ++i) {
        TGLBaseSceneObject* object = root.Children(i);
        if (object != this && object->Visible()) object->Render(rci);
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace kv::meshes
