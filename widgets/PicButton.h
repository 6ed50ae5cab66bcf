// PicButton: a button drawn wholly from three pictures of equal size (rest, mouse over,
// pressed) that cross-fades between them while the pointer is over it.
//
// A widget without a native window of its own. "Drawing" a picture means the next paint shows
// it: the button keeps the picture on show and paints nothing else. The fade runs on a 50-ms
// timer and reads a monotonic clock, which tests replace. UI thread only.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/Method.h"
#include "platform/Object.h"
#include "platform/VirtualKeys.h"
#include "platform/qt/Bitmap.h"

namespace kv::widgets {

enum class TMorphType { Direct, Cycle, Check };
using TMouseEvent =
    TMethod<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;

// Blends a into b by f (0 gives a, 1 gives b): per pixel and per colour channel
// round((1 - f) * a + f * b), ties to even, with f taken into 0..1; the result is an opaque
// 24-bit picture. a and b must have the same size (else the result is a copy of a).
QImage BlendPictures(const QImage& a, const QImage& b, double f);

class TPicButton : public QWidget, public TObject {
 public:
  // Seconds on a monotonic clock.
  using TClock = std::function<double()>;

  explicit TPicButton(QWidget* parent = nullptr);
  ~TPicButton() override;

  // The three pictures, copied on assignment and owned by the button. They are valid when all
  // three are present, not empty and of one size; then the button takes PictureRest's size,
  // else it is 100 x 100 and draws nothing.
  const TBitmap& PictureRest() const { return rest_; }
  void SetPictureRest(const TBitmap& picture);
  const TBitmap& PictureOver() const { return over_; }
  void SetPictureOver(const TBitmap& picture);
  const TBitmap& PictureDown() const { return down_; }
  void SetPictureDown(const TBitmap& picture);
  bool PicturesValid() const;

  TMorphType MorphType() const { return morphType_; }
  void SetMorphType(TMorphType type) { morphType_ = type; }
  // Seconds of one fade cycle (a full rise and fall); 0 or less shows the over and pressed
  // pictures at once, without fading.
  double Interval() const { return interval_; }
  void SetInterval(double seconds) { interval_ = seconds; }
  // The latched state of Check mode; setting it in Check mode draws the rest or the pressed
  // picture.
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);

  // Replaces the fade clock (tests); the default is std::chrono::steady_clock.
  void SetClock(TClock clock) { clock_ = std::move(clock); }
  // What the 50-ms timer runs: one step of the fade.
  void TimerTick();
  bool TimerActive() const { return timer_->isActive(); }
  bool Pressed() const { return pressed_; }
  // The picture the next paint shows (null while the pictures are not valid).
  QImage Shown() const;

  // Fired after the button's own handling of a press and a release.
  TMouseEvent onMouseDown, onMouseUp;
  // A left press and release inside the button.
  TNotifyEvent OnClick;
  // The paint box's own paint event, before the picture is drawn.
  TNotifyEvent OnPaint;

  // The notifications, as the events call them.
  void MouseEnter();
  void MouseLeave();
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Draw(const QImage& picture);
  // Draws PictureRest blended toward Toward by f, in the work picture.
  void DrawBlend(const QImage& toward, double f);
  void StartFade();
  double SecondsSinceFadeStart() const;
  void UpdateSize();

  TBitmap rest_, over_, down_;
  // The blended picture: opaque 32-bit pixels (the 24 bits of colour the blend makes),
  // PictureRest's size, reused from tick to tick.
  QImage work_;
  QTimer* timer_;
  TClock clock_;
  double fadeStart_ = 0;
  bool pressed_ = false;
  bool drawing_ = false;  // set while the timer draws
  bool leftDown_ = false;
  // What the next paint shows; null: the paint's own choice (rest, or pressed when checked).
  QImage shown_;
  TMorphType morphType_ = TMorphType::Cycle;
  double interval_ = 2.0;
  bool checked_ = false;
};

// Sets the button's three pictures from the bitmaps "<base>Rest.bmp", "<base>Over.bmp" and
// "<base>Down.bmp" beside the program (base in the system's form, e.g. "Buttons\\Run"); False,
// and nothing set, when any of them is missing or unreadable.
bool LoadButtonPictures(TPicButton* button, const std::string& base);

}  // namespace kv::widgets
