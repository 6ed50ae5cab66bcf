// The completion list's Qt window.
#include "editor/qt/CodeCompletionPopup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWindow>

#include "platform/qt/Canvas.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/NestedLoop.h"
#include "platform/qt/QtDrawSurface.h"
#include "platform/qt/QtKeys.h"

namespace kv::editor {

namespace {

// A view straight over the string's UTF-16 buffer, with no copy. It stays valid only while TEXT
// lives, which holds for the temporaries passed inside one call below.
std::u16string_view Utf16(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

}  // namespace

// Sets up a frameless tool window whose only child is the vertical bar; it is placed by
// SetScrollBar. Both the bar's value changes and the timer's ticks reach the form inside the event
// guard.
TCodeCompletionPopup::TCodeCompletionPopup(TCodeBaseCompletionProposalForm& form)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), form_(form) {
  setObjectName("CompletionProposalForm");
  setLayoutDirection(Qt::LeftToRight);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled);
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setFocusPolicy(Qt::NoFocus);
  QObject::connect(scroll_, &QScrollBar::valueChanged, this,
                   [this](int v) { GuardEvent([&] { form_.ScrollChanged(v); }); });
  // Repeating: the form gets a tick every interval until SetTimer is called with zero or less.
  timer_.setSingleShot(false);
  QObject::connect(&timer_, &QTimer::timeout, this,
                   [this] { GuardEvent([&] { form_.TimerTick(); }); });
}

TCodeCompletionPopup::~TCodeCompletionPopup() = default;

TCodeCompletionWindowMaker TCodeCompletionPopup::Maker() {
  // Each call builds a new popup bound to the form it is given.
  return [](TCodeBaseCompletionProposalForm& form) {
    return std::make_unique<TCodeCompletionPopup>(form);
  };
}

TCodeCompletionPopup* TCodeCompletionPopup::Of(const TCodeBaseCompletionProposalForm& form) {
  // Null when the form has no window or its window is not a popup of this kind.
  return dynamic_cast<TCodeCompletionPopup*>(form.Window());
}

const TFontSystem& TCodeCompletionPopup::Fonts() const { return TQtFontSystem::Instance(); }

void TCodeCompletionPopup::SetBounds(const TRect& bounds) { setGeometry(ToQRect(bounds)); }

void TCodeCompletionPopup::Show(bool activate) {
  // A show that should not activate must not take focus from the editor window.
  setAttribute(Qt::WA_ShowWithoutActivating, !activate);
  // The list stays above the window of the editor it serves.
  if (auto* widget = dynamic_cast<QWidget*>(form_.CurrentEditor())) {
    // Qt has no window handle until the native window exists, and the transient parent can only be
    // set on a handle.
    if (!windowHandle()) create();
    QWindow* owner = widget->window()->windowHandle();
    if (windowHandle() && owner && windowHandle()->transientParent() != owner)
      windowHandle()->setTransientParent(owner);
  }
  show();
  // The offscreen platform has no stacking to raise in.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
  if (activate) {
    activateWindow();
    setFocus(Qt::PopupFocusReason);
  }
}

void TCodeCompletionPopup::SetStaysOnTop(bool onTop) {
  setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

void TCodeCompletionPopup::SetScrollBar(const TRect& place, bool visible, int max, int page,
                                        int value) {
  // The form moved the bar itself: it is not told back.
  const QSignalBlocker block(scroll_);
  // All six settings happen under the blocker, so none of them reaches ScrollChanged.
  scroll_->setGeometry(ToQRect(place));
  scroll_->setRange(0, max);
  scroll_->setPageStep(page);
  scroll_->setSingleStep(1);
  scroll_->setValue(value);
  scroll_->setVisible(visible);
}

// The bar's preferred width, which the form uses to place it at the right edge.
int TCodeCompletionPopup::ScrollBarWidth() const { return scroll_->sizeHint().width(); }

void TCodeCompletionPopup::Invalidate(const TRect& r) { update(ToQRect(r)); }

TRect TCodeCompletionPopup::WorkArea(TPoint p) const {
  // The screen under P, else the primary screen. With no screen at all an empty rectangle is
  // returned.
  const QScreen* screen = QGuiApplication::screenAt(QPoint(p.X, p.Y));
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? FromQRect(screen->availableGeometry()) : TRect{};
}

// True while any window of this application is the active one, not only this popup.
bool TCodeCompletionPopup::ProgramActive() const { return QApplication::activeWindow() != nullptr; }

void TCodeCompletionPopup::Flush() {
  // Keys wait here, and so does what the code window delivers: the list's caller goes on with
  // the editor it served when it called.
  const TNestedLoop loop;
  // Only non-input events are run now; keys and mouse events stay queued for after the call.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TCodeCompletionPopup::SetTimer(int interval) {
  // Zero or a negative interval means no timer at all.
  if (interval <= 0) {
    timer_.stop();
    return;
  }
  timer_.setInterval(interval);
  // Starting an active QTimer restarts it, so the new interval counts from now.
  timer_.start();
}

void TCodeCompletionPopup::paintEvent(QPaintEvent* e) {
  GuardEvent([&] {
    QPainter painter(this);
    TQtDrawSurface surface(painter);
    form_.Paint(surface, FromQRect(e->rect()));
  });
}

void TCodeCompletionPopup::keyPressEvent(QKeyEvent* e) {
  // Accepted before the form runs, so the key never propagates to the window's parent.
  e->accept();
  GuardEvent([&] {
    form_.WindowKeyPress(VirtualKeyOf(*e), ShiftStateOf(e->modifiers()), Utf16(e->text()));
  });
}

void TCodeCompletionPopup::inputMethodEvent(QInputMethodEvent* e) {
  // Only committed text reaches the form; any preedit string is dropped.
  GuardEvent([&] { form_.WindowInput(Utf16(e->commitString())); });
  e->accept();
}

void TCodeCompletionPopup::mousePressEvent(QMouseEvent* e) {
  GuardEvent([&] {
    const QPoint p = e->position().toPoint();
    form_.FormMouseDown(p.x(), p.y());
  });
}

void TCodeCompletionPopup::mouseDoubleClickEvent(QMouseEvent*) {
  GuardEvent([&] { form_.FormDblClick(); });
}

void TCodeCompletionPopup::wheelEvent(QWheelEvent* e) {
  GuardEvent([&] { form_.FormMouseWheel(ShiftStateOf(e->modifiers()), e->angleDelta().y()); });
  e->accept();
}

void TCodeCompletionPopup::hideEvent(QHideEvent* e) {
  // Qt's own handling runs first; the form then learns the list is gone.
  QWidget::hideEvent(e);
  GuardEvent([&] { form_.WindowHidden(); });
}

bool TCodeCompletionPopup::event(QEvent* e) {
  // Activation changes go to the form, but every event, these included, still reaches QWidget's
  // handler.
  if (e->type() == QEvent::WindowActivate)
    GuardEvent([&] { form_.WindowActivated(); });
  else if (e->type() == QEvent::WindowDeactivate)
    GuardEvent([&] { form_.WindowDeactivated(); });
  return QWidget::event(e);
}

}  // namespace kv::editor
