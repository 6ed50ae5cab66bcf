// The border painter of the menu painter (TControlSubClass): attaching to a control, following
// its events, drawing its flat frame over it, and detaching.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "widgets/EventGuard.h"
#include "widgets/StyledMenu.h"

namespace kv {

namespace {

bool ClassIs(const QObject* o, const char* name) {
  return qstrcmp(o->metaObject()->className(), name) == 0;
}

// A mouse-transparent child over the whole control that draws the frame after the control (and
// its viewport) have painted.
class TFrameOverlay : public QWidget {
 public:
  TFrameOverlay(QWidget* control, std::function<void(QPainter&)> paint)
      : QWidget(control), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control->rect());
    raise();
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    GuardEvent([&] { paint_(painter); });
  }

 private:
  std::function<void(QPainter&)> paint_;
};

}  // namespace

TXPControls TControlSubClass::KindsOf(const QWidget* c) {
  TXPControls kinds = 0;
  if (!c) return kinds;
  if (qobject_cast<const QComboBox*>(c)) kinds |= XPBit(xcCombo);
  if (qobject_cast<const QPlainTextEdit*>(c)) kinds |= XPBit(xcMemo);
  if (qobject_cast<const QTextEdit*>(c)) kinds |= XPBit(xcMemo) | XPBit(xcRichEdit);
  if (qobject_cast<const QCheckBox*>(c)) kinds |= XPBit(xcCheckBox);
  if (qobject_cast<const QToolButton*>(c)) kinds |= XPBit(xcSpeedButton);
  if (qobject_cast<const QGroupBox*>(c)) kinds |= XPBit(xcGroupBox);
  if (ClassIs(c, "QFrame")) kinds |= XPBit(xcPanel);
  return kinds;
}

TXPContainers TControlSubClass::ContainerKindsOf(const QWidget* p) {
  TXPContainers kinds = 0;
  if (!p) return kinds;
  if (p->isWindow()) kinds |= XPBit(xccForm);
  if (qobject_cast<const QToolBar*>(p)) kinds |= XPBit(xccToolbar);
  if (qobject_cast<const QGroupBox*>(p)) kinds |= XPBit(xccGroupBox);
  if (ClassIs(p, "QFrame") || ClassIs(p, "QWidget")) kinds |= XPBit(xccPanel);
  return kinds;
}

TControlSubClass::TControlSubClass(TStyledMenu* owner, QWidget* control)
    : QObject(owner), control_(control), styledMenu_(owner) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) viewport_ = area->viewport();
  if (auto* frame = qobject_cast<QFrame*>(control)) {
    savedFrameShape_ = frame->frameShape();
    savedFrameShadow_ = frame->frameShadow();
    savedSingleBorder_ = frame->frameShape() != QFrame::NoFrame;
  }
  control->installEventFilter(this);
  if (viewport_) viewport_->installEventFilter(this);
  // A destroyed control frees its painter.
  QObject::connect(control, &QObject::destroyed, this, [this] {
    control_ = nullptr;
    viewport_ = nullptr;
    styledMenu_->Forget(this);
    delete this;
  });
  if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
    QObject::connect(edit, &QPlainTextEdit::textChanged, this, [this] { RequestFrame(); });
  if (auto* edit = qobject_cast<QTextEdit*>(control))
    QObject::connect(edit, &QTextEdit::textChanged, this, [this] { RequestFrame(); });
  auto* overlay = new TFrameOverlay(control, [this](QPainter& p) {
    if (!control_ || detached_) return;
    QWidget* target = static_cast<QWidget*>(p.device());
    TCanvas canvas(p);
    const TRect r = Rect(0, 0, target->width(), target->height());
    canvas.Brush.Style = bsClear;
    canvas.Pen.Color = FrameColor();
    canvas.Rectangle(r);
  });
  overlay->setObjectName(QStringLiteral("kvFrameOverlay"));
  DrawFrame();
}

TControlSubClass::~TControlSubClass() {
  if (control_) {
    control_->removeEventFilter(this);
    if (viewport_) viewport_->removeEventFilter(this);
    delete control_->findChild<QWidget*>(QStringLiteral("kvFrameOverlay"),
                                         Qt::FindDirectChildrenOnly);
  }
  styledMenu_->Forget(this);
}

