// The bitmap with the platform's pictures: canvas drawing, assigning both ways, clipboard, and
// the "Data" property of form resources.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <cstring>

#include "imaging/qt/Bmp32_Image.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/Clipboard.h"
#include "platform/qt/Graphic.h"
#include "platform/qt/GraphicRegistry.h"
#include "platform/qt/ImageCanvas.h"
#include "platform/qt/Picture.h"

namespace kv::imaging {
namespace {

// For each of three backgrounds with alpha 0x80, 0x00 and 0xFF, black text is drawn on clear
// white. Every pixel must keep the background's alpha byte. Some pixels must change colour.
// OnChange must fire exactly once for the whole TextOut.
TEST(Bmp32Canvas, TextChangesColourChannelsAndKeepsAlpha) {
  for (TColor32 background : {0x80FFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(testing::Message() << std::hex << background);
    TBitmap32 b;
    b.SetSize(80, 30);
    b.Clear(background);
    int changes = 0;
    // The handler is installed after Clear, so only the drawing on the canvas is counted.
    b.OnChange = TNotifyEvent::FromCallable([&](TObject*) { ++changes; });
    TImageCanvas* canvas = b.Canvas();
    // Canvas() and GetCanvas() return the same pointer, so the canvas object is created once and
    // then reused.
    EXPECT_EQ(canvas, b.GetCanvas());  // made once
    canvas->Font.Color = clBlack;
    canvas->Font.Height = -16;
    canvas->Brush.Style = bsClear;
    canvas->TextOut(4, 4, "Hello");
    EXPECT_EQ(changes, 1);
    int inked = 0;
    // All 80 * 30 = 2400 pixels are scanned. The top byte must equal the background's top byte,
    // and any pixel whose low 24 bits are not white counts as ink.
    for (int i = 0; i < 80 * 30; ++i) {
      const TColor32 p = b.Bits()[i];
      ASSERT_EQ(p >> 24, background >> 24) << "alpha changed at " << i;
      inked += (p & 0xFFFFFF) != 0xFFFFFF;
    }
    // More than 20 inked pixels is enough to show that the five letters reached the store.
    EXPECT_GT(inked, 20);  // the letters are there
  }
}

TEST(Bmp32Canvas, ShapesKeepAlphaAndTheCanvasLivesUntilAResize) {
  TBitmap32 b;
  b.SetSize(10, 10);
  // 0x40000000 is alpha 0x40 over black. Filling with clRed must replace only the colour, giving
  // 0x40FF0000.
  b.Clear(0x40000000);
  b.Canvas()->Brush.Color = clRed;
  b.Canvas()->FillRect({2, 2, 5, 5});
  EXPECT_EQ(b.Pixel(2, 2), 0x40FF0000u);
  EXPECT_EQ(b.Pixel(4, 4), 0x40FF0000u);
  // FillRect {2, 2, 5, 5} covers x and y from 2 to 4, so (4, 4) is red and (5, 5) keeps the
  // cleared value.
  EXPECT_EQ(b.Pixel(5, 5), 0x40000000u);  // right and bottom excluded
  b.Canvas()->Pen.Color = clWhite;
  b.Canvas()->MoveTo(0, 9);
  // The line runs along the bottom row, and its start point (0, 9) becomes white with alpha 0x40
  // kept.
  b.Canvas()->LineTo(10, 9);
  EXPECT_EQ(b.Pixel(0, 9), 0x40FFFFFFu);
  EXPECT_TRUE(b.CanvasAllocated());
  // Resizing releases the canvas. The next Canvas() call builds a new one over the 20 x 20 store,
  // and the FillRect below checks that it draws there.
  b.SetSize(20, 20);
  EXPECT_FALSE(b.CanvasAllocated());
  b.Clear(0x10000000);
  b.Canvas()->Brush.Color = clBlue;
  b.Canvas()->FillRect({15, 15, 20, 20});  // the new canvas draws on the new store
  // Alpha 0x10 from the Clear, blue 0xFF from the brush.
  EXPECT_EQ(b.Pixel(19, 19), 0x100000FFu);
}

TEST(Bmp32Canvas, LaidOutTextAndOtherPaintingStayInsideTheirBounds) {
  TBitmap32 b;
  b.SetSize(120, 60);
  b.Clear(0x20FFFFFF);
  TImageCanvas* canvas = b.Canvas();
  canvas->Font.Height = -14;
  canvas->Font.Color = clBlack;
  canvas->Brush.Style = bsClear;
  // This rectangle is 50 pixels wide and 0 high. With DT_CALCRECT, DrawText only measures: it
  // returns the wrapped height and grows Bottom to match.
  TRect measured{10, 10, 60, 10};
  const int height = canvas->DrawText("one two three four", measured, DT_WORDBREAK | DT_CALCRECT);
  // The four words do not fit in 50 pixels, so the measured height exceeds one line's TextHeight.
  EXPECT_GT(height, canvas->TextHeight("one"));  // wrapped onto more than one line
  EXPECT_EQ(measured.Bottom - measured.Top, height);
  // Measuring must leave every pixel exactly at the cleared value 0x20FFFFFF.
  for (int i = 0; i < 120 * 60; ++i) ASSERT_EQ(b.Bits()[i], 0x20FFFFFFu);  // measuring only

  // The box uses the measured height, so the wrapped text fits inside it and the scan below
  // expects ink only there.
  TRect box{10, 10, 60, 10 + height};
  canvas->DrawText("one two three four", box, DT_WORDBREAK | DT_CENTER);
  // A painting that tries to cover everything changes only its bounds, alpha kept.
  canvas->Paint({100, 40, 110, 50},
                [](TCanvas& c) { c.Painter().fillRect(0, 0, 500, 500, Qt::red); });
  // Every pixel must keep alpha 0x20. Inside the Paint rectangle, pixels must be exactly red.
  // Outside both rectangles, they must be untouched. Inside the text box, changed pixels are
  // counted as ink.
  int inked = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) {
      const TColor32 p = b.Pixel(x, y);
      ASSERT_EQ(p >> 24, 0x20u);
      const bool inText = x >= 10 && x < 60 && y >= 10 && y < 10 + height;
      const bool inPaint = x >= 100 && x < 110 && y >= 40 && y < 50;
      if (inPaint)
        ASSERT_EQ(p, 0x20FF0000u);
      else if (!inText)
        ASSERT_EQ(p, 0x20FFFFFFu) << x << "," << y;
      else
        inked += p != 0x20FFFFFFu;
    }
  // More than 20 changed pixels in the box shows the centred wrapped text was drawn.
  EXPECT_GT(inked, 20);

  // Drawing at the integer limits lands nowhere and wraps into nothing.
  canvas->TextOut(INT32_MAX - 2, INT32_MAX - 2, "far");
  canvas->MoveTo(INT32_MAX, INT32_MAX);
  canvas->LineTo(INT32_MAX - 1, INT32_MAX);
  for (int y = 0; y < 60; ++y)
    for (int x = 100; x < 110; ++x) ASSERT_EQ(b.Pixel(x, y) >> 24, 0x20u);
}

// Returns an image of the given format filled with one colour. It is used as the source for
// bitmaps and for drawing.
QImage Filled(int w, int h, QImage::Format format, QRgb colour) {
  QImage image(w, h, format);
  image.fill(colour);
  return image;
}

// Assigning platform bitmaps into a TBitmap32 is tested for three sources: an opaque source, a
// source keyed by a transparent colour, and a 32-bit source.
TEST(Bmp32Assign, FromPlatformBitmaps) {
  TBitmap opaque;  // 24-bit
  opaque.SetImage(Filled(3, 2, QImage::Format_RGB32, 0xFF102030));
  // With transparency off, every pixel is copied with alpha 0xFF.
  opaque.SetTransparent(false);
  TBitmap32 b;
  b.Assign(&opaque);
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  // 3 x 2 = 6 pixels, all the fill colour.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.Bits()[i], 0xFF102030u);
  EXPECT_EQ(opaque.CanvasIfAllocated(), nullptr);  // reading the source made no canvas
  opaque.Canvas()->Font.Name = "Tahoma";
  // The second Assign runs after the source's canvas exists and a font name has been set on it.
  b.Assign(&opaque);
  EXPECT_EQ(b.Font().Name, "Tahoma");  // the font comes from the source's canvas

  // Transparent: alpha 0 exactly where the colour is the transparent colour.
  QImage keyed = Filled(2, 1, QImage::Format_RGB32, 0xFF102030);
  // Pixel (1, 0) becomes red, which matches the transparent colour RGB(255, 0, 0). It should come
  // out with alpha 0 while keeping its colour bits 0xFF0000.
  keyed.setPixel(1, 0, 0xFFFF0000);
  TBitmap transparent;
  transparent.SetImage(keyed);
  transparent.SetTransparent(true);
  transparent.SetTransparentColor(kv::RGB(255, 0, 0));
  b.Assign(&transparent);
  EXPECT_EQ(b.Bits()[0], 0xFF102030u);
  EXPECT_EQ(b.Bits()[1], 0x00FF0000u);

  // 32-bit: the alpha bytes come along.
  QImage withAlpha = Filled(2, 2, QImage::Format_ARGB32, 0x40A0B0C0);
  TBitmap argb;
  argb.SetImage(withAlpha);
  // An ARGB32 image is reported as pf32bit, so Assign copies its alpha. Bits()[3] is pixel (1, 1).
  EXPECT_EQ(argb.PixelFormat(), pf32bit);
  b.Assign(&argb);
  EXPECT_EQ(b.Bits()[3], 0x40A0B0C0u);

  // Through a picture.
  TPicture picture;
  // The picture takes the bitmap, and the TBitmap32 then reads it back out of the picture.
  picture.Assign(&argb);
  b.Assign(&picture);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Bits()[0], 0x40A0B0C0u);
}

// A graphic that is not a bitmap, drawn through the painter.
class TestGraphic : public TGraphic {
 public:
  // alpha_ only decides what SupportsPartialTransparency reports. Draw always paints red with
  // alpha 0x80.
  explicit TestGraphic(bool alpha) : alpha_(alpha) {}
  int Width() const override { return 2; }
  int Height() const override { return 2; }
  // The 2 x 2 half-transparent red image is scaled into whatever rectangle the caller passes.
  void Draw(QPainter& painter, const QRect& rect) const override {
    painter.drawImage(rect, Filled(2, 2, QImage::Format_ARGB32, 0x80FF0000));
  }
  bool SupportsPartialTransparency() const override { return alpha_; }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) const override {}

