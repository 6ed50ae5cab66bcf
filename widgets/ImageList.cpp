// The image list: adding images at the list's size and drawing them, greyed when disabled.
#include "widgets/ImageList.h"

namespace kv::widgets {

int TImageList::Add(const QImage& image) {
  // Conversion to ARGB32 keeps every stored image in one format, with alpha.
  QImage img = image.convertToFormat(QImage::Format_ARGB32);
  if (img.width() != width_ || img.height() != height_)
    img = img.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  images_.push_back(std::move(img));
  // The index of the image just appended: 0 for the first, Count() - 1 afterwards.
  return int(images_.size()) - 1;
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) const {
  if (index < 0 || index >= Count()) return;
  const QImage& image = images_[std::size_t(index)];
  if (enabled) {
    canvas.Draw(x, y, image);
    return;
  }
  // The stored image is not touched; writing its scan lines detaches this copy first.
  QImage grey = image.convertToFormat(QImage::Format_ARGB32);
  for (int row = 0; row < grey.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(row));
    for (int col = 0; col < grey.width(); ++col) {
      // Grey halfway to white: a black pixel becomes 127, a white one stays 255. Alpha is kept.
      const int g = (qGray(line[col]) + 255) / 2;
      line[col] = qRgba(g, g, g, qAlpha(line[col]));
    }
  }
  canvas.Draw(x, y, grey);
}

}  // namespace kv::widgets
