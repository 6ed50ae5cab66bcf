// Gutter images and the background fill of the editor; see the header. The bookmark glyph
// strip is drawn here in code.
#include "editor/CodeEditImages.h"

#include <QPainter>
#include <map>

#include "editor/CodeEditMiscProcs.h"
#include "platform/Cp1256.h"

namespace kv {

// ---- TCodeImageList ---------------------------------------------------------------------

TCodeImageList::TCodeImageList(QImage strip, int count)
    : images_(std::move(strip)), count_(std::max(count, 0)) {
  width_ = count_ > 0 ? images_.width() / count_ : 0;
}

TCodeImageList::~TCodeImageList() {
  // Listeners may unregister themselves while told; walk a copy.
  const auto listeners = freeNotifies_;
  for (const auto& event : listeners) event(this);
}

void TCodeImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
  if (index < 0 || index >= count_ || width_ <= 0) return;
  canvas.Painter().drawImage(QPoint(x, y), images_,
                             QRect(index * width_, 0, width_, images_.height()));
}

void TCodeImageList::FreeNotification(const TNotifyEvent& event) {
  if (event && std::find(freeNotifies_.begin(), freeNotifies_.end(), event) == freeNotifies_.end())
    freeNotifies_.push_back(event);
}

void TCodeImageList::RemoveFreeNotification(const TNotifyEvent& event) {
  std::erase(freeNotifies_, event);
}

// ---- TCodeBookMarkOpt -------------------------------------------------------------------

TCodeBookMarkOpt::TCodeBookMarkOpt(TObject* owner) : owner_(owner) {}

TCodeBookMarkOpt::~TCodeBookMarkOpt() {
  if (bookmarkImages_)
    bookmarkImages_->RemoveFreeNotification(TNotifyEvent(this, &TCodeBookMarkOpt::ImagesDestroyed));
}

void TCodeBookMarkOpt::ImagesDestroyed(TObject* sender) {
  if (sender != bookmarkImages_) return;
  bookmarkImages_ = nullptr;
  OnChange(this);
}

void TCodeBookMarkOpt::SetBookmarkImages(TCodeImageList* value) {
  if (value == bookmarkImages_) return;
  const auto notify = TNotifyEvent(this, &TCodeBookMarkOpt::ImagesDestroyed);
  if (bookmarkImages_) bookmarkImages_->RemoveFreeNotification(notify);
  bookmarkImages_ = value;
  if (bookmarkImages_) bookmarkImages_->FreeNotification(notify);
  OnChange(this);
}

void TCodeBookMarkOpt::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TCodeBookMarkOpt*>(source);
  if (!src) return TPersistent::Assign(source);
  const auto notify = TNotifyEvent(this, &TCodeBookMarkOpt::ImagesDestroyed);
  if (bookmarkImages_ != src->bookmarkImages_) {
    if (bookmarkImages_) bookmarkImages_->RemoveFreeNotification(notify);
    bookmarkImages_ = src->bookmarkImages_;
    if (bookmarkImages_) bookmarkImages_->FreeNotification(notify);
  }
  drawBookmarksFirst_ = src->drawBookmarksFirst_;
  enableKeys_ = src->enableKeys_;
  glyphsVisible_ = src->glyphsVisible_;
  leftMargin_ = src->leftMargin_;
  xoffset_ = src->xoffset_;
  OnChange(this);
}

void TCodeBookMarkOpt::SetDrawBookmarksFirst(bool value) {
  if (Store(drawBookmarksFirst_, value)) OnChange(this);
}
void TCodeBookMarkOpt::SetEnableKeys(bool value) {
  if (Store(enableKeys_, value)) OnChange(this);
}
void TCodeBookMarkOpt::SetGlyphsVisible(bool value) {
  if (Store(glyphsVisible_, value)) OnChange(this);
}
void TCodeBookMarkOpt::SetLeftMargin(int value) {
  if (Store(leftMargin_, value)) OnChange(this);
}
void TCodeBookMarkOpt::SetXoffset(int value) {
  if (Store(xoffset_, value)) OnChange(this);
}

