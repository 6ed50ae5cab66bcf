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
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "platform/qt/EventGuard.h"
#include "widgets/GradientDraw.h"
#include "widgets/StyledMenu.h"

namespace kv::widgets {

namespace {

// A combo box with this Tag draws its frame in its parent's colour, lightened.
constexpr intptr_t kComboParentTag = 1000;

// The border width a rich edit keeps when its border goes: its text stays where the border
// left it.
constexpr int kRichBorderWidth = 2;

// A scrolling control's border width is the margin around its viewport, which only the control
// itself may read and set: reached through member pointers taken where they are accessible.
struct ViewportMarginsAccess : QAbstractScrollArea {
  using QAbstractScrollArea::setViewportMargins;
  using QAbstractScrollArea::viewportMargins;
};
QMargins ViewportMargins(const QAbstractScrollArea* area) {
  QMargins (QAbstractScrollArea::*get)() const = &ViewportMarginsAccess::viewportMargins;
  return (area->*get)();
}
void SetViewportMargins(QAbstractScrollArea* area, const QMargins& margins) {
  void (QAbstractScrollArea::*set)(const QMargins&) = &ViewportMarginsAccess::setViewportMargins;
  (area->*set)(margins);
}

bool ClassIs(const QObject* o, const char* name) {
  return qstrcmp(o->metaObject()->className(), name) == 0;
}

// A mouse-transparent child over the whole control that draws the frame after the control (and
// its viewport) have painted.
class TFrameOverlay : public QWidget {
 public:
  TFrameOverlay(QWidget* parent, const QRect& geometry, std::function<void(QPainter&)> paint)
      : QWidget(parent), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(geometry);
    raise();
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    GuardEvent([&] {
      QPainter painter(this);
      paint_(painter);
    });
  }

 private:
  std::function<void(QPainter&)> paint_;
};

}  // namespace

TXPControls TControlSubClass::KindsOf(const QWidget* c) {
  TXPControls kinds = 0;
  if (!c) return kinds;
  if (qobject_cast<const QComboBox*>(c)) kinds |= XPBit(xcCombo);
  if (auto* edit = qobject_cast<const QLineEdit*>(c); edit && !edit->inputMask().isEmpty())
    kinds |= XPBit(xcMaskEdit);
  if (qobject_cast<const QPlainTextEdit*>(c)) kinds |= XPBit(xcMemo);
  if (qobject_cast<const QTextEdit*>(c)) kinds |= XPBit(xcMemo) | XPBit(xcRichEdit);
  if (qobject_cast<const QCheckBox*>(c)) kinds |= XPBit(xcCheckBox);
  if (auto* button = qobject_cast<const QPushButton*>(c))
    kinds |= XPBit(button->icon().isNull() ? xcButton : xcBitBtn);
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
    savedLineWidth_ = frame->lineWidth();
    savedSingleBorder_ = frame->frameShape() != QFrame::NoFrame;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    savedEditFrame_ = edit->hasFrame();
    savedSingleBorder_ = edit->hasFrame();
  }
  control->installEventFilter(this);
  if (viewport_) viewport_->installEventFilter(this);
  // A destroyed control frees its painter.
  QObject::connect(control, &QObject::destroyed, this, [this] {
    control_ = nullptr;
    viewport_ = nullptr;
    GuardEvent([&] { styledMenu_->Forget(this); });
    delete this;
  });
  if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
    QObject::connect(edit, &QPlainTextEdit::textChanged, this,
                     [this] { GuardEvent([&] { RequestFrame(); }); });
  if (auto* edit = qobject_cast<QTextEdit*>(control))
    QObject::connect(edit, &QTextEdit::textChanged, this,
                     [this] { GuardEvent([&] { RequestFrame(); }); });
  if (auto* edit = qobject_cast<QLineEdit*>(control))
    QObject::connect(edit, &QLineEdit::textChanged, this,
                     [this] { GuardEvent([&] { RequestFrame(); }); });
  overlay_ = new TFrameOverlay(control, control->rect(), [this](QPainter& p) {
    if (!control_ || detached_) return;
    TCanvas canvas(p);
    PaintFrame(canvas);
  });
  overlay_->setObjectName(QStringLiteral("kvFrameOverlay"));
  if ((KindsOf(control) & XPBit(xcRichEdit)) && control->parentWidget()) {
    richFrame_ = new TFrameOverlay(control->parentWidget(),
                                   control->geometry().adjusted(-1, -1, 1, 1), [this](QPainter& p) {
                                     if (!control_ || detached_ || !richFrame_) return;
                                     TCanvas canvas(p);
                                     PaintRichFrame(canvas, FromQRect(richFrame_->rect()));
                                   });
    richFrame_->setObjectName(QStringLiteral("kvRichFrame"));
  }
  DrawFrame();
}