 private:
  bool alpha_;
};

TEST(Bmp32Assign, FromOtherGraphics) {
  TBitmap32 b;
  // A null source does not throw, and the test goes on to use the same bitmap.
  b.Assign(static_cast<const TPersistent*>(nullptr));
  TestGraphic withAlpha(true);
  b.Assign(&withAlpha);
  EXPECT_EQ(b.Bits()[0], 0x80FF0000u);  // the graphic's own alpha is carried over
  TestGraphic opaque(false);
  b.Assign(&opaque);
  // 0xFF * 0x80 / 0xFF gives 0x80 in the red channel once the drawing is blended over black.
  EXPECT_EQ(b.Bits()[0] >> 24, 0xFFu);           // drawn, then made opaque
  EXPECT_EQ(b.Bits()[0] & 0xFF0000, 0x800000u);  // half red over black
}

// A bare TPersistent is no source the bitmap knows. Assign throws EConvertError, but the update
// count returns to 0, OnChange fires once, and the 2 x 2 size stays.
TEST(Bmp32Assign, UnknownSourceRaisesWithUpdatesPaired) {
  TBitmap32 b;
  b.SetSize(2, 2);
  int changes = 0;
  b.OnChange = TNotifyEvent::FromCallable([&](TObject*) { ++changes; });
  TPersistent stranger;
  EXPECT_THROW(b.Assign(&stranger), EConvertError);
  EXPECT_EQ(b.UpdateCount(), 0);
  EXPECT_EQ(changes, 1);  // Assign ends with Changed on every path
  EXPECT_EQ(b.Width(), 2);
}

