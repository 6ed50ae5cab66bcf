// The bitmap over a QImage, with rows in its own pixel format and palette beside the image.
#include "platform/qt/Bitmap.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/BmpReader.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/qt/PixelImage.h"

namespace kv {

namespace {

// Keeps one picture in two forms: a QImage in ARGB32 or RGB32, and, for the 1, 4, 8, 15, 16 and
// 24-bit formats, rows packed in the bitmap's own pixel format with palette_ beside them. sync_
// says which side is newer. EnsureImage and EnsureRows rebuild the stale side only when it is
// asked for. A writable ScanLine marks the rows newer, and the canvas's change event marks the
// image newer. The device, 32-bit and custom formats have no rows and live only in the image.
// Streams carry BMP data, with a hand-built version 5 header when 32-bit alpha must survive.
// FormatFor gives ARGB32 only to pf32bit.
QImage::Format FormatFor(TPixelFormat pf) {
  return pf == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

}  // namespace

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

namespace {

// The palette entry's fourth byte is ignored, and qRgb makes the colour opaque.
QRgb EntryRgb(const TPaletteEntry& e) { return qRgb(e.Red, e.Green, e.Blue); }

// The nearest palette entry to a colour (the first of equals), remembered per colour.
class TNearestEntry {
 public:
  // Holds a reference, so the palette must outlive this object. RowsFromImage keeps its local
  // HPALETTE alive for the whole loop.
  explicit TNearestEntry(const TLogPalette& palette) : palette_(palette) {}
  uint8_t operator()(QRgb rgb) {
    // Alpha is masked off, so colours that differ only in alpha share one cache entry.
    rgb &= 0x00FFFFFFu;
    if (auto it = cache_.find(rgb); it != cache_.end()) return it->second;
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    // The distance is squared RGB distance over at most 256 entries. The strict < keeps the first
    // of equal entries, and an exact match stops the search. An empty palette gives index 0.
    // Example with the 1-bit default palette: grey (100,100,100) is 30000 from black and 72075
    // from white, so it gets index 0.
    for (size_t i = 0; i < palette_.Entries.size() && i < 256; ++i) {
      const TPaletteEntry& e = palette_.Entries[i];
      const int dr = int(qRed(rgb)) - e.Red, dg = int(qGreen(rgb)) - e.Green,
                db = int(qBlue(rgb)) - e.Blue;
      const int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = int(i);
        if (d == 0) break;
      }
    }
    cache_.emplace(rgb, uint8_t(best));
    return uint8_t(best);
  }

