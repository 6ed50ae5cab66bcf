// The picture layer over QImage: canvas, graphic, bitmap, picture, registries, clipboard.
#include "platform/qt/Picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/BmpReader.h"
#include "platform/ByteReader.h"
#include "platform/Cp1256.h"
#include "platform/qt/PixelImage.h"
#include "platform/qt/QtText.h"

namespace kv {

// ---------------------------------------------------------------------------------------------
// Canvas

namespace {

int Saturated(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Room for what a pen of this width may paint beyond the rectangle it is given; at the integer
// limits the rectangle stops there.
TRect Inflated(TRect r, int64_t by) {
  return {Saturated(r.Left - by), Saturated(r.Top - by), Saturated(r.Right + by),
          Saturated(r.Bottom + by)};
}

TRect Normalized(int left, int top, int right, int bottom) {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right),
          std::max(top, bottom)};
}

}  // namespace

void TImageCanvas::Paint(const TRect& bounds, const std::function<void(TCanvas&)>& paint) {
  if (target_ == nullptr) return;
  OnChanging(this);
  if (target_->isNull()) return;
  const QRect area = ToQRect(bounds).intersected(target_->rect());
  if (area.isEmpty()) return;
  auto run = [&](QImage& surface) {
    TCanvas canvas(surface);
    canvas.SetClipRect(FromQRect(area));
    canvas.Pen = Pen;
    canvas.Brush = Brush;
    canvas.Font = Font;
    canvas.PenPos = PenPos;
    canvas.RightToLeftReading = RightToLeftReading;
    paint(canvas);
    PenPos = canvas.PenPos;
  };
  if (keepAlpha_ && target_->depth() == 32) {
    // The drawing works on an opaque view of the same bytes, so colours blend as over opaque
    // pixels; the alpha bytes it overwrites are put back afterwards. constBits() does not
    // detach: the view must write into the very pixels the target shares.
    uchar* bits = const_cast<uchar*>(target_->constBits());
    const qsizetype stride = target_->bytesPerLine();
    auto row = [&](int y) { return reinterpret_cast<uint32_t*>(bits + stride * y) + area.left(); };
    std::vector<uint8_t> alpha(size_t(area.width()) * size_t(area.height()));
    size_t k = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      const uint32_t* p = row(y);
      for (int x = 0; x < area.width(); ++x) alpha[k++] = uint8_t(p[x] >> 24);
    }
    {
      QImage view(bits, target_->width(), target_->height(), stride, QImage::Format_RGB32);
      run(view);
    }
    k = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      uint32_t* p = row(y);
      for (int x = 0; x < area.width(); ++x)
        p[x] = (p[x] & 0x00FFFFFFu) | uint32_t(alpha[k++]) << 24;
    }
  } else {
    run(*target_);
  }
  OnChange(this);
}

void TImageCanvas::LineTo(int x, int y) {
  const TRect box = Normalized(PenPos.X, PenPos.Y, x, y);
  Paint(Inflated({box.Left, box.Top, Saturated(int64_t(box.Right) + 1),
                  Saturated(int64_t(box.Bottom) + 1)},
                 std::max(Pen.Width, 1)),
        [&](TCanvas& c) { c.LineTo(x, y); });
  PenPos = {x, y};
}

void TImageCanvas::FillRect(const TRect& r) {
  Paint(r, [&](TCanvas& c) { c.FillRect(r); });
}

void TImageCanvas::FrameRect(const TRect& r) {
  Paint(r, [&](TCanvas& c) { c.FrameRect(r); });
}

void TImageCanvas::Rectangle(int left, int top, int right, int bottom) {
  Paint(Inflated(Normalized(left, top, right, bottom), std::max(Pen.Width, 1)),
        [&](TCanvas& c) { c.Rectangle(left, top, right, bottom); });
}

void TImageCanvas::Ellipse(int left, int top, int right, int bottom) {
  Paint(Inflated(Normalized(left, top, right, bottom), std::max(Pen.Width, 1)),
        [&](TCanvas& c) { c.Ellipse(left, top, right, bottom); });
}

QSize TImageCanvas::TextExtent(const QString& text) const {
  const QFontMetrics m(ToQFont(Font));
  return {m.horizontalAdvance(text), m.height()};
}

