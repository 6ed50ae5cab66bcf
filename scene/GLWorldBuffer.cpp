// The buffer: context creation, GL set-up, one frame through the camera, fog, timing, and the
// off-screen viewers.
#include "scene/GLWorldBuffer.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/GLBehaviours.h"
#include "scene/GLCapabilities.h"
#include "scene/GLContext.h"
#include "scene/GLMatrixScope.h"
#include "scene/GLTexture.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"
#include "scene/XOpenGL.h"

namespace kv::scene {

namespace {

// Unit name handed to SceneAssert for the assertion checks in this file.
constexpr const char* kUnit = "GLWorld";

// The fog-distance extension's names.
constexpr GLenum kFogDistanceMode = 0x855A;
constexpr GLenum kEyeRadial = 0x855B;
constexpr GLenum kEyePlaneAbsolute = 0x855C;

// Needs a current context: with none, glGetString yields null and the answer is false. A hit
// counts only as a whole space-separated token, so "GL_X" is not found inside "GL_X_more".
bool HasExtension(const char* name) {
  const auto* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!all) return false;
  const std::size_t n = std::strlen(name);
  // Searching again from p + 1 moves past a prefix-only hit to any later occurrence of the same
  // text.
  for (const char* p = std::strstr(all, name); p; p = std::strstr(p + 1, name))
    if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// Sets a flag for the lifetime of the guard.
class TFlagGuard {
 public:
  // The destructor writes false rather than the earlier value, and it runs on exceptions too, so a
  // frame or context creation that throws still lets later changes notify.
  explicit TFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagGuard() { flag_ = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& flag_;
};

// Routes a boolean switch through the state cache, so redundant GL calls are skipped by the cache.
void SetState(TGLStateCache& cache, TGLState state, bool on) {
  if (on)
    cache.Enable(state);
  else
    cache.Disable(state);
}

}  // namespace

// --- fog ---

TGLFogEnvironment::TGLFogEnvironment(TGLWorldBuffer* buffer)
    : TGLUpdateAbleObject(buffer), buffer_(buffer), fogColor_(this, {0, 0, 0, 1}) {}

// Each fog setter returns early on an equal value, so repeating a value raises no change and no
// repaint.
void TGLFogEnvironment::SetFogStart(float value) {
  if (fogStart_ == value) return;
  fogStart_ = value;
  NotifyChange(this);
}

void TGLFogEnvironment::SetFogEnd(float value) {
  if (fogEnd_ == value) return;
  fogEnd_ = value;
  NotifyChange(this);
}

void TGLFogEnvironment::SetFogMode(TGLFogMode value) {
  if (fogMode_ == value) return;
  fogMode_ = value;
  NotifyChange(this);
}

void TGLFogEnvironment::SetFogDistance(TGLFogDistance value) {
  if (fogDistance_ == value) return;
  fogDistance_ = value;
  NotifyChange(this);
}

// Copies the fields directly rather than through the setters, so a copy raises one notification
// instead of one per field; any other source type goes to the base Assign.
void TGLFogEnvironment::Assign(const TPersistent* source) {
  const auto* fog = dynamic_cast<const TGLFogEnvironment*>(source);
  if (!fog) {
    TGLUpdateAbleObject::Assign(source);
    return;
  }
  fogColor_.Initialize(fog->fogColor_.Color());
  fogStart_ = fog->fogStart_;
  fogEnd_ = fog->fogEnd_;
  fogMode_ = fog->fogMode_;
  fogDistance_ = fog->fogDistance_;
  NotifyChange(this);
}

// True only for opaque black, start 10, end 1000, linear mode and the default distance mode; any
// one differing field makes it false.
bool TGLFogEnvironment::IsAtDefaultValues() const {
  const TColorVector& c = fogColor_.Color();
  return c.X == 0 && c.Y == 0 && c.Z == 0 && c.W == 1 && fogStart_ == 10.0f && fogEnd_ == 1000.0f &&
         fogMode_ == fmLinear && fogDistance_ == fdDefault;
}

// Without a buffer or without a context, nothing is sent and nothing is cached.
void TGLFogEnvironment::ApplyFog() {
  TGLContext* rc = buffer_ ? buffer_->RenderingContext() : nullptr;
  if (!rc) return;
  auto send = [this] {
    switch (fogMode_) {
      case fmLinear:
        glFogi(GL_FOG_MODE, GL_LINEAR);
        break;
      case fmExp:
        glFogi(GL_FOG_MODE, GL_EXP);
        // Both exponential modes take their density from the fog colour's alpha; linear mode sends
        // no density.
        glFogf(GL_FOG_DENSITY, fogColor_.Alpha());
        break;
      case fmExp2:
        glFogi(GL_FOG_MODE, GL_EXP2);
        glFogf(GL_FOG_DENSITY, fogColor_.Alpha());
        break;
    }
    glFogfv(GL_FOG_COLOR, fogColor_.AsAddress());
    glFogf(GL_FOG_START, fogStart_);
    glFogf(GL_FOG_END, fogEnd_);
    // Distance modes past fdEyePlane are outside the handled range and raise the unit's assertion.
    if (fogDistance_ > fdEyePlane) SceneAssert(false, kUnit);
    // Without the extension the distance mode is never sent, so every setting behaves like the
    // driver's own.
    if (HasExtension("GL_NV_fog_distance")) {
      switch (fogDistance_) {
        case fdDefault:
          // A negative value means not read yet: the first fdDefault reads the driver's mode once,
          // and every later fdDefault restores that remembered value.
          if (driverDistanceMode_ < 0) glGetIntegerv(kFogDistanceMode, &driverDistanceMode_);
          glFogi(kFogDistanceMode, driverDistanceMode_);
          break;
        case fdEyeRadial:
          glFogi(kFogDistanceMode, kEyeRadial);
          break;
        case fdEyePlane:
          glFogi(kFogDistanceMode, kEyePlaneAbsolute);
          break;
      }
    }
  };
  // Inside the buffer's frame its context is already current, so the state goes straight to it
  // with no switching.
  if (CurrentGLContext() == rc) {
    send();
    return;
  }
  // Outside the buffer's frame: a context current meanwhile steps aside while the buffer's own
  // is active, and comes back afterwards.
  TGLContextSetAside aside;
  {
    // The activation ends with this block, before Restore, so the buffer's context is released
    // before the set-aside one comes back.
    TGLActivation active(*rc);
    send();
  }
  aside.Restore();
}

// --- buffer: construction and context ---

TGLWorldBuffer::TGLWorldBuffer(TPersistent* owner, TGLContextManager* contexts)
    : TGLUpdateAbleObject(owner),
      contexts_(contexts),
      ambientColor_(this, {0.2f, 0.2f, 0.2f, 1}),
      fogEnvironment_(this) {}

// DestroyRC leaves the scene only when a context exists; the final LeaveScene covers a buffer
// still listed without one.
TGLWorldBuffer::~TGLWorldBuffer() {
  DestroyRC();
  if (camera_) cameraWatch_.RemoveFreeNotification(camera_);
  camera_ = nullptr;
  LeaveScene();
}

// Only the four pixel-format fields count as structural, and they are compared before being
// overwritten. The camera goes through SetCamera, so a source camera without a scene leaves this
// buffer with none.
void TGLWorldBuffer::Assign(const TPersistent* source) {
  const auto* from = dynamic_cast<const TGLWorldBuffer*>(source);
  if (!from) {
    TGLUpdateAbleObject::Assign(source);
    return;
  }
  faceCulling_ = from->faceCulling_;
  fogEnable_ = from->fogEnable_;
  lighting_ = from->lighting_;
  depthTest_ = from->depthTest_;
  backgroundColor_ = from->backgroundColor_;
  backgroundAlpha_ = from->backgroundAlpha_;
  ambientColor_.Initialize(from->ambientColor_.Color());
  fogEnvironment_.Assign(&from->fogEnvironment_);
  shadeModel_ = from->shadeModel_;
  accumBufferBits_ = from->accumBufferBits_;
  const bool structural =
      antiAliasing_ != from->antiAliasing_ || depthPrecision_ != from->depthPrecision_ ||
      colorDepth_ != from->colorDepth_ || contextOptions_ != from->contextOptions_;
  antiAliasing_ = from->antiAliasing_;
  depthPrecision_ = from->depthPrecision_;
  colorDepth_ = from->colorDepth_;
  contextOptions_ = from->contextOptions_;
  SetCamera(from->camera_);
  if (structural) StructuralChange();
  NotifyChange(this);
}

// Builds the pixel-format request from the options. Colour bits drop to 0 with roNoColorBuffer,
// stencil and destination alpha are 8 or 0 bits, and no aux buffers are asked for. Each bits table
// is indexed by its enumerator.
void TGLWorldBuffer::SetContextOptionsOf(TGLContext& rc) const {
  std::uint8_t options = 0;
  if (HasOption(contextOptions_, roDoubleBuffer)) options |= rcoDoubleBuffered;
  if (HasOption(contextOptions_, roStereo)) options |= rcoStereo;
  rc.SetOptions(options);
  rc.SetColorBits(HasOption(contextOptions_, roNoColorBuffer) ? 0 : kColorDepthBits[colorDepth_]);
  rc.SetDepthBits(kDepthPrecisionBits[depthPrecision_]);
  rc.SetStencilBits(HasOption(contextOptions_, roStencilBuffer) ? 8 : 0);
  rc.SetAlphaBits(HasOption(contextOptions_, roDestinationAlpha) ? 8 : 0);
  rc.SetAccumBits(accumBufferBits_);
  rc.SetAuxBuffers(0);
  rc.SetAntialiasing(antiAliasing_);
}

// Any earlier context goes first, and the guard keeps set-up changes from raising OnChange.
// OnPrepareGLContext runs after the options are set but before the device context exists, so it
// can still alter them. A memory context takes the current viewport size.
void TGLWorldBuffer::CreateRC(void* outputDevice, bool memoryContext) {
  DestroyRC();
  TFlagGuard rendering(rendering_);
  std::unique_ptr<TGLContext> rc = contexts_ ? contexts_->CreateContext() : nullptr;
  if (!rc) throw EGLContext("Failed to create RenderingContext.");
  SetContextOptionsOf(*rc);
  if (OnPrepareGLContext) OnPrepareGLContext(this);
  if (memoryContext)
    rc->CreateMemoryContext(outputDevice, viewPort_.Width, viewPort_.Height);
  else
    rc->CreateContext(outputDevice);
  {
    TGLActivation active(*rc);
    // A new context starts from GL's initial state, which the fresh cache describes.
    glStates_ = TGLStateCache();
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    // "2.1.0" gives 2.1 and passes; a null or unparsable string leaves 0.0, which fails the check
    // and throws.
    if (version) std::sscanf(version, "%d.%d", &major, &minor);
    if (major < 1 || (major == 1 && minor < 1))
      throw EOpenGLError("Need at least OpenGL version 1.1");
    glViewport(0, 0, viewPort_.Width, viewPort_.Height);
    SetupRenderingContext();
    const TColorVector bg = ConvertWinColor(backgroundColor_, 1.0f);
    // The clear colour starts opaque here; frames use backgroundAlpha_ instead.
    glClearColor(bg.X, bg.Y, bg.Z, 1.0f);
  }
  // The member takes the context only after every step succeeded; a throw above destroys rc,
  // leaving the buffer without a context.
  renderingContext_ = std::move(rc);
}

// The frozen image belongs to the old context and size, so it goes too. Leaving the scene before
// the reset stops the scene from listing a buffer whose context is gone.
void TGLWorldBuffer::DestroyRC() {
  if (!renderingContext_) return;
  freezeBuffer_.clear();
  freezed_ = false;
  LeaveScene();
  renderingContext_.reset();
}

// RemoveBuffer clears the scene pointer, so repeated calls are harmless.
void TGLWorldBuffer::LeaveScene() {
  if (Scene()) Scene()->RemoveBuffer(this);
}

// --- viewport and camera ---

void TGLWorldBuffer::Resize(int width, int height) {
  // Sizes are clamped to at least 1 and kept even without a context, so a later CreateRC, a memory
  // one included, uses them.
  viewPort_.Width = std::max(1, width);
  viewPort_.Height = std::max(1, height);
  if (!renderingContext_) return;
  TGLActivation active(*renderingContext_);
  glViewport(0, 0, viewPort_.Width, viewPort_.Height);
}

// Unlike Resize, nothing is clamped and no glViewport is issued; the next frame uses the
// rectangle.
void TGLWorldBuffer::SetViewPort(int x, int y, int width, int height) {
  viewPort_ = {x, y, width, height};
  NotifyChange(this);
}

// A camera without a scene is refused, leaving the buffer with no camera. Leaving the old scene
// happens here, but joining the new camera's scene waits for the next Render.
void TGLWorldBuffer::SetCamera(TGLCamera* camera) {
  if (camera_ == camera) return;
  if (camera_) {
    cameraWatch_.RemoveFreeNotification(camera_);
    LeaveScene();
    camera_ = nullptr;
  }
  if (camera && camera->Scene()) {
    camera_ = camera;
    cameraWatch_.FreeNotification(camera);
    camera->TransformationChanged();
  }
  NotifyChange(this);
}

// The buffer is not removed here: the scene has already let it go, so only the camera link is
// dropped.
void TGLWorldBuffer::SceneDestroying(TGLWorld* /*scene*/) {
  if (camera_) {
    cameraWatch_.RemoveFreeNotification(camera_);
    camera_ = nullptr;
  }
}

// Only the removal of this buffer's own camera matters; the buffer then leaves the scene so it is
// no longer told of its changes.
void TGLWorldBuffer::TCameraWatch::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::Remove && component == buffer_->camera_) {
    buffer_->LeaveScene();
    buffer_->camera_ = nullptr;
  }
  TComponent::Notification(component, operation);
}

