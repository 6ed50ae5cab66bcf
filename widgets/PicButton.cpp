// The picture button: validity and size, the blend, the fade clock and timer, and its answers to
// the pointer.
#include "widgets/PicButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <chrono>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/Paths.h"
#include "platform/Rounding.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtKeys.h"

namespace kv::widgets {

namespace {

constexpr int kTimerMs = 50;
constexpr int kInvalidSize = 100;
constexpr double kSineZero = 1e-9;

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

namespace {

// Fixed point with the weight f in 14 bits: the estimate n / 2^14 lies within 255 * 2^-15 (under
// 128 units of 2^-14) of the exact value, so it rounds the same way unless its fraction is that
// close to one half. Those channels (every odd sum at f = 0.5, say) are worked out again in
// double, ties to even.
constexpr int kBlendBits = 14;
constexpr std::int32_t kBlendOne = 1 << kBlendBits, kBlendHalf = kBlendOne >> 1;
constexpr std::int32_t kBlendMargin = 130;

struct BlendWeights {
  double f, g;
  std::int32_t w, w1;
};

inline std::uint8_t BlendExact(const BlendWeights& k, std::uint8_t a, std::uint8_t b) {
  return std::uint8_t(RoundEven(k.g * double(a) + k.f * double(b)));
}

inline std::uint8_t BlendOne(const BlendWeights& k, std::uint8_t a, std::uint8_t b) {
  const std::int32_t n = a * k.w1 + b * k.w;
  const std::int32_t d = (n & (kBlendOne - 1)) - kBlendHalf;
  if (d >= -kBlendMargin && d <= kBlendMargin) return BlendExact(k, a, b);
  return std::uint8_t((n + kBlendHalf) >> kBlendBits);
}

#if defined(__x86_64__)
// Thirty-two bytes at a time where the processor has AVX2; the same steps as the SSE2 loop
// below, lane by lane. Returns how many bytes it did.
__attribute__((target("avx2"))) std::size_t BlendLineAvx2(const BlendWeights& k,
                                                          const std::uint8_t* a,
                                                          const std::uint8_t* b, std::uint8_t* out,
                                                          std::size_t count) {
  std::size_t i = 0;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i weights = _mm256_set1_epi32(std::int32_t((std::uint32_t(k.w) << 16) | k.w1));
  const __m256i mask = _mm256_set1_epi32(kBlendOne - 1), half = _mm256_set1_epi32(kBlendHalf);
  // A fraction is next to one half when fraction - (half - margin), as an unsigned 16-bit
  // number, is at most twice the margin (fractions have 14 bits, so they pack into 16).
  const __m256i nearLow = _mm256_set1_epi16(std::int16_t(kBlendHalf - kBlendMargin));
  const __m256i nearSpan = _mm256_set1_epi16(std::int16_t(2 * kBlendMargin));
  for (; i + 32 <= count; i += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i a16[2] = {_mm256_unpacklo_epi8(va, zero), _mm256_unpackhi_epi8(va, zero)};
    const __m256i b16[2] = {_mm256_unpacklo_epi8(vb, zero), _mm256_unpackhi_epi8(vb, zero)};
    __m256i sums[4], fractions[4];
    for (int h = 0; h < 2; ++h) {
      sums[2 * h] = _mm256_madd_epi16(_mm256_unpacklo_epi16(a16[h], b16[h]), weights);
      sums[2 * h + 1] = _mm256_madd_epi16(_mm256_unpackhi_epi16(a16[h], b16[h]), weights);
    }
    for (int q = 0; q < 4; ++q) {
      fractions[q] = _mm256_and_si256(sums[q], mask);
      sums[q] = _mm256_srai_epi32(_mm256_add_epi32(sums[q], half), kBlendBits);
    }
    // Unpacking and packing both work within each 128-bit lane, so the bytes come back in
    // their order.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]),
                                              _mm256_packs_epi32(sums[2], sums[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
    __m256i near16[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i t =
          _mm256_sub_epi16(_mm256_packs_epi32(fractions[2 * h], fractions[2 * h + 1]), nearLow);
      near16[h] = _mm256_cmpeq_epi16(_mm256_min_epu16(t, nearSpan), t);
    }
    const auto nearBits =
        std::uint32_t(_mm256_movemask_epi8(_mm256_packs_epi16(near16[0], near16[1])));
    if (nearBits != 0)
      for (int j = 0; j < 32; ++j)
        if (nearBits & (1u << j)) out[i + j] = BlendExact(k, a[i + j], b[i + j]);
  }
  return i;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

// One line of bytes, sixteen (or thirty-two) at a time.
void BlendLine(const BlendWeights& k, const std::uint8_t* a, const std::uint8_t* b,
               std::uint8_t* out, std::size_t count) {
  std::size_t i = 0;
#if defined(__x86_64__)
  if (kHaveAvx2) i = BlendLineAvx2(k, a, b, out, count);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights = _mm_set1_epi32(std::int32_t((std::uint32_t(k.w) << 16) | k.w1));
  const __m128i mask = _mm_set1_epi32(kBlendOne - 1), half = _mm_set1_epi32(kBlendHalf);
  const __m128i low = _mm_set1_epi32(-kBlendMargin - 1), high = _mm_set1_epi32(kBlendMargin + 1);
  for (; i + 16 <= count; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i a16[2] = {_mm_unpacklo_epi8(va, zero), _mm_unpackhi_epi8(va, zero)};
    const __m128i b16[2] = {_mm_unpacklo_epi8(vb, zero), _mm_unpackhi_epi8(vb, zero)};
    __m128i sums[4], near[4];
    for (int h = 0; h < 2; ++h) {
      // Pairs (a, b) against (w1, w): a * w1 + b * w in each 32-bit lane.
      sums[2 * h] = _mm_madd_epi16(_mm_unpacklo_epi16(a16[h], b16[h]), weights);
      sums[2 * h + 1] = _mm_madd_epi16(_mm_unpackhi_epi16(a16[h], b16[h]), weights);
    }
    for (int q = 0; q < 4; ++q) {
      const __m128i d = _mm_sub_epi32(_mm_and_si128(sums[q], mask), half);
      near[q] = _mm_and_si128(_mm_cmpgt_epi32(d, low), _mm_cmplt_epi32(d, high));
      sums[q] = _mm_srai_epi32(_mm_add_epi32(sums[q], half), kBlendBits);
    }
    const __m128i bytes =
        _mm_packus_epi16(_mm_packs_epi32(sums[0], sums[1]), _mm_packs_epi32(sums[2], sums[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    const int nearBits = _mm_movemask_epi8(
        _mm_packs_epi16(_mm_packs_epi32(near[0], near[1]), _mm_packs_epi32(near[2], near[3])));
    if (nearBits != 0)
      for (int j = 0; j < 16; ++j)
        if (nearBits & (1 << j)) out[i + j] = BlendExact(k, a[i + j], b[i + j]);
  }
#endif
  for (; i < count; ++i) out[i] = BlendOne(k, a[i], b[i]);
}

}  // namespace

namespace {

// Blends a into b by f into out, which has a's size and Format_RGB32 and shares its pixels with
// no other image (it is written in place).
void BlendInto(const QImage& a, const QImage& b, double f, QImage& out) {
  const QImage pa = a.convertToFormat(QImage::Format_RGB32);
  const QImage pb = b.convertToFormat(QImage::Format_RGB32);
  BlendWeights k;
  k.f = std::clamp(f, 0.0, 1.0);
  k.g = 1.0 - k.f;
  k.w = std::int32_t(std::lround(k.f * kBlendOne));
  k.w1 = kBlendOne - k.w;
  // The opaque alpha byte blends to itself. Lines that follow each other without a gap (as
  // 32-bit lines do) are blended as one run.
  const std::size_t bytesPerLine = std::size_t(pa.width()) * 4;
  const bool runs = pa.bytesPerLine() == qsizetype(bytesPerLine) &&
                    pb.bytesPerLine() == qsizetype(bytesPerLine) &&
                    out.bytesPerLine() == qsizetype(bytesPerLine);
  if (runs) {
    BlendLine(k, pa.constBits(), pb.constBits(), out.bits(),
              bytesPerLine * std::size_t(pa.height()));
    return;
  }
  for (int y = 0; y < pa.height(); ++y)
    BlendLine(k, pa.constScanLine(y), pb.constScanLine(y), out.scanLine(y), bytesPerLine);
}

}  // namespace

QImage BlendPictures(const QImage& a, const QImage& b, double f) {
  if (a.size() != b.size()) return a.convertToFormat(QImage::Format_RGB32);
  QImage out(a.size(), QImage::Format_RGB32);
  BlendInto(a, b, f, out);
  return out;
}

TPicButton::TPicButton(QWidget* parent) : QWidget(parent), clock_(&SteadySeconds) {
  timer_ = new QTimer(this);
  timer_->setInterval(kTimerMs);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { GuardEvent([&] { TimerTick(); }); });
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
  work_ = QImage();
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
  if (!pressed_) {
    DrawBlend(over_.Image(), std::fabs(std::sin(std::numbers::pi * s / interval_)));
  } else if (morphType_ == TMorphType::Cycle) {
    const double phase = (std::numbers::pi * s + std::numbers::pi) / interval_;
    // "No longer positive", allowing for the sine of a whole multiple of pi, which comes out
    // a rounding error above 0.
    if (std::sin(phase) <= kSineZero) {
      pressed_ = false;
      timer_->stop();
      Draw(rest_.Image());
    } else {
      DrawBlend(down_.Image(), std::fabs(std::sin(phase)));
    }
  } else {
    Draw(rest_.Image());
  }
  drawing_ = false;
}

void TPicButton::DrawBlend(const QImage& toward, double f) {
  // The last step's picture is let go first, so that this one is blended into the same pixels
  // rather than into a new copy on every tick.
  shown_ = QImage();
  const QImage& rest = rest_.Image();
  if (work_.size() != rest.size()) work_ = QImage(rest.size(), QImage::Format_RGB32);
  BlendInto(rest, toward, f, work_);
  shown_ = work_;
  update();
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
  GuardEvent([&] {
    // The pictures are kept at 24 bits: their alpha is dropped, as the blend works on opaque
    // pixels (the work picture holds opaque pixels only).
    for (TBitmap* b : {&rest_, &over_, &down_})
      if (!b->Empty() && b->PixelFormat() != pf24bit) b->SetPixelFormat(pf24bit);
    const QImage picture = Shown();
    if (picture.isNull()) return;
    QPainter painter(this);
    TCanvas(painter).Draw(0, 0, picture);
  });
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
  GuardEvent([&] {
    MouseDown(MouseButtonOf(event->button()), ShiftStateOf(event->modifiers(), event->buttons()),
              p.x(), p.y());
  });
}

void TPicButton::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton && leftDown_) {
    leftDown_ = false;
    if (rect().contains(p)) GuardEvent([&] { OnClick(this); });
  }
  GuardEvent([&] {
    MouseUp(MouseButtonOf(event->button()), ShiftStateOf(event->modifiers(), event->buttons()),
            p.x(), p.y());
  });
}

bool LoadButtonPictures(TPicButton* button, const std::string& base) {
  TBitmap rest, over, down;
  try {
    const std::string file = BesideProgram(base);
    rest.LoadFromFile(file + "Rest.bmp");
    over.LoadFromFile(file + "Over.bmp");
    down.LoadFromFile(file + "Down.bmp");
  } catch (const std::exception&) {
    return false;
  }
  button->SetPictureRest(rest);
  button->SetPictureOver(over);
  button->SetPictureDown(down);
  return true;
}

}  // namespace kv::widgets
