// The rendering context class of this platform: a QOpenGLContext on a window surface, or for a
// memory context on an offscreen surface drawing into a framebuffer object of the asked size.
// Every context of this class is created in one share group (with the application's global
// share context when Qt::AA_ShareOpenGLContexts is set, else with a hidden root context), so
// that sharing lists afterwards only has to check that the two really share. UI thread only;
// needs a QGuiApplication.
#pragma once

#include <memory>

#include "scene/GLContext.h"

class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOffscreenSurface;
class QSurface;

namespace kv {

class TGLQtContext : public TGLContext {
 public:
  TGLQtContext();
  ~TGLQtContext() override;

  bool IsValid() const override;
  void SwapBuffers() override;
  // The surface drawn on (a QSurface*).
  void* RenderOutputDevice() const override;
  void* GetProcAddress(const char* name) override;

  QOpenGLContext* QtContext() const { return context_.get(); }
  // A memory context's framebuffer object (bound while the context is current), else nil.
  QOpenGLFramebufferObject* Framebuffer() const { return framebuffer_.get(); }

 protected:
  // outputDevice: a QSurface* of OpenGL type (a window), not owned.
  void DoCreateContext(void* outputDevice) override;
  // outputDevice is not used: the context draws into its own framebuffer object.
  void DoCreateMemoryContext(void* outputDevice, int width, int height) override;
  // Another class, or a context outside the share group: "Incompatible contexts".
  void DoShareLists(TGLContext* other) override;
  void DoDestroyContext() override;
  void DoActivate() override;
  void DoDeactivate() override;

 private:
  void MakeContext(QSurface* surface);

  std::unique_ptr<QOffscreenSurface> offscreen_;
  std::unique_ptr<QOpenGLContext> context_;
  std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
  QSurface* surface_ = nullptr;  // offscreen_ or the window given; not owned
};

// Makes TGLQtContext the class of the contexts the manager creates. Called once at start-up.
void RegisterGLQtContextClass();

}  // namespace kv
