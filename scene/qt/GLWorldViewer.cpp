// The viewer widget over a QOpenGLWidget surface whose context the buffer adopts.
#include "scene/qt/GLWorldViewer.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/Colors.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtKeys.h"
#include "scene/qt/GLQtContext.h"

namespace kv::scene {

// The GL surface: hands its three GL moments to the viewer.
class TGLWorldViewer::TSurface : public QOpenGLWidget {
 public:
  explicit TSurface(TGLWorldViewer* viewer) : QOpenGLWidget(viewer), viewer_(viewer) {
    // Mouse events go on to the viewer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void initializeGL() override { viewer_->SurfaceInitialized(); }
  void resizeGL(int, int) override { viewer_->SurfaceResized(); }
  void paintGL() override { viewer_->SurfacePainted(); }

 private:
  TGLWorldViewer* viewer_;
};

namespace {

// The context of the buffer when it is one of a widget's.
TGLQtContext* QtContextOf(TGLWorldBuffer& buffer) {
  return dynamic_cast<TGLQtContext*>(buffer.RenderingContext());
}

// Sets the context's inside-paint mark for the guard's lifetime.
class TInsidePaint {
 public:
  explicit TInsidePaint(TGLWorldBuffer& buffer) : rc_(QtContextOf(buffer)) {
    if (rc_) rc_->SetInsideWidgetPaint(true);
  }
  ~TInsidePaint() {
    if (rc_) rc_->SetInsideWidgetPaint(false);
  }
  TInsidePaint(const TInsidePaint&) = delete;
  TInsidePaint& operator=(const TInsidePaint&) = delete;

 private:
  TGLQtContext* rc_;
};

}  // namespace

TGLWorldViewer::TGLWorldViewer(TGLContextManager* contexts, QWidget* parent)
    : TGLWorldViewer(contexts, parent, QOpenGLContext::globalShareContext() != nullptr) {}

TGLWorldViewer::TGLWorldViewer(TGLContextManager* contexts, QWidget* parent, bool openGLAvailable)
    : QWidget(parent),
      buffer_(std::make_unique<TGLWorldBuffer>(nullptr, contexts)),
      openGLAvailable_(openGLAvailable) {
  Init();
}

void TGLWorldViewer::Init() {
  resize(100, 100);
  setMouseTracking(true);
  buffer_->OnChange = [this](TObject*) { BufferChanged(); };
  buffer_->OnStructuralChange = [this](TObject*) {
    // Not from inside a frame or a GL moment of the surface: the next turn of the event loop.
    QMetaObject::invokeMethod(
        this, [this] { Guard([this] { RecreateSurface(); }); }, Qt::QueuedConnection);
  };
  if (!openGLAvailable_) return;
  // The surface paints every pixel: nothing to erase.
  setAttribute(Qt::WA_OpaquePaintEvent);
  RecreateSurface();
}

TGLWorldViewer::~TGLWorldViewer() {
  // The surface's context goes first, while the buffer that holds it lives.
  DropSurface();
  buffer_.reset();
}

void TGLWorldViewer::DropSurface() {
  if (!surface_) return;
  TSurface* old = surface_;
  surface_ = nullptr;
  delete old;  // its context's end destroys the buffer's context (ContextGoing)
  Guard([this] { buffer_->DestroyRC(); });
}

void TGLWorldViewer::RecreateSurface() {
  if (!openGLAvailable_) return;
  DropSurface();
  contextFailed_ = false;
  TGLQtContext wishes;  // never created: only carries the buffer's pixel-format wishes
  buffer_->SetContextOptionsOf(wishes);
  auto* surface = new TSurface(this);
  surface->setFormat(SurfaceFormatFor(wishes, vsync_ == vsmSync ? 1 : 0));
  surface->setGeometry(rect());
  surface_ = surface;
  surface->show();
}

QOpenGLWidget* TGLWorldViewer::Surface() const { return surface_; }

void TGLWorldViewer::SetVSync(TVSyncMode mode) {
  SceneAssert(mode == vsmSync || mode == vsmNoSync, "GLWorldViewer");
  if (vsync_ == mode) return;
  vsync_ = mode;
  if (surface_) RecreateSurface();
}

float TGLWorldViewer::FieldOfView() const {
  TGLCamera* camera = Camera();
  if (!camera) return 0;
  return camera->GetFieldOfView(float(std::min(width(), height())));
}

void TGLWorldViewer::SetFieldOfView(float fieldOfView) {
  if (TGLCamera* camera = Camera())
    camera->SetFieldOfView(fieldOfView, float(std::min(width(), height())));
}

void TGLWorldViewer::Guard(const std::function<void()>& f) {
  GuardEvent(f, [this](const std::string& message) { lastError_ = message; });
}

// --- the surface's GL moments ---

void TGLWorldViewer::SurfaceInitialized() {
  Guard([this] {
    QOpenGLContext* context = surface_->context();
    // Qt ends this context when the surface goes or moves to another top-level window: the
    // buffer's context goes with it, while it still lives (a direct call).
    QObject::connect(
        context, &QOpenGLContext::aboutToBeDestroyed, this, [this] { ContextGoing(); },
        Qt::DirectConnection);
    try {
      buffer_->CreateRC(surface_, false);
    } catch (...) {
      contextFailed_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            Guard([this] {
              if (surface_) surface_->hide();
              update();
            });
          },
          Qt::QueuedConnection);
      throw;
    }
    // The initialisation ends here: from now on the buffer's last deactivation releases the
    // context again.
    if (TGLQtContext* rc = QtContextOf(*buffer_)) rc->SetInsideWidgetPaint(false);
  });
}