void TImageCanvas::TextOut(int x, int y, const QString& text) {
  TRect bounds{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  if (Font.Orientation == 0) {
    // Glyphs may overhang their cell (italics, marks above and below); give them an em.
    const QSize cell = TextExtent(text);
    bounds = Inflated(
        {x, y, Saturated(int64_t(x) + cell.width()), Saturated(int64_t(y) + cell.height())},
        cell.height());
  }
  Paint(bounds, [&](TCanvas& c) { c.TextOut(x, y, text); });
}

void TImageCanvas::TextRect(const TRect& r, int x, int y, const QString& text) {
  Paint(r, [&](TCanvas& c) { c.TextRect(r, x, y, text); });
}

int TImageCanvas::DrawText(const QString& text, TRect& r, unsigned flags) {
  if (flags & DT_CALCRECT) {
    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas c(scratch);
    c.Font = Font;
    return c.DrawText(text, r, flags);
  }
  const TRect bounds =
      (flags & DT_NOCLIP) ? TRect{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2} : r;
  int height = 0;
  Paint(bounds, [&](TCanvas& c) { height = c.DrawText(text, r, flags); });
  return height;
}

void TImageCanvas::Draw(int x, int y, const TGraphic& graphic) {
  StretchDraw(
      {x, y, Saturated(int64_t(x) + graphic.Width()), Saturated(int64_t(y) + graphic.Height())},
      graphic);
}

void TImageCanvas::StretchDraw(const TRect& r, const TGraphic& graphic) {
  if (graphic.Empty() || r.IsEmpty()) return;
  Paint(r, [&](TCanvas& c) { graphic.Draw(c.Painter(), ToQRect(r)); });
}

void TImageCanvas::Assign(const TPersistent* source) {
  if (auto* canvas = dynamic_cast<const TImageCanvas*>(source)) {
    Font = canvas->Font;
    Brush = canvas->Brush;
    Pen = canvas->Pen;
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// Registries

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, TGraphicFactory, std::less<>> classes;     // by class name
  std::map<std::string, TGraphicFactory, std::less<>> extensions;  // by lower-case extension
  std::map<std::string, std::string, std::less<>> descriptions;
  std::map<std::string, std::string, std::less<>> extensionClasses;  // class name per extension
};

Registry& TheRegistry() {
  static Registry* registry = [] {
    auto* r = new Registry;  // lives to the end of the process: formats register at start-up
    TGraphicFactory bitmap = [] { return std::make_unique<TBitmap>(); };
    r->classes["TBitmap"] = bitmap;
    r->extensions["bmp"] = bitmap;
    r->descriptions["bmp"] = "Bitmaps";
    r->extensionClasses["bmp"] = "TBitmap";
    return r;
  }();
  return *registry;
}

}  // namespace

void RegisterGraphicClass(std::string_view className, TGraphicFactory factory) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  r.classes[std::string(className)] = std::move(factory);
}

void UnregisterGraphicClass(std::string_view className) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  if (auto it = r.classes.find(className); it != r.classes.end()) r.classes.erase(it);
  for (auto it = r.extensionClasses.begin(); it != r.extensionClasses.end();) {
    if (it->second == className) {
      r.extensions.erase(it->first);
      r.descriptions.erase(it->first);
      it = r.extensionClasses.erase(it);
    } else {
      ++it;
    }
  }
}

std::unique_ptr<TGraphic> CreateGraphic(std::string_view className) {
  Registry& r = TheRegistry();
  TGraphicFactory factory;
  {
    std::lock_guard guard(r.mutex);
    auto it = r.classes.find(className);
    if (it == r.classes.end()) return nullptr;
    factory = it->second;
  }
  return factory();
}

std::unique_ptr<TGraphic> CopyGraphic(const TGraphic& graphic) {
  std::unique_ptr<TGraphic> copy = CreateGraphic(graphic.ClassName());
  if (!copy) throw EInvalidGraphic("Unknown picture class " + graphic.ClassName());
  copy->Assign(&graphic);
  return copy;
}

void TPicture::RegisterFileFormat(std::string_view extension, std::string_view description,
                                  TGraphicFactory factory) {
  const std::string className = factory ? factory()->ClassName() : std::string();
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  const std::string ext = AsciiLowerCase(extension);
  if (!className.empty()) r.classes[className] = factory;
  r.extensions[ext] = std::move(factory);
  r.descriptions[ext] = std::string(description);
  r.extensionClasses[ext] = className;
}

std::string TPicture::FileFormatDescription(std::string_view extension) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  auto it = r.descriptions.find(AsciiLowerCase(extension));
  return it == r.descriptions.end() ? std::string() : it->second;
}

std::vector<TPicture::TFileFormat> TPicture::RegisteredFileFormats() {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  std::vector<TFileFormat> formats;
  for (const auto& [ext, factory] : r.extensions) {
    auto d = r.descriptions.find(ext);
    formats.push_back({ext, d == r.descriptions.end() ? std::string() : d->second, factory});
  }
  return formats;
}

std::unique_ptr<TGraphic> TPicture::CreateForExtension(std::string_view extension) {
  Registry& r = TheRegistry();
  TGraphicFactory factory;
  {
    std::lock_guard guard(r.mutex);
    auto it = r.extensions.find(AsciiLowerCase(extension));
    if (it == r.extensions.end()) return nullptr;
    factory = it->second;
  }
  return factory();
}

