// The rendering context class of this platform: the context of a QOpenGLWidget (a viewer's
// surface), adopted once the widget has made it, or for a memory context a QOpenGLContext on an
// offscreen surface drawing into a framebuffer object of the asked size.
// Every context of this class is created in one share group (with the application's global
// share context when Qt::AA_ShareOpenGLContexts is set, else with a hidden root context), so
// that sharing lists afterwards only has to check that the two really share. UI thread only;
// needs a QGuiApplication.
#pragma once

#include <QSurfaceFormat>
#include <memory>

#include "scene/GLContext.h"

class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLWidget;
class QOffscreenSurface;
class QSurface;

namespace kv::scene {

class TGLQtContext : public TGLContext {
 public:
  TGLQtContext();
  ~TGLQtContext() override;

  bool IsValid() const override;
  void SwapBuffers() override;
  // The surface drawn on (a QSurface*).
  void* RenderOutputDevice() const override;
  void* GetProcAddress(const char* name) override;

  QOpenGLContext* QtContext() const { return context_; }
  // The widget whose context this one adopted, else nil.
  QOpenGLWidget* Widget() const { return widget_; }
  // While set (the widget's paint, resize and initialisation), the last deactivation leaves the
  // widget's context current: Qt made it current for that moment and composites the widget's
  // image after the paint returns. A context adopted inside such a moment starts with the mark
  // set; whoever holds the moment clears it when the moment ends.
  void SetInsideWidgetPaint(bool inside) { insideWidgetPaint_ = inside; }
  // Qt composites the widget: SwapBuffers draws nothing there, but is counted.
  int SwapCount() const { return swapCount_; }
  // A memory context's framebuffer object (bound while the context is current), else nil.
  QOpenGLFramebufferObject* Framebuffer() const { return framebuffer_.get(); }

 protected:
  // outputDevice: the QOpenGLWidget* whose context exists already (its initializeGL), not
  // owned. The format achieved is read back into the pixel-format fields.
  void DoCreateContext(void* outputDevice) override;
  // outputDevice is not used: the context draws into its own framebuffer object.
  void DoCreateMemoryContext(void* outputDevice, int width, int height) override;
  // Another class, or a context outside the share group: "Incompatible contexts".
  void DoShareLists(TGLContext* other) override;
  void DoDestroyContext() override;
  void DoActivate() override;
  void DoDeactivate() override;

 private:
  // The format asked of a context made here (the pixel format's alpha, depth and stencil).
  QSurfaceFormat ContextFormat() const;
  void MakeContext(QSurface* surface);

  std::unique_ptr<QOffscreenSurface> offscreen_;
  std::unique_ptr<QOpenGLContext> ownContext_;  // a memory context's
  QOpenGLContext* context_ = nullptr;           // ownContext_ or the widget's
  QOpenGLWidget* widget_ = nullptr;             // not owned
  bool insideWidgetPaint_ = false;
  int swapCount_ = 0;
  std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
  QSurface* surface_ = nullptr;  // offscreen_ or the window given; not owned
};

// The surface format that the pixel-format fields of rc ask for (colour, alpha, depth, stencil,
// samples by anti-aliasing, double buffering, stereo, the compatibility profile) with the
// swap interval given.
QSurfaceFormat SurfaceFormatFor(const TGLContext& rc, int swapInterval);

// Called at start, before the application object: Qt makes every context in one share group
// (Qt::AA_ShareOpenGLContexts) and asks for the compatibility profile by default.
void PrepareGLApplication();

// Makes TGLQtContext the class of the contexts the manager creates. Called once at start-up.
void RegisterGLQtContextClass();

}  // namespace kv::scene
