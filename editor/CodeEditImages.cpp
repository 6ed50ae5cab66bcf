// Gutter images and the background fill of the editor; see the header. The bookmark glyph
// strip is drawn here in code.
#include "editor/CodeEditImages.h"

#include <cstdlib>

#include "editor/CodeEditMiscProcs.h"
#include "platform/Cp1256.h"

namespace kv::editor {

// ---- TCodeImageList ---------------------------------------------------------------------

TCodeImageList::TCodeImageList(TPixelBuffer strip, int count)
    : images_(std::move(strip)), count_(std::max(count, 0)) {
  // Integer division, so pixels past count_ * width_ at the right of the strip are never drawn: a
  // 115-pixel strip of 10 images gives width 11 and leaves 5 columns unused. A count of zero or
  // less gives width 0, which turns Draw into a no-op.
  width_ = count_ > 0 ? images_.Width() / count_ : 0;
}

TCodeImageList::~TCodeImageList() {
  // Listeners may unregister themselves while told; walk a copy.
  const auto listeners = freeNotifies_;
  // The destructor body runs before the members are destroyed, so each listener still sees a
  // complete list as its sender.
  for (const auto& event : listeners) event(this);
}

void TCodeImageList::Draw(TDrawSurface& surface, int x, int y, int index) const {
  // The width check also covers a strip narrower than count_ pixels, where the integer division in
  // the constructor made width_ zero.
  if (index < 0 || index >= count_ || width_ <= 0) return;
  // The source rectangle is the index-th cell at full height: index 2 with width 11 takes x from
  // 22 to 33.
  surface.DrawPixels(x, y, images_, {index * width_, 0, (index + 1) * width_, images_.Height()});
}

void TCodeImageList::FreeNotification(const TNotifyEvent& event) {
  // Empty events are ignored, and an event equal to one already held is not added again. One
  // RemoveFreeNotification therefore takes it out completely.
  if (event && std::find(freeNotifies_.begin(), freeNotifies_.end(), event) == freeNotifies_.end())
    freeNotifies_.push_back(event);
}

void TCodeImageList::RemoveFreeNotification(const TNotifyEvent& event) {
  // Erases every equal entry; an event that was never registered leaves the list as it is.
  std::erase(freeNotifies_, event);
}

// ---- TCodeBookMarkOpt -------------------------------------------------------------------

TCodeBookMarkOpt::TCodeBookMarkOpt(TObject* owner) : owner_(owner) {}

TCodeBookMarkOpt::~TCodeBookMarkOpt() {
  // The list holds an event bound to this object. Dropping it here keeps the list from calling
  // ImagesDestroyed on options that no longer exist.
  if (bookmarkImages_)
    bookmarkImages_->RemoveFreeNotification(TNotifyEvent(this, &TCodeBookMarkOpt::ImagesDestroyed));
}

void TCodeBookMarkOpt::ImagesDestroyed(TObject* sender) {
  // Only the list currently held clears the pointer; a notification from any other list is
  // ignored.
  if (sender != bookmarkImages_) return;
  bookmarkImages_ = nullptr;
  OnChange(this);
}

void TCodeBookMarkOpt::SetBookmarkImages(TCodeImageList* value) {
  // Setting the same list again does nothing and fires no OnChange. Otherwise the registration
  // moves from the old list to the new one, so only the list held can call back.
  if (value == bookmarkImages_) return;
  const auto notify = TNotifyEvent(this, &TCodeBookMarkOpt::ImagesDestroyed);
  if (bookmarkImages_) bookmarkImages_->RemoveFreeNotification(notify);
  bookmarkImages_ = value;
  if (bookmarkImages_) bookmarkImages_->FreeNotification(notify);
  OnChange(this);
}

// A source of another type goes to the base Assign. The registration moves only when the list
// differs, which keeps one registration on a list shared with the source.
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
  // Fires once after all fields are copied, even if none of them changed.
  OnChange(this);
}