void TGLWorldViewer::ContextGoing() {
  Guard([this] {
    if (!buffer_->RCInstantiated()) return;
    // Made current by the context's own activation while the names are freed or moved.
    buffer_->DestroyRC();
  });
}

void TGLWorldViewer::SurfaceResized() {
  Guard([this] {
    const qreal ratio = surface_->devicePixelRatioF();
    TInsidePaint inside(*buffer_);
    buffer_->Resize(int(std::lround(surface_->width() * ratio)),
                    int(std::lround(surface_->height() * ratio)));
  });
}

void TGLWorldViewer::SurfacePainted() {
  Guard([this] {
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    if (origin != lastOrigin_ && buffer_->RCInstantiated()) {
      // A moved viewer refreshes its viewport once, after this paint.
      ++moveResizes_;
      QMetaObject::invokeMethod(
          this,
          [this] {
            Guard([this] {
              if (!surface_) return;
              const qreal ratio = surface_->devicePixelRatioF();
              buffer_->Resize(int(std::lround(surface_->width() * ratio)),
                              int(std::lround(surface_->height() * ratio)));
            });
          },
          Qt::QueuedConnection);
    }
    lastOrigin_ = origin;
    if (!openGLAvailable_ || width() <= 0 || height() <= 0) return;
    if (!buffer_->RCInstantiated() && !contextFailed_) buffer_->CreateRC(surface_, false);
    TInsidePaint inside(*buffer_);
    buffer_->Render();
  });
}

void TGLWorldViewer::BufferChanged() {
  // Called by the scene inside its own changes: a failure here is the change's.
  if (buffer_->Rendering() || buffer_->Freezed()) return;
  if (surface_ && surface_->isVisible())
    surface_->update();
  else
    update();
}

// --- widget events ---

void TGLWorldViewer::paintEvent(QPaintEvent*) {
  if (surface_ && surface_->isVisible() && !contextFailed_) return;  // the surface paints
  Guard([this] {
    const TColor c = ColorToRGB(buffer_->BackgroundColor());
    QPainter painter(this);
    painter.fillRect(rect(), QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  });
}

void TGLWorldViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Guard([this] {
    if (surface_) surface_->setGeometry(rect());
  });
}

void TGLWorldViewer::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  isMouseOver_ = true;
  if (OnMouseEnter) Guard([this] { OnMouseEnter(this); });
}

void TGLWorldViewer::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  isMouseOver_ = false;
  if (OnMouseLeave) Guard([this] { OnMouseLeave(this); });
}

void TGLWorldViewer::mousePressEvent(QMouseEvent* event) {
  pressed_ = true;
  const QPoint p = event->position().toPoint();
  Guard([&] {
    if (OnMouseDown)
      OnMouseDown(this, MouseButtonOf(event->button()),
                  ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
  });
}

void TGLWorldViewer::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  Guard([&] {
    if (OnMouseUp)
      OnMouseUp(this, MouseButtonOf(event->button()),
                ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
  });
  const bool click = pressed_ && rect().contains(p) && event->button() == Qt::LeftButton;
  pressed_ = false;
  if (click && OnClick) Guard([this] { OnClick(this); });
}

void TGLWorldViewer::mouseDoubleClickEvent(QMouseEvent* event) {
  mousePressEvent(event);
  if (OnDblClick) Guard([this] { OnDblClick(this); });
}

void TGLWorldViewer::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  Guard([&] {
    if (OnMouseMove)
      OnMouseMove(this, ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
  });
}

void TGLWorldViewer::contextMenuEvent(QContextMenuEvent* event) {
  const bool fromMouse = event->reason() == QContextMenuEvent::Mouse;
  const int x = fromMouse ? event->pos().x() : -1, y = fromMouse ? event->pos().y() : -1;
  event->accept();
  Guard([&] {
    bool handled = false;
    if (OnContextPopup) OnContextPopup(this, x, y, handled);
    if (!handled && PopupMenu) PopupMenu->popup(event->globalPos());
  });
}

}  // namespace kv::scene
