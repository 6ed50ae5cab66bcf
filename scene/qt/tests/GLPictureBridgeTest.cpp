// The picture bridge: a bitmap of the picture layer into the RGBA buffer (row order, channels,
// alpha, the drawing path for widths that are not a multiple of 4), the export back, the
// registered formats, and the upload with power-of-two scaling and a size limit.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/qt/Bitmap.h"
#include "platform/qt/GraphicRegistry.h"
#include "platform/qt/ImageCanvas.h"
#include "scene/GLCapabilities.h"
#include "scene/GLContext.h"
#include "scene/GLTexture.h"
#include "scene/SceneBase.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::scene {
namespace {

// A bitmap width x height: top row red, the others blue (opaque), or with alpha by row.
std::unique_ptr<TBitmap> TwoColours(int width, int height, TPixelFormat format) {
  // pf32bit uses ARGB32 so the per-row alpha survives; RGB32 makes every pixel opaque. The top row
  // is red with alpha 200, and row y is blue with alpha 100 + y.
  QImage image(width, height, format == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, y == 0 ? qRgba(255, 0, 0, 200) : qRgba(0, 0, 255, 100 + y));
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(format);
  bitmap->SetImage(image);
  // Checks that SetImage kept the requested pixel format.
  EXPECT_EQ(bitmap->PixelFormat(), format);
  return bitmap;
}

// A vector form gives readable comparisons and failure messages.
std::vector<int> Px(const TPixel32& p) { return {p.r, p.g, p.b, p.a}; }

TEST(GLPictureBridgeTest, RowOrderAndChannelsOfBitmaps) {
  InstallGLPictureBridge();
  struct Case {
    TPixelFormat format;
    bool reverse;
    std::vector<int> row0, row1;
  } cases[] = {
      {pf24bit, false, {0, 0, 255, 255}, {255, 0, 0, 255}},
      {pf24bit, true, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {pf32bit, false, {0, 0, 255, 101}, {255, 0, 0, 200}},
      {pf32bit, true, {255, 0, 0, 200}, {0, 0, 255, 101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.format) << " " << c.reverse);
    std::unique_ptr<TBitmap> bitmap = TwoColours(4, 2, c.format);
    TGLBitmap32 b;
    b.VerticalReverseOnAssign = c.reverse;
    b.Assign(bitmap.get());
    ASSERT_EQ(b.Width(), 4);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_EQ(Px(b.GetScanLine(0)[3]), c.row0);
    EXPECT_EQ(Px(b.GetScanLine(1)[0]), c.row1);
  }
}

TEST(GLPictureBridgeTest, WidthsNotAMultipleOfFourAreDrawnStretched) {
  InstallGLPictureBridge();
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    std::unique_ptr<TBitmap> bitmap = TwoColours(6, 3, format);
    TGLBitmap32 b;
    b.Assign(bitmap.get());
    EXPECT_EQ(b.Width(), 8);
    EXPECT_EQ(b.Height(), 3);
    // The top row, red, stretched over 8; its alpha of 200 blends over the opaque black.
    const int red = format == pf32bit ? 200 : 255;
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(b.GetScanLine(2)[x].r, red) << x;
      EXPECT_EQ(b.GetScanLine(2)[x].a, 255) << x;  // the drawing path is opaque
    }
  }
  TBitmap empty;
  TGLBitmap32 b;
  b.Assign(&empty);
  // An empty bitmap gives an empty result, while an object that is not a graphic throws
  // EConvertError.
  EXPECT_TRUE(b.IsEmpty());
  TImageCanvas notAGraphic;
  EXPECT_THROW(b.Assign(&notAGraphic), EConvertError);
}

TEST(GLPictureBridgeTest, ExportsA32BitBitmapTopRowFromTheLastRow) {
  InstallGLPictureBridge();
  std::unique_ptr<TBitmap> bitmap = TwoColours(4, 3, pf32bit);
  TGLBitmap32 b;
  b.Assign(bitmap.get());
  // Export reverses the row order again, so each row of the result matches the same row of the
  // source. 16 bytes is 4 pixels of 4 bytes each.
  std::unique_ptr<TBitmap> back = Create32BitBitmap(b);
  ASSERT_EQ(back->PixelFormat(), pf32bit);
  ASSERT_EQ(back->Width(), 4);
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(std::memcmp(GetBitmapScanLine(*back, y), GetBitmapScanLine(*bitmap, y), 16), 0) << y;
}

TEST(GLPictureBridgeTest, RegisteredFormatsByExtension) {
  std::vector<TPictureRegisteredFormat> list;
  GetPictureRegisteredFormats(list);
  bool bmp = false;
  for (const auto& f : list) bmp = bmp || f.Line == "bmp=Bitmaps";
  EXPECT_TRUE(bmp);
  // Extension lookup ignores case and the leading dot. Empty and unknown extensions give an empty
  // factory.
  for (const char* ext : {".BMP", "bmp", "Bmp"}) {
    TGraphicFactory f = FindGraphicClassByExtension(ext);
    ASSERT_TRUE(f) << ext;
    EXPECT_EQ(f()->ClassName(), "TBitmap");
  }
  EXPECT_FALSE(FindGraphicClassByExtension(""));
  EXPECT_FALSE(FindGraphicClassByExtension(".nosuch"));
  // A backslash is appended only when the path does not already end with one.
  EXPECT_EQ(WithTrailingBackslash("C:\\Textures"), "C:\\Textures\\");
  EXPECT_EQ(WithTrailingBackslash("C:\\Textures\\"), "C:\\Textures\\");
}

// Returns the context without activating it; the caller does that.
std::unique_ptr<TGLContext> MemoryContext(TGLContextManager& contexts) {
  std::unique_ptr<TGLContext> rc = contexts.CreateContext();
  rc->CreateMemoryContext(nullptr, 16, 16);
  return rc;
}

