// The picture button, driven by synthetic pointer events and a fake clock: the blend, the
// fade cycle, the press fade, Check latching, Direct, bad pictures and a zero period.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/qt/Bitmap.h"
#include "platform/qt/Picture.h"
#include "widgets/PicButton.h"

namespace kv::widgets {
namespace {

// RGB32 images are opaque; the 8 by 6 default is the size the button takes from valid pictures.
QImage SolidImage(QColor colour, int w = 8, int h = 6) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

std::unique_ptr<TBitmap> Bitmap(const QImage& image) {
  auto b = std::make_unique<TBitmap>();
  b->SetImage(image);
  return b;
}

std::unique_ptr<TBitmap> Solid(QColor colour, int w = 8, int h = 6) {
  return Bitmap(SolidImage(colour, w, h));
}

// Samples (2,2) with the alpha byte masked off, for comparison with kRest, kOver and kDown; a null
// picture reads as 0, the same as kRest, so empty pictures are checked with isNull.
QRgb Pixel(const QImage& image) { return image.isNull() ? 0 : image.pixel(2, 2) & 0xFFFFFF; }

void Send(QWidget* w, QEvent::Type type) {
  if (type == QEvent::Enter) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &e);
  } else if (type == QEvent::Leave) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  } else {
    const QPointF p(2, 2);
    // Release events report no buttons held, while a press reports the left button as held.
    QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
}

// The single colour of each solid picture set in SetUp.
constexpr QRgb kRest = 0x000000, kOver = 0xFFFFFF, kDown = 0x0000FF;

class PicButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    button.SetPictureRest(*Solid(QColor(0, 0, 0)));
    button.SetPictureOver(*Solid(QColor(255, 255, 255)));
    button.SetPictureDown(*Solid(QColor(0, 0, 255)));
    // Time comes from now, so TickAt places each step exactly.
    button.SetClock([this] { return now; });
  }
  // Moves the fake clock to s seconds after t0 and runs one timer step.
  QRgb TickAt(double s) {
    // s counts from 100, the starting clock value, at which every event sent before the first
    // TickAt happens.
    now = 100.0 + s;
    button.TimerTick();
    return Pixel(button.Shown());
  }
  // Reads the painted widget, unlike Pixel(button.Shown()), which reads only the Shown() picture.
  QRgb OnScreen() { return button.grab().toImage().pixel(2, 2) & 0xFFFFFF; }
  double now = 100.0;
  TPicButton button;
};

TEST(BlendPicturesTest, RoundsEachChannelTiesToEven) {
  const QImage black = SolidImage(QColor(0, 0, 0)), white = SolidImage(QColor(255, 255, 255));
  struct Case {
    double f;
    int value;
  };
  // 0.5 gives 127.5, rounded to the even 128; 0.25 gives 63.75, rounded to 64.
  for (const Case c : {Case{0, 0}, Case{0.5, 128}, Case{1, 255}, Case{0.25, 64}}) {
    SCOPED_TRACE(c.f);
    const QImage out = BlendPictures(black, white, c.f);
    EXPECT_EQ(qRed(out.pixel(3, 3)), c.value);
    EXPECT_EQ(qBlue(out.pixel(0, 0)), c.value);
  }
  // 1.5 and 2.5 round to 2.
  const QImage one = SolidImage(QColor(1, 2, 0)), two = SolidImage(QColor(2, 3, 0));
  const QImage half = BlendPictures(one, two, 0.5);
  EXPECT_EQ(qRed(half.pixel(0, 0)), 2);
  EXPECT_EQ(qGreen(half.pixel(0, 0)), 2);
}

TEST(BlendPicturesTest, EqualsTheDoubleFormulaOnRandomPictures) {
  // The blend works in fixed point and falls back near ties: every channel must still be the
  // formula's value, for factors with exact ties (0.5, 0.25) and arbitrary ones.
  QImage a(61, 7, QImage::Format_RGB32), b(61, 7, QImage::Format_RGB32);
  std::uint32_t seed = 12345;
  // A fixed-seed linear congruential generator, so the pictures are the same on every run.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 61; ++x) {
      // The top 24 bits become RGB, with alpha forced opaque.
      a.setPixel(x, y, 0xFF000000u | (next() >> 8));
      b.setPixel(x, y, 0xFF000000u | (next() >> 8));
    }
  for (double f : {0.0, 0.5, 0.25, 0.75, 1.0 / 3, 0.7071067811865476, 0.123456789, 0.999, 1.0}) {
    SCOPED_TRACE(f);
    const QImage out = BlendPictures(a, b, f);
    int wrong = 0;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 61; ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y), r = out.pixel(x, y);
        // nearbyint in the default rounding mode rounds ties to even, as the blend must.
        auto expect = [f](int u, int v) { return int(std::nearbyint((1 - f) * u + f * v)); };
        wrong += qRed(r) != expect(qRed(p), qRed(q)) || qGreen(r) != expect(qGreen(p), qGreen(q)) ||
                 qBlue(r) != expect(qBlue(p), qBlue(q));
      }
    EXPECT_EQ(wrong, 0);
    // The same pixels in lines with a gap after each are blended line by line, alike.
    std::vector<uchar> gapped(std::size_t(7 * (61 * 4 + 12)));
    for (int y = 0; y < 7; ++y)
      std::memcpy(gapped.data() + y * (61 * 4 + 12), a.constScanLine(y), 61 * 4);
    const QImage view(gapped.data(), 61, 7, 61 * 4 + 12, QImage::Format_RGB32);
    EXPECT_EQ(BlendPictures(view, b, f), out);
  }
}

