// The render target of a viewer: its rendering context, camera, viewport, background, GL
// switches, fog, matrices and frame timing. A buffer creates its context, sets the GL state up
// and drives one frame: projection and camera, lights, fog, then the scene's render of its
// object tree. TGLNonVisualViewer and TGLMemoryViewer own a buffer off screen; the on-screen
// owner is the viewer widget of scene/qt. UI thread only: a frame and the notices that start
// one run on the thread that renders.
#pragma once

#include <GL/gl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Colors.h"
#include "platform/Component.h"
#include "scene/GLCamera.h"
#include "scene/GLColor.h"
#include "scene/GLMisc.h"
#include "scene/GLStateCache.h"
#include "scene/GLWorld.h"
#include "scene/PersistentClasses.h"
#include "scene/RenderContextInfo.h"
#include "scene/VectorTypes.h"

namespace kv::scene {

class TGLContext;
class TGLContextManager;
class TGLTexture;
class TGLWorldBuffer;

enum TGLAntiAliasing : std::uint8_t { aaDefault, aaNone, aa2x, aa2xHQ, aa4x, aa4xHQ };
enum TGLDepthPrecision : std::uint8_t { dpDefault, dp16bits, dp24bits, dp32bits };
enum TGLColorDepth : std::uint8_t {
  cdDefault,
  cd8bits,
  cd16bits,
  cd24bits,
  cdFloat64bits,
  cdFloat128bits
};
enum TGLShadeModel : std::uint8_t { smDefault, smSmooth, smFlat };

// Context options, one bit each (stored in two bytes).
enum TContextOption : std::uint8_t {
  roDoubleBuffer,
  roStencilBuffer,
  roRenderToWindow,
  roTwoSideLighting,
  roStereo,
  roDestinationAlpha,
  roNoColorBuffer,
  roNoColorBufferClear,
  roNoSwapBuffers,
};
using TContextOptions = std::uint16_t;
constexpr TContextOptions ContextOption(TContextOption o) { return TContextOptions(1u << o); }
constexpr bool HasOption(TContextOptions set, TContextOption o) { return (set >> o) & 1u; }

// Colour bits by TGLColorDepth and depth bits by TGLDepthPrecision.
// The GL limits QueryLimit reads, in its order: 0 .. 26.
enum TGLLimitKind : int {
  lkMaxLights,
  lkMaxAttribStackDepth,
  lkMaxClipPlanes,
  lkMaxModelViewStackDepth,
  lkMaxNameStackDepth,
  lkMaxPixelMapTable,
  lkMaxProjectionStackDepth,
  lkMaxTextureSize,
  lkMaxEvalOrder,
  lkMaxTextureStackDepth,
  lkMaxViewportDims,  // the larger of the two
  lkAccumAlphaBits,
  lkAccumBlueBits,
  lkAccumGreenBits,
  lkAccumRedBits,
  lkAlphaBits,
  lkAuxBuffers,
  lkBlueBits,
  lkGreenBits,
  lkRedBits,
  lkIndexBits,
  lkStereo,        // 0 or 1
  lkDoubleBuffer,  // 0 or 1
  lkSubpixelBits,
  lkDepthBits,
  lkStencilBits,
  lkMaxTextureUnits,  // 1 without the multitexture extension
  lkLimitKindCount,
};

constexpr int kColorDepthBits[] = {24, 8, 16, 24, 64, 128};
constexpr int kDepthPrecisionBits[] = {24, 16, 24, 32};

enum TGLFogMode : std::uint8_t { fmLinear, fmExp, fmExp2 };
enum TGLFogDistance : std::uint8_t { fdDefault, fdEyeRadial, fdEyePlane };

// Not TDirectRenderEvent: that is the render point's method reference (GLObjects.h), and a file
// may include both.
using TGLBufferRenderEvent = std::function<void(TObject* sender, TRenderContextInfo& rci)>;

// A pick rectangle in window pixels (origin at the top left, as the mouse gives them).
struct TGLPickRect {
  int Left, Top, Right, Bottom;
};

// The fog settings of a buffer; each change notifies the buffer.
class TGLFogEnvironment : public TGLUpdateAbleObject {
 public:
  explicit TGLFogEnvironment(TGLWorldBuffer* buffer);