// --- switches ---

void TGLWorldBuffer::SetFaceCulling(bool value) {
  // These switches only raise a change; GL sees them when the next frame's SetupRenderingContext
  // runs.
  if (faceCulling_ == value) return;
  faceCulling_ = value;
  NotifyChange(this);
}

void TGLWorldBuffer::SetFogEnable(bool value) {
  if (fogEnable_ == value) return;
  fogEnable_ = value;
  NotifyChange(this);
}

void TGLWorldBuffer::SetLighting(bool value) {
  if (lighting_ == value) return;
  lighting_ = value;
  NotifyChange(this);
}

void TGLWorldBuffer::SetDepthTest(bool value) {
  if (depthTest_ == value) return;
  depthTest_ = value;
  NotifyChange(this);
}

void TGLWorldBuffer::SetShadeModel(TGLShadeModel value) {
  if (shadeModel_ == value) return;
  shadeModel_ = value;
  NotifyChange(this);
}

void TGLWorldBuffer::SetBackgroundColor(TColor value) {
  if (backgroundColor_ == value) return;
  backgroundColor_ = value;
  NotifyChange(this);
}

// Only the event fires: the context is not rebuilt here, and the handler decides whether to
// recreate it.
void TGLWorldBuffer::StructuralChange() {
  if (OnStructuralChange) OnStructuralChange(this);
}

