// The viewer windows of the robot window: MDI children each showing the arm scene through one
// camera in a viewer that fills the window. They cannot be moved by their title bar nor closed
// by the user (the robot window's toggles create and free them).
#pragma once

#include <QMdiSubWindow>

#include "scene/GLCamera.h"
#include "scene/qt/GLWorldViewer.h"

namespace kv::robot {

class TViewrForm : public QMdiSubWindow {
 public:
  // kind: 1, 2, 3 (perspective views that orbit and zoom), 5, 6 (orthogonal views whose wheel
  // moves the near-plane bias). contexts (not owned) makes the viewer's GL contexts.
  TViewrForm(int kind, scene::TGLCamera* camera, scene::TGLContextManager* contexts,
             QWidget* parent = nullptr);

  int Kind() const { return kind_; }
  scene::TGLWorldViewer* GLWorldViewer1() const { return viewer_; }
  scene::TGLCamera* ViewCamera() const { return camera_; }

  // The handlers, as the window's events call them.
  void FormMouseWheel(int wheelDelta);
  void GLWorldViewer1MouseDown(int x, int y);
  void GLWorldViewer1MouseMove(bool exactlyLeft, int x, int y);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int kind_;
  scene::TGLCamera* camera_;
  scene::TGLWorldViewer* viewer_;
  int mx_ = 0, my_ = 0;
};

}  // namespace kv::robot