  TGLColor& FogColor() { return fogColor_; }
  void SetFogColor(const TGLColor& c) { fogColor_.Assign(&c); }
  float FogStart() const { return fogStart_; }
  void SetFogStart(float value);
  float FogEnd() const { return fogEnd_; }
  void SetFogEnd(float value);
  TGLFogMode FogMode() const { return fogMode_; }
  void SetFogMode(TGLFogMode value);
  TGLFogDistance FogDistance() const { return fogDistance_; }
  void SetFogDistance(TGLFogDistance value);
  // Copies all five settings.
  void Assign(const TPersistent* source) override;
  // Whether every setting is at its default (a buffer stores the fog only otherwise).
  bool IsAtDefaultValues() const;
  // Sends the fog to GL in the buffer's context (made current around it when it is not).
  // The exponential modes take their density from the fog colour's alpha. An unknown distance
  // mode is an assertion failure (GLWorld).
  void ApplyFog();

 private:
  TGLWorldBuffer* buffer_;
  TGLColor fogColor_;
  float fogStart_ = 10.0f;
  float fogEnd_ = 1000.0f;
  TGLFogMode fogMode_ = fmLinear;
  TGLFogDistance fogDistance_ = fdDefault;
  GLint driverDistanceMode_ = -1;  // the driver's own mode, read on the first need
};

class TGLWorldBuffer : public TGLUpdateAbleObject, public TGLWorldDisplay {
 public:
  // owner (not owned, nil allowed) is the viewer component when it is one. contexts (not
  // owned, nil allowed; it must outlive the buffer's context) makes the buffer's contexts.
  explicit TGLWorldBuffer(TPersistent* owner = nullptr, TGLContextManager* contexts = nullptr);
  // Destroys the context and leaves the scene.
  ~TGLWorldBuffer() override;
  TGLWorldBuffer(const TGLWorldBuffer&) = delete;
  TGLWorldBuffer& operator=(const TGLWorldBuffer&) = delete;
  // From a buffer: the stored settings (switches, colours, fog, options, the camera).
  void Assign(const TPersistent* source) override;

  // --- context ---
  // The manager that makes the buffer's contexts, or nil.
  TGLContextManager* ContextManager() const { return contexts_; }
  // Takes effect at the next CreateRC.
  void SetContextManager(TGLContextManager* contexts) { contexts_ = contexts; }
  // Destroys the current context, makes a new one through the context manager with the
  // buffer's options, on outputDevice (a window surface of the context class) or, for a memory
  // context, off screen at the viewport's size, and sets its GL state up. "Failed to create
  // RenderingContext." without a manager or a context class registered with it; "Need at
  // least OpenGL version 1.1".
  void CreateRC(void* outputDevice, bool memoryContext);
  // Step 3 of CreateRC: the options of this buffer written into rc (pixel-format wishes).
  void SetContextOptionsOf(TGLContext& rc) const;
  // Frees the freeze image and the context, and leaves the scene of the camera.
  void DestroyRC();
  bool RCInstantiated() const { return renderingContext_ != nullptr; }
  TGLContext* RenderingContext() const override { return renderingContext_.get(); }
  bool Rendering() const { return rendering_; }
  TGLStateCache& GLStates() { return glStates_; }
  // The after-effects that the objects of the frame being drawn queue (not owned): the scene
  // renders them after its whole tree and empties the list.
  TPersistentObjectList& AfterRenderEffects() { return afterRenderEffects_; }

  // --- viewport and camera ---
  // Values below 1 become 1; with a context, the GL viewport follows.
  void Resize(int width, int height);
  void SetViewPort(int x, int y, int width, int height);
  const TRectangle& ViewPort() const { return viewPort_; }
  int GetViewportWidth() const { return viewPort_.Width; }
  int GetViewportHeight() const { return viewPort_.Height; }
  TGLCamera* Camera() const { return camera_; }
  // Only a camera of a scene is taken (nil otherwise); the old camera's scene is left.
  void SetCamera(TGLCamera* camera);
  // The camera's scene is going (and has let the buffer go): the buffer forgets the camera.
  void SceneDestroying(TGLWorld* scene) override;