// Returns -1 if the query writes nothing.
GLint LevelSize(GLint level, GLenum what) {
  GLint v = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
  return v;
}

TEST(GLPictureBridgeTest, UploadsPowerOfTwoSizesUnderTheMaximum) {
  TGLQtContextManager contexts;
  std::unique_ptr<TGLContext> rc = MemoryContext(contexts);
  rc->Activate();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  TGLBitmap32 b;
  b.SetWidth(100);
  b.SetHeight(50);
  std::memset(b.Data(), 0x80, std::size_t(b.DataSize()));
  int w = -1, h = -1;
  // Each side is rounded up to the next power of two, 100 x 50 to 128 x 64, and the chosen sizes
  // come back in w and h.
  b.RegisterAsOpenGLTexture(GL_TEXTURE_2D, miLinear, GL_RGBA8, w, h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 64);
  EXPECT_EQ(LevelSize(0, GL_TEXTURE_WIDTH), 128);
  EXPECT_EQ(LevelSize(0, GL_TEXTURE_HEIGHT), 64);
  {
    TGLCapabilities caps = GLCaps();
    // The override lowers the maximum to 64, so 256 x 256 is scaled down to 64 x 64, and the
    // mipmap filter adds level 1 at 32.
    caps.maxTextureSize = 64;
    TGLCapabilitiesOverride small(caps);
    b.SetWidth(256);
    b.SetHeight(256);
    {
      TDriverAllocations driver;
      b.RegisterAsOpenGLTexture(GL_TEXTURE_2D, miLinearMipmapLinear, GL_RGBA8, w, h);
    }
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(LevelSize(0, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(LevelSize(1, GL_TEXTURE_WIDTH), 32);
  }
  TGLBitmap32 empty;
  w = h = 7;
  // An empty bitmap uploads nothing and leaves w and h at their previous values of 7.
  empty.RegisterAsOpenGLTexture(GL_TEXTURE_2D, miLinear, GL_RGBA8, w, h);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 7);
  TGLBitmap32 floats;
  floats.SetWidth(4);
  floats.SetHeight(4);
  // The format passed as a raw number is rejected with EAssertionFailed, and no GL error remains
  // afterwards.
  EXPECT_THROW(floats.RegisterAsOpenGLTexture(GL_TEXTURE_2D, miLinear, 0x8814), EAssertionFailed);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glDeleteTextures(1, &name);
  rc->Deactivate();
}

// Every level below the first is the mean of the texels it covers in the level above (four, or
// two once a side is down to one), rounded half up per channel, the same in every context; the
// chains run through square, wide and tall levels to one texel high or wide.
TEST(GLPictureBridgeTest, MipmapLevelsAreRoundedMeansOfTheLevelAbove) {
  TGLQtContextManager contexts;
  std::unique_ptr<TGLContext> rc = MemoryContext(contexts);
  rc->Activate();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Driver generation is switched on before any upload; the end of the test expects it off again.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, 1);
  std::uint32_t seed = 12345;
  // The sizes cover square, wide and tall images and one-texel-high chains; the fixed seed makes
  // the pseudo-random bytes the same on every run.
  for (const auto& [width, height] : {std::pair{16, 16}, {32, 4}, {4, 16}, {8, 1}, {4, 1}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    TGLBitmap32 b;
    b.SetWidth(width);
    b.SetHeight(height);
    auto* bytes = reinterpret_cast<std::uint8_t*>(b.Data());
    for (int i = 0; i < b.DataSize(); ++i) {
      seed = seed * 1103515245u + 12345u;
      bytes[i] = std::uint8_t(seed >> 16);
    }
    // Each lower level is compared with one computed from the level actually read above it, not
    // from the original bytes.
    b.RegisterAsOpenGLTexture(GL_TEXTURE_2D, miLinearMipmapLinear, GL_RGBA8);
    std::vector<std::uint8_t> above(bytes, bytes + b.DataSize());
    int w = width, h = height, level = 0;
    while (w > 1 || h > 1) {
      const int halfW = std::max(w / 2, 1), halfH = std::max(h / 2, 1);
      std::vector<std::uint8_t> expected(std::size_t(halfW) * halfH * 4), got(expected.size());
      auto at = [&](int x, int y, int c) { return above[(std::size_t(y) * w + x) * 4 + c]; };
      for (int y = 0; y < halfH; ++y)
        for (int x = 0; x < halfW; ++x)
          for (int c = 0; c < 4; ++c) {
            // When a side is 1, x1 or y1 is clamped, so the pair is counted twice. For texels 10
            // and 13: (10 + 13 + 10 + 13 + 2) / 4 = 12, rounding the mean 11.5 up.
            const int x1 = std::min(2 * x + 1, w - 1), y1 = std::min(2 * y + 1, h - 1);
            const int sum =
                at(2 * x, 2 * y, c) + at(x1, 2 * y, c) + at(2 * x, y1, c) + at(x1, y1, c);
            expected[(std::size_t(y) * halfW + x) * 4 + c] = std::uint8_t((sum + 2) / 4);
          }
      ++level;
      glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
      ASSERT_EQ(got, expected) << "level " << level;
      above = got;
      w = halfW;
      h = halfH;
    }
    // The loop ends at a 1 x 1 level, whose width must read 1.
    EXPECT_EQ(LevelSize(level, GL_TEXTURE_WIDTH), 1);
  }
  // Generation by the driver stays off, also where an earlier upload had it on.
  GLint generate = -1;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, &generate);
  EXPECT_EQ(generate, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glDeleteTextures(1, &name);
  rc->Deactivate();
}

}  // namespace
}  // namespace kv::scene
