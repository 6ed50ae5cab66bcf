// The PNG picture: a PNG image (PngDocument.h) as one of the platform's pictures, drawn with its
// alpha and carried to and from bitmaps.
#pragma once

#include <string>

#include "imaging/png/PngDocument.h"
#include "platform/qt/Graphic.h"

namespace kv::imaging {

class TPngPicture : public TGraphic {
 public:
  std::string ClassName() const override { return "TPngPicture"; }

  const TPngDocument& PngDocument() const { return image_; }
  TPNGList& Chunks() { return image_.Chunks(); }
  const TPNGList& Chunks() const { return image_.Chunks(); }
  uint8_t InterlaceMethod() const { return image_.InterlaceMethod(); }
  void SetInterlaceMethod(uint8_t method) { image_.SetInterlaceMethod(method); }
  // The header chunk, or null for an empty picture.
  TChunkIHDR* Header() const { return image_.Header(); }

  int Width() const override { return image_.Width(); }
  int Height() const override { return image_.Height(); }
  void Draw(QPainter& painter, const QRect& rect) const override;
  bool SupportsPartialTransparency() const override { return image_.HasAlpha(); }

  // A damaged stream leaves the picture as it was.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override { image_.SaveToStream(stream); }

  // From a PNG picture (a copy of every chunk), a bitmap or a 32-bit bitmap (colour type 6, or
  // 2 when the source has no alpha), or nil (empties).
  void Assign(const TPersistent* source) override;

 private:
  TPngDocument image_;
};

// Registers the chunk classes and the picture class ("TPngPicture", extension "PNG").
void RegisterPngPicture();

}  // namespace kv::imaging
