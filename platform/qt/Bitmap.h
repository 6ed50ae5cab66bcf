// The bitmap: a graphic over a QImage, with rows in its own pixel format and a palette.
//
// A bitmap lives on the user-interface thread.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>

#include "platform/Colors.h"
#include "platform/PixelBuffer.h"
#include "platform/Streams.h"
#include "platform/qt/Graphic.h"
#include "platform/qt/ImageCanvas.h"

namespace kv {

enum TTransparentMode : uint8_t { tmAuto, tmFixed };

// A bitmap over a QImage. pf32bit keeps a per-pixel alpha (QImage::Format_ARGB32); every other
// format holds opaque pixels (Format_RGB32). The canvas draws on the image.
//
// The formats of 1, 4, 8, 15, 16 and 24 bits also hold their pixels as rows in their own layout
// (ScanLine), the indexed ones through a palette. The two forms follow each other: writing
// through ScanLine shows in Image() and in drawing, and drawing on the canvas shows in the rows
// (an indexed row takes the palette entry nearest to the colour drawn).
class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Negative sizes count as 0. Pixels kept where old and new overlap; new ones are black.
  void SetSize(int width, int height);
  void SetWidth(int width) { SetSize(width, Height()); }
  void SetHeight(int height) { SetSize(Width(), height); }

  // A change of format keeps the picture as far as the new format can hold it; an indexed
  // format takes the default palette of its size.
  TPixelFormat PixelFormat() const { return pixelFormat_; }
  void SetPixelFormat(TPixelFormat format);

  // The colour table of the indexed formats (null for the others until one is set). Setting it
  // keeps every pixel's index, so the colours change. The default tables: black and white; the
  // sixteen colours of the display (black, maroon, green, olive, navy, purple, teal, silver,
  // grey, red, lime, yellow, blue, fuchsia, aqua, white); for 8 bits the 6 x 6 x 6 colour cube
  // (red slowest) followed by 40 greys.
  HPALETTE Palette() const { return palette_; }
  void SetPalette(HPALETTE palette);
  static HPALETTE DefaultPalette(TPixelFormat format);

  // Row `row` (0 the top one) in the pixel format's layout (as TPixelBuffer lays rows out).
  // Out-of-range rows raise EInvalidGraphic "Scan line index out of range". The writable form
  // marks the rows as the newer copy of the picture; what it returns stays valid until the next
  // call that changes the bitmap.
  uint8_t* ScanLine(int row);
  const uint8_t* ScanLine(int row) const;
  int ScanLineSize() const;

  // tmAuto: the colour of the bottom-left pixel (clDefault when empty); tmFixed: the one set.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor color);
  TTransparentMode TransparentMode() const { return transparentMode_; }
  void SetTransparentMode(TTransparentMode mode);

  // Made on first use.
  TImageCanvas* Canvas();
  // The canvas when one has been made, else null (a reader that must not make one).
  const TImageCanvas* CanvasIfAllocated() const { return canvas_.get(); }
  // The picture as 32-bit pixels (Format_ARGB32 for pf32bit, else Format_RGB32).
  const QImage& Image() const;
  // Takes the image's size and pixels; an image with an alpha channel makes the bitmap pf32bit.
  void SetImage(const QImage& image);
  // Takes the buffer's size, format, palette and pixels, without copying them: rows of 1 to 24
  // bits become the bitmap's rows (its image follows when someone looks at it), 32-bit pixels
  // become its image (pf32bit keeps its alpha; pfDevice and pfCustom are opaque). An indexed
  // buffer without a palette takes the default one of its size; an empty buffer empties the
  // bitmap (keeping the format).
  void SetPixels(TPixelBuffer pixels);
  // A copy of the pixels in the bitmap's format, with its palette; empty for an empty bitmap.
  TPixelBuffer Pixels() const;
  // The pixels as Pixels() gives them, and the bitmap empty (0 x 0, its format kept). Rows of 1
  // to 24 bits are handed over without a copy.
  TPixelBuffer TakePixels();

  void Draw(QPainter& painter, const QRect& rect) const override;
  bool SupportsPartialTransparency() const override { return pixelFormat_ == pf32bit; }
  // One BMP file: read exactly, alpha bytes of 32-bit files kept (the bitmap becomes pf32bit).
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  // A 4-byte size, then the BMP file (0: an empty bitmap), whatever files a descendant reads
  // and writes itself. A size beyond the stream raises EReadError.
  void ReadData(TStream& stream) override;
  void WriteData(TStream& stream) const override;

  void Assign(const TPersistent* source) override;  // from a bitmap, nil (empties), a picture

 protected:
  // Reads / writes a BMP file of the bitmap whatever LoadFromStream and SaveToStream of a
  // descendant do.
  void ReadBmpFrom(TStream& stream);
  void WriteBmpTo(TStream& stream) const;

 private:
  enum class TSync : uint8_t { Both, ImageNewer, RowsNewer };
  bool HasRows() const;
  int RowBits() const;
  void ImageChanged();
  void EnsureImage() const;  // the image from the rows when they are newer
  void EnsureRows() const;   // the rows from the image when it is newer
  void RowsFromImage() const;
  void ImageFromRows() const;
  // After the image changed as a whole: the rows follow (indexed formats quantise, and the
  // image then shows the colours the rows keep).
  void RebuildRows();

  // The size. A bitmap whose rows are newer may not have made its image yet.
  int width_ = 0, height_ = 0;
  mutable QImage image_;       // Format_ARGB32 for pf32bit, else Format_RGB32
  mutable TPixelBuffer rows_;  // of pixelFormat_ and the size, when HasRows(); else empty
  mutable TSync sync_ = TSync::Both;
  HPALETTE palette_;
  TPixelFormat pixelFormat_ = pfDevice;
  TTransparentMode transparentMode_ = tmAuto;
  TColor transparentColor_ = clDefault;
  std::unique_ptr<TImageCanvas> canvas_;
};

}  // namespace kv
