// Contexts over Qt: one share group from birth, offscreen surfaces with framebuffer objects,
// and the adopted contexts of viewer widgets.
#include "scene/qt/GLQtContext.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <string>

namespace kv::scene {

namespace {

[[noreturn]] void ActivationFailed(const char* reason) {
  throw EGLContext(std::string("Context activation failed: 0, ") + reason);
}

// Makes a Qt context current on a surface for the scope's life, below the counted activations:
// the platform context's own work while it is made or taken apart.
class TQtCurrent {
 public:
  TQtCurrent(QOpenGLContext* context, QSurface* surface)
      : context_(context), made_(context->makeCurrent(surface)) {}
  ~TQtCurrent() {
    if (made_) context_->doneCurrent();
  }
  TQtCurrent(const TQtCurrent&) = delete;
  TQtCurrent& operator=(const TQtCurrent&) = delete;
  bool Made() const { return made_; }

 private:
  QOpenGLContext* context_;
  bool made_;
};

}  // namespace

QSurfaceFormat SurfaceFormatFor(const TGLContext& rc, int swapInterval) {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  // No version asked: the driver answers with one that keeps the fixed-function calls.
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  // Colour bits per channel: 24 and more give 8, 16 gives 5 (6 for green), 8 gives 3 (2 for
  // blue). Float colour depths cannot be had: 8 per channel.
  const int colour = rc.ColorBits();
  if (colour >= 24) {
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
  } else if (colour >= 16) {
    format.setRedBufferSize(5);
    format.setGreenBufferSize(6);
    format.setBlueBufferSize(5);
  } else if (colour > 0) {
    format.setRedBufferSize(3);
    format.setGreenBufferSize(3);
    format.setBlueBufferSize(2);
  }
  format.setAlphaBufferSize(rc.AlphaBits());
  format.setDepthBufferSize(rc.DepthBits());
  format.setStencilBufferSize(rc.StencilBits());
  // Samples per anti-aliasing mode: none for the default and "none", 2, 2, 4, 4.
  static constexpr int kSamples[] = {0, 0, 2, 2, 4, 4};
  const int aa = rc.Antialiasing();
  format.setSamples(aa < 6 ? kSamples[aa] : 0);
  format.setSwapBehavior((rc.Options() & rcoDoubleBuffered) ? QSurfaceFormat::DoubleBuffer
                                                            : QSurfaceFormat::SingleBuffer);
  format.setStereo((rc.Options() & rcoStereo) != 0);
  format.setSwapInterval(swapInterval);
  return format;
}

TGLQtShareRoot::~TGLQtShareRoot() { delete root_.data(); }

QOpenGLContext* TGLQtShareRoot::Context() {
  if (QOpenGLContext* global = QOpenGLContext::globalShareContext()) return global;
  if (!root_) {
    // Parented to the application, so that it goes before the display connection does.
    auto rc = std::make_unique<QOpenGLContext>();
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    rc->setFormat(format);
    if (!rc->create()) throw EGLContext("Cannot create an OpenGL context");
    rc->setParent(QCoreApplication::instance());
    root_ = rc.release();
  }
  return root_.data();
}

TGLQtContext::TGLQtContext(std::shared_ptr<TGLQtShareRoot> shareRoot)
    : shareRoot_(shareRoot ? std::move(shareRoot) : std::make_shared<TGLQtShareRoot>()) {}

TGLQtContext::~TGLQtContext() { DestroyContextQuietly(); }

bool TGLQtContext::IsValid() const { return context_ && context_->isValid(); }

void TGLQtContext::SwapBuffers() {
  ++swapCount_;
  if (widget_ || framebuffer_) return;  // Qt composites a widget; a framebuffer has no swap
  if (context_ && surface_) context_->swapBuffers(surface_);
}

void* TGLQtContext::RenderOutputDevice() const {
  return widget_ ? static_cast<void*>(widget_) : static_cast<void*>(surface_);
}

void* TGLQtContext::GetProcAddress(const char* name) {
  if (!context_) return nullptr;
  return reinterpret_cast<void*>(context_->getProcAddress(name));
}

QSurfaceFormat TGLQtContext::ContextFormat() const {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setAlphaBufferSize(AlphaBits());
  format.setDepthBufferSize(DepthBits());
  format.setStencilBufferSize(StencilBits());
  return format;
}

void TGLQtContext::MakeContext(QSurface* surface) {
  auto rc = std::make_unique<QOpenGLContext>();
  rc->setFormat(ContextFormat());
  rc->setShareContext(shareRoot_->Context());
  if (!rc->create()) throw EGLContext("Cannot create an OpenGL context");
  ownContext_ = std::move(rc);
  context_ = ownContext_.get();
  surface_ = surface;
}

void TGLQtContext::DoCreateContext(void* outputDevice) {
  auto* widget = static_cast<QOpenGLWidget*>(outputDevice);
  if (!widget || !widget->context() || !widget->context()->isValid())
    throw EGLContext("No OpenGL surface to draw on");
  context_ = widget->context();
  widget_ = widget;
  // Adopted inside one of the widget's GL moments (its initialisation or paint), where Qt made
  // its context current: that current state is Qt's, so the activations of the creation leave
  // it in place. Whoever holds the moment clears the mark when it ends.
  insideWidgetPaint_ = QOpenGLContext::currentContext() == context_;
  // What the widget got, which may be less than was asked.
  const QSurfaceFormat got = context_->format();
  const int colour = got.redBufferSize() + got.greenBufferSize() + got.blueBufferSize();
  if (colour > 0) SetColorBits(colour);
  SetAlphaBits(std::max(0, got.alphaBufferSize()));
  SetDepthBits(std::max(0, got.depthBufferSize()));
  SetStencilBits(std::max(0, got.stencilBufferSize()));
  SetAccumBits(0);
  SetAuxBuffers(0);
  std::uint8_t options = 0;
  if (got.swapBehavior() != QSurfaceFormat::SingleBuffer) options |= rcoDoubleBuffered;
  if (got.stereo()) options |= rcoStereo;
  SetOptions(options);
}

void TGLQtContext::DoCreateMemoryContext(void* outputDevice, int width, int height) {
  if (width <= 0 || height <= 0) throw EGLContext("Invalid memory context size");
  auto offscreen = std::make_unique<QOffscreenSurface>();
  // The surface's configuration must be one the context can be made current on: a context
  // with a stencil on a surface without one gives no usable framebuffer.
  offscreen->setFormat(ContextFormat());
  offscreen->create();
  MakeContext(offscreen.get());
  offscreen_ = std::move(offscreen);
  bool ok = false;
  {
    TQtCurrent current(context_, surface_);
    if (!current.Made()) {
      ownContext_.reset();
      context_ = nullptr;
      throw EGLContext("Cannot make the OpenGL context current");
    }
    QOpenGLFramebufferObject::Attachment attachment =
        DepthBits() > 0 || StencilBits() > 0 ? QOpenGLFramebufferObject::CombinedDepthStencil
                                             : QOpenGLFramebufferObject::NoAttachment;
    framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(width, height, attachment);
    ok = framebuffer_->isValid();
  }
  if (!ok) {
    framebuffer_.reset();
    ownContext_.reset();
    context_ = nullptr;
    throw EGLContext("Cannot create the framebuffer of a memory context");
  }
}

void TGLQtContext::DoShareLists(TGLContext* other) {
  auto* qt = dynamic_cast<TGLQtContext*>(other);
  if (!qt || !qt->context_ || !QOpenGLContext::areSharing(context_, qt->context_))
    throw EGLContext("Incompatible contexts");
}

void TGLQtContext::DoDestroyContext() {
  if (framebuffer_ && context_) {
    TQtCurrent current(context_, surface_);
    if (current.Made()) framebuffer_.reset();  // GL objects go while their context is current
  }
  framebuffer_.reset();
  // A widget's context stays with its widget. Its current state was ended, where it was ours
  // to end, by the last deactivation of DestroyContext.
  widget_ = nullptr;
  context_ = nullptr;
  ownContext_.reset();
  offscreen_.reset();
  surface_ = nullptr;
}

void TGLQtContext::DoActivate() {
  if (widget_) {
    widget_->makeCurrent();
    if (QOpenGLContext::currentContext() != context_)
      ActivationFailed("the widget's context could not be made current");
    return;
  }
  if (!context_->makeCurrent(surface_)) ActivationFailed("the context could not be made current");
  if (framebuffer_) framebuffer_->bind();
}

void TGLQtContext::DoDeactivate() {
  if (widget_) {
    if (!insideWidgetPaint_) widget_->doneCurrent();
    return;
  }
  if (framebuffer_) framebuffer_->release();
  context_->doneCurrent();
}

void PrepareGLApplication() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  if (format.depthBufferSize() < 24) format.setDepthBufferSize(24);
  QSurfaceFormat::setDefaultFormat(format);
}

void RegisterGLQtContextClass(TGLContextManager& manager) {
  // One share group for the registration's contexts.
  auto root = std::make_shared<TGLQtShareRoot>();
  manager.RegisterGLContextClass(
      [root]() -> std::unique_ptr<TGLContext> { return std::make_unique<TGLQtContext>(root); });
}

}  // namespace kv::scene
