// The editor's pieces that draw pictures on the drawing surface: strips of gutter images, the
// bookmark options that refer to them, the built-in bookmark glyphs, and the background fill.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "editor/CodeEditMiscClasses.h"
#include "platform/DrawSurface.h"
#include "platform/Exceptions.h"
#include "platform/PixelBuffer.h"
#include "platform/Resources.h"

namespace kv::editor {

// A strip of equally wide images that bookmarks may be drawn from, chosen by the user of the
// editor. Whoever holds a pointer to one registers for its destruction with FreeNotification.
class TCodeImageList : public TObject {
 public:
  // strip (32 bits a pixel, with alpha) holds count images side by side; each is
  // strip.Width() / count pixels wide.
  TCodeImageList(TPixelBuffer strip, int count);
  ~TCodeImageList() override;
  TCodeImageList(const TCodeImageList&) = delete;
  TCodeImageList& operator=(const TCodeImageList&) = delete;
  int Width() const { return width_; }
  int Height() const { return images_.Height(); }
  int Count() const { return count_; }
  // Draws image Index at (X, Y); an Index outside 0..Count-1 draws nothing.
  void Draw(TDrawSurface& surface, int x, int y, int index) const;

  // event(Sender = this list) runs when the list is destroyed.
  void FreeNotification(const TNotifyEvent& event);
  void RemoveFreeNotification(const TNotifyEvent& event);

 private:
  TPixelBuffer images_;
  int count_;
  int width_;
  std::vector<TNotifyEvent> freeNotifies_;
};

class TCodeBookMarkOpt : public TPersistent {
 public:
  // owner: the editor the options belong to (may be none).
  explicit TCodeBookMarkOpt(TObject* owner = nullptr);
  ~TCodeBookMarkOpt() override;
  TCodeBookMarkOpt(const TCodeBookMarkOpt&) = delete;
  TCodeBookMarkOpt& operator=(const TCodeBookMarkOpt&) = delete;
  void Assign(const TPersistent* source) override;

  TObject* Owner() const { return owner_; }
  // None by default; when the list is destroyed the options let go of it and fire OnChange,
  // so that the editor redraws its gutter.
  TCodeImageList* BookmarkImages() const { return bookmarkImages_; }
  bool DrawBookmarksFirst() const { return drawBookmarksFirst_; }
  bool EnableKeys() const { return enableKeys_; }
  bool GlyphsVisible() const { return glyphsVisible_; }
  int LeftMargin() const { return leftMargin_; }
  int Xoffset() const { return xoffset_; }

  void SetBookmarkImages(TCodeImageList* value);
  void SetDrawBookmarksFirst(bool value);
  void SetEnableKeys(bool value);
  void SetGlyphsVisible(bool value);
  void SetLeftMargin(int value);
  void SetXoffset(int value);

  TNotifyEvent OnChange;

 private:
  void ImagesDestroyed(TObject* sender);

  TObject* owner_;
  TCodeImageList* bookmarkImages_ = nullptr;
  bool drawBookmarksFirst_ = true;
  bool enableKeys_ = true;
  bool glyphsVisible_ = true;
  int leftMargin_ = 2;
  int xoffset_ = 12;
};

// The bitmaps of the gutter image strips, shared by resource name (compared in upper case):
// every TCodeInternalImage made in one cache for one name uses one bitmap, freed when the last
// of them goes. Made where the program starts (or by whoever makes images of their own, a test
// for one) and handed to the images, which it must outlive; used on the user-interface thread.
class TCodeInternalImageCache {
 public:
  TCodeInternalImageCache() = default;
  TCodeInternalImageCache(const TCodeInternalImageCache&) = delete;
  TCodeInternalImageCache& operator=(const TCodeInternalImageCache&) = delete;
  // Number of bitmaps held.
  int Count() const { return int(resources_.size()); }

 private:
  friend class TCodeInternalImage;
  struct TInternalResource {
    TPixelBuffer Bitmap;
    int RefCount = 0;
  };
  std::map<std::string, TInternalResource> resources_;  // by upper-case resource name
};

// A strip of gutter images shared by resource name through a cache. The only resource is
// "CodeEditInternalImages": ten bookmark glyphs of 11 by 14 pixels, numbered 0 to 9.
class TCodeInternalImage {
 public:
  // Takes the cache's bitmap for the name, loading it on first use; raises EResNotFound for a
  // resource name the program does not hold. Cache must outlive the image.
  TCodeInternalImage(TCodeInternalImageCache& cache, const std::string& resourceName, int count);
  ~TCodeInternalImage();
  TCodeInternalImage(const TCodeInternalImage&) = delete;
  TCodeInternalImage& operator=(const TCodeInternalImage&) = delete;

  // Draws image number (0..Count-1; others draw nothing) for a line of lineHeight pixels at
  // (x, y): a taller image is cut to its vertically centred lineHeight rows, a shorter one is
  // centred in the line.
  void DrawMark(TDrawSurface& surface, int number, int x, int y, int lineHeight) const;

  // The strip, 32 bits a pixel, transparent around the glyphs.
  const TPixelBuffer& Images() const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return count_; }

 private:
  TCodeInternalImageCache& cache_;
  std::string key_;  // upper-case resource name
  int count_;
  int width_;
  int height_;
};

// Fills rect with the background colour, as an opaque text output of no characters does: only
// a colour of clNone paints nothing.
void InternalFillRect(TDrawSurface& dc, const TRect& rect, TColor color);

}  // namespace kv::editor
