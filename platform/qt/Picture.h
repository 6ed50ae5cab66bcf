// The picture layer of the framework over QImage: a canvas that draws on an image with the
// platform's text and shape rules, the graphic base class, the bitmap, the picture that holds
// one graphic, the registries of picture classes (by stored class name and by file extension),
// and the clipboard as a source and target of pictures.
//
// Everything here lives on the user-interface thread, except that a canvas can be locked by
// whoever hands it to another thread.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Method.h"
#include "platform/Persistent.h"
#include "platform/PixelBuffer.h"
#include "platform/Progress.h"
#include "platform/Streams.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/Colors.h"
#include "platform/qt/FontMap.h"

class QPainter;

namespace kv {

class TGraphic;

// A canvas that stays with its image (a bitmap's Canvas): pen, brush, font and pen position
// persist between drawings, and each drawing runs through a platform canvas (Canvas.h, over
// the drawing surface's pixel rules) opened on the image for that drawing alone.
//
// KeepAlpha (for 32-bit images whose alpha byte is data, not colour): every drawing changes
// only the red, green and blue bytes of the pixels it touches, blending as over an opaque
// pixel, and leaves their alpha as it was.
//
// The target image is not owned and must outlive its use by the canvas; with KeepAlpha it must
// be a 32-bit image. Drawing without a target does nothing. Every drawing fires OnChange.
class TImageCanvas : public TPersistent {
 public:
  explicit TImageCanvas(QImage* target = nullptr, bool keepAlpha = false)
      : target_(target), keepAlpha_(keepAlpha) {}

  QImage* Handle() const { return target_; }
  void SetHandle(QImage* target) { target_ = target; }
  bool KeepAlpha() const { return keepAlpha_; }
  void SetKeepAlpha(bool keep) { keepAlpha_ = keep; }

  TPen Pen;
  TBrush Brush;
  TFont Font;
  TPoint PenPos;
  bool RightToLeftReading = false;
  TNotifyEvent OnChanging;  // before a drawing touches the target
  TNotifyEvent OnChange;

  // As TCanvas draws them.
  void MoveTo(int x, int y) { PenPos = {x, y}; }
  void LineTo(int x, int y);
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  void TextOut(int x, int y, const QString& text);
  void TextRect(const TRect& r, int x, int y, const QString& text);
  int TextWidth(const QString& text) const { return TextExtent(text).width(); }
  int TextHeight(const QString& text) const { return TextExtent(text).height(); }
  QSize TextExtent(const QString& text) const;
  // With DT_CALCRECT only measures (no drawing, no OnChange).
  int DrawText(const QString& text, TRect& r, unsigned flags);

  // A graphic at its own size with its top-left at (x, y) / stretched into r.
  void Draw(int x, int y, const TGraphic& graphic);
  void StretchDraw(const TRect& r, const TGraphic& graphic);

  // Any other drawing (a control painting itself, say): paint gets a platform canvas on the
  // target carrying this canvas's pen, brush, font and pen position, clipped to bounds, the
  // pixels it may change (KeepAlpha restores the alpha of exactly those).
  void Paint(const TRect& bounds, const std::function<void(TCanvas&)>& paint);

  // The lock of whoever uses the canvas from another thread; recursive. A reader of the
  // target takes it too, so it works on a const canvas.
  void Lock() const { lock_.lock(); }
  void Unlock() const { lock_.unlock(); }

  void Assign(const TPersistent* source) override;  // from another canvas: pen, brush, font

 private:
  QImage* target_;
  bool keepAlpha_;
  mutable std::recursive_mutex lock_;
};

// How far a graphic's long work (reading a file) has come.
using TProgressEvent = TMethod<void(TObject* sender, TProgressStage stage, uint8_t percentDone,
                                    const std::string& message)>;

// The base of every picture kind: a size, drawing into a rectangle, streaming, transparency.
class TGraphic : public TPersistent {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }

  // Draws the graphic stretched into rect; transparent parts leave what is below.
  virtual void Draw(QPainter& painter, const QRect& rect) const = 0;

  // True when the pixels carry their own alpha (not only a transparent colour).
  virtual bool SupportsPartialTransparency() const { return false; }

  virtual bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool value);

  // Replace the graphic with the stream's content / write it. A damaged stream raises
  // EInvalidGraphic (or a stream error) and leaves the graphic as it was.
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) const = 0;
  // A kind that reads files beside the one named (a palette file, say) overrides the loading.
  virtual void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  // The graphic's part of a picture's stored form (after the class name). By default the
  // graphic's own stream format; bitmap kinds store a 4-byte size and then a BMP file.
  virtual void ReadData(TStream& stream) { LoadFromStream(stream); }
  virtual void WriteData(TStream& stream) const { SaveToStream(stream); }

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 protected:
  void Changed();
  void Progress(TProgressStage stage, uint8_t percentDone, const std::string& message) {
    OnProgress(this, stage, percentDone, message);
  }

 private:
  bool transparent_ = false;
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// Picture classes by the class name under which form resources store them ("TBitmap",
// "TPngPicture"). Registration happens at start-up; a second registration of a name replaces the
// first.
void RegisterGraphicClass(std::string_view className, TGraphicFactory factory);
// Removes the class by name, and every file extension registered for it.
void UnregisterGraphicClass(std::string_view className);
// A new, empty graphic of the named class, or null when the name is not registered.
std::unique_ptr<TGraphic> CreateGraphic(std::string_view className);
// A copy of a graphic through its registered class (EInvalidGraphic when not registered).
std::unique_ptr<TGraphic> CopyGraphic(const TGraphic& graphic);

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

// Holds one graphic of any registered kind.
class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;

  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  // The graphic as a bitmap; a graphic of another kind (or none) is replaced by an empty bitmap.
  TBitmap* Bitmap();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // The graphic class registered for the file's extension reads the file; an unknown
  // extension raises EInvalidGraphic "Unknown picture file extension (.<ext>)".
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  // From a picture or a graphic (copied), nil (empties); others through their AssignTo.
  void Assign(const TPersistent* source) override;

  // The stored form of a picture in a form resource: the class name as a length-prefixed
  // string (empty for no graphic), then the graphic's data (TGraphic::ReadData). An unknown
  // class raises EInvalidGraphic naming it; the picture is replaced only when all was read.
  void ReadData(TStream& stream);
  void WriteData(TStream& stream) const;

  // Extension without the dot, compared without regard to case. The class the factory makes is
  // also registered by its name, so the stored form finds it.
  static void RegisterFileFormat(std::string_view extension, std::string_view description,
                                 TGraphicFactory factory);
  static std::unique_ptr<TGraphic> CreateForExtension(std::string_view extension);
  // The description registered with the extension ("" when none).
  static std::string FileFormatDescription(std::string_view extension);
  struct TFileFormat {
    std::string Extension;  // lower case, no dot
    std::string Description;
    TGraphicFactory Factory;
  };
  // Every registered file format, in the registry's order (by extension).
  static std::vector<TFileFormat> RegisteredFileFormats();

  TNotifyEvent OnChange;

 private:
  void GraphicChanged(TObject* sender);
  std::unique_ptr<TGraphic> graphic_;
};

// The system clipboard as a picture source and target (Assign(TClipboard) in a picture or a
// bitmap reads the clipboard's image; assigning a graphic or picture to it stores an image).
class TClipboard : public TPersistent {
 public:
  bool HasPicture() const;
  void Assign(const TPersistent* source) override;

 protected:
  void AssignTo(TPersistent* dest) const override;
};

// The one clipboard object (needs a QGuiApplication).
TClipboard& Clipboard();

}  // namespace kv
