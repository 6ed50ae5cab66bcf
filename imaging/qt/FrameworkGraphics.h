// The framework's picture classes that the image library registers beside its own: JPEG
// (JpegCodec.h), icons (IconReader.h), and metafiles (registered, not drawable on this system).
#pragma once

#include <QImage>
#include <string>

#include "platform/qt/Graphic.h"

namespace kv::imaging {

// A picture held as its decoded pixels; drawing, sizes and the 32-bit conversion are shared.
class TDecodedGraphic : public TGraphic {
 public:
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  void Draw(QPainter& painter, const QRect& rect) const override;
  const QImage& Image() const { return image_; }

 protected:
  QImage image_;  // Format_ARGB32 or Format_RGB32
};

class TJPEGImage : public TDecodedGraphic {
 public:
  std::string ClassName() const override { return "TJPEGImage"; }
  int CompressionQuality = 90;
  // Reads one JPEG stream (to its end marker, DecodeJpeg); a damaged one raises EInvalidGraphic
  // and leaves the picture as it was.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  void Assign(const TPersistent* source) override;
};

class TIcon : public TDecodedGraphic {
 public:
  std::string ClassName() const override { return "TIcon"; }
  bool SupportsPartialTransparency() const override { return true; }
  // The largest image of the icon file (DecodeIcon), the rest of the stream.
  void LoadFromStream(TStream& stream) override;
  // The file as it was read.
  void SaveToStream(TStream& stream) const override;
  void Assign(const TPersistent* source) override;

 private:
  std::string bytes_;
};

class TMetafile : public TGraphic {
 public:
  std::string ClassName() const override { return "TMetafile"; }
  int Width() const override { return 0; }
  int Height() const override { return 0; }
  void Draw(QPainter&, const QRect&) const override {}
  // There is no metafile renderer on this system: loading raises EInvalidGraphic
  // "Metafiles are not supported".
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override {}
};

}  // namespace kv::imaging