// Pixel-format settings go through StructuralChange instead of NotifyChange, since a repaint alone
// cannot apply them.
void TGLWorldBuffer::SetAntiAliasing(TGLAntiAliasing value) {
  if (antiAliasing_ == value) return;
  antiAliasing_ = value;
  StructuralChange();
}

void TGLWorldBuffer::SetDepthPrecision(TGLDepthPrecision value) {
  if (depthPrecision_ == value) return;
  depthPrecision_ = value;
  StructuralChange();
}

void TGLWorldBuffer::SetColorDepth(TGLColorDepth value) {
  if (colorDepth_ == value) return;
  colorDepth_ = value;
  StructuralChange();
}

void TGLWorldBuffer::SetContextOptions(TContextOptions value) {
  if (contextOptions_ == value) return;
  contextOptions_ = value;
  StructuralChange();
}

void TGLWorldBuffer::SetAccumBufferBits(int value) {
  if (accumBufferBits_ == value) return;
  accumBufferBits_ = value;
  StructuralChange();
}

// --- frames ---

void TGLWorldBuffer::NotifyChange(TObject* /*sender*/) {
  // While rendering_ is set, changes made by render events or by context creation request no
  // further frame.
  if (rendering_) return;
  if (OnChange) OnChange(this);
}

TColorVector TGLWorldBuffer::BackgroundColorVector() const {
  return ConvertWinColor(backgroundColor_, backgroundAlpha_);
}

