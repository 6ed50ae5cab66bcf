// The editor control's Qt window.
#include "editor/qt/CodeEditWidget.h"

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QUrl>
#include <map>
#include <optional>

#include "platform/Cp1256.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/NestedLoop.h"
#include "platform/qt/QtDrawSurface.h"
#include "platform/qt/QtKeys.h"
#include "platform/qt/QtText.h"

namespace kv::editor {

namespace {

// The live editors of this process by serial, for drops whose source is another editor.
std::map<quint64, TCodeEdit*>& LiveEditors() {
  // Function-local so it exists on first use; each editor adds itself in its constructor and
  // removes itself in its destructor.
  static std::map<quint64, TCodeEdit*> editors;
  return editors;
}
quint64 NextSerial() {
  // Serials start at 1 and only grow, so a destroyed editor's serial never names a newer one.
  static quint64 serial = 0;
  return ++serial;
}

QPointer<QLabel>& HintWindow() {
  // One hint window shared by all editors. The QPointer turns null if the label is deleted, which
  // makes ShowScrollHint build a new one.
  static QPointer<QLabel> hint;
  return hint;
}

Qt::CursorShape ShapeOf(TCursor c) {
  switch (c) {
    case crIBeam:
      return Qt::IBeamCursor;
    case crDrag:
      return Qt::DragMoveCursor;
    case crMultiDrag:
      return Qt::DragCopyCursor;
    // Any other cursor value shows the arrow.
    default:
      return Qt::ArrowCursor;
  }
}

}  // namespace

// ---- the clipboard ----

class TCodeEdit::TClipboard : public TCodeEditClipboard {
 public:
  bool SetText(const std::string& text, const std::string* privateBlock) override {
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) return false;
    // QClipboard takes ownership of the mime data, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setText(ToQString(text));
    // The private block is optional: with none, only plain text is offered.
    if (privateBlock)
      mime->setData(kCodeEditBlockMime,
                    QByteArray(privateBlock->data(), qsizetype(privateBlock->size())));
    cb->setMimeData(mime);
    return true;
  }
  bool HasPrivateBlock() const override {
    const QMimeData* m = Mime();
    return m && m->hasFormat(kCodeEditBlockMime);
  }
  bool GetPrivateBlock(std::string& block) const override {
    const QMimeData* m = Mime();
    if (!m) return false;
    // A missing format gives empty data, so BLOCK is left empty.
    const QByteArray data = m->data(kCodeEditBlockMime);
    block.assign(data.constData(), std::size_t(data.size()));
    return true;
  }
  bool HasText() const override {
    const QMimeData* m = Mime();
    return m && m->hasText();
  }
  std::string GetText() const override {
    const QMimeData* m = Mime();
    return m ? FromQString(m->text()) : std::string();
  }

 private:
  static const QMimeData* Mime() {
    QClipboard* cb = QGuiApplication::clipboard();
    return cb ? cb->mimeData() : nullptr;
  }
};

// ---- the window services ----

