// The picture button: validity and size, the blend, the fade clock and timer, and its answers to
// the pointer.
#include "widgets/PicButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <numbers>

#include "widgets/EventGuard.h"

namespace kv {

namespace {

constexpr int kTimerMs = 50;
constexpr int kInvalidSize = 100;
constexpr double kSineZero = 1e-9;

// Rounds 0 <= x < 2^51 to the nearest integer, ties to even, the way the hardware rounds a
// sum (adding 1.5 * 2^52 leaves no fraction bits). Written out so that the loop vectorises.
inline double RoundEven(double x) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52
  return (x + kShift) - kShift;
}

TMouseButton ButtonOf(Qt::MouseButton b) {
  return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}

TShiftState ShiftOf(const QMouseEvent& e) {
  TShiftState s = ssNone;
  if (e.modifiers() & Qt::ShiftModifier) s |= ssShift;
  if (e.modifiers() & Qt::ControlModifier) s |= ssCtrl;
  if (e.modifiers() & Qt::AltModifier) s |= ssAlt;
  if (e.buttons() & Qt::LeftButton) s |= ssLeft;
  if (e.buttons() & Qt::RightButton) s |= ssRight;
  if (e.buttons() & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

QImage BlendPictures(const QImage& a, const QImage& b, double f) {
  const QImage pa = a.convertToFormat(QImage::Format_RGB32);
  if (a.size() != b.size()) return pa;
  const QImage pb = b.convertToFormat(QImage::Format_RGB32);
  QImage out(pa.size(), QImage::Format_RGB32);
  const double g = 1.0 - f;
  const int w = pa.width();
  for (int y = 0; y < pa.height(); ++y) {
    const auto* la = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
    const auto* lb = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
    auto* lo = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb p = la[x], q = lb[x];
      const auto r = unsigned(RoundEven(g * double(qRed(p)) + f * double(qRed(q))));
      const auto gr = unsigned(RoundEven(g * double(qGreen(p)) + f * double(qGreen(q))));
      const auto bl = unsigned(RoundEven(g * double(qBlue(p)) + f * double(qBlue(q))));
      lo[x] = 0xFF000000u | (r << 16) | (gr << 8) | bl;
    }
  }
  return out;
}

TPicButton::TPicButton(QWidget* parent) : QWidget(parent), clock_(&SteadySeconds) {
  timer_ = new QTimer(this);
  timer_->setInterval(kTimerMs);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { GuardEvent([&] { TimerTick(); }); });
  work_.SetPixelFormat(pf24bit);
  setAttribute(Qt::WA_Hover);
  UpdateSize();
}

TPicButton::~TPicButton() = default;

bool TPicButton::PicturesValid() const {
  return !rest_.Empty() && !over_.Empty() && !down_.Empty() && rest_.Width() == over_.Width() &&
         rest_.Width() == down_.Width() && rest_.Height() == over_.Height() &&
         rest_.Height() == down_.Height();
}

void TPicButton::UpdateSize() {
  if (PicturesValid())
    resize(rest_.Width(), rest_.Height());
  else
    resize(kInvalidSize, kInvalidSize);
}

void TPicButton::SetPictureRest(const TBitmap& picture) {
  rest_.Assign(&picture);
  work_.SetSize(rest_.Width(), rest_.Height());
  shown_ = QImage();
  UpdateSize();
  update();
}

void TPicButton::SetPictureOver(const TBitmap& picture) {
  over_.Assign(&picture);
  UpdateSize();
  update();
}

void TPicButton::SetPictureDown(const TBitmap& picture) {
  down_.Assign(&picture);
  UpdateSize();
  update();
}

void TPicButton::SetChecked(bool checked) {
  checked_ = checked;
  if (morphType_ == TMorphType::Check) Draw(checked ? down_.Image() : rest_.Image());
}

QImage TPicButton::Shown() const {
  if (!PicturesValid()) return QImage();
  if (!shown_.isNull()) return shown_;
  const bool showDown = checked_ && morphType_ == TMorphType::Check;
  return (showDown ? down_ : rest_).Image().convertToFormat(QImage::Format_RGB32);
}

void TPicButton::Draw(const QImage& picture) {
  if (!PicturesValid()) return;
  shown_ = picture.convertToFormat(QImage::Format_RGB32);
  update();
}

double TPicButton::SecondsSinceFadeStart() const { return clock_() - fadeStart_; }

void TPicButton::StartFade() {
  fadeStart_ = clock_();
  // Without a positive period there is nothing to fade: the over picture shows at once.
  if (interval_ > 0)
    timer_->start();
  else
    Draw(over_.Image());
}

void TPicButton::TimerTick() {
  if (interval_ <= 0 || !PicturesValid()) return;
  drawing_ = true;
  const double s = SecondsSinceFadeStart();
  QImage work = rest_.Image();
  if (!pressed_) {
    work = BlendPictures(rest_.Image(), over_.Image(),
                         std::fabs(std::sin(std::numbers::pi * s / interval_)));
  } else if (morphType_ == TMorphType::Cycle) {
    const double phase = (std::numbers::pi * s + std::numbers::pi) / interval_;
    work = BlendPictures(rest_.Image(), down_.Image(), std::fabs(std::sin(phase)));
    // "No longer positive", allowing for the sine of a whole multiple of pi, which comes out
    // a rounding error above 0.
    if (std::sin(phase) <= kSineZero) {
      pressed_ = false;
      timer_->stop();
      work = rest_.Image();
    }
  }
  work_.SetImage(work.convertToFormat(QImage::Format_RGB32));
  Draw(work_.Image());
  drawing_ = false;
}

void TPicButton::MouseEnter() {
  if (!PicturesValid() || pressed_) return;
  switch (morphType_) {
    case TMorphType::Direct:
      Draw(over_.Image());
      break;
    case TMorphType::Cycle:
      StartFade();
      break;
    case TMorphType::Check:
      if (!checked_) StartFade();
      break;
  }
}

void TPicButton::MouseLeave() {
  if (pressed_) return;
  if (morphType_ == TMorphType::Check && checked_) return;
  timer_->stop();
  Draw(rest_.Image());
}

void TPicButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  switch (morphType_) {
    case TMorphType::Direct:
    case TMorphType::Cycle:
      Draw(down_.Image());
      fadeStart_ = clock_();
      pressed_ = true;
      // The fade from the pressed picture back to rest; with no period the pressed picture
      // stays until the button is released.
      if (morphType_ == TMorphType::Cycle && interval_ > 0) timer_->start();
      break;
    case TMorphType::Check:
      if (!checked_) {
        checked_ = true;
        timer_->stop();
        Draw(down_.Image());
      } else {
        checked_ = false;
        StartFade();
      }
      break;
  }
  onMouseDown(this, button, shift, x, y);
}

void TPicButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  const bool noFade = morphType_ == TMorphType::Cycle && interval_ <= 0;
  if (morphType_ == TMorphType::Direct || (noFade && pressed_)) {
    pressed_ = false;
    fadeStart_ = clock_();
    Draw(over_.Image());
  }
  onMouseUp(this, button, shift, x, y);
}

void TPicButton::paintEvent(QPaintEvent*) {
  GuardEvent([&] { OnPaint(this); });
  // The pictures are kept at 24 bits: their alpha is dropped, as the blend works on opaque
  // pixels.
  for (TBitmap* b : {&rest_, &over_, &down_, &work_})
    if (!b->Empty() && b->PixelFormat() != pf24bit) b->SetPixelFormat(pf24bit);
  const QImage picture = Shown();
  if (picture.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, picture);
}

void TPicButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  GuardEvent([&] { MouseEnter(); });
}

void TPicButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  GuardEvent([&] { MouseLeave(); });
}

void TPicButton::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) leftDown_ = true;
  const QPoint p = event->position().toPoint();
  GuardEvent([&] { MouseDown(ButtonOf(event->button()), ShiftOf(*event), p.x(), p.y()); });
}

void TPicButton::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton && leftDown_) {
    leftDown_ = false;
    if (rect().contains(p)) GuardEvent([&] { OnClick(this); });
  }
  GuardEvent([&] { MouseUp(ButtonOf(event->button()), ShiftOf(*event), p.x(), p.y()); });
}

}  // namespace kv