TColor TControlSubClass::FrameColor() const {
  const QWidget* parent = control_ ? control_->parentWidget() : nullptr;
  const TColor parentColor =
      parent ? FromQColor(parent->palette().color(parent->backgroundRole())) : clBtnFace;
  const TStyledMenuColors k = styledMenu_->Colors();
  if (mouseIn_ || (control_ && control_->hasFocus()))
    return Lighten(k.selectBorder, savedSingleBorder_ ? 60 : 80);
  return savedSingleBorder_ ? Darken(parentColor, 60) : parentColor;
}

void TControlSubClass::RequestFrame() {
  if (!detached_ && styledMenu_->Active()) DrawFrame();
}

void TControlSubClass::DrawFrame() {
  if (!control_) return;
  focused_ = control_->hasFocus();
  styledMenu_->UpdateColors();
  if (auto* frame = qobject_cast<QFrame*>(control_.data())) {
    // The 3D look goes: a plain one-pixel frame, which the flat frame then covers.
    if (frame->frameShadow() == QFrame::Sunken || frame->frameShadow() == QFrame::Raised) {
      flattened_ = true;
      frame->setFrameShape(QFrame::Box);
      frame->setFrameShadow(QFrame::Plain);
      frame->setLineWidth(1);
    }
  }
  ++framesDrawn_;
  if (auto* overlay = control_->findChild<QWidget*>(QStringLiteral("kvFrameOverlay"),
                                                    Qt::FindDirectChildrenOnly)) {
    overlay->setGeometry(control_->rect());
    overlay->raise();
    overlay->update();
  }
}

void TControlSubClass::Detach() {
  if (detached_) return;
  detached_ = true;
  GuardEvent([&] {
    if (control_) {
      control_->removeEventFilter(this);
      if (viewport_) viewport_->removeEventFilter(this);
      if (auto* frame = qobject_cast<QFrame*>(control_.data()); frame && flattened_) {
        frame->setFrameShape(QFrame::Shape(savedFrameShape_));
        frame->setFrameShadow(QFrame::Shadow(savedFrameShadow_));
      }
      delete control_->findChild<QWidget*>(QStringLiteral("kvFrameOverlay"),
                                           Qt::FindDirectChildrenOnly);
      control_->update();
    }
  });
  styledMenu_->Forget(this);
  // Freed after the event that is being handled, never inside it.
  deleteLater();
}

bool TControlSubClass::eventFilter(QObject* watched, QEvent* event) {
  if (detached_ || !control_) return false;
  const QEvent::Type type = event->type();
  if (!styledMenu_->Active()) {
    Detach();
    return false;
  }
  lastMessage_ = int(type);
  const bool enabled = control_->isEnabled();
  GuardEvent([&] {
    switch (type) {
      case QEvent::Paint:
        if (watched == control_) recreate_ = false;
        break;  // the overlay draws the frame after the control's own painting
      case QEvent::Enter:
        if (enabled && watched == control_) {
          mouseIn_ = true;
          DrawFrame();
        }
        break;
      case QEvent::Leave:
        if (enabled && watched == control_) {
          mouseIn_ = false;
          DrawFrame();
        }
        break;
      case QEvent::FocusIn:
        mouseIn_ = true;
        DrawFrame();
        break;
      case QEvent::FocusOut:
        mouseIn_ = false;
        DrawFrame();
        break;
      case QEvent::EnabledChange:
        if (!control_->isEnabled()) mouseIn_ = false;
        DrawFrame();
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        // A double click on a button counts as a second press.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            (type == QEvent::MouseButtonPress || qobject_cast<QAbstractButton*>(control_))) {
          lButtonDown_ = true;
          DrawFrame();
        }
        break;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
          lButtonDown_ = false;
          DrawFrame();
        }
        break;
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
          spaceDown_ = true;
          // Held down, the key repeats: the frame is drawn on the first press only.
          if (!spaceRepeat_) DrawFrame();
          spaceRepeat_ = true;
        }
        break;
      }
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) {
          spaceDown_ = false;
          spaceRepeat_ = false;
          DrawFrame();
        }
        break;
      }
      case QEvent::PaletteChange:
      case QEvent::ParentChange:
      case QEvent::Resize:
        if (watched == control_) DrawFrame();
        break;
      default:
        break;
    }
  });
  return false;
}

}  // namespace kv
