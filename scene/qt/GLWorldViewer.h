// The viewer widget: shows a scene through a camera. It owns a TGLWorldBuffer and draws it on a
// QOpenGLWidget child that covers it, whose context the buffer adopts. The viewer repaints when
// the buffer says the scene changed, makes a new surface when the buffer's context options
// change, and follows Qt when Qt re-creates the surface's context (moving to another top-level
// window): the old context's lists and textures are freed or moved while it still lives, and the
// next frame builds them again. Without OpenGL, or when no context can be made, the viewer
// paints its background and never renders. No exception leaves a Qt event: it is reported
// (LastError) and the event dropped. UI thread only.
#pragma once

#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/VirtualKeys.h"
#include "scene/GLWorldBuffer.h"

class QMenu;
class QOpenGLWidget;

namespace kv::scene {

enum TVSyncMode : std::uint8_t { vsmSync, vsmNoSync };

class TGLWorldViewer : public QWidget {
 public:
  using TViewerEvent = std::function<void(TGLWorldViewer* sender)>;
  using TMouseEvent = std::function<void(TGLWorldViewer* sender, TMouseButton button,
                                         TShiftState shift, int x, int y)>;
  using TMouseMoveEvent =
      std::function<void(TGLWorldViewer* sender, TShiftState shift, int x, int y)>;
  // x, y: where the menu was asked for (-1, -1 from the keyboard); handled stops PopupMenu.
  using TContextPopupEvent =
      std::function<void(TGLWorldViewer* sender, int x, int y, bool& handled)>;

  // contexts (not owned; it must outlive the viewer) makes the buffer's contexts: without one
  // the viewer paints only its background. Whether OpenGL is there is found once, here (Qt's
  // global share context exists).
  explicit TGLWorldViewer(TGLContextManager* contexts, QWidget* parent = nullptr);
  // The same, with OpenGL's presence given.
  TGLWorldViewer(TGLContextManager* contexts, QWidget* parent, bool openGLAvailable);
  ~TGLWorldViewer() override;

  TGLWorldBuffer& Buffer() { return *buffer_; }
  // Assigns into the owned buffer.
  void SetBuffer(const TGLWorldBuffer& buffer) { buffer_->Assign(&buffer); }
  TGLCamera* Camera() const { return buffer_->Camera(); }
  // Nil: only the background is drawn.
  void SetCamera(TGLCamera* camera) { buffer_->SetCamera(camera); }
  TVSyncMode VSync() const { return vsync_; }
  // The swap interval of the surface (1 with vsmSync, else 0): a new surface when it changes.
  void SetVSync(TVSyncMode mode);
  // Degrees over the smaller of width and height; 0 without a camera.
  float FieldOfView() const;
  // Changes the camera's focal length; nothing without a camera.
  void SetFieldOfView(float fieldOfView);
  void SetBeforeRender(TGLNotifyEvent e) { buffer_->BeforeRender = std::move(e); }
  void SetPostRender(TGLNotifyEvent e) { buffer_->PostRender = std::move(e); }
  void SetAfterRender(TGLNotifyEvent e) { buffer_->AfterRender = std::move(e); }

  bool OpenGLAvailable() const { return openGLAvailable_; }
  bool IsMouseOver() const { return isMouseOver_; }
  // The GL surface (nil without OpenGL).
  QOpenGLWidget* Surface() const;
  // The message of the last exception stopped at an event, empty when none.
  const std::string& LastError() const { return lastError_; }
  // How many moves reposted a resize of the buffer.
  int MoveResizes() const { return moveResizes_; }

  TViewerEvent OnMouseEnter;
  TViewerEvent OnMouseLeave;
  TViewerEvent OnClick;
  TViewerEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TContextPopupEvent OnContextPopup;
  // Shown at the mouse on a context-menu request that OnContextPopup leaves unhandled; not owned.
  QMenu* PopupMenu = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  class TSurface;
  friend class TSurface;
  void Init();
  // A new GL surface with the format the buffer asks for (the old one and its context go).
  void RecreateSurface();
  void DropSurface();
  void SurfaceInitialized();
  void SurfaceResized();
  void SurfacePainted();
  void ContextGoing();
  void BufferChanged();
  // GuardEvent, keeping the message in LastError.
  void Guard(const std::function<void()>& f);

  std::unique_ptr<TGLWorldBuffer> buffer_;
  TSurface* surface_ = nullptr;  // a child widget
  bool openGLAvailable_;
  bool contextFailed_ = false;  // no context could be made on the surface
  bool isMouseOver_ = false;
  bool pressed_ = false;
  TVSyncMode vsync_ = vsmNoSync;
  QPoint lastOrigin_;
  int moveResizes_ = 0;
  std::string lastError_;
};

}  // namespace kv::scene