// ---------------------------------------------------------------------------------------------
// Graphic

void TGraphic::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed();
}

void TGraphic::Changed() { OnChange(this); }

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, FileMode::OpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) const {
  TMemoryStream stream;
  SaveToStream(stream);
  SaveFileAtomically(fileName, stream.View());
}

// ---------------------------------------------------------------------------------------------
// Bitmap

namespace {

QImage::Format FormatFor(TPixelFormat pf) {
  return pf == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

}  // namespace

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

namespace {

QRgb EntryRgb(const TPaletteEntry& e) { return qRgb(e.Red, e.Green, e.Blue); }

// The nearest palette entry to a colour (the first of equals), remembered per colour.
class TNearestEntry {
 public:
  explicit TNearestEntry(const TLogPalette& palette) : palette_(palette) {}
  uint8_t operator()(QRgb rgb) {
    rgb &= 0x00FFFFFFu;
    if (auto it = cache_.find(rgb); it != cache_.end()) return it->second;
    int best = 0;
    int64_t bestDistance = INT64_MAX;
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

int TBitmap::ScanLineSize() const { return int(((int64_t(Width()) * RowBits() + 31) / 32) * 4); }

void TBitmap::ImageChanged() {
  if (canvas_) canvas_->SetHandle(&image_);
  Changed();
}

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
        case pf1bit:
          out[x >> 3] |= uint8_t(((*nearest)(c)&1) << (7 - (x & 7)));
          break;
        case pf4bit:
          out[x >> 1] |= uint8_t(((*nearest)(c)&15) << ((x & 1) ? 0 : 4));
          break;
        case pf8bit:
          out[x] = (*nearest)(c);
          break;
        case pf15bit: {
          const unsigned v = (unsigned(qRed(c)) >> 3) << 10 | (unsigned(qGreen(c)) >> 3) << 5 |
                             unsigned(qBlue(c)) >> 3;
          out[2 * x] = uint8_t(v);
          out[2 * x + 1] = uint8_t(v >> 8);
          break;
        }
        case pf16bit: {
          const unsigned v = (unsigned(qRed(c)) >> 3) << 11 | (unsigned(qGreen(c)) >> 2) << 5 |
                             unsigned(qBlue(c)) >> 3;
          out[2 * x] = uint8_t(v);
          out[2 * x + 1] = uint8_t(v >> 8);
          break;
        }
        default:
          out[3 * x] = uint8_t(qBlue(c));
          out[3 * x + 1] = uint8_t(qGreen(c));
          out[3 * x + 2] = uint8_t(qRed(c));
      }
    }
  }
}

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
          const unsigned v = unsigned(in[2 * x]) | unsigned(in[2 * x + 1]) << 8;
          out[x] = qRgb(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
          break;
        }
        case pf16bit: {
          const unsigned v = unsigned(in[2 * x]) | unsigned(in[2 * x + 1]) << 8;
          out[x] = qRgb(expand5((v >> 11) & 31), expand6((v >> 5) & 63), expand5(v & 31));
          break;
        }
        default:
          out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
      }
    }
  }
}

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

void TBitmap::SetTransparentMode(TTransparentMode mode) {
  if (mode == transparentMode_) return;
  if (mode == tmAuto)
    transparentColor_ = clDefault;
  else
    transparentColor_ = TransparentColor();
  transparentMode_ = mode;
  Changed();
}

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

void TBitmap::WriteData(TStream& stream) const {
  TMemoryStream bmp;
  if (!Empty()) WriteBmpTo(bmp);
  const uint32_t size = qToLittleEndian(uint32_t(bmp.Size()));
  stream.WriteBuffer(&size, 4);
  stream.WriteString(bmp.View());
}

namespace {

void PutLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A 32-bit bitmap file that keeps the alpha bytes: a version 5 header whose bit fields name
// the alpha mask, rows bottom-up in blue, green, red, alpha order.
std::string EncodeBmpWithAlpha(const QImage& image) {
  const uint32_t w = uint32_t(image.width()), h = uint32_t(image.height());
  // The file records its size in 32 bits.
  if (uint64_t(w) * h * 4 + 14 + 124 > UINT32_MAX)
    throw EInvalidGraphic("Bitmap image is too large to be written");
  const uint32_t pixelBytes = w * h * 4, offset = 14 + 124;
  std::string out;
  out.reserve(offset + pixelBytes);
  out += "BM";
  PutLE(out, offset + pixelBytes, 4);
  PutLE(out, 0, 4);
  PutLE(out, offset, 4);
  PutLE(out, 124, 4);
  PutLE(out, w, 4);
  PutLE(out, h, 4);
  PutLE(out, 1, 2);
  PutLE(out, 32, 2);
  PutLE(out, 3, 4);  // bit fields
  PutLE(out, pixelBytes, 4);
  PutLE(out, 2835, 4);  // 72 dots per inch
  PutLE(out, 2835, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0x00FF0000, 4);
  PutLE(out, 0x0000FF00, 4);
  PutLE(out, 0x000000FF, 4);
  PutLE(out, 0xFF000000, 4);
  PutLE(out, 0x73524742, 4);  // sRGB
  out.append(36 + 12, '\0');  // end points, gamma
  PutLE(out, 4, 4);           // intent: images
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  for (int y = int(h) - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (uint32_t x = 0; x < w; ++x) PutLE(out, line[x], 4);
  }
  return out;
}

}  // namespace