// The caller supplies the context and a non-empty image. Identity matrices put raster position
// (-1, -1) at the viewport's lower-left corner. The image keeps the size it had at Freeze even if
// the viewport changed since.
void TGLWorldBuffer::RenderFrozen() {
  const TColorVector bg = BackgroundColorVector();
  TGLActivation active(*renderingContext_);
  glClearColor(bg.X, bg.Y, bg.Z, bg.W);
  ClearBuffers();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  {
    // The image as it was kept: no state of the last frame alters its pixels.
    TGLAttribPush pushed(GL_ENABLE_BIT);
    // These go through glDisable rather than the state cache and come back with the attribute pop,
    // so the cache still describes GL afterwards.
    for (GLenum cap : {GL_FOG, GL_LIGHTING, GL_TEXTURE_2D, GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST})
      glDisable(cap);
    glRasterPos2f(-1, -1);
    glDrawPixels(freezeWidth_, freezeHeight_, GL_RGBA, GL_UNSIGNED_BYTE, freezeBuffer_.data());
  }
  if (!HasOption(contextOptions_, roNoSwapBuffers)) renderingContext_->SwapBuffers();
}

// Re-entrant calls from events during a frame, and calls without a context, do nothing.
void TGLWorldBuffer::Render(TGLBaseSceneObject* baseObject) {
  if (rendering_ || !renderingContext_) return;
  if (freezed_ && !freezeBuffer_.empty()) {
    TFlagGuard rendering(rendering_);
    RenderFrozen();
    return;
  }
  // Timing starts before scene registration, so lastFrameTime_ includes it.
  const TClock::time_point frameStart = TClock::now();
  if (camera_ && camera_->Scene()) {
    camera_->AbsoluteMatrixAsAddress();
    // A buffer listed by another scene leaves it first; it then registers with its camera's scene
    // at each frame.
    if (Scene() != camera_->Scene()) LeaveScene();
    camera_->Scene()->AddBuffer(this);
  }
  TFlagGuard rendering(rendering_);
  {
    // The guard alone deactivates, once: a frame drawn inside a caller's own activation
    // leaves that activation in place.
    TGLActivation active(*renderingContext_);
    // The first frame after a reset becomes the origin for the frame rate.
    if (frameCount_ == 0) firstPerfCounter_ = frameStart;
    renderDPI_ = 96;
    // Errors pending from outside are discarded, so the checks below report only this frame's.
    ClearGLError();
    SetupRenderingContext();
    const TColorVector bg = BackgroundColorVector();
    glClearColor(bg.X, bg.Y, bg.Z, bg.W);
    ClearBuffers();
    CheckOpenGLError();
    DoBaseRender(viewPort_, renderDPI_, dsRendering, baseObject);
    CheckOpenGLError();
    if (!HasOption(contextOptions_, roNoSwapBuffers)) renderingContext_->SwapBuffers();
    const TClock::time_point now = TClock::now();
    ++frameCount_;
    // For example, 120 frames over 4 s since the origin give 30 frames per second; lastFrameTime_
    // is this frame alone, in seconds.
    lastFrameTime_ = std::chrono::duration<float>(now - frameStart).count();
    const double elapsed = std::chrono::duration<double>(now - firstPerfCounter_).count();
    // The check avoids dividing by zero when no time has passed since the origin.
    if (elapsed > 0) framesPerSecond_ = static_cast<float>(frameCount_ / elapsed);
    CheckOpenGLError();
  }
  // The event runs after the context is released but while rendering_ is still set.
  if (AfterRender) AfterRender(this);
}