 private:
  const TLogPalette& palette_;
  std::unordered_map<QRgb, uint8_t> cache_;
};

}  // namespace

// Each call builds a new table. Formats without an index get nullptr. pf8bit gets 216 cube colours
// plus 40 greys, so it has exactly 256 entries.
HPALETTE TBitmap::DefaultPalette(TPixelFormat format) {
  auto palette = std::make_shared<TLogPalette>();
  auto add = [&](int r, int g, int b) {
    palette->Entries.push_back({uint8_t(r), uint8_t(g), uint8_t(b), 0});
  };
  switch (format) {
    case pf1bit:
      add(0, 0, 0);
      add(255, 255, 255);
      break;
    case pf4bit: {
      static constexpr uint8_t kColours[16][3] = {
          {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
          {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
          {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
          {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
      for (const auto& c : kColours) add(c[0], c[1], c[2]);
      break;
    }
    case pf8bit:
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b) add(r * 51, g * 51, b * 51);
      // Greys between the cube's own, evenly over 0..255 (ends excluded).
      for (int i = 1; i <= 40; ++i) {
        // Rounds i*255/41 to the nearest whole number. For example, i=1 gives 275/41 = 6, and i=40
        // gives 10220/41 = 249.
        const int v = (i * 255 + 20) / 41;
        add(v, v, v);
      }
      break;
    default:
      return nullptr;
  }
  return palette;
}

bool TBitmap::HasRows() const {
  return pixelFormat_ != pfDevice && pixelFormat_ != pf32bit && pixelFormat_ != pfCustom;
}

int TBitmap::RowBits() const { return PixelFormatBits(pixelFormat_); }

// Rows are padded to whole 32-bit words. Example: width 10 at 4 bits is 40 bits, (40+31)/32 = 2
// words, so 8 bytes.
int TBitmap::ScanLineSize() const { return int(((int64_t(Width()) * RowBits() + 31) / 32) * 4); }

// Hands the canvas its image again after image_ may have been replaced, then notifies listeners.
void TBitmap::ImageChanged() {
  if (canvas_) canvas_->SetHandle(&image_);
  Changed();
}

// Acts only when the rows are newer. It reallocates when the size or format disagrees, and uses a
// null image for a zero size. A failed allocation raises the too-large error instead of leaving a
// null image.
void TBitmap::EnsureImage() const {
  if (sync_ != TSync::RowsNewer) return;
  if (image_.width() != width_ || image_.height() != height_ ||
      image_.format() != FormatFor(pixelFormat_)) {
    image_ =
        width_ > 0 && height_ > 0 ? QImage(width_, height_, FormatFor(pixelFormat_)) : QImage();
    if (width_ > 0 && height_ > 0 && image_.isNull())
      throw EInvalidGraphic(messages::kBitmapTooLarge);
  }
  ImageFromRows();
  sync_ = TSync::Both;
}

void TBitmap::EnsureRows() const {
  if (sync_ == TSync::ImageNewer) {
    RowsFromImage();
    sync_ = TSync::Both;
  }
}

// Re-encodes every image pixel into fresh rows. Indexed formats map each colour through the
// nearest palette entry, using the default table when palette_ is empty. The packed cases OR bits
// into the new buffer.
void TBitmap::RowsFromImage() const {
  if (!HasRows() || image_.isNull()) {
    rows_ = TPixelBuffer();
    return;
  }
  const int w = Width(), h = Height();
  rows_ = TPixelBuffer(w, h, pixelFormat_);
  std::optional<TNearestEntry> nearest;
  const HPALETTE palette = palette_ ? palette_ : DefaultPalette(pixelFormat_);
  if (IsIndexedFormat(pixelFormat_)) nearest.emplace(*palette);
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
    uint8_t* out = rows_.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const QRgb c = in[x];
      switch (pixelFormat_) {
        // The leftmost pixel sits in the high bit. For example, x=5 goes into byte 0 with a shift
        // of 2.
        case pf1bit:
          out[x >> 3] |= uint8_t(((*nearest)(c)&1) << (7 - (x & 7)));
          break;
        // An even x fills the high nibble and an odd x the low one. For example, x=3 goes into the
        // low nibble of byte 1.
        case pf4bit:
          out[x >> 1] |= uint8_t(((*nearest)(c)&15) << ((x & 1) ? 0 : 4));
          break;
        case pf8bit:
          out[x] = (*nearest)(c);
          break;
        // Each channel keeps its top 5 bits, with red in bits 10-14. pf16bit below gives green 6
        // bits (5-6-5).
        case pf15bit: {
          const unsigned v = (unsigned(qRed(c)) >> 3) << 10 | (unsigned(qGreen(c)) >> 3) << 5 |
                             unsigned(qBlue(c)) >> 3;
          StoreU16LE(out + 2 * x, uint16_t(v));
          break;
        }
        case pf16bit: {
          const unsigned v = (unsigned(qRed(c)) >> 3) << 11 | (unsigned(qGreen(c)) >> 2) << 5 |
                             unsigned(qBlue(c)) >> 3;
          StoreU16LE(out + 2 * x, uint16_t(v));
          break;
        }
        // 24-bit rows store blue, green, red byte order.
        default:
          out[3 * x] = uint8_t(qBlue(c));
          out[3 * x + 1] = uint8_t(qGreen(c));
          out[3 * x + 2] = uint8_t(qRed(c));
      }
    }
  }
}

// Returns without change when the rows' size or format does not match the bitmap. Missing entries
// stay black.
void TBitmap::ImageFromRows() const {
  if (!HasRows() || image_.isNull()) return;
  const int w = Width(), h = Height();
  if (rows_.Width() != w || rows_.Height() != h || rows_.PixelFormat() != pixelFormat_) return;
  // An index beyond the palette shows black.
  std::array<QRgb, 256> colours;
  colours.fill(qRgb(0, 0, 0));
  if (palette_)
    for (size_t i = 0; i < palette_->Entries.size() && i < 256; ++i)
      colours[i] = EntryRgb(palette_->Entries[i]);
  // Widens a channel by repeating its top bits, so full scale maps to 255. Example: 5-bit 31 gives
  // 248|7 = 255, and 16 gives 128|4 = 132. In expand6, 63 gives 252|3 = 255.
  auto expand5 = [](unsigned v) { return int((v << 3) | (v >> 2)); };
  auto expand6 = [](unsigned v) { return int((v << 2) | (v >> 4)); };
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = rows_.ScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(image_.scanLine(y));
    for (int x = 0; x < w; ++x) {
      switch (pixelFormat_) {
        case pf1bit:
          out[x] = colours[(in[x >> 3] >> (7 - (x & 7))) & 1];
          break;
        case pf4bit:
          out[x] = colours[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
          break;
        case pf8bit:
          out[x] = colours[in[x]];
          break;
        case pf15bit: {
          const unsigned v = LoadU16LE(in + 2 * x);
          out[x] = qRgb(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
          break;
        }
        case pf16bit: {
          const unsigned v = LoadU16LE(in + 2 * x);
          out[x] = qRgb(expand5((v >> 11) & 31), expand6((v >> 5) & 63), expand5(v & 31));
          break;
        }
        default:
          out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
      }
    }
  }
}

// Quantises the image into rows and then redraws the image from them, so the image shows exactly
// what the rows hold. An indexed format without a palette gets the default one first.
void TBitmap::RebuildRows() {
  sync_ = TSync::Both;
  if (!HasRows()) {
    rows_ = TPixelBuffer();
    return;
  }
  if (IsIndexedFormat(pixelFormat_) && !palette_) palette_ = DefaultPalette(pixelFormat_);
  RowsFromImage();
  ImageFromRows();
}

// Formats without rows hand out the QImage line itself. Otherwise the rows are brought up to date
// and marked newer, so the next Image() rebuilds the picture from them.
uint8_t* TBitmap::ScanLine(int row) {
  if (row < 0 || row >= Height()) throw EInvalidGraphic(messages::kScanLineRange);
  if (!HasRows()) {
    EnsureImage();
    return image_.scanLine(row);
  }
  EnsureRows();
  sync_ = TSync::RowsNewer;
  return rows_.ScanLine(row);
}

const uint8_t* TBitmap::ScanLine(int row) const {
  if (row < 0 || row >= Height()) throw EInvalidGraphic(messages::kScanLineRange);
  if (!HasRows()) return image_.constScanLine(row);
  EnsureRows();
  return std::as_const(rows_).ScanLine(row);
}

const QImage& TBitmap::Image() const {
  EnsureImage();
  return image_;
}

// Rows are brought up to date first so the pixel indices survive. The image is then recoloured
// from the same indices with the new table. An empty palette on an indexed format falls back to
// the default.
void TBitmap::SetPalette(HPALETTE palette) {
  if (palette == palette_) return;
  EnsureRows();
  palette_ = std::move(palette);
  if (IsIndexedFormat(pixelFormat_)) {
    if (!palette_) palette_ = DefaultPalette(pixelFormat_);
    ImageFromRows();
    sync_ = TSync::Both;
  }
  Changed();
}

// Negative sizes count as 0. Going from empty to a real size takes a fast path that makes rows
// only. Any other resize keeps the old image at the top-left with Source composition. New area is
// opaque black, or fully transparent for pf32bit. Example: 10x10 to 20x5 keeps the top 5 rows of
// the old 10 columns.
void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == Width() && height == Height()) return;
  if (HasRows() && (Width() == 0 || Height() == 0) && width > 0 && height > 0) {
    // A new picture: black rows (index 0 of the default palettes); the image is made when
    // someone looks at it.
    TPixelBuffer rows(width, height, pixelFormat_);
    if (IsIndexedFormat(pixelFormat_) && !palette_) palette_ = DefaultPalette(pixelFormat_);
    rows_ = std::move(rows);
    image_ = QImage();
    width_ = width;
    height_ = height;
    sync_ = TSync::RowsNewer;
    ImageChanged();
    return;
  }
  EnsureImage();
  QImage next;
  if (width > 0 && height > 0) {
    next = QImage(width, height, FormatFor(pixelFormat_));
    if (next.isNull()) throw EInvalidGraphic(messages::kBitmapTooLarge);
    next.fill(pixelFormat_ == pf32bit ? 0u : 0xFF000000u);
    if (!image_.isNull()) {
      QPainter p(&next);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, image_);
    }
  }
  image_ = std::move(next);
  width_ = image_.width();
  height_ = image_.height();
  RebuildRows();
  ImageChanged();
}

// The palette is always reset to the default of the new format, so nullptr for formats without an
// index. Rows are then re-quantised from the converted image.
void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == pixelFormat_) return;
  EnsureImage();
  pixelFormat_ = format;
  // Each indexed format starts with the default table of its size.
  palette_ = DefaultPalette(format);
  if (!image_.isNull() && image_.format() != FormatFor(format)) {
    // Opaque formats carry no alpha: their alpha bytes read 255.
    image_ = image_.convertToFormat(FormatFor(format));
  }
  RebuildRows();
  ImageChanged();
}

