// An image list: equally sized images drawn by index (tab images of the page control).
#pragma once

#include <QImage>
#include <vector>

#include "platform/Object.h"
#include "platform/qt/Canvas.h"

namespace kv::widgets {

class TImageList : public TObject {
 public:
  TImageList(int width = 16, int height = 16) : width_(width), height_(height) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return int(images_.size()); }

  // Adds an image (scaled to the list's size when it differs); returns its index.
  int Add(const QImage& image);

  // The image at index (ARGB32, the list's size); a null image for a bad index.
  QImage Image(int index) const {
    return index >= 0 && index < Count() ? images_[std::size_t(index)] : QImage();
  }

  // Draws image index at (x, y); a disabled image is drawn greyed. Bad indexes draw nothing.
  void Draw(TCanvas& canvas, int x, int y, int index, bool enabled = true) const;

 private:
  int width_;
  int height_;
  std::vector<QImage> images_;
};

}  // namespace kv::widgets