class TCodeEdit::THost : public TCodeEditHost {
 public:
  explicit THost(TCodeEdit& w) : w_(w) {}
  int ClientWidth() const override { return w_.viewport()->width(); }
  int ClientHeight() const override { return w_.viewport()->height(); }
  bool Focused() const override { return w_.hasFocus(); }
  void SetFocus() override { w_.setFocus(Qt::OtherFocusReason); }
  bool Visible() const override { return true; }
  void InvalidateRect(const TRect& r) override { w_.viewport()->update(ToQRect(r)); }
  void Invalidate() override { w_.viewport()->update(); }
  void ScrollContent(int dy) override {
    w_.RepaintCaret();
    w_.viewport()->scroll(0, dy);
    w_.RepaintCaret();
  }
  void Update() override {}
  void SetScrollInfo(bool vertical, const TScrollInfo& info) override {
    QScrollBar* bar = vertical ? w_.verticalScrollBar() : w_.horizontalScrollBar();
    const QSignalBlocker block(bar);
    // Qt's maximum is the last top position, not the last item. For example, Min 0, Max 99 and
    // Page 20 give 99 - 20 + 1 = 80, a range of 0..80 that ends with the page covering 80..99. A
    // page of zero counts as 1, so the maximum becomes Max.
    const int max = std::max(info.Min, info.Max - std::max(info.Page, 1) + 1);
    bar->setRange(info.Min, max);
    bar->setPageStep(std::max(info.Page, 1));
    bar->setSingleStep(1);
    bar->setValue(info.Pos);
    // A bar with nothing to scroll stays enabled unless the editor asked for it to be disabled.
    bar->setEnabled(max > info.Min || info.DisableNoScroll == false);
  }
  void EnableScrollArrows(bool, TScrollArrows) override {
    // Qt has no per-arrow switch; the bar's range already stops it at either end.
  }
  void CreateCaret(int width, int height) override {
    // The old caret's cell is repainted before the size changes, since RepaintCaret uses the
    // current rectangle.
    w_.RepaintCaret();
    w_.caretSize_ = {width, height};
    w_.caretRect_.setSize(w_.caretSize_);
    w_.caretExists_ = true;
    // A new caret starts hidden and appears only after ShowCaret.
    w_.caretShown_ = false;
  }
  void DestroyCaret() override {
    w_.RepaintCaret();
    w_.caretExists_ = false;
    w_.caretShown_ = false;
    w_.blinkTimer_.stop();
  }
  void SetCaretPos(int x, int y) override {
    // Setting the same position again costs no repaint and does not reset the blink.
    if (w_.caretRect_.topLeft() == QPoint(x, y)) return;
    w_.RepaintCaret();
    w_.caretRect_ = QRect(QPoint(x, y), w_.caretSize_);
    // After a move the caret is drawn at once, in its visible phase.
    w_.blinkOn_ = true;
    w_.RepaintCaret();
  }
  void ShowCaret() override {
    if (!w_.caretExists_ || w_.caretShown_) return;
    w_.caretShown_ = true;
    w_.blinkOn_ = true;
    const int flash = QApplication::cursorFlashTime();
    // The timer toggles the phase, so a flash time of 1000 ms flips it every 500 ms. With a flash
    // time of zero the caret does not blink and stays drawn.
    if (flash > 0) w_.blinkTimer_.start(flash / 2);
    w_.RepaintCaret();
  }
  void HideCaret() override {
    if (!w_.caretShown_) return;
    w_.caretShown_ = false;
    w_.blinkTimer_.stop();
    w_.RepaintCaret();
  }
  void SetCursor(TCursor cursor) override { w_.viewport()->setCursor(ShapeOf(cursor)); }
  // Only a flag for the editor: no Qt mouse grab is taken.
  void SetCapture(bool capture) override { w_.captured_ = capture; }
  bool MouseCapture() const override { return w_.captured_; }
  TPoint PointerPos() const override {
    const QPoint p = w_.viewport()->mapFromGlobal(QCursor::pos());
    return {p.x(), p.y()};
  }
  TShiftState KeyboardState() const override {
    // Read live, not from the last event, and it includes the mouse buttons.
    return ShiftStateOf(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
  }
  void SetScrollTimer(bool enabled) override {
    if (enabled)
      w_.scrollTimer_.start();
    else
      w_.scrollTimer_.stop();
  }
  void ShowScrollHint(const std::string& text, const TRect& rect, TColor color) override {
    QPointer<QLabel>& hint = HintWindow();
    if (!hint) {
      hint = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
      hint->setAlignment(Qt::AlignCenter);
      hint->setFrameShape(QFrame::Box);
      hint->setLayoutDirection(Qt::LeftToRight);
    }
    // The text is taken as Latin-1, as in ScrollHintTextSize.
    hint->setText(QString::fromLatin1(text.c_str()));
    QPalette pal = hint->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    pal.setColor(QPalette::WindowText, ToQColor(clInfoText));
    hint->setPalette(pal);
    hint->setAutoFillBackground(true);
    // RECT is in viewport coordinates; the label is a top-level tool tip, so it is placed in
    // global ones.
    const QPoint topLeft = w_.viewport()->mapToGlobal(QPoint(rect.Left, rect.Top));
    hint->setGeometry(QRect(topLeft, QSize(rect.Width(), rect.Height())));
    hint->show();
    // Painted at once rather than on the next event-loop pass.
    hint->repaint();
  }
  void HideScrollHint() override {
    if (QLabel* hint = HintWindow()) hint->hide();
  }
  TSize ScrollHintTextSize(const std::string& text) const override {
    const QFontMetrics fm(QApplication::font());
    return {fm.horizontalAdvance(QString::fromLatin1(text.c_str())), fm.height()};
  }
  int DragThreshold() const override { return QApplication::startDragDistance(); }
  void Beep() override { QApplication::beep(); }
  TPoint ClientToScreen(TPoint p) const override {
    const QPoint q = w_.viewport()->mapToGlobal(QPoint(p.X, p.Y));
    return {q.x(), q.y()};
  }
  void ActivateWindow() override {
    // Only a visible top-level window is activated.
    if (w_.window() && w_.window()->isVisible()) w_.window()->activateWindow();
  }
  void ReportFailure(const std::string& message) override {
    qWarning("%s", qPrintable(ToQString(message)));
  }
  int VScrollArrowHeight() const override {
    return w_.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  }
  void BeginTextDrag() override {
    const std::string text = w_.GetSelText();
    // With no selection there is nothing to drag.
    if (text.empty()) return;
    auto* mime = new QMimeData;
    mime->setText(ToQString(text));
    mime->setData(kCodeEditDragMime,
                  QByteArray::number(qint64(::getpid())) + ":" + QByteArray::number(w_.serial_));
    QPointer<TCodeEdit> self(&w_);
    auto* drag = new QDrag(w_.viewport());
    drag->setMimeData(mime);
    // Ctrl at the drag's start makes copy the default; otherwise the text moves.
    const Qt::DropAction def = (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
                                   ? Qt::CopyAction
                                   : Qt::MoveAction;
    // The drag's loop is the program's own: what the code window delivers waits for the drop,
    // which would otherwise land in whatever editor a delivery made current meanwhile.
    const TNestedLoop loop;
    drag->exec(Qt::CopyAction | Qt::MoveAction, def);
  }
  void SetAcceptDrops(bool accept) override { w_.setAcceptDrops(accept); }
  void StyleChanged() override { w_.ApplyStyle(); }

 private:
  TCodeEdit& w_;
};

// ---- the window ----

TCodeEdit::TCodeEdit(QWidget* parent, TComponent* owner, TCodeEditResources* resources)
    : QAbstractScrollArea(parent),
      TCustomCodeEdit(owner, TQtFontSystem::Instance(), resources),
      serial_(NextSerial()) {
  // Registered first, so drops can find this editor by its serial from now on.
  LiveEditors()[serial_] = this;
  host_ = std::make_unique<THost>(*this);
  clipboard_ = std::make_unique<TClipboard>();
  // Left to right whatever the window around it (otherwise the vertical bar moves left).
  setLayoutDirection(Qt::LeftToRight);
  viewport()->setLayoutDirection(Qt::LeftToRight);
  verticalScrollBar()->setLayoutDirection(Qt::LeftToRight);
  horizontalScrollBar()->setLayoutDirection(Qt::LeftToRight);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  scrollTimer_.setInterval(100);
  // Repeats every 100 ms between SetScrollTimer(true) and SetScrollTimer(false).
  QObject::connect(&scrollTimer_, &QTimer::timeout, this,
                   [this] { GuardEvent([&] { ScrollTimerTick(); }); });
  QObject::connect(&blinkTimer_, &QTimer::timeout, this,
                   [this] { GuardEvent([&] { ToggleBlink(); }); });
  for (bool vertical : {true, false}) {
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    QObject::connect(bar, &QAbstractSlider::actionTriggered, this, [this, vertical](int action) {
      GuardEvent([&] { OnScrollAction(vertical, action); });
    });
    QObject::connect(bar, &QAbstractSlider::sliderMoved, this, [this, vertical](int pos) {
      // Each thumb move reaches the editor as a track code with the new position.
      GuardEvent([&] { vertical ? VScroll(SB_THUMBTRACK, pos) : HScroll(SB_THUMBTRACK, pos); });
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, this, [this, vertical, bar] {
      GuardEvent([&] {
        if (vertical) {
          VScroll(SB_THUMBPOSITION, bar->sliderPosition());
          // Only the vertical bar also sends an end-of-scroll code after the final position.
          VScroll(SB_ENDSCROLL, 0);
        } else {
          HScroll(SB_THUMBPOSITION, bar->sliderPosition());
        }
      });
    });
  }
  // The clipboard and the style are in place before the host is attached. Attaching comes last, so
  // the editor meets a fully set up window.
  SetClipboard(clipboard_.get());
  ApplyStyle();
  // The same size as sizeHint.
  resize(200, 150);
  AttachHost(host_.get());
}

TCodeEdit::~TCodeEdit() {
  LiveEditors().erase(serial_);
  // Unregistered first, so no drop can reach an editor that is being destroyed.
  DetachHost();
}

QLabel* TCodeEdit::ScrollHintWindow() { return HintWindow(); }

TCodeEdit* TCodeEdit::FindBySerial(quint64 serial) {
  const auto it = LiveEditors().find(serial);
  return it == LiveEditors().end() ? nullptr : it->second;
}

void TCodeEdit::ApplyStyle() {
  const TScrollStyle s = ScrollBars();
  // Bars are first always on or always off by the scroll style. The option then turns any bar that
  // is on into an as-needed bar. For example, ssVertical with eoHideShowScrollbars gives an
  // as-needed vertical bar and no horizontal bar.
  setVerticalScrollBarPolicy((s == ssVertical || s == ssBoth) ? Qt::ScrollBarAlwaysOn
                                                              : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy((s == ssHorizontal || s == ssBoth) ? Qt::ScrollBarAlwaysOn
                                                                  : Qt::ScrollBarAlwaysOff);
  if (Options() & eoHideShowScrollbars) {
    if (s == ssVertical || s == ssBoth) setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (s == ssHorizontal || s == ssBoth) setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  setFrameStyle(BorderStyle() == TBorderStyle::bsSingle ? (QFrame::StyledPanel | QFrame::Sunken)
                                                        : QFrame::NoFrame);
}

void TCodeEdit::RepaintCaret() {
  // The repaint covers the caret's whole cell, so each phase is drawn from scratch.
  if (caretExists_) viewport()->update(caretRect_);
}

void TCodeEdit::ToggleBlink() {
  blinkOn_ = !blinkOn_;
  RepaintCaret();
}

void TCodeEdit::OnScrollAction(bool vertical, int action) {
  // Actions outside the six listed, SliderMove among them, send the editor nothing here.
  std::optional<TScrollCode> code;  // none for thumb moves, which arrive through sliderMoved
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      code = SB_LINEDOWN;
      break;
    case QAbstractSlider::SliderSingleStepSub:
      code = SB_LINEUP;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      code = SB_PAGEDOWN;
      break;
    case QAbstractSlider::SliderPageStepSub:
      code = SB_PAGEUP;
      break;
    case QAbstractSlider::SliderToMinimum:
      code = SB_TOP;
      break;
    case QAbstractSlider::SliderToMaximum:
      code = SB_BOTTOM;
      break;
    default:
      break;
  }
  if (code && vertical)
    VScroll(*code, 0);
  else if (code)
    HScroll(*code, 0);
  // The editor decides the position: Qt must not add its own step.
  QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
  // Qt emits actionTriggered before it applies the action. Putting the slider back at the value
  // the editor has set leaves Qt's own step with nothing to do.
  if (action != QAbstractSlider::SliderMove) bar->setSliderPosition(bar->value());
}

bool TCodeEdit::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // The window's enabled actions win over the editor's own key table.
    e->ignore();
    return false;
  }
  return QAbstractScrollArea::event(e);
}

void TCodeEdit::paintEvent(QPaintEvent* e) {
  GuardEvent([&] {
    QPainter painter(viewport());
    {
      TQtDrawSurface surface(painter);
      Paint(surface, FromQRect(e->rect()));
    }
    // The caret is ours: its cell inverted, last, in the blink phase that shows it.
    if (caretExists_ && caretShown_ && blinkOn_ && !(Options() & eoNoCaret)) {
      painter.save();
      // XOR with white inverts the cell. A blink repaints the cell in full, so the inversion is
      // never applied twice.
      painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      painter.fillRect(caretRect_, Qt::white);
      painter.restore();
    }
  });
}

void TCodeEdit::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  GuardEvent([&] { Resized(); });
}

void TCodeEdit::keyPressEvent(QKeyEvent* e) {
  GuardEvent([&] {
    const TShiftState shift = ShiftStateOf(e->modifiers());
    TVirtualKey key = VirtualKeyOf(*e);
    // Only keys with a virtual key reach KeyDown; the typed text is handled below either way.
    if (key != 0) KeyDown(key, shift);
    if (StateFlags() & sfIgnoreNextChar) {
      char none = '\0';
      KeyPress(none);  // the character of a key that gave a command is dropped
      return;
    }
    const bool alt = shift & ssAlt;
    const bool ctrl = shift & ssCtrl;
    // Alt alone makes menu accelerators, Ctrl alone control codes: neither types.
    if (alt != ctrl) return;
    TypeText(e->text());
  });
  e->accept();
}

void TCodeEdit::TypeText(const QString& text) {
  for (const QChar ch : text) {
    const char32_t cp = ch.unicode();
    // The editor takes single bytes of code page 1256.
    const unsigned char b = UnicodeToCp1256(cp);
    // An unmapped character comes back as '?', so only a real question mark is kept.
    if (b == '?' && cp != U'?') continue;  // not in the code page
    char c = static_cast<char>(b);
    KeyPress(c);
  }
}

// Releases are taken here and go nowhere else.
void TCodeEdit::keyReleaseEvent(QKeyEvent* e) { e->accept(); }

void TCodeEdit::inputMethodEvent(QInputMethodEvent* e) {
  GuardEvent([&] { TypeText(e->commitString()); });
  e->accept();
}

QVariant TCodeEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  // Input methods place their candidate window by this rectangle.
  if (query == Qt::ImCursorRectangle) return caretRect_;
  if (query == Qt::ImEnabled) return true;
  return QAbstractScrollArea::inputMethodQuery(query);
}