// Auto mode takes the bottom-left pixel. An empty picture gives clDefault.
TColor TBitmap::TransparentColor() const {
  if (transparentMode_ == tmFixed) return transparentColor_;
  const QImage& image = Image();
  if (image.isNull()) return clDefault;
  return FromQColor(QColor::fromRgb(image.pixel(0, image.height() - 1)));
}

void TBitmap::SetTransparentColor(TColor color) {
  transparentColor_ = color;
  transparentMode_ = color == clDefault ? tmAuto : tmFixed;
  Changed();
}

// Switching to fixed freezes the colour auto mode shows now.
void TBitmap::SetTransparentMode(TTransparentMode mode) {
  if (mode == transparentMode_) return;
  if (mode == tmAuto)
    transparentColor_ = clDefault;
  else
    transparentColor_ = TransparentColor();
  transparentMode_ = mode;
  Changed();
}

// Made on first use. OnChanging brings the image up to date before any drawing, and OnChange marks
// the image newer so the rows are rebuilt later.
TImageCanvas* TBitmap::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TImageCanvas>(&image_);
    canvas_->OnChanging = TNotifyEvent::FromCallable([this](TObject*) { EnsureImage(); }, this);
    canvas_->OnChange = TNotifyEvent::FromCallable(
        [this](TObject*) {
          if (HasRows()) sync_ = TSync::ImageNewer;
          Changed();
        },
        this);
  }
  return canvas_.get();
}