TEST_F(PicButtonTest, CycleFadesToOverAfterHalfAPeriodAndBack) {
  EXPECT_EQ(button.size(), QSize(8, 6));
  EXPECT_EQ(OnScreen(), kRest);
  Send(&button, QEvent::Enter);
  EXPECT_TRUE(button.TimerActive());
  // The three checks fit f = sin(pi s / 2) from rest toward over: 1 at s = 1, and 0 at s = 2.
  EXPECT_EQ(TickAt(1.0), kOver);
  EXPECT_EQ(OnScreen(), kOver);
  const QImage atOne = button.Shown();
  EXPECT_EQ(TickAt(2.0), kRest);
  EXPECT_EQ(Pixel(atOne), kOver);  // a later step leaves a picture already handed out alone
  // 255 * sin(pi / 4) = 180.3, so every channel is 180 at s = 0.5; the clock going back to 0.5 is
  // accepted.
  const int quarter = int(std::nearbyint(255 * std::sin(M_PI / 4)));  // a quarter period in
  EXPECT_EQ(TickAt(0.5), qRgb(quarter, quarter, quarter) & 0xFFFFFF);
  Send(&button, QEvent::Leave);
  // Leaving stops the timer and shows rest at once.
  EXPECT_FALSE(button.TimerActive());
  EXPECT_EQ(OnScreen(), kRest);
}

TEST_F(PicButtonTest, PressShowsThePressedPictureAndFadesBackWithinHalfAPeriod) {
  Send(&button, QEvent::Enter);
  Send(&button, QEvent::MouseButtonPress);
  EXPECT_TRUE(button.Pressed());
  // The pressed picture shows at once, before any timer step.
  EXPECT_EQ(Pixel(button.Shown()), kDown);
  EXPECT_EQ(OnScreen(), kDown);
  // f = |sin((pi s + pi) / 2)|: 1 at the press, 0 at s = 1, where the fade ends.
  const QRgb mid = TickAt(0.5);
  // Blends from down to rest: blue = 255 * sin(3 pi / 4) = 180.3, so 180.
  EXPECT_EQ(qBlue(mid), int(std::nearbyint(255 * std::sin(3 * M_PI / 4))));
  EXPECT_TRUE(button.TimerActive());
  // At s = 1 the fade ends on rest, not over, though the pointer is still in, and the timer stops.
  EXPECT_EQ(TickAt(1.0), kRest);
  EXPECT_FALSE(button.Pressed());
  EXPECT_FALSE(button.TimerActive());
  Send(&button, QEvent::MouseButtonRelease);
  EXPECT_EQ(Pixel(button.Shown()), kRest);
}

TEST_F(PicButtonTest, CheckLatchesUntilTheNextPress) {
  button.SetMorphType(TMorphType::Check);
  Send(&button, QEvent::Enter);
  EXPECT_TRUE(button.TimerActive());
  Send(&button, QEvent::MouseButtonPress);
  Send(&button, QEvent::MouseButtonRelease);
  EXPECT_TRUE(button.Checked());
  // Latching stops the fade timer; the down picture stays through Leave and Enter until the next
  // press.
  EXPECT_FALSE(button.TimerActive());
  EXPECT_EQ(OnScreen(), kDown);
  Send(&button, QEvent::Leave);  // latched: nothing changes
  EXPECT_EQ(OnScreen(), kDown);
  Send(&button, QEvent::Enter);  // checked: no fade
  EXPECT_FALSE(button.TimerActive());
  Send(&button, QEvent::MouseButtonPress);
  EXPECT_FALSE(button.Checked());
  // Unchecking by a press restarts the fade, which at s = 1 shows fully over.
  EXPECT_TRUE(button.TimerActive());
  EXPECT_EQ(TickAt(1.0), kOver);
  Send(&button, QEvent::Leave);
  EXPECT_EQ(OnScreen(), kRest);
  // SetChecked repaints without any pointer event.
  button.SetChecked(true);
  EXPECT_EQ(OnScreen(), kDown);
  button.SetChecked(false);
  EXPECT_EQ(OnScreen(), kRest);
}