TControlSubClass::~TControlSubClass() {
  if (control_) {
    control_->removeEventFilter(this);
    if (viewport_) viewport_->removeEventFilter(this);
  }
  delete overlay_.data();
  delete richFrame_.data();
  styledMenu_->Forget(this);
}

TColor TControlSubClass::FrameColor() const {
  const TStyledMenuColors k = styledMenu_->Colors();
  if (mouseIn_ || (control_ && control_->hasFocus()))
    return Lighten(k.selectBorder, savedSingleBorder_ ? 60 : 80);
  return savedSingleBorder_ ? Darken(ParentColor(), 60) : ParentColor();
}

TColor TControlSubClass::OwnColor() const {
  return control_ ? FromQColor(control_->palette().color(control_->backgroundRole())) : clBtnFace;
}

TColor TControlSubClass::ParentColor() const {
  const QWidget* parent = control_ ? control_->parentWidget() : nullptr;
  return parent ? FromQColor(parent->palette().color(parent->backgroundRole())) : clBtnFace;
}

// The painters of the kinds, in the order the kinds are tried: combo box, edit (a rich edit's
// frame is drawn on its parent instead), check box, button and bit button, flat speed button,
// panel, group box. A control of several kinds gets each.
void TControlSubClass::PaintFrame(TCanvas& c) {
  QWidget* w = control_;
  const TXPControls kinds = KindsOf(w);
  const TStyledMenuColors& k = styledMenu_->CurrentColors();
  const bool hot = mouseIn_ || w->hasFocus();
  const TRect r = Rect(0, 0, w->width(), w->height());
  c.Brush.Style = bsClear;
  const TColor parentColor = ParentColor();
  if (kinds & XPBit(xcCombo)) {
    // The outer ring in the parent's colour, a one-pixel frame inside it, a flat drop button.
    TColor frame = hot ? k.selectBorder : OwnColor();
    if (ControlTag(w) == kComboParentTag) frame = Lighten(parentColor, 60);
    c.Pen.Color = parentColor;
    c.Rectangle(r);
    c.Pen.Color = frame;
    c.Rectangle(Rect(1, 1, r.Right - 1, r.Bottom - 1));
    const int bw = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
    const bool rtl = w->layoutDirection() == Qt::RightToLeft;
    const TRect button = rtl ? Rect(2, 2, 2 + bw, r.Bottom - 2)
                             : Rect(r.Right - 2 - bw, 2, r.Right - 2, r.Bottom - 2);
    c.Brush.Style = bsSolid;
    c.Brush.Color = hot ? k.selectFill : clBtnFace;
    c.FillRect(button);
    // The arrow: rows of 5, 3 and 1 pixels, 10 pixels below the top (higher in a low box).
    const int cx = (button.Left + button.Right) / 2;
    const int top = std::min(10, std::max(2, r.Height() / 2 - 1));
    c.Brush.Color = hot ? clBlack : clBtnText;
    for (int row = 0; row < 3; ++row)
      c.FillRect(Rect(cx - 2 + row, top + row, cx + 3 - row, top + row + 1));
    c.Brush.Style = bsClear;
  }
  if (!(kinds & XPBit(xcRichEdit)) && (kinds & (XPBit(xcMemo) | XPBit(xcMaskEdit)))) {
    c.Pen.Color = FrameColor();
    c.Rectangle(r);
  }
  if (auto* box = qobject_cast<QCheckBox*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(box);
    opt.rect = box->rect();
    const QRect ind = w->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
    const TRect square = Rect(ind.left(), ind.top(), ind.left() + ind.height(), ind.bottom() + 1);
    const bool pressed = lButtonDown_ || spaceDown_;
    const Qt::CheckState state = box->checkState();
    c.Brush.Style = bsSolid;
    c.Brush.Color = pressed                         ? k.checkedSelectedFill
                    : hot                           ? k.selectFill
                    : state == Qt::PartiallyChecked ? clSilver
                                                    : clWindow;
    c.Pen.Color = hot ? k.selectBorder : clBtnShadow;
    c.Rectangle(square);
    if (state != Qt::Unchecked) {
      c.Pen.Color = !w->isEnabled()                 ? k.disabled
                    : pressed                       ? clWindow
                    : state == Qt::PartiallyChecked ? clGray
                                                    : clHighlight;
      // A tick three pixels thick.
      const int x = square.Left + 3, y = square.Top + square.Height() / 2 - 1;
      for (int d = 0; d < 3; ++d) {
        c.MoveTo(x, y + d);
        c.LineTo(x + 2, y + 2 + d);
        c.LineTo(x + 7, y - 3 + d);
      }
    }
    c.Brush.Style = bsClear;
  }
  if (kinds & (XPBit(xcButton) | XPBit(xcBitBtn))) PaintButton(c);
  if (auto* tool = qobject_cast<QToolButton*>(w); tool && tool->autoRaise()) {
    // Flat speed buttons: an outline in the selection colours while hot or pressed, with a
    // pressed shadow of three darkened lines.
    if (hot || lButtonDown_) {
      c.Pen.Color = k.selectBorder;
      c.Rectangle(r);
      if (lButtonDown_) {
        const int shades[] = {30, 20, 10};
        for (int i = 0; i < 3; ++i) {
          c.Pen.Color = Darken(k.selectFill, shades[i]);
          c.MoveTo(1 + i, r.Bottom - 2);
          c.LineTo(1 + i, 1 + i);
          c.LineTo(r.Right - 1, 1 + i);
        }
      }
    }
  }
  if (kinds & XPBit(xcPanel)) {
    auto* frame = static_cast<QFrame*>(w);
    if (frame->frameShadow() != QFrame::Plain && frame->frameShape() != QFrame::NoFrame) {
      const TColor own = OwnColor();
      TColor light = Lighten(own, 60), dark = Darken(own, 60);
      if (frame->frameShadow() == QFrame::Sunken) std::swap(light, dark);
      TRect b = r;
      for (int i = 0; i < std::max(1, frame->lineWidth()); ++i) Frame3D(c, b, light, dark);
    }
  }
  if (auto* group = qobject_cast<QGroupBox*>(w)) {
    QStyleOptionGroupBox opt;
    opt.initFrom(group);
    opt.rect = group->rect();
    opt.text = group->title();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect frameRect =
        w->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, group);
    const QRect label =
        w->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
    // The caption's gap stays clear.
    QRegion clip(ToQRect(r));
    if (!group->title().isEmpty()) clip -= label.adjusted(-2, 0, 2, 0);
    c.SetClipRegion(clip);
    const TColor own = OwnColor();
    const TRect f = FromQRect(frameRect);
    if (group->isFlat()) {
      c.Pen.Color = Darken(own, 60);
      c.Rectangle(f);
    } else {
      c.Pen.Color = Darken(own, 60);
      c.Rectangle(Rect(f.Left, f.Top, f.Right - 1, f.Bottom - 1));
      c.Pen.Color = Lighten(own, 60);
      c.Rectangle(Rect(f.Left + 1, f.Top + 1, f.Right, f.Bottom));
    }
    c.ClearClip();
  }
}