TEST(Bmp32Assign, ToPlatformBitmapsAndPictures) {
  TBitmap32 b;
  b.SetSize(3, 1);
  // Three pixels cover alpha 0, alpha 0x80 and alpha 0xFF. The checks below expect the platform
  // bitmap's pixel() to return each word unchanged.
  b.Bits()[0] = 0x00000000;
  b.Bits()[1] = 0x80FF8040;
  b.Bits()[2] = 0xFF010203;
  TBitmap bitmap;
  bitmap.Assign(&b);
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  ASSERT_EQ(bitmap.Width(), 3);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(bitmap.Image().pixel(x, 0), b.Bits()[x]);

  TPicture picture;
  picture.Assign(&b);
  // A picture assigned from a TBitmap32 holds a TBitmap as its graphic.
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 3);

  TBitmap32 back;
  back.Assign(&picture);
  // The round trip TBitmap32 → TPicture → TBitmap32 yields an equal bitmap.
  EXPECT_TRUE(back.Equals(b));
}

TEST(Bmp32Assign, ThroughTheClipboard) {
  TBitmap32 b;
  b.SetSize(2, 2);
  b.Clear(0xFF336699);
  TClipboard clipboard;
  // The clipboard must report a picture after taking the bitmap. Pasting back must give the same 2
  // x 2 opaque colour.
  clipboard.Assign(&b);
  ASSERT_TRUE(clipboard.HasPicture());
  TBitmap32 pasted;
  pasted.Assign(&clipboard);
  ASSERT_EQ(pasted.Width(), 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pasted.Bits()[i], 0xFF336699u);
}