// Ignored without a context or during a frame. A pack alignment of 1 keeps the rows tight: a 3×2
// viewport gives 24 bytes. Until Melt, Render shows this image instead of the scene.
void TGLWorldBuffer::Freeze() {
  if (!renderingContext_ || rendering_) return;
  TGLActivation active(*renderingContext_);
  freezeWidth_ = viewPort_.Width;
  freezeHeight_ = viewPort_.Height;
  freezeBuffer_.assign(std::size_t(freezeWidth_) * freezeHeight_ * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, freezeWidth_, freezeHeight_, GL_RGBA, GL_UNSIGNED_BYTE, freezeBuffer_.data());
  freezed_ = true;
}

// The change notification lets the viewer repaint the live scene.
void TGLWorldBuffer::Melt() {
  freezeBuffer_.clear();
  freezed_ = false;
  NotifyChange(this);
}

// Depth is always cleared; colour is cleared unless either no-colour option is set; stencil only
// when one was requested. For example, roStencilBuffer alone gives depth, colour and stencil.
void TGLWorldBuffer::ClearBuffers() {
  GLbitfield bits = GL_DEPTH_BUFFER_BIT;
  if (!HasOption(contextOptions_, roNoColorBuffer) &&
      !HasOption(contextOptions_, roNoColorBufferClear))
    bits |= GL_COLOR_BUFFER_BIT;
  if (HasOption(contextOptions_, roStencilBuffer)) bits |= GL_STENCIL_BUFFER_BIT;
  glClear(bits);
}

// Runs at context creation and at every frame, so switch changes take effect on the next frame.
// Dither is on only when there are fewer than 8 blue bits.
void TGLWorldBuffer::SetupRenderingContext() {
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambientColor_.AsAddress());
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, HasOption(contextOptions_, roTwoSideLighting) ? 1 : 0);
  glStates_.Enable(stNormalize);
  SetState(glStates_, stDepthTest, depthTest_);
  SetState(glStates_, stCullFace, faceCulling_);
  SetState(glStates_, stLighting, lighting_);
  SetState(glStates_, stFog, fogEnable_);
  GLint blueBits = 0;
  glGetIntegerv(GL_BLUE_BITS, &blueBits);
  SetState(glStates_, stDither, blueBits < 8);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  switch (shadeModel_) {
    case smDefault:
    case smSmooth:
      glShadeModel(GL_SMOOTH);
      break;
    case smFlat:
      glShadeModel(GL_FLAT);
      break;
    // Unknown shade models raise the unit's assertion.
    default:
      SceneAssert(false, kUnit);
  }
}