void TBitmap::SaveToStream(TStream& stream) const { WriteBmpTo(stream); }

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

// ---------------------------------------------------------------------------------------------
// Picture

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::GraphicChanged(TObject*) { OnChange(this); }

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  if (graphic_) graphic_->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
  OnChange(this);
}

TBitmap* TPicture::Bitmap() {
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) return bitmap;
  SetGraphic(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::LoadFromFile(const std::string& fileName) {
  const auto slash = fileName.find_last_of("/\\");
  const auto dot = fileName.rfind('.');
  const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                              ? std::string()
                              : fileName.substr(dot + 1);
  std::unique_ptr<TGraphic> graphic = CreateForExtension(ext);
  if (!graphic) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  graphic->LoadFromFile(fileName);
  SetGraphic(std::move(graphic));
}

void TPicture::ReadData(TStream& stream) {
  TByteReader in(stream);
  const std::string className = in.Bytes(in.U8());
  if (className.empty()) {
    SetGraphic(nullptr);
    return;
  }
  std::unique_ptr<TGraphic> graphic = CreateGraphic(className);
  if (!graphic) throw EInvalidGraphic("Unknown picture class " + className);
  graphic->ReadData(in.HandOver());
  SetGraphic(std::move(graphic));
}

void TPicture::WriteData(TStream& stream) const {
  const std::string className = graphic_ ? graphic_->ClassName() : std::string();
  if (className.size() > 255) throw EInvalidGraphic("Picture class name too long");
  const uint8_t length = uint8_t(className.size());
  stream.WriteBuffer(&length, 1);
  stream.WriteString(className);
  if (graphic_) graphic_->WriteData(stream);
}

void TPicture::SaveToFile(const std::string& fileName) const {
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::Assign(const TPersistent* source) {
  if (source == nullptr) {
    SetGraphic(nullptr);
    return;
  }
  if (auto* picture = dynamic_cast<const TPicture*>(source)) {
    if (picture == this) return;
    SetGraphic(picture->graphic_ ? CopyGraphic(*picture->graphic_) : nullptr);
    return;
  }
  if (auto* graphic = dynamic_cast<const TGraphic*>(source)) {
    SetGraphic(CopyGraphic(*graphic));
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// Clipboard

namespace {

QClipboard& SystemClipboard() {
  if (QGuiApplication::instance() == nullptr)
    throw EInvalidGraphic("The clipboard is not available without a running application");
  return *QGuiApplication::clipboard();
}

QImage RenderGraphic(const TGraphic& graphic) {
  if (auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) return bitmap->Image();
  if (graphic.Empty()) return QImage();
  QImage image(graphic.Width(), graphic.Height(), QImage::Format_ARGB32);
  image.fill(0u);
  QPainter p(&image);
  graphic.Draw(p, image.rect());
  return image;
}

}  // namespace

bool TClipboard::HasPicture() const {
  const QMimeData* data = SystemClipboard().mimeData();
  return data != nullptr && data->hasImage();
}

void TClipboard::Assign(const TPersistent* source) {
  const TGraphic* graphic = dynamic_cast<const TGraphic*>(source);
  if (auto* picture = dynamic_cast<const TPicture*>(source)) graphic = picture->Graphic();
  if (graphic != nullptr || dynamic_cast<const TPicture*>(source) != nullptr) {
    SystemClipboard().setImage(graphic ? RenderGraphic(*graphic) : QImage());
    return;
  }
  TPersistent::Assign(source);
}

void TClipboard::AssignTo(TPersistent* dest) const {
  auto* picture = dynamic_cast<TPicture*>(dest);
  auto* bitmap = dynamic_cast<TBitmap*>(dest);
  if (picture == nullptr && bitmap == nullptr) {
    TPersistent::AssignTo(dest);
    return;
  }
  const QImage image = SystemClipboard().image();
  if (image.isNull()) throw EInvalidGraphic("Unsupported clipboard format");
  (picture ? picture->Bitmap() : bitmap)->SetImage(image);
}

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

}  // namespace kv