  // --- switches that only need a new frame ---
  bool FaceCulling() const { return faceCulling_; }
  void SetFaceCulling(bool value);
  bool FogEnable() const { return fogEnable_; }
  void SetFogEnable(bool value);
  bool Lighting() const { return lighting_; }
  void SetLighting(bool value);
  bool DepthTest() const { return depthTest_; }
  void SetDepthTest(bool value);
  TGLShadeModel ShadeModel() const { return shadeModel_; }
  void SetShadeModel(TGLShadeModel value);
  // A plain or system colour.
  TColor BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(TColor value);
  float BackgroundAlpha() const { return backgroundAlpha_; }
  void SetBackgroundAlpha(float value) { backgroundAlpha_ = value; }
  TGLColor& AmbientColor() { return ambientColor_; }
  void SetAmbientColor(const TGLColor& c) { ambientColor_.Assign(&c); }
  TGLFogEnvironment& FogEnvironment() { return fogEnvironment_; }
  void SetFogEnvironment(const TGLFogEnvironment& fog) { fogEnvironment_.Assign(&fog); }

  // --- options that need a new context (OnStructuralChange) ---
  TGLAntiAliasing AntiAliasing() const { return antiAliasing_; }
  void SetAntiAliasing(TGLAntiAliasing value);
  TGLDepthPrecision DepthPrecision() const { return depthPrecision_; }
  void SetDepthPrecision(TGLDepthPrecision value);
  TGLColorDepth ColorDepth() const { return colorDepth_; }
  void SetColorDepth(TGLColorDepth value);
  TContextOptions ContextOptions() const { return contextOptions_; }
  void SetContextOptions(TContextOptions value);
  int AccumBufferBits() const { return accumBufferBits_; }
  void SetAccumBufferBits(int value);

  // --- frames ---
  // Unless rendering: OnChange.
  void NotifyChange(TObject* sender) override;
  void SceneChanged() override { NotifyChange(Scene()); }
  // The buffer's halves of the scene's render (TGLWorld::RenderScene): the record of the frame
  // from the switches, the camera and the matrices, then, after the tree, the after-effects.
  void BeginSceneRender(TRenderContextInfo& rci) override;
  void EndSceneRender(TRenderContextInfo& rci) override;
  // One frame of the whole scene, or of baseObject and its children. Skipped while a frame
  // runs and without a context; with a freeze image, that image is shown instead.
  void Render() { Render(nullptr); }
  void Render(TGLBaseSceneObject* baseObject);
  // Renders a frame and keeps its image, shown by every later Render until Melt.
  void Freeze();
  void Melt();
  bool Freezed() const { return freezed_; }
  void ClearBuffers();
  void SetupRenderingContext();
  void DoBaseRender(const TRectangle& viewport, int resolution, TDrawState drawState,
                    TGLBaseSceneObject* baseObject);
  // Projection (after the pick matrix of pickRect, when given) and model-view of the camera.
  void PrepareRenderingMatrices(const TRectangle& viewport, int resolution,
                                const TGLPickRect* pickRect = nullptr);
  void PushModelViewMatrix(const TMatrix& m);
  // "Unbalanced PopModelViewMatrix" on an empty stack.
  void PopModelViewMatrix();
  // Window pixels, origin at the bottom left; p itself without a camera.
  TVector WorldToScreen(const TVector& p) const;
  // A GL limit of a TGLLimitKind (with the context current); 0 for any other kind.
  int QueryLimit(int kind) const;
  // Copies the rectangle of the current image into texture (the buffer's context current).
  void CopyToTexture(TGLTexture& texture, int xSrc, int ySrc, int width, int height);

  const TMatrix& ProjectionMatrix() const { return projectionMatrix_; }
  const TMatrix& ModelViewMatrix() const { return modelViewMatrix_; }
  const TMatrix& BaseProjectionMatrix() const { return baseProjectionMatrix_; }
  const TVector& CameraAbsolutePosition() const { return cameraAbsolutePosition_; }
  int RenderDPI() const { return renderDPI_; }

  // --- timing ---
  void ResetPerformanceMonitor();
  int FrameCount() const { return frameCount_; }
  float FramesPerSecond() const { return framesPerSecond_; }
  // Seconds.
  float LastFrameTime() const { return lastFrameTime_; }

  TGLNotifyEvent OnChange;
  TGLNotifyEvent OnStructuralChange;
  TGLNotifyEvent OnPrepareGLContext;
  TGLNotifyEvent BeforeRender;
  TGLNotifyEvent PostRender;
  TGLNotifyEvent AfterRender;
  TGLNotifyEvent ViewerBeforeRender;
  TGLBufferRenderEvent InitiateRendering;
  TGLBufferRenderEvent WrapUpRendering;