// Matrices come first, so the events and the scene see this frame's camera. Lights, fog and the
// tree are drawn only with a camera in a scene; otherwise only the events run on the cleared
// buffers. An unbalanced push/pop is reported after PostRender, with the stack emptied first.
void TGLWorldBuffer::DoBaseRender(const TRectangle& viewport, int resolution, TDrawState drawState,
                                  TGLBaseSceneObject* baseObject) {
  PrepareRenderingMatrices(viewport, resolution);
  XGLMapTexCoordToNull();
  if (ViewerBeforeRender) ViewerBeforeRender(this);
  if (BeforeRender) BeforeRender(this);
  if (camera_ && camera_->Scene()) {
    // 8 remains if the query leaves the value unset.
    GLint maxLights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    TGLWorld* scene = camera_->Scene();
    scene->SetupLights(maxLights);
    if (fogEnable_) {
      glStates_.Enable(stFog);
      fogEnvironment_.ApplyFog();
    } else {
      glStates_.Disable(stFog);
    }
    scene->RenderScene(this, viewport.Width, viewport.Height, drawState, baseObject);
  }
  if (PostRender) PostRender(this);
  if (!viewMatrixStack_.empty()) {
    viewMatrixStack_.clear();
    throw EAssertionFailed("Unbalance Push/PopModelViewMatrix.");
  }
}

void TGLWorldBuffer::BeginSceneRender(TRenderContextInfo& rci) {
  // Whatever a frame that stopped on an error left queued names objects of that frame.
  afterRenderEffects_.Clear();
  rci.buffer = this;
  rci.afterEffects = &afterRenderEffects_;
  rci.bufferFaceCull = faceCulling_;
  rci.bufferLighting = lighting_;
  rci.bufferFog = fogEnable_;
  rci.bufferDepthTest = depthTest_;
  rci.cameraPosition = cameraAbsolutePosition_;
  if (camera_) {
    TVector direction = camera_->LastDirection();
    // W is zeroed so the normalisation treats the value as a direction.
    direction.W = 0;
    NormalizeVector(direction);
    rci.cameraDirection = direction;
    // Two cross products make the up vector perpendicular to the direction: direction (0,0,-1)
    // with up (0,1,0) gives (1,0,0), then (0,1,0).
    TVector up =
        VectorCrossProduct(VectorCrossProduct(direction, camera_->Up().AsVector()), direction);
    NormalizeVector(up);
    rci.cameraUp = up;
    rci.rcci.viewPortRadius = camera_->ViewPortRadius();
    // For example, near plane 1 and depth of view 100 give a far distance of 101.
    rci.rcci.farClippingDistance = camera_->NearPlane() + camera_->DepthOfView();
    rci.cameraDepthOfView = camera_->DepthOfView();
  }
  rci.rcci.origin = rci.cameraPosition;
  rci.rcci.clippingDirection = rci.cameraDirection;
  TMatrix modelViewProjection;
  MatrixMultiply(modelViewMatrix_, projectionMatrix_, modelViewProjection);
  // The frustum planes come from the cached model-view times projection, so culling uses this
  // frame's camera.
  ExtractFrustum(modelViewProjection, rci.rcci.frustum);
  rci.renderDPI = renderDPI_;
  rci.modelViewMatrix = &modelViewMatrix_;
  rci.GLStates = &glStates_;
  glStates_.ResetAll();
  // With no colour buffer, or while picking, materials are skipped and colour writes are masked
  // off.
  rci.ignoreMaterials = HasOption(contextOptions_, roNoColorBuffer) || rci.drawState == dsPicking;
  const GLboolean colour = rci.ignoreMaterials ? GL_FALSE : GL_TRUE;
  glColorMask(colour, colour, colour, colour);
  if (InitiateRendering) InitiateRendering(this, rci);
}

void TGLWorldBuffer::EndSceneRender(TRenderContextInfo& rci) {
  // The mask is restored first so after-effects draw colour; entries not of TGLObjectAfterEffect
  // are skipped.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  for (int i = 0; i < afterRenderEffects_.Count(); ++i)
    if (auto* effect = dynamic_cast<TGLObjectAfterEffect*>(afterRenderEffects_.Get(i)))
      effect->Render(rci);
  afterRenderEffects_.Clear();
  if (WrapUpRendering) WrapUpRendering(this, rci);
  // These are the states the next frame starts from: blending and both texture targets off, alpha
  // test on with GREATER 0.
  rci.GLStates->Disable(stBlend);
  rci.GLStates->Disable(stTexture2D);
  rci.GLStates->Disable(stTextureRect);
  rci.GLStates->Enable(stAlphaTest);
  glAlphaFunc(GL_GREATER, 0);
}