void TCodeBookMarkOpt::SetDrawBookmarksFirst(bool value) {
  // OnChange fires only when Store reports that the field took a new value.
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

// Sets one opaque pixel of a 32-bit strip (bytes blue, green, red, alpha).
void SetPixel(TPixelBuffer& strip, int x, int y, TColor color) {
  // Each pixel takes 4 bytes, so pixel x starts at byte 4 * x of its row. Nothing is
  // range-checked, so callers must keep x and y inside the strip.
  std::uint8_t* p = strip.ScanLine(y) + 4 * x;
  p[0] = std::uint8_t(GetBValue(color));
  p[1] = std::uint8_t(GetGValue(color));
  p[2] = std::uint8_t(GetRValue(color));
  // Alpha 0xFF makes each pixel set here fully opaque; pixels never set keep the transparency of
  // the new buffer.
  p[3] = 0xFF;
}

// The ten bookmark glyphs, 11 by 14 pixels each: a ribbon bookmark with a notched tail, an
// outline, and its number in the middle. Transparent elsewhere, so the gutter colour shows.
TPixelBuffer DrawBookmarkStrip() {
  // The result is 110 by 14 pixels: ten cells, each 11 wide.
  constexpr int kW = 11, kH = 14, kCount = 10;
  TPixelBuffer strip(kW * kCount, kH, pf32bit);  // all transparent
  const TColor body = RGB(0x30, 0x70, 0xD0), edge = RGB(0x10, 0x28, 0x60), digit = clWhite;
  for (int n = 0; n < kCount; ++n) {
    const int x0 = n * kW;
    for (int y = 0; y < kH; ++y) {
      // Columns 0 and kW - 1 of each cell are never painted, which leaves a transparent pixel on
      // either side of the ribbon (x 1 to 9).
      for (int x = 1; x < kW - 1; ++x) {
        // The tail: a V notch cut into the last three rows.
        const int tailRow = y - (kH - 3);
        // tailRow is 0, 1, 2 on rows 11, 12, 13, and kW / 2 is 5. Row 11 skips x 5, row 12 skips x
        // 4..6, and row 13 skips x 3..7, which cuts the V.
        if (tailRow >= 0 && std::abs(x - kW / 2) <= tailRow) continue;
        // Edge pixels are columns 1 and 9, row 0, the last row, and the pixel just beside the
        // notch on each side: on row 12 that is x 3 and x 7.
        const bool border = x == 1 || x == kW - 2 || y == 0 ||
                            (tailRow >= 0 && std::abs(x - kW / 2) == tailRow + 1) || y == kH - 1;
        SetPixel(strip, x0 + x, y, border ? edge : body);
      }
    }
    // 4 >> col tests bits 2, 1 and 0 for columns 0, 1 and 2. The 3-by-5 digit lands on cell
    // columns 4 to 6 and rows 3 to 7, so it is centred on column 5.
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (kDigits[n][row] & (4 >> col)) SetPixel(strip, x0 + 4 + col, 3 + row, digit);
  }
  return strip;
}

TPixelBuffer LoadResource(const std::string& key, const std::string& name) {
  // The constructor upper-cases the key first, so any letter case of the one known name matches.
  // Any other name raises EResNotFound with the name as the caller gave it.
  if (key == "CODEEDITINTERNALIMAGES") return DrawBookmarkStrip();
  throw EResNotFound("Resource " + name + " not found");
}

}  // namespace

TCodeInternalImage::TCodeInternalImage(TCodeInternalImageCache& cache,
                                       const std::string& resourceName, int count)
    : cache_(cache), key_(AsciiUpperCase(resourceName)), count_(std::max(count, 1)) {
  auto& resources = cache_.resources_;
  auto it = resources.find(key_);
  // The strip is loaded only when the key is absent. If LoadResource throws, nothing has been
  // inserted and no reference has been taken, so the cache is unchanged.
  if (it == resources.end())
    it = resources
             .emplace(
                 key_,
                 TCodeInternalImageCache::TInternalResource{LoadResource(key_, resourceName), 0})
             .first;
  // Each image holds one reference, which its destructor gives back.
  ++it->second.RefCount;
  const TPixelBuffer& bmp = it->second.Bitmap;
  // Rounds to the nearest pixel: (110 + 5) / 10 = 11 for 10 images. count_ is at least 1, so the
  // division is always defined.
  width_ = (bmp.Width() + count_ / 2) / count_;
  height_ = bmp.Height();
}

TCodeInternalImage::~TCodeInternalImage() {
  auto& resources = cache_.resources_;
  auto it = resources.find(key_);
  // When the last reference goes, the entry and its bitmap are erased; the next image of that name
  // loads the strip again.
  if (it != resources.end() && --it->second.RefCount <= 0) resources.erase(it);
}

// at() throws std::out_of_range for a missing entry; while this image lives, its own reference
// keeps the entry in the map.
const TPixelBuffer& TCodeInternalImage::Images() const { return cache_.resources_.at(key_).Bitmap; }

void TCodeInternalImage::DrawMark(TDrawSurface& surface, int number, int x, int y,
                                  int lineHeight) const {
  // number is checked against count_ only, not against the strip's width.
  if (number < 0 || number >= count_) return;
  const TPixelBuffer& bmp = Images();
  const int left = number * width_;
  // A 14-row glyph on a 10-pixel line gives top = 2, so source rows 2 to 12 are drawn. On a
  // 20-pixel line, the else branch draws the whole glyph 3 pixels below y.
  if (height_ > lineHeight) {
    const int top = (height_ - lineHeight) / 2;
    surface.DrawPixels(x, y, bmp, {left, top, left + width_, top + lineHeight});
  } else {
    surface.DrawPixels(x, y + (lineHeight - height_) / 2, bmp, {left, 0, left + width_, height_});
  }
}

void InternalFillRect(TDrawSurface& dc, const TRect& rect, TColor color) {
  dc.FillRect(rect, color);
}

}  // namespace kv::editor