void TCodeEdit::mousePressEvent(QMouseEvent* e) {
  GuardEvent([&] {
    const QPoint p = e->position().toPoint();
    MouseDown(MouseButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
  });
}

void TCodeEdit::mouseMoveEvent(QMouseEvent* e) {
  GuardEvent([&] {
    const QPoint p = e->position().toPoint();
    MouseMove(ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
    // While the left button is held the shape is left alone, so a drag keeps its cursor.
    if (!(e->buttons() & Qt::LeftButton)) viewport()->setCursor(ShapeOf(CursorAt(p.x(), p.y())));
  });
}

void TCodeEdit::mouseReleaseEvent(QMouseEvent* e) {
  GuardEvent([&] {
    const QPoint p = e->position().toPoint();
    MouseUp(MouseButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
  });
}

void TCodeEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  GuardEvent([&] {
    const QPoint p = e->position().toPoint();
    // The second press of a double click is reported as a press with ssDouble. Only the left
    // button then also counts as a double click.
    MouseDown(MouseButtonOf(e->button()),
              static_cast<TShiftState>(ShiftStateOf(e->modifiers(), e->buttons()) | ssDouble),
              p.x(), p.y());
    if (e->button() == Qt::LeftButton) DblClick(p.x(), p.y());
  });
}

void TCodeEdit::wheelEvent(QWheelEvent* e) {
  GuardEvent([&] { MouseWheel(ShiftStateOf(e->modifiers()), e->angleDelta().y()); });
  e->accept();
}

void TCodeEdit::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  GuardEvent([&] { FocusIn(); });
}

void TCodeEdit::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  GuardEvent([&] { FocusOut(); });
}

