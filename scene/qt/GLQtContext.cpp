// Contexts over Qt: one share group from birth, offscreen surfaces with framebuffer objects.
#include "scene/qt/GLQtContext.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

namespace kv {

namespace {

// The context every context of this class shares with from its creation.
QOpenGLContext* ShareRoot() {
  if (QOpenGLContext* global = QOpenGLContext::globalShareContext()) return global;
  static QOpenGLContext* root = [] {
    // Parented to the application, so that it goes before the display connection does.
    auto* rc = new QOpenGLContext(QCoreApplication::instance());
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    rc->setFormat(format);
    if (!rc->create()) throw EGLContext("Cannot create an OpenGL context");
    return rc;
  }();
  return root;
}

}  // namespace

TGLQtContext::TGLQtContext() = default;

TGLQtContext::~TGLQtContext() { DestroyContextQuietly(); }

bool TGLQtContext::IsValid() const { return context_ && context_->isValid(); }

void TGLQtContext::SwapBuffers() {
  if (context_ && surface_ && !framebuffer_) context_->swapBuffers(surface_);
}

void* TGLQtContext::RenderOutputDevice() const { return surface_; }

void* TGLQtContext::GetProcAddress(const char* name) {
  if (!context_) return nullptr;
  return reinterpret_cast<void*>(context_->getProcAddress(name));
}

void TGLQtContext::MakeContext(QSurface* surface) {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  // No version asked: the driver answers with one that keeps the fixed-function calls.
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setAlphaBufferSize(AlphaBits());
  format.setDepthBufferSize(DepthBits());
  format.setStencilBufferSize(StencilBits());
  auto rc = std::make_unique<QOpenGLContext>();
  rc->setFormat(format);
  rc->setShareContext(ShareRoot());
  if (!rc->create()) throw EGLContext("Cannot create an OpenGL context");
  context_ = std::move(rc);
  surface_ = surface;
}

void TGLQtContext::DoCreateContext(void* outputDevice) {
  auto* surface = static_cast<QSurface*>(outputDevice);
  if (!surface || !surface->supportsOpenGL()) throw EGLContext("No OpenGL surface to draw on");
  MakeContext(surface);
}

void TGLQtContext::DoCreateMemoryContext(void* outputDevice, int width, int height) {
  if (width <= 0 || height <= 0) throw EGLContext("Invalid memory context size");
  auto offscreen = std::make_unique<QOffscreenSurface>();
  offscreen->setFormat(QSurfaceFormat::defaultFormat());
  offscreen->create();
  MakeContext(offscreen.get());
  offscreen_ = std::move(offscreen);
  if (!context_->makeCurrent(surface_)) {
    context_.reset();
    throw EGLContext("Cannot make the OpenGL context current");
  }
  QOpenGLFramebufferObject::Attachment attachment =
      DepthBits() > 0 || StencilBits() > 0 ? QOpenGLFramebufferObject::CombinedDepthStencil
                                           : QOpenGLFramebufferObject::NoAttachment;
  framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(width, height, attachment);
  const bool ok = framebuffer_->isValid();
  context_->doneCurrent();
  if (!ok) {
    framebuffer_.reset();
    context_.reset();
    throw EGLContext("Cannot create the framebuffer of a memory context");
  }
}

void TGLQtContext::DoShareLists(TGLContext* other) {
  auto* qt = dynamic_cast<TGLQtContext*>(other);
  if (!qt || !qt->context_ || !QOpenGLContext::areSharing(context_.get(), qt->context_.get()))
    throw EGLContext("Incompatible contexts");
}

void TGLQtContext::DoDestroyContext() {
  if (framebuffer_ && context_ && context_->makeCurrent(surface_)) {
    framebuffer_.reset();  // GL objects go while their context is current
    context_->doneCurrent();
  }
  framebuffer_.reset();
  context_.reset();
  offscreen_.reset();
  surface_ = nullptr;
}

void TGLQtContext::DoActivate() {
  if (!context_->makeCurrent(surface_)) throw EGLContext("Cannot make the OpenGL context current");
  if (framebuffer_) framebuffer_->bind();
}

void TGLQtContext::DoDeactivate() {
  if (framebuffer_) framebuffer_->release();
  context_->doneCurrent();
}

void RegisterGLQtContextClass() {
  RegisterGLContextClass([] { return std::make_unique<TGLQtContext>(); });
}

}  // namespace kv