TEST_F(PicButtonTest, DirectSwapsPicturesAndClicks) {
  button.SetMorphType(TMorphType::Direct);
  int clicks = 0, downs = 0, ups = 0;
  button.OnClick = TNotifyEvent::FromCallable([&](TObject*) { ++clicks; });
  button.onMouseDown =
      TMouseEvent::FromCallable([&](TObject*, TMouseButton b, TShiftState, int, int) {
        EXPECT_EQ(b, mbLeft);
        EXPECT_EQ(Pixel(button.Shown()), kDown);  // after the button's own handling
        ++downs;
      });
  button.onMouseUp =
      TMouseEvent::FromCallable([&](TObject*, TMouseButton, TShiftState, int, int) { ++ups; });
  Send(&button, QEvent::Enter);
  // Direct never starts the timer; each event swaps the picture outright.
  EXPECT_FALSE(button.TimerActive());
  EXPECT_EQ(OnScreen(), kOver);
  Send(&button, QEvent::MouseButtonPress);
  EXPECT_EQ(OnScreen(), kDown);
  Send(&button, QEvent::MouseButtonRelease);
  EXPECT_EQ(OnScreen(), kOver);
  Send(&button, QEvent::Leave);
  EXPECT_EQ(OnScreen(), kRest);
  // One press and one release give one click, and each handler ran once.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
}

TEST_F(PicButtonTest, BadPicturesGiveAnEmptyHundredSquare) {
  struct Case {
    const char* name;
    QImage over;
  };
  // An over picture one column wider than the others, or an empty one.
  const Case cases[] = {{"other size", SolidImage(Qt::white, 9, 6)}, {"empty", QImage()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    button.SetPictureOver(*Bitmap(c.over));
    EXPECT_FALSE(button.PicturesValid());
    // Invalid pictures give a 100 by 100 button showing a null picture.
    EXPECT_EQ(button.size(), QSize(100, 100));
    EXPECT_TRUE(button.Shown().isNull());
    Send(&button, QEvent::Enter);
    Send(&button, QEvent::MouseButtonPress);
    Send(&button, QEvent::MouseButtonRelease);
    // Events and a timer step on an invalid set must leave the shown picture null.
    button.TimerTick();
    EXPECT_TRUE(button.Shown().isNull());
    Send(&button, QEvent::Leave);
    TickAt(5.0);
  }
  // A matching picture makes the set valid again, and the size returns to the pictures' 8 by 6.
  button.SetPictureOver(*Solid(Qt::white));
  EXPECT_EQ(button.size(), QSize(8, 6));
}

TEST_F(PicButtonTest, ZeroIntervalShowsOverAndPressedAtOnce) {
  // With a zero interval there is no fade: entry shows over and a press shows down outright.
  button.SetInterval(0);
  Send(&button, QEvent::Enter);
  EXPECT_FALSE(button.TimerActive());
  EXPECT_EQ(OnScreen(), kOver);
  button.TimerTick();  // no division by zero, nothing changes
  EXPECT_EQ(OnScreen(), kOver);
  Send(&button, QEvent::MouseButtonPress);
  EXPECT_EQ(OnScreen(), kDown);
  Send(&button, QEvent::MouseButtonRelease);
  // Release clears Pressed and, with the pointer still in, shows over.
  EXPECT_FALSE(button.Pressed());
  EXPECT_EQ(OnScreen(), kOver);
}

TEST(PicButtonPicturesTest, TheCodeWindowsPicturesComeInEqualTriples) {
  // The pictures the code window's 13 buttons load from resources/Buttons, through the picture
  // layer's file reader.
  const char* const names[] = {"New",          "Open", "SaveAll", "Save",  "Print",
                               "PrintPreview", "Copy", "Cut",     "Paste", "Indent",
                               "Unindent",     "Run",  "Robot"};
  // KV_SOURCE_ROOT locates the source tree; each button needs Rest, Over and Down files.
  const std::string folder = std::string(KV_SOURCE_ROOT) + "/resources/Buttons/";
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TPicture rest, over, down;
    ASSERT_NO_THROW(rest.LoadFromFile(folder + name + "Rest.bmp"));
    ASSERT_NO_THROW(over.LoadFromFile(folder + name + "Over.bmp"));
    ASSERT_NO_THROW(down.LoadFromFile(folder + name + "Down.bmp"));
    TPicButton button;
    button.SetPictureRest(*rest.Bitmap());
    button.SetPictureOver(*over.Bitmap());
    button.SetPictureDown(*down.Bitmap());
    // Each triple must be valid, which needs equal sizes, and must make the button 32 by 32.
    EXPECT_TRUE(button.PicturesValid());
    EXPECT_EQ(button.size(), QSize(32, 32));
    // Rest and over must differ in their pixels, not merely both load.
    EXPECT_NE(button.PictureRest().Image(), button.PictureOver().Image());
  }
}

TEST_F(PicButtonTest, PaintDropsThePicturesAlpha) {
  QImage translucent(8, 6, QImage::Format_ARGB32);
  translucent.fill(QColor(10, 20, 30, 40));
  TBitmap b;
  b.SetImage(translucent);
  // The stored picture starts as 32-bit, so the later pf24bit shows that painting converted it.
  ASSERT_EQ(b.PixelFormat(), pf32bit);
  button.SetPictureRest(b);
  button.grab();
  EXPECT_EQ(button.PictureRest().PixelFormat(), pf24bit);
  EXPECT_FALSE(button.PictureRest().Image().hasAlphaChannel());
}

}  // namespace
}  // namespace kv::widgets
