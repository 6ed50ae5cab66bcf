// Gutter images and the background fill of the editor; see the header. The bookmark glyph
// strip is drawn here in code.
#include "editor/CodeEditImages.h"

#include <QPainter>
#include <map>

#include "editor/CodeEditMiscProcs.h"
#include "platform/Cp1256.h"

namespace kv {

// ---- TCodeImageList ---------------------------------------------------------------------

TCodeImageList::TCodeImageList(QImage Strip, int Count)
    : FImages(std::move(Strip)), FCount(std::max(Count, 0)) {
  FWidth = FCount > 0 ? FImages.width() / FCount : 0;
}

TCodeImageList::~TCodeImageList() {
  // Listeners may unregister themselves while told; walk a copy.
  const auto listeners = FFreeNotifies;
  for (const auto& event : listeners) event(this);
}

void TCodeImageList::Draw(TCanvas& Canvas, int X, int Y, int Index) const {
  if (Index < 0 || Index >= FCount || FWidth <= 0) return;
  Canvas.Painter().drawImage(QPoint(X, Y), FImages,
                             QRect(Index * FWidth, 0, FWidth, FImages.height()));
}

void TCodeImageList::FreeNotification(const TNotifyEvent& Event) {
  if (Event && std::find(FFreeNotifies.begin(), FFreeNotifies.end(), Event) == FFreeNotifies.end())
    FFreeNotifies.push_back(Event);
}

void TCodeImageList::RemoveFreeNotification(const TNotifyEvent& Event) {
  std::erase(FFreeNotifies, Event);
}

// ---- TCodeBookMarkOpt -------------------------------------------------------------------

TCodeBookMarkOpt::TCodeBookMarkOpt(TObject* Owner) : FOwner(Owner) {}

TCodeBookMarkOpt::~TCodeBookMarkOpt() {
  if (FBookmarkImages)
    FBookmarkImages->RemoveFreeNotification(TNotifyEvent(this, &TCodeBookMarkOpt::ImagesDestroyed));
}

void TCodeBookMarkOpt::ImagesDestroyed(TObject* Sender) {
  if (Sender != FBookmarkImages) return;
  FBookmarkImages = nullptr;
  OnChange(this);
}

void TCodeBookMarkOpt::SetBookmarkImages(TCodeImageList* Value) {
  if (Value == FBookmarkImages) return;
  const auto notify = TNotifyEvent(this, &TCodeBookMarkOpt::ImagesDestroyed);
  if (FBookmarkImages) FBookmarkImages->RemoveFreeNotification(notify);
  FBookmarkImages = Value;
  if (FBookmarkImages) FBookmarkImages->FreeNotification(notify);
  OnChange(this);
}

void TCodeBookMarkOpt::Assign(const TPersistent* Source) {
  const auto* src = dynamic_cast<const TCodeBookMarkOpt*>(Source);
  if (!src) return TPersistent::Assign(Source);
  const auto notify = TNotifyEvent(this, &TCodeBookMarkOpt::ImagesDestroyed);
  if (FBookmarkImages != src->FBookmarkImages) {
    if (FBookmarkImages) FBookmarkImages->RemoveFreeNotification(notify);
    FBookmarkImages = src->FBookmarkImages;
    if (FBookmarkImages) FBookmarkImages->FreeNotification(notify);
  }
  FDrawBookmarksFirst = src->FDrawBookmarksFirst;
  FEnableKeys = src->FEnableKeys;
  FGlyphsVisible = src->FGlyphsVisible;
  FLeftMargin = src->FLeftMargin;
  FXoffset = src->FXoffset;
  OnChange(this);
}

void TCodeBookMarkOpt::SetDrawBookmarksFirst(bool Value) {
  if (Store(FDrawBookmarksFirst, Value)) OnChange(this);
}
void TCodeBookMarkOpt::SetEnableKeys(bool Value) {
  if (Store(FEnableKeys, Value)) OnChange(this);
}
void TCodeBookMarkOpt::SetGlyphsVisible(bool Value) {
  if (Store(FGlyphsVisible, Value)) OnChange(this);
}
void TCodeBookMarkOpt::SetLeftMargin(int Value) {
  if (Store(FLeftMargin, Value)) OnChange(this);
}
void TCodeBookMarkOpt::SetXoffset(int Value) {
  if (Store(FXoffset, Value)) OnChange(this);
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

TCodeInternalImage::TCodeInternalImage(const std::string& ResourceName, int Count)
    : FKey(AsciiUpperCase(ResourceName)), FCount(std::max(Count, 1)) {
  auto& cache = Cache();
  auto it = cache.find(FKey);
  if (it == cache.end())
    it = cache.emplace(FKey, TInternalResource{LoadResource(FKey, ResourceName), 0}).first;
  ++it->second.RefCount;
  const QImage& bmp = it->second.Bitmap;
  FWidth = (bmp.width() + FCount / 2) / FCount;
  FHeight = bmp.height();
}

TCodeInternalImage::~TCodeInternalImage() {
  auto& cache = Cache();
  auto it = cache.find(FKey);
  if (it != cache.end() && --it->second.RefCount <= 0) cache.erase(it);
}

const QImage& TCodeInternalImage::Images() const { return Cache().at(FKey).Bitmap; }

int TCodeInternalImage::CachedBitmapCount() { return static_cast<int>(Cache().size()); }

void TCodeInternalImage::DrawMark(TCanvas& Canvas, int Number, int X, int Y, int LineHeight) const {
  if (Number < 0 || Number >= FCount) return;
  const QImage& bmp = Images();
  QPainter& painter = Canvas.Painter();
  if (FHeight > LineHeight) {
    const int top = (FHeight - LineHeight) / 2;
    painter.drawImage(QPoint(X, Y), bmp, QRect(Number * FWidth, top, FWidth, LineHeight));
  } else {
    painter.drawImage(QPoint(X, Y + (LineHeight - FHeight) / 2), bmp,
                      QRect(Number * FWidth, 0, FWidth, FHeight));
  }
}

void InternalFillRect(TCanvas& DC, const TRect& Rect) {
  // An opaque text output of no characters: it paints the background colour even where the
  // brush is set not to fill (a clear brush leaves FillRect doing nothing).
  DC.ExtTextOut(Rect.Left, Rect.Top, ETO_OPAQUE, &Rect, QString(), nullptr);
}

}  // namespace kv