// A pick rectangle narrows the projection to that region. Its y is flipped: with height 480, top
// 100 and bottom 110, the centre is at 375. baseProjectionMatrix_ holds the projection before the
// camera's perspective; without a camera, projectionMatrix_ keeps its previous value.
void TGLWorldBuffer::PrepareRenderingMatrices(const TRectangle& viewport, int resolution,
                                              const TGLPickRect* pickRect) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (pickRect) {
    GLint vp[4] = {viewport.Left, viewport.Top, viewport.Width, viewport.Height};
    gluPickMatrix((pickRect->Left + pickRect->Right) / 2.0,
                  viewport.Height - (pickRect->Top + pickRect->Bottom) / 2.0,
                  std::abs(pickRect->Right - pickRect->Left),
                  std::abs(pickRect->Bottom - pickRect->Top), vp);
  }
  glGetFloatv(GL_PROJECTION_MATRIX, &baseProjectionMatrix_[0].X);
  if (camera_) {
    camera_->ApplyPerspective(viewport, viewport.Width, viewport.Height, resolution);
    glGetFloatv(GL_PROJECTION_MATRIX, &projectionMatrix_[0].X);
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (camera_) {
    // Marks this camera as the scene's current one before it is applied.
    if (camera_->Scene()) camera_->Scene()->SetCurrentGLCamera(camera_);
    camera_->Apply();
    cameraAbsolutePosition_ = camera_->GetAbsolutePosition();
  }
  glGetFloatv(GL_MODELVIEW_MATRIX, &modelViewMatrix_[0].X);
}

// Only the cached matrix is stacked; GL's own model-view stack is left alone.
void TGLWorldBuffer::PushModelViewMatrix(const TMatrix& m) {
  viewMatrixStack_.push_back(modelViewMatrix_);
  modelViewMatrix_ = m;
}

void TGLWorldBuffer::PopModelViewMatrix() {
  if (viewMatrixStack_.empty()) throw EAssertionFailed("Unbalanced PopModelViewMatrix");
  modelViewMatrix_ = viewMatrixStack_.back();
  viewMatrixStack_.pop_back();
}

// Uses the matrices cached by the last PrepareRenderingMatrices. The result is window coordinates
// with the origin at the bottom left and z as depth; W is passed through, and without a camera the
// point comes back unchanged.
TVector TGLWorldBuffer::WorldToScreen(const TVector& p) const {
  if (!camera_) return p;
  double mv[16], proj[16];
  for (int i = 0; i < 16; ++i) {
    mv[i] = modelViewMatrix_[i / 4][i % 4];
    proj[i] = projectionMatrix_[i / 4][i % 4];
  }
  const GLint vp[4] = {viewPort_.Left, viewPort_.Top, viewPort_.Width, viewPort_.Height};
  double x = 0, y = 0, z = 0;
  gluProject(p.X, p.Y, p.Z, mv, proj, vp, &x, &y, &z);
  return {float(x), float(y), float(z), p.W};
}

// Queries the current context without activating one. An out-of-range kind gives 0.
int TGLWorldBuffer::QueryLimit(int kind) const {
  // Indexed by TGLLimitKind.
  static constexpr GLenum kLimits[] = {GL_MAX_LIGHTS,
                                       GL_MAX_ATTRIB_STACK_DEPTH,
                                       GL_MAX_CLIP_PLANES,
                                       GL_MAX_MODELVIEW_STACK_DEPTH,
                                       GL_MAX_NAME_STACK_DEPTH,
                                       GL_MAX_PIXEL_MAP_TABLE,
                                       GL_MAX_PROJECTION_STACK_DEPTH,
                                       GL_MAX_TEXTURE_SIZE,
                                       GL_MAX_EVAL_ORDER,
                                       GL_MAX_TEXTURE_STACK_DEPTH,
                                       GL_MAX_VIEWPORT_DIMS,
                                       GL_ACCUM_ALPHA_BITS,
                                       GL_ACCUM_BLUE_BITS,
                                       GL_ACCUM_GREEN_BITS,
                                       GL_ACCUM_RED_BITS,
                                       GL_ALPHA_BITS,
                                       GL_AUX_BUFFERS,
                                       GL_BLUE_BITS,
                                       GL_GREEN_BITS,
                                       GL_RED_BITS,
                                       GL_INDEX_BITS,
                                       GL_STEREO,
                                       GL_DOUBLEBUFFER,
                                       GL_SUBPIXEL_BITS,
                                       GL_DEPTH_BITS,
                                       GL_STENCIL_BITS,
                                       GL_MAX_TEXTURE_UNITS_ARB};
  // The table's order must match TGLLimitKind, and its size must equal the kind count.
  static_assert(std::size(kLimits) == lkLimitKindCount);
  if (kind < 0 || kind >= lkLimitKindCount) return 0;
  GLint values[2] = {0, 0};
  switch (kind) {
    case lkMaxTextureUnits:
      // Without multitexturing there is one unit, and the query is not made.
      if (!GLCaps().ARB_multitexture) return 1;
      break;
    case lkStereo:
    case lkDoubleBuffer: {
      GLboolean b = GL_FALSE;
      glGetBooleanv(kLimits[kind], &b);
      return b ? 1 : 0;
    }
    case lkMaxViewportDims:
      glGetIntegerv(kLimits[kind], values);
      // The viewport limit has two values; the larger one is returned.
      return std::max(values[0], values[1]);
    default:
      break;
  }
  glGetIntegerv(kLimits[kind], values);
  return values[0];
}