 private:
  using TClock = std::chrono::steady_clock;
  // Receives the free notice of the camera.
  class TCameraWatch : public TComponent {
   public:
    explicit TCameraWatch(TGLWorldBuffer* buffer) : buffer_(buffer) {}

   protected:
    void Notification(TComponent* component, TOperation operation) override;

   private:
    TGLWorldBuffer* buffer_;
  };
  void StructuralChange();
  TColorVector BackgroundColorVector() const;
  void RenderFrozen();
  void LeaveScene();

  bool rendering_ = false;
  TGLContextManager* contexts_;  // not owned
  std::unique_ptr<TGLContext> renderingContext_;
  TGLStateCache glStates_;
  TPersistentObjectList afterRenderEffects_;  // empty between frames
  TMatrix projectionMatrix_ = IdentityHmgMatrix;
  TMatrix modelViewMatrix_ = IdentityHmgMatrix;
  std::vector<TMatrix> viewMatrixStack_;
  TMatrix baseProjectionMatrix_ = IdentityHmgMatrix;
  TVector cameraAbsolutePosition_{0, 0, 0, 1};
  TRectangle viewPort_{0, 0, 1, 1};
  bool faceCulling_ = true;
  bool fogEnable_ = false;
  bool lighting_ = true;
  bool depthTest_ = true;
  TColor backgroundColor_ = clBtnFace;
  float backgroundAlpha_ = 1.0f;
  TGLColor ambientColor_;
  TGLAntiAliasing antiAliasing_ = aaDefault;
  TGLDepthPrecision depthPrecision_ = dpDefault;
  TGLColorDepth colorDepth_ = cdDefault;
  TContextOptions contextOptions_ = ContextOption(roDoubleBuffer) | ContextOption(roRenderToWindow);
  TGLShadeModel shadeModel_ = smDefault;
  int renderDPI_ = 96;
  TGLFogEnvironment fogEnvironment_;
  int accumBufferBits_ = 0;
  TGLCamera* camera_ = nullptr;  // not owned, free-notified through cameraWatch_
  TCameraWatch cameraWatch_{this};
  std::vector<std::uint8_t> freezeBuffer_;  // RGBA rows, bottom first
  int freezeWidth_ = 0, freezeHeight_ = 0;
  bool freezed_ = false;
  int frameCount_ = 0;
  float framesPerSecond_ = 0;
  TClock::time_point firstPerfCounter_{};
  float lastFrameTime_ = 0;
};

// An off-screen owner of a buffer.
class TGLNonVisualViewer : public TComponent {
 public:
  // contexts (not owned) makes the buffer's contexts.
  explicit TGLNonVisualViewer(TGLContextManager* contexts, TComponent* owner = nullptr);
  ~TGLNonVisualViewer() override;

  TGLWorldBuffer& Buffer() { return *buffer_; }
  void SetBuffer(const TGLWorldBuffer& buffer);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Values below 1 become 1; a change destroys the buffer's context (made again at the next
  // render).
  void SetWidth(int value);
  void SetHeight(int value);
  TGLCamera* Camera() const { return buffer_->Camera(); }
  void SetCamera(TGLCamera* camera) { buffer_->SetCamera(camera); }
  void SetBeforeRender(TGLNotifyEvent e) { buffer_->BeforeRender = std::move(e); }
  void SetPostRender(TGLNotifyEvent e) { buffer_->PostRender = std::move(e); }
  void SetAfterRender(TGLNotifyEvent e) { buffer_->AfterRender = std::move(e); }

  virtual void InvalidateBuffer() {}
  // The buffer's context goes (made again at the next render).
  virtual void RecreateRenderContext() { buffer_->DestroyRC(); }
  virtual void Render(TGLBaseSceneObject* baseObject) = 0;
  void Render() { Render(nullptr); }
  // The whole Width x Height image into texture.
  virtual void CopyToTexture(TGLTexture& texture);

 private:
  std::unique_ptr<TGLWorldBuffer> buffer_;
  int width_ = 256;
  int height_ = 256;
};

// Renders into a memory context of Width x Height pixels.
class TGLMemoryViewer : public TGLNonVisualViewer {
 public:
  explicit TGLMemoryViewer(TGLContextManager* contexts, TComponent* owner = nullptr);
  // Makes the memory context when missing, then the buffer's frame.
  void Render(TGLBaseSceneObject* baseObject) override;
  using TGLNonVisualViewer::Render;
};

}  // namespace kv::scene