// An image with alpha forces pf32bit, and a 32-bit bitmap given an opaque image becomes pf24bit.
// Other formats stay, and RebuildRows quantises the image into them.
void TBitmap::SetImage(const QImage& image) {
  if (image.isNull()) {
    image_ = QImage();
  } else {
    if (image.hasAlphaChannel())
      pixelFormat_ = pf32bit;
    else if (pixelFormat_ == pf32bit)
      pixelFormat_ = pf24bit;
    image_ = image.convertToFormat(FormatFor(pixelFormat_));
  }
  width_ = image_.width();
  height_ = image_.height();
  RebuildRows();
  ImageChanged();
}

// The bitmap takes the buffer's palette, or the default one for an indexed format without a
// palette. A zero width needs no image, so the two sides count as in step.
void TBitmap::SetPixels(TPixelBuffer pixels) {
  const TPixelFormat format = pixels.PixelFormat();
  HPALETTE palette = pixels.Palette();
  if (!palette && IsIndexedFormat(format)) palette = DefaultPalette(format);
  pixelFormat_ = format;
  palette_ = std::move(palette);
  width_ = pixels.Width();
  height_ = pixels.Height();
  if (HasRows()) {
    rows_ = std::move(pixels);
    rows_.SetPalette(nullptr);  // the bitmap's own palette_ is the one that counts
    image_ = QImage();
    sync_ = width_ > 0 ? TSync::RowsNewer : TSync::Both;
  } else {
    image_ = TakeImage(std::move(pixels));
    rows_ = TPixelBuffer();
    sync_ = TSync::Both;
  }
  ImageChanged();
}