bool TCodeEdit::focusNextPrevChild(bool next) {
  // Tab stays in the editor while it wants tabs, unless Ctrl is held.
  bool keep = false;
  GuardEvent(
      [&] { keep = WantTabs() && !(QGuiApplication::keyboardModifiers() & Qt::ControlModifier); });
  // Returning false keeps focus here, so Tab reaches the editor as a key.
  return keep ? false : QAbstractScrollArea::focusNextPrevChild(next);
}

// ---- drag and drop ----

TCustomCodeEdit* TCodeEdit::DragSourceOf(const QMimeData* mime) const {
  // A drag can only come from an editor of this process: both pid and serial must match. A payload
  // that is not exactly "pid:serial" is refused.
  if (!mime || !mime->hasFormat(kCodeEditDragMime)) return nullptr;
  const QList<QByteArray> parts = mime->data(kCodeEditDragMime).split(':');
  if (parts.size() != 2 || parts[0].toLongLong() != qint64(::getpid())) return nullptr;
  // Null when the source editor has since been destroyed.
  return FindBySerial(parts[1].toULongLong());
}

bool TCodeEdit::AcceptsDrag(const QMimeData* mime, QPoint p, Qt::KeyboardModifiers mods) {
  // URLs are checked first, so a drag that carries both URLs and text counts as a file drag.
  if (mime->hasUrls()) return (Options() & eoDropFiles) != 0;
  if (TCustomCodeEdit* src = DragSourceOf(mime))
    return DragOver(src, p.x(), p.y(), mods & Qt::ControlModifier);
  if (!mime->hasText() || ReadOnly()) return false;
  // The caret follows a text drag to show where the text would land.
  ComputeCaret(p.x(), p.y());
  return true;
}