TEST(Bmp32Data, StreamFormatAndRoundTrip) {
  TBitmap32 b;
  b.SetSize(2, 1);
  b.Bits()[0] = 0x44332211;
  b.Bits()[1] = 0x88776655;
  TMemoryStream stream;
  b.WriteData(stream);
  // The layout is width and height as 4-byte little-endian integers, then each pixel as a
  // little-endian 32-bit word. For 2 x 1 that is 8 + 2 * 4 = 16 bytes, and 0x44332211 is stored as
  // 11 22 33 44.
  const unsigned char expected[16] = {2,    0,    0,    0,    1,    0,    0,    0,
                                      0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  ASSERT_EQ(stream.Size(), 16);
  EXPECT_EQ(std::memcmp(stream.Memory(), expected, 16), 0);

  stream.SetPosition(0);
  TBitmap32 read;
  int changes = 0;
  read.OnChange = TNotifyEvent::FromCallable([&](TObject*) { ++changes; });
  read.ReadData(stream);
  EXPECT_TRUE(read.Equals(b));
  // Reading must notify at least once. The exact count is not fixed here.
  EXPECT_GE(changes, 1);

  // A size without pixels round-trips too.
  TBitmap32 sized;
  // A 5 x 0 bitmap writes only the 8-byte header. Reading it restores width 5 with no pixels.
  sized.SetSize(5, 0);
  TMemoryStream s2;
  sized.WriteData(s2);
  EXPECT_EQ(s2.Size(), 8);
  s2.SetPosition(0);
  read.ReadData(s2);
  EXPECT_EQ(read.Width(), 5);
  EXPECT_TRUE(read.Empty());
}

TEST(Bmp32Data, DamagedDataRaisesAndChangesNothing) {
  // Builds an 8-byte header with the given width and height, followed by pixelBytes filler bytes
  // of 0x7f.
  auto stream = [](int32_t w, int32_t h, size_t pixelBytes) {
    std::string bytes(8 + pixelBytes, '\x7f');
    std::memcpy(bytes.data(), &w, 4);
    std::memcpy(bytes.data() + 4, &h, 4);
    return bytes;
  };
  // The failing inputs are: a negative width, a negative height, a size whose pixel count cannot
  // fit, a 3 x 3 body that needs 36 bytes but gets 35, and a 3-byte stream too short for the
  // header.
  const std::string cases[] = {
      stream(-1, 1, 4),
      stream(1, -1, 4),
      stream(INT32_MAX, INT32_MAX, 64),
      stream(3, 3, 35),  // one byte short
      std::string("\x02\x00\x00", 3),
  };
  // Each failed ReadData must leave the 1 x 1 bitmap and its pixel exactly as they were.
  for (const std::string& bytes : cases) {
    TBitmap32 b;
    b.SetSize(1, 1);
    b.Bits()[0] = 0xFFABCDEF;
    TMemoryStream s(bytes);
    EXPECT_THROW(b.ReadData(s), EReadError);
    EXPECT_EQ(b.Width(), 1);
    EXPECT_EQ(b.Bits()[0], 0xFFABCDEFu);
  }
}

TEST(Bmp32Data, WhenDataIsWritten) {
  TBitmap32 empty, a, same, other;
  a.SetSize(2, 2);
  a.Clear(0xFF000000);
  same.Assign(&a);
  other.SetSize(2, 2);
  other.Clear(0xFF000001);
  TBitmap notABitmap32;
  // With no ancestor, only a non-empty bitmap needs writing. Against an ancestor, equal content
  // does not need writing, while content differing in one bit does. An ancestor that is not a
  // TBitmap32 always forces writing, and the bitmap itself as ancestor never does.
  EXPECT_FALSE(empty.DataNeedsWriting(nullptr));
  EXPECT_TRUE(a.DataNeedsWriting(nullptr));
  EXPECT_FALSE(a.DataNeedsWriting(&same));
  EXPECT_TRUE(a.DataNeedsWriting(&other));
  EXPECT_TRUE(empty.DataNeedsWriting(&notABitmap32));
  EXPECT_FALSE(empty.DataNeedsWriting(&empty));
}

TEST(Pictures, BitmapStreamsAndRegistries) {
  TBitmap bitmap;
  bitmap.SetImage(Filled(3, 2, QImage::Format_ARGB32, 0x80102030));
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  stream.SetPosition(0);
  // The registry creates a graphic by class name. Loading the saved stream into it must give back
  // a TBitmap with the ARGB pixel intact.
  std::unique_ptr<TGraphic> loaded = CreateGraphic("TBitmap");
  ASSERT_NE(loaded, nullptr);
  loaded->LoadFromStream(stream);
  auto* back = dynamic_cast<TBitmap*>(loaded.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Image().pixel(2, 1), 0x80102030u);

  // The stream starts with the BMP signature but is 11 bytes long, too short for a real header.
  // Loading throws EInvalidGraphic and keeps the 1 x 1 size.
  TMemoryStream damaged(std::string("BM\x10\x00garbage", 11));
  TBitmap untouched;
  untouched.SetSize(1, 1);
  EXPECT_THROW(untouched.LoadFromStream(damaged), EInvalidGraphic);
  EXPECT_EQ(untouched.Width(), 1);

  // An unknown class name yields nullptr. The extension lookup accepts "BMP" in upper case.
  EXPECT_EQ(CreateGraphic("TNoSuchGraphic"), nullptr);
  EXPECT_NE(TPicture::CreateForExtension("BMP"), nullptr);
  TPicture picture;
  // An extension with no registered graphic class throws EInvalidGraphic.
  EXPECT_THROW(picture.LoadFromFile("/nowhere/picture.xyz"), EInvalidGraphic);
}

}  // namespace
}  // namespace kv::imaging
