// The robot window's viewer windows: zoom and orbit by the mouse, and refusing to be moved or
// closed by the user.
#include "robot/qt/ViewrU.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QWheelEvent>
#include <cmath>

#include "platform/qt/EventGuard.h"

namespace kv::robot {
using namespace kv::scene;

TViewrForm::TViewrForm(int kind, TGLCamera* camera, TGLContextManager* contexts, QWidget* parent)
    : QMdiSubWindow(parent), kind_(kind), camera_(camera) {
  // No system menu, no close or size buttons: the title shows the view only.
  setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setAttribute(Qt::WA_DeleteOnClose, false);
  viewer_ = new TGLWorldViewer(contexts, this);
  viewer_->Buffer().SetBackgroundColor(13804931);
  // The mirror disc under the arm keeps its reflection to its own area with the stencil.
  viewer_->Buffer().SetContextOptions(viewer_->Buffer().ContextOptions() |
                                      ContextOption(roStencilBuffer));
  if (kind == 1) {
    viewer_->Buffer().SetFogEnable(true);
    viewer_->Buffer().FogEnvironment().SetFogStart(10);
    viewer_->Buffer().FogEnvironment().SetFogEnd(100000);
  }
  viewer_->SetCamera(camera);
  setWidget(viewer_);
  viewer_->installEventFilter(this);
  if (QWidget* surface = viewer_->Surface()) surface->installEventFilter(this);
  viewer_->setMouseTracking(true);
  resize(200, 160);
}

void TViewrForm::FormMouseWheel(int wheelDelta) {
  if (!camera_) return;
  if (kind_ == 5 || kind_ == 6) {
    camera_->SetNearPlaneBias(camera_->NearPlaneBias() + float(wheelDelta) / 50000.0f);
  } else {
    const double ratio = std::pow(1.1, double(wheelDelta) / 480.0);
    if (std::isfinite(ratio) && ratio > 0) camera_->AdjustDistanceToTarget(float(ratio));
  }
}

void TViewrForm::GLWorldViewer1MouseDown(int x, int y) {
  mx_ = x;
  my_ = y;
}

void TViewrForm::GLWorldViewer1MouseMove(bool exactlyLeft, int x, int y) {
  if (kind_ > 3 || !exactlyLeft) return;
  if (camera_) camera_->MoveAroundTarget(float(my_ - y), float(mx_ - x));
  mx_ = x;
  my_ = y;
}

void TViewrForm::closeEvent(QCloseEvent* event) {
  // Only the robot window's toggles free a view; Ctrl+F4 and the like are refused.
  event->ignore();
}

// Presses and drags that reach the frame itself (its title bar) do not move the window.
void TViewrForm::mousePressEvent(QMouseEvent* event) { event->accept(); }
void TViewrForm::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void TViewrForm::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

bool TViewrForm::eventFilter(QObject* watched, QEvent* event) {
  GuardEvent([&] {
    switch (event->type()) {
      case QEvent::Wheel:
        FormMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        break;
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (kind_ <= 3)
          GLWorldViewer1MouseDown(e->position().toPoint().x(), e->position().toPoint().y());
        break;
      }
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const bool exactlyLeft = e->buttons() == Qt::LeftButton && e->modifiers() == Qt::NoModifier;
        GLWorldViewer1MouseMove(exactlyLeft, e->position().toPoint().x(),
                                e->position().toPoint().y());
        break;
      }
      default:
        break;
    }
  });
  // A wheel turn is the view's, whether or not it could follow it.
  if (event->type() == QEvent::Wheel) return true;
  return QMdiSubWindow::eventFilter(watched, event);
}

}  // namespace kv::robot