// Returns a copy. For formats without rows, each QImage line is copied to ScanLineSize bytes.
TPixelBuffer TBitmap::Pixels() const {
  if (Empty()) return TPixelBuffer();
  if (HasRows()) {
    EnsureRows();
    TPixelBuffer copy = rows_;
    copy.SetPalette(palette_);
    return copy;
  }
  EnsureImage();
  TPixelBuffer copy(width_, height_, pixelFormat_);
  for (int y = 0; y < height_; ++y)
    std::memcpy(copy.ScanLine(y), image_.constScanLine(y), copy.ScanLineSize());
  return copy;
}

// Moves the rows out when it can, then leaves the bitmap empty.
TPixelBuffer TBitmap::TakePixels() {
  TPixelBuffer pixels;
  if (HasRows() && !Empty()) {
    EnsureRows();
    pixels = std::move(rows_);
    pixels.SetPalette(palette_);
  } else {
    pixels = Pixels();
  }
  image_ = QImage();
  rows_ = TPixelBuffer();
  width_ = height_ = 0;
  sync_ = TSync::Both;
  ImageChanged();
  return pixels;
}

// In transparent mode, pixels whose RGB equals the key, whatever their alpha, become fully clear.
// This is done on a fresh ARGB copy at every draw.
void TBitmap::Draw(QPainter& painter, const QRect& rect) const {
  EnsureImage();
  if (image_.isNull()) return;
  if (Transparent()) {
    const QRgb key = 0xFF000000u | ToQColor(TransparentColor()).rgb();
    QImage masked = image_.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < masked.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
      for (int x = 0; x < masked.width(); ++x)
        if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
    painter.drawImage(rect, masked);
    return;
  }
  painter.drawImage(rect, image_);
}

void TBitmap::LoadFromStream(TStream& stream) { ReadBmpFrom(stream); }

// Follows the same format rule as SetImage: alpha gives pf32bit, and opaque data turns pf32bit
// into pf24bit.
void TBitmap::ReadBmpFrom(TStream& stream) {
  TBmpImage bmp = ReadBmp(stream);
  if (bmp.Alpha)
    pixelFormat_ = pf32bit;
  else if (pixelFormat_ == pf32bit)
    pixelFormat_ = pf24bit;
  image_ = TakeImage(std::move(bmp.Pixels));
  if (image_.format() != FormatFor(pixelFormat_))
    image_ = image_.convertToFormat(FormatFor(pixelFormat_));
  width_ = image_.width();
  height_ = image_.height();
  RebuildRows();
  ImageChanged();
}

// The data is a 32-bit little-endian length followed by that many BMP bytes. A length of 0 empties
// the bitmap.
void TBitmap::ReadData(TStream& stream) {
  // The stored size is checked against the stream before anything is taken for it.
  TByteReader in(stream);
  const uint32_t size = in.U32LE();
  if (size == 0) {
    Assign(nullptr);
    return;
  }
  TMemoryStream bmp(in.Bytes(size));
  ReadBmpFrom(bmp);
}

// Mirrors ReadData. An empty bitmap writes a length of 0 and nothing after it.
void TBitmap::WriteData(TStream& stream) const {
  TMemoryStream bmp;
  if (!Empty()) WriteBmpTo(bmp);
  TByteWriter size;
  size.U32LE(uint32_t(bmp.Size()));
  stream.WriteString(size.Bytes());
  stream.WriteString(bmp.View());
}

