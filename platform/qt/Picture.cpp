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
#include <map>

#include "platform/Cp1256.h"
#include "platform/qt/PictureBmp.h"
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
  if (target_ == nullptr || target_->isNull()) return;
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
  stream.SaveToFile(fileName);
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

void TBitmap::ImageChanged() {
  if (canvas_) canvas_->SetHandle(&image_);
  Changed();
}

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == Width() && height == Height()) return;
  QImage next;
  if (width > 0 && height > 0) {
    next = QImage(width, height, FormatFor(pixelFormat_));
    if (next.isNull()) throw EInvalidGraphic("Out of memory for a bitmap of this size");
    next.fill(pixelFormat_ == pf32bit ? 0u : 0xFF000000u);
    if (!image_.isNull()) {
      QPainter p(&next);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, image_);
    }
  }
  image_ = std::move(next);
  ImageChanged();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == pixelFormat_) return;
  pixelFormat_ = format;
  if (!image_.isNull() && image_.format() != FormatFor(format)) {
    // Opaque formats carry no alpha: their alpha bytes read 255.
    image_ = image_.convertToFormat(FormatFor(format));
  }
  ImageChanged();
}

TColor TBitmap::TransparentColor() const {
  if (transparentMode_ == tmFixed) return transparentColor_;
  if (image_.isNull()) return clDefault;
  return FromQColor(QColor::fromRgb(image_.pixel(0, image_.height() - 1)));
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
    canvas_->OnChange = TNotifyEvent::FromCallable([this](TObject*) { Changed(); }, this);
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
  ImageChanged();
}

void TBitmap::Draw(QPainter& painter, const QRect& rect) const {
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
  image_ = bmp.Image.convertToFormat(FormatFor(pixelFormat_));
  ImageChanged();
}

void TBitmap::ReadData(TStream& stream) {
  uint32_t size = 0;
  stream.ReadBuffer(&size, 4);
  size = qFromLittleEndian(size);
  if (size == 0) {
    Assign(nullptr);
    return;
  }
  if (int64_t(size) > stream.Size() - stream.Position())
    throw EReadError(std::string(messages::kStreamRead));
  std::string bytes(size, '\0');
  stream.ReadBuffer(bytes.data(), size);
  TMemoryStream bmp(std::move(bytes));
  ReadBmpFrom(bmp);
}

void TBitmap::WriteData(TStream& stream) const {
  TMemoryStream bmp;
  if (!Empty()) SaveToStream(bmp);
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

void TBitmap::SaveToStream(TStream& stream) const {
  if (pixelFormat_ == pf32bit && !image_.isNull()) {
    stream.WriteString(EncodeBmpWithAlpha(image_));
    return;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image_.isNull() && !image_.save(&buffer, "BMP"))
    throw EInvalidGraphic("Bitmap image could not be written");
  stream.WriteBuffer(bytes.constData(), bytes.size());
}

void TBitmap::Assign(const TPersistent* source) {
  if (source == nullptr) {
    image_ = QImage();
    ImageChanged();
    return;
  }
  if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    if (bitmap == this) return;
    image_ = bitmap->image_;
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
  uint8_t length = 0;
  stream.ReadBuffer(&length, 1);
  std::string className(length, '\0');
  if (length != 0) stream.ReadBuffer(className.data(), length);
  if (className.empty()) {
    SetGraphic(nullptr);
    return;
  }
  std::unique_ptr<TGraphic> graphic = CreateGraphic(className);
  if (!graphic) throw EInvalidGraphic("Unknown picture class " + className);
  graphic->ReadData(stream);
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