// ---- TCodeInternalImage -----------------------------------------------------------------

namespace {

// Glyphs of the digits 0..9, 3 by 5 pixels, one row per byte (bit 2 = left column).
constexpr unsigned char kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// The ten bookmark glyphs, 11 by 14 pixels each: a ribbon bookmark with a notched tail, an
// outline, and its number in the middle. Transparent elsewhere, so the gutter colour shows.
QImage DrawBookmarkStrip() {
  constexpr int kW = 11, kH = 14, kCount = 10;
  QImage strip(kW * kCount, kH, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  const QColor body(0x30, 0x70, 0xD0), edge(0x10, 0x28, 0x60), digit(Qt::white);
  for (int n = 0; n < kCount; ++n) {
    const int x0 = n * kW;
    for (int y = 0; y < kH; ++y) {
      for (int x = 1; x < kW - 1; ++x) {
        // The tail: a V notch cut into the last three rows.
        const int tailRow = y - (kH - 3);
        if (tailRow >= 0 && std::abs(x - kW / 2) <= tailRow) continue;
        const bool border = x == 1 || x == kW - 2 || y == 0 ||
                            (tailRow >= 0 && std::abs(x - kW / 2) == tailRow + 1) || y == kH - 1;
        strip.setPixelColor(x0 + x, y, border ? edge : body);
      }
    }
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (kDigits[n][row] & (4 >> col)) strip.setPixelColor(x0 + 4 + col, 3 + row, digit);
  }
  return strip;
}

struct TInternalResource {
  QImage Bitmap;
  int RefCount = 0;
};

// The program-wide cache of shared bitmaps, keyed by upper-case resource name.
std::map<std::string, TInternalResource>& Cache() {
  static std::map<std::string, TInternalResource> cache;
  return cache;
}

QImage LoadResource(const std::string& key, const std::string& name) {
  if (key == "CODEEDITINTERNALIMAGES") return DrawBookmarkStrip();
  throw EResNotFound("Resource " + name + " not found");
}

}  // namespace

TCodeInternalImage::TCodeInternalImage(const std::string& resourceName, int count)
    : key_(AsciiUpperCase(resourceName)), count_(std::max(count, 1)) {
  auto& cache = Cache();
  auto it = cache.find(key_);
  if (it == cache.end())
    it = cache.emplace(key_, TInternalResource{LoadResource(key_, resourceName), 0}).first;
  ++it->second.RefCount;
  const QImage& bmp = it->second.Bitmap;
  width_ = (bmp.width() + count_ / 2) / count_;
  height_ = bmp.height();
}

TCodeInternalImage::~TCodeInternalImage() {
  auto& cache = Cache();
  auto it = cache.find(key_);
  if (it != cache.end() && --it->second.RefCount <= 0) cache.erase(it);
}

const QImage& TCodeInternalImage::Images() const { return Cache().at(key_).Bitmap; }

int TCodeInternalImage::CachedBitmapCount() { return static_cast<int>(Cache().size()); }

void TCodeInternalImage::DrawMark(TCanvas& canvas, int number, int x, int y, int lineHeight) const {
  if (number < 0 || number >= count_) return;
  const QImage& bmp = Images();
  QPainter& painter = canvas.Painter();
  if (height_ > lineHeight) {
    const int top = (height_ - lineHeight) / 2;
    painter.drawImage(QPoint(x, y), bmp, QRect(number * width_, top, width_, lineHeight));
  } else {
    painter.drawImage(QPoint(x, y + (lineHeight - height_) / 2), bmp,
                      QRect(number * width_, 0, width_, height_));
  }
}

void InternalFillRect(TCanvas& dc, const TRect& rect) {
  // An opaque text output of no characters: it paints the background colour even where the
  // brush is set not to fill (a clear brush leaves FillRect doing nothing).
  dc.ExtTextOut(rect.Left, rect.Top, ETO_OPAQUE, &rect, QString(), nullptr);
}

}  // namespace kv