namespace {

// A 32-bit bitmap file that keeps the alpha bytes: a version 5 header whose bit fields name
// the alpha mask, rows bottom-up in blue, green, red, alpha order.
std::string EncodeBmpWithAlpha(const QImage& image) {
  // The file has a 14-byte file header and a 124-byte version 5 header. Example: a 2x2 image gives
  // 16 pixel bytes and a file size of 154. Four bytes per pixel means rows need no padding.
  const uint32_t w = uint32_t(image.width()), h = uint32_t(image.height());
  // The file records its size in 32 bits.
  if (uint64_t(w) * h * 4 + 14 + 124 > UINT32_MAX)
    throw EInvalidGraphic("Bitmap image is too large to be written");
  const uint32_t pixelBytes = w * h * 4, offset = 14 + 124;
  TByteWriter out;
  out.Reserve(offset + pixelBytes);
  out.Raw("BM");
  out.U32LE(offset + pixelBytes);
  out.U32LE(0);
  out.U32LE(offset);
  out.U32LE(124);
  out.U32LE(w);
  out.U32LE(h);
  out.U16LE(1);
  out.U16LE(32);
  out.U32LE(3);  // bit fields
  out.U32LE(pixelBytes);
  out.U32LE(2835);  // 72 dots per inch
  out.U32LE(2835);
  out.U32LE(0);
  out.U32LE(0);
  // The masks match QRgb words written little-endian: red, green, blue, then alpha.
  out.U32LE(0x00FF0000);
  out.U32LE(0x0000FF00);
  out.U32LE(0x000000FF);
  out.U32LE(0xFF000000);
  out.U32LE(0x73524742);  // sRGB
  // 36 bytes of colour end points, then 12 bytes of gamma.
  out.Zeros(36 + 12);     // end points, gamma
  out.U32LE(4);           // intent: images
  // Profile data offset, profile size and a reserved word.
  out.U32LE(0);
  out.U32LE(0);
  out.U32LE(0);
  for (int y = int(h) - 1; y >= 0; --y)
    out.U32LEs(reinterpret_cast<const QRgb*>(image.constScanLine(y)), w);
  return out.Take();
}

}  // namespace

void TBitmap::SaveToStream(TStream& stream) const { WriteBmpTo(stream); }

// pf32bit goes through the alpha encoder. Indexed formats with a palette are converted to an
// indexed QImage carrying the table, capped at 256 entries. pf1bit uses Mono when the table has at
// most 2 entries. An empty image writes no bytes.
void TBitmap::WriteBmpTo(TStream& stream) const {
  EnsureImage();
  if (pixelFormat_ == pf32bit && !image_.isNull()) {
    stream.WriteString(EncodeBmpWithAlpha(image_));
    return;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImage file = image_;
  if (IsIndexedFormat(pixelFormat_) && palette_ && !image_.isNull()) {
    // Indexed bitmaps are written with their colour table (the pixels are its colours).
    QList<QRgb> table;
    for (const TPaletteEntry& e : palette_->Entries) table.push_back(EntryRgb(e));
    file = image_.convertToFormat(
        pixelFormat_ == pf1bit && table.size() <= 2 ? QImage::Format_Mono : QImage::Format_Indexed8,
        table.mid(0, 256), Qt::ThresholdDither | Qt::AvoidDither);
  }
  if (!file.isNull() && !file.save(&buffer, "BMP"))
    throw EInvalidGraphic("Bitmap image could not be written");
  stream.WriteBuffer(bytes.constData(), bytes.size());
}

// nullptr empties the picture but keeps the format and palette. A bitmap source copies every
// field, including which side is newer. Canvas state is copied only when both sides have a canvas,
// and assigning to itself does nothing.
void TBitmap::Assign(const TPersistent* source) {
  if (source == nullptr) {
    image_ = QImage();
    width_ = height_ = 0;
    rows_ = TPixelBuffer();
    sync_ = TSync::Both;
    ImageChanged();
    return;
  }
  if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    if (bitmap == this) return;
    image_ = bitmap->image_;
    width_ = bitmap->width_;
    height_ = bitmap->height_;
    rows_ = bitmap->rows_;
    sync_ = bitmap->sync_;
    palette_ = bitmap->palette_;
    pixelFormat_ = bitmap->pixelFormat_;
    transparentMode_ = bitmap->transparentMode_;
    transparentColor_ = bitmap->transparentColor_;
    TGraphic::SetTransparent(bitmap->Transparent());
    if (canvas_ && bitmap->canvas_) canvas_->Assign(bitmap->canvas_.get());
    ImageChanged();
    return;
  }
  TGraphic::Assign(source);
}

}  // namespace kv