void TGLWorldBuffer::CopyToTexture(TGLTexture& texture, int xSrc, int ySrc, int width, int height) {
  if (!renderingContext_ || width < 1 || height < 1) return;
  TGLActivation active(*renderingContext_);
  // The texture's own image decides its size: a rectangle that fits is copied straight into
  // it; otherwise the texture takes the rectangle's size, read back through client memory.
  const GLuint handle = texture.GetHandle();
  glBindTexture(GL_TEXTURE_2D, handle);
  GLint texWidth = 0, texHeight = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texWidth);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texHeight);
  // Any filter other than nearest or linear uses mip-maps; their generation is switched on before
  // the copy so the levels follow the new image.
  const bool mipmaps = texture.MinFilter() != miNearest && texture.MinFilter() != miLinear;
  if (mipmaps && GLCaps().SGIS_generate_mipmap)
    glTexParameteri(GL_TEXTURE_2D, 0x8191 /* generate mip-maps */, GL_TRUE);
  // A 100×50 rectangle into a 128×128 texture is copied into its corner; a 200×50 one makes the
  // texture 200×50.
  if (width <= texWidth && height <= texHeight) {
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, xSrc, ySrc, width, height);
  } else {
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(xSrc, ySrc, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
  }
  // Errors raised by the copy are discarded, not reported.
  ClearGLError();
}

// With frameCount_ at 0, the next frame sets a new timing origin.
void TGLWorldBuffer::ResetPerformanceMonitor() {
  frameCount_ = 0;
  framesPerSecond_ = 0;
  firstPerfCounter_ = {};
}

// --- off-screen viewers ---

TGLNonVisualViewer::TGLNonVisualViewer(TGLContextManager* contexts, TComponent* owner)
    : TComponent(owner), buffer_(std::make_unique<TGLWorldBuffer>(this, contexts)) {}

// The buffer goes before the component base is torn down, while its owner still exists.
TGLNonVisualViewer::~TGLNonVisualViewer() { buffer_.reset(); }

// Only settings are copied; the viewer keeps its own buffer and context.
void TGLNonVisualViewer::SetBuffer(const TGLWorldBuffer& buffer) { buffer_->Assign(&buffer); }

// A memory context is sized when created, so a new size drops it and the next Render builds one of
// the new size.
void TGLNonVisualViewer::SetWidth(int value) {
  value = std::max(1, value);
  if (value == width_) return;
  width_ = value;
  buffer_->DestroyRC();
}

void TGLNonVisualViewer::SetHeight(int value) {
  value = std::max(1, value);
  if (value == height_) return;
  height_ = value;
  buffer_->DestroyRC();
}

// Copies the viewer's whole area from the origin.
void TGLNonVisualViewer::CopyToTexture(TGLTexture& texture) {
  buffer_->CopyToTexture(texture, 0, 0, width_, height_);
}

TGLMemoryViewer::TGLMemoryViewer(TGLContextManager* contexts, TComponent* owner)
    : TGLNonVisualViewer(contexts, owner) {
  SetWidth(256);
  SetHeight(256);
}

// The context is created lazily with a null device; Resize comes first because a memory context
// takes the viewport's size.
void TGLMemoryViewer::Render(TGLBaseSceneObject* baseObject) {
  TGLWorldBuffer& buffer = Buffer();
  if (!buffer.RCInstantiated()) {
    buffer.Resize(Width(), Height());
    buffer.CreateRC(nullptr, true);
  }
  buffer.Render(baseObject);
}

}  // namespace kv::scene
