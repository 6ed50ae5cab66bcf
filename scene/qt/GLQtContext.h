// The rendering context class of this platform: the context of a QOpenGLWidget (a viewer's
// surface), adopted once the widget has made it, or for a memory context a QOpenGLContext on an
// offscreen surface drawing into a framebuffer object of the asked size.
// Every context of this class that one manager makes is created in one share group (with the
// application's global share context when Qt::AA_ShareOpenGLContexts is set, else with a
// hidden root context of that manager's registration), so that sharing lists afterwards only
// has to check that the two really share. UI thread only; needs a QGuiApplication.
#pragma once

#include <QPointer>
#include <QSurfaceFormat>
#include <memory>

#include "scene/GLContext.h"

class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLWidget;
class QOffscreenSurface;
class QSurface;

namespace kv::scene {

// The context the contexts of one registration share with when Qt has no global share context:
// made on first need, as a child of the application (so that it goes before the display
// connection does), and freed with the registration when that goes first.
class TGLQtShareRoot {
 public:
  TGLQtShareRoot() = default;
  ~TGLQtShareRoot();
  TGLQtShareRoot(const TGLQtShareRoot&) = delete;
  TGLQtShareRoot& operator=(const TGLQtShareRoot&) = delete;
  // Qt's global share context when there is one, else this root's context.
  QOpenGLContext* Context();

 private:
  QPointer<QOpenGLContext> root_;
};

class TGLQtContext : public TGLContext {
 public:
  // shareRoot (kept alive by the context) gives the context made here its share group; nil:
  // Qt's global share context, else a root of the context's own.
  explicit TGLQtContext(std::shared_ptr<TGLQtShareRoot> shareRoot = nullptr);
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

  std::shared_ptr<TGLQtShareRoot> shareRoot_;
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

// Registers TGLQtContext as a class of the contexts manager makes (the one class a program
// registers, at its start).
void RegisterGLQtContextClass(TGLContextManager& manager);

// A context manager with TGLQtContext registered: what the program and the GL tests make.
class TGLQtContextManager : public TGLContextManager {
 public:
  TGLQtContextManager() { RegisterGLQtContextClass(*this); }
};

}  // namespace kv::scene