void TCodeEdit::dragEnterEvent(QDragEnterEvent* e) {
  // Refused unless the check below accepts it, so an early return or a failed guard leaves the
  // drag refused.
  e->ignore();
  GuardEvent([&] {
    if (!AcceptsDrag(e->mimeData(), e->position().toPoint(), e->modifiers())) return;
    // Ctrl forces a copy; otherwise the source's proposed action stands.
    e->setDropAction((e->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : e->proposedAction());
    e->accept();
  });
}

void TCodeEdit::dragMoveEvent(QDragMoveEvent* e) {
  // Acceptance is checked again at each point, since it can change across the editor.
  e->ignore();
  GuardEvent([&] {
    if (AcceptsDrag(e->mimeData(), e->position().toPoint(), e->modifiers())) e->accept();
  });
}

void TCodeEdit::dragLeaveEvent(QDragLeaveEvent* e) {
  GuardEvent([&] { DragLeave(); });
  e->accept();
}

void TCodeEdit::dropEvent(QDropEvent* e) {
  e->ignore();
  GuardEvent([&] {
    bool taken = false;
    const QMimeData* mime = e->mimeData();
    const QPoint p = e->position().toPoint();
    if (mime->hasUrls()) {
      // Returns without accepting, so the source sees the drop as refused.
      if (!(Options() & eoDropFiles)) return;
      std::vector<std::string> files;
      for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) files.push_back(LocalFileName(url));
      // A file drop is accepted even when none of its URLs is a local file.
      taken = true;
      if (!files.empty()) DropFiles(files, p.x(), p.y());
    } else if (TCustomCodeEdit* src = DragSourceOf(mime)) {
      // The editor decides whether a drop from one of its own editors is taken, and whether it
      // copies or moves.
      taken = DragDrop(src, p.x(), p.y(), ShiftStateOf(e->modifiers()));
    } else if (mime->hasText()) {
      taken = DropText(FromQString(mime->text()), p.x(), p.y());
    }
    if (!taken) return;
    // The target has already moved the text: the source must not delete it again.
    e->setDropAction(Qt::CopyAction);
    e->accept();
  });
}

}  // namespace kv::editor