// A flat face with a rounded outline, both lightened from the selection colours less the
// livelier the state (at rest, hovered or focused, pressed by the mouse or by Space), and the
// caption (with a bit button's picture before it) drawn again over it.
void TControlSubClass::PaintButton(TCanvas& c) {
  auto* button = static_cast<QPushButton*>(control_.data());
  const TStyledMenuColors& k = styledMenu_->CurrentColors();
  const bool enabled = button->isEnabled();
  const bool pressed = enabled && (lButtonDown_ || spaceDown_);
  const bool hot = enabled && (mouseIn_ || button->hasFocus());
  const int facePercent = pressed ? 20 : hot ? 50 : 80;
  const int outlinePercent = pressed || hot ? 0 : 60;
  const TRect r = Rect(0, 0, button->width(), button->height());
  // The corners outside the rounded outline show the parent.
  c.Brush.Style = bsSolid;
  c.Brush.Color = ParentColor();
  c.FillRect(r);
  c.Brush.Color = Lighten(k.selectFill, facePercent);
  c.Pen.Style = psSolid;
  c.Pen.Color = enabled ? Lighten(k.selectBorder, outlinePercent) : k.disabled;
  c.RoundRect(r.Left, r.Top, r.Right, r.Bottom, 4, 4);
  c.Brush.Style = bsClear;

  QPainter& p = c.Painter();
  p.save();
  p.setFont(button->font());
  const QColor text =
      enabled ? button->palette().color(QPalette::ButtonText) : ToQColor(k.disabled);
  const QString caption = button->text();
  const QFontMetrics metrics(button->font());
  const int captionWidth =
      caption.isEmpty() ? 0 : metrics.horizontalAdvance(QString(caption).remove(u'&'));
  QPixmap picture;
  if (!button->icon().isNull())
    picture = button->icon().pixmap(button->iconSize(), enabled ? QIcon::Normal : QIcon::Disabled);
  const qreal ratio = picture.isNull() ? 1.0 : picture.devicePixelRatio();
  const int pictureWidth = picture.isNull() ? 0 : int(picture.width() / ratio);
  const int pictureHeight = picture.isNull() ? 0 : int(picture.height() / ratio);
  // The picture and the caption are centred together, four pixels apart.
  const int spacing = pictureWidth > 0 && captionWidth > 0 ? 4 : 0;
  const int shift = pressed ? 1 : 0;
  int x = (r.Width() - pictureWidth - spacing - captionWidth) / 2 + shift;
  if (!picture.isNull()) {
    p.drawPixmap(x, (r.Height() - pictureHeight) / 2 + shift, picture);
    x += pictureWidth + spacing;
  }
  if (!caption.isEmpty()) {
    p.setPen(text);
    p.drawText(QRect(x, shift, captionWidth + 1, r.Height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine,
               caption);
  }
  p.restore();
}

void TControlSubClass::PaintRichFrame(TCanvas& c, const TRect& r) {
  const TStyledMenuColors k = styledMenu_->Colors();
  TColor color;
  if (mouseIn_ || control_->hasFocus())
    color = Lighten(k.selectBorder, 60);
  else
    color = savedSingleBorder_ ? Darken(ParentColor(), 60) : ParentColor();
  TRect frame = r;
  Frame3D(c, frame, color, color);
}

void TControlSubClass::RequestFrame() {
  if (!detached_ && styledMenu_->Active()) DrawFrame();
}

void TControlSubClass::DrawFrame() {
  if (!control_) return;
  focused_ = control_->hasFocus();
  styledMenu_->UpdateColors();
  const TXPControls kinds = KindsOf(control_);
  auto* frame = qobject_cast<QFrame*>(control_.data());
  if (frame && (kinds & XPBit(xcRichEdit))) {
    // A rich edit with a single border loses it; its frame is drawn around it on the parent,
    // and two pixels of border width keep its text off that frame.
    if (savedSingleBorder_ && frame->frameShape() != QFrame::NoFrame) {
      flattened_ = true;
      frame->setFrameShape(QFrame::NoFrame);
      if (auto* area = qobject_cast<QAbstractScrollArea*>(frame)) {
        const QMargins m = ViewportMargins(area);
        SetViewportMargins(area, QMargins(std::max(m.left(), kRichBorderWidth),
                                          std::max(m.top(), kRichBorderWidth),
                                          std::max(m.right(), kRichBorderWidth),
                                          std::max(m.bottom(), kRichBorderWidth)));
      }
    }
  } else if (frame && (kinds & XPBit(xcMemo))) {
    // An edit's 3D look goes: a plain one-pixel frame, which the flat frame then covers.
    if (frame->frameShadow() == QFrame::Sunken || frame->frameShadow() == QFrame::Raised) {
      flattened_ = true;
      frame->setFrameShape(QFrame::Box);
      frame->setFrameShadow(QFrame::Plain);
      frame->setLineWidth(1);
    }
  }
  if (auto* edit = qobject_cast<QLineEdit*>(control_.data());
      edit && (kinds & XPBit(xcMaskEdit)) && edit->hasFrame()) {
    flattened_ = true;
    edit->setFrame(false);  // the flat frame takes the place of its own
  }
  ++framesDrawn_;
  if (overlay_) {
    overlay_->setGeometry(control_->rect());
    overlay_->raise();
    overlay_->update();
  }
  if (richFrame_) {
    // The frame follows the rich edit: its parent, its place and whether it shows.
    QWidget* parent = control_->parentWidget();
    if (parent && richFrame_->parentWidget() != parent) richFrame_->setParent(parent);
    richFrame_->setGeometry(control_->geometry().adjusted(-1, -1, 1, 1));
    richFrame_->stackUnder(control_);
    richFrame_->setVisible(parent && !control_->isHidden());
    richFrame_->update();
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
        frame->setLineWidth(savedLineWidth_);
      }
      if (auto* edit = qobject_cast<QLineEdit*>(control_.data()); edit && flattened_)
        edit->setFrame(savedEditFrame_);
      control_->update();
    }
    // The overlays may be detached from inside Qt's walk over their parent's
    // children (a hide or close): hidden now, freed once that walk is over.
    for (QWidget* overlay : {overlay_.data(), richFrame_.data()})
      if (overlay) {
        overlay->hide();
        overlay->deleteLater();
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
    GuardEvent([&] { Detach(); });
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
      case QEvent::Move:
      case QEvent::Show:
      case QEvent::Hide:
        if (watched == control_) DrawFrame();
        break;
      default:
        break;
    }
  });
  return false;
}

}  // namespace kv::widgets
