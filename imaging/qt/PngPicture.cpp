// The PNG picture over the platform's pictures.
#include "imaging/qt/PngPicture.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/bitmap32/Bmp32_Map.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/GraphicRegistry.h"
#include "platform/qt/Picture.h"

namespace kv::imaging {

void TPngPicture::Draw(QPainter& painter, const QRect& rect) const {
  const TChunkIHDR* h = Header();
  // Nothing is drawn without a header or pixel data.
  if (h == nullptr || h->Argb.empty()) return;
  // The view wraps the header's ARGB buffer without copying, so it is valid only during this call;
  // drawImage scales it into rect.
  const QImage view(reinterpret_cast<const uchar*>(h->Argb.data()), int(h->Width), int(h->Height),
                    qsizetype(h->Width) * 4, QImage::Format_ARGB32);
  painter.drawImage(rect, view);
}

void TPngPicture::LoadFromStream(TStream& stream) {
  image_.LoadFromStream(stream);
  Changed();
}

void TPngPicture::Assign(const TPersistent* source) {
  if (source == nullptr) {
    image_.Clear();
    Changed();
    return;
  }
  if (auto* png = dynamic_cast<const TPngPicture*>(source)) {
    // Assigning a picture to itself changes nothing and raises no Changed.
    if (png == this) return;
    image_.Assign(png->image_);
    Changed();
    return;
  }
  if (auto* bitmap32 = dynamic_cast<const TCustomBitmap32*>(source)) {
    if (bitmap32->Empty()) {
      Assign(nullptr);
      return;
    }
    const uint32_t w = uint32_t(bitmap32->Width()), h = uint32_t(bitmap32->Height());
    const TColor32* bits = bitmap32->Bits();
    // Alpha is kept only when some pixel is not fully opaque, so an image whose every alpha byte
    // is 255 goes in without it.
    const bool alpha =
        std::any_of(bits, bits + size_t(w) * h, [](TColor32 c) { return (c >> 24) != 255; });
    image_.AssignArgb(bits, w, h, alpha);
    Changed();
    return;
  }
  if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    if (bitmap->Empty()) {
      Assign(nullptr);
      return;
    }
    // Converting to ARGB32 and copying each scan line packs the rows into a width-by-height array,
    // whatever the source's line stride.
    const QImage image = bitmap->Image().convertToFormat(QImage::Format_ARGB32);
    std::vector<uint32_t> argb(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
      std::memcpy(argb.data() + size_t(y) * size_t(image.width()), image.constScanLine(y),
                  size_t(image.width()) * 4);
    // Only a 32-bit bitmap counts as having alpha.
    image_.AssignArgb(argb.data(), uint32_t(image.width()), uint32_t(image.height()),
                      bitmap->PixelFormat() == pf32bit);
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void RegisterPngPicture() {
  (void)RegisteredChunkClasses();
  // One factory serves both the class registry and the PNG file format.
  TGraphicFactory factory = [] { return std::make_unique<TPngPicture>(); };
  RegisterGraphicClass("TPngPicture", factory);
  TPicture::RegisterFileFormat("PNG", "Portable Network Graphics", factory);
}

}  // namespace kv::imaging
