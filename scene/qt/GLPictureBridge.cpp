// The picture bridge.
#include "scene/qt/GLPictureBridge.h"

#include <QImage>
#include <cstring>

#include "platform/Cp1256.h"
#include "platform/qt/Graphic.h"
#include "platform/qt/Picture.h"
#include "scene/SceneBase.h"
#include "scene/qt/GLMaterialArchiveImages.h"
#include "scene/qt/GLPictureImages.h"

namespace kv::scene {

namespace {

// Passed to this file's SceneAssert calls as the unit name.
constexpr const char* kUnit = "GLGraphics";

using TRowConverter = void (*)(const void*, void*, int);

// The picture layer keeps both forms as 4-byte words B, G, R, A (QImage's 32-bit formats).
void AssignRows(TGLBitmap32& dest, const TBitmap& bitmap, TRowConverter convert) {
  const QImage& image = bitmap.Image();
  const int w = bitmap.Width(), h = bitmap.Height();
  // dest is sized before any rows are written into it.
  dest.SetSize(w, h);
  for (int r = 0; r < h; ++r) {
    const int line = dest.VerticalReverseOnAssign ? r : h - 1 - r;
    convert(image.constScanLine(line), dest.GetScanLine(r), w);
  }
}

}  // namespace

void AssignFrom24BitBitmap(TGLBitmap32& dest, const TBitmap& bitmap) {
  // Any format other than 32-bit is read through the B, G, R, X converter. The width must be a
  // multiple of 4.
  SceneAssert(bitmap.PixelFormat() != pf32bit && bitmap.Width() % 4 == 0, kUnit);
  AssignRows(dest, bitmap, ConvertBGRX32ToRGBA32);
}

void AssignFrom32BitBitmap(TGLBitmap32& dest, const TBitmap& bitmap) {
  SceneAssert(bitmap.PixelFormat() == pf32bit && bitmap.Width() % 4 == 0, kUnit);
  AssignRows(dest, bitmap, ConvertBGRA32ToRGBA32);
}

bool AssignGraphicToBitmap32(TGLBitmap32& dest, const TPersistent* source) {
  auto* graphic = dynamic_cast<const TGraphic*>(source);
  if (!graphic) return false;
  // A bitmap whose width is already a multiple of 4 is copied directly. Every other graphic is
  // redrawn below.
  if (auto* bitmap = dynamic_cast<const TBitmap*>(graphic); bitmap && bitmap->Width() % 4 == 0) {
    if (bitmap->PixelFormat() == pf32bit)
      AssignFrom32BitBitmap(dest, *bitmap);
    else
      AssignFrom24BitBitmap(dest, *bitmap);
    return true;
  }
  const std::int64_t w = graphic->Width(), h = graphic->Height();
  // The width is rounded up to a multiple of 4, so w = 10 becomes 12. The byte count 12 * h * 4 is
  // computed in 64 bits, so it cannot overflow int before the limit check.
  const std::int64_t rounded = (w + 3) & ~std::int64_t(3);
  if (rounded * h * 4 > kGLBitmap32MaxBytes)
    throw EGLBitmapSize("Bitmap size " + std::to_string(w) + " x " + std::to_string(h) +
                        " is too large");
  TBitmap temporary;
  temporary.SetPixelFormat(pf24bit);
  temporary.SetSize(int(rounded), int(h));
  // When widening, the graphic is stretched to fill the rounded width instead of leaving blank
  // columns.
  if (rounded == w)
    temporary.Canvas()->Draw(0, 0, *graphic);
  else
    temporary.Canvas()->StretchDraw(Rect(0, 0, int(rounded), int(h)), *graphic);
  AssignFrom24BitBitmap(dest, temporary);
  return true;
}

std::unique_ptr<TBitmap> Create32BitBitmap(const TGLBitmap32& source) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf32bit);
  const int w = source.Width(), h = source.Height();
  // An empty source gives an empty 32-bit bitmap without allocating a QImage.
  if (w <= 0 || h <= 0) return bitmap;
  QImage image(w, h, QImage::Format_ARGB32);
  // QImage is null when it cannot allocate the requested size.
  if (image.isNull()) throw EGLBitmapSize("Out of memory for a bitmap of this size");
  // Rows are flipped, so image line y is read from source row h - 1 - y.
  for (int y = 0; y < h; ++y)  // R, G, B, A and B, G, R, A swap the same two bytes
    ConvertBGRA32ToRGBA32(source.GetScanLine(h - 1 - y), image.scanLine(y), w);
  bitmap->SetImage(image);
  return bitmap;
}

const void* GetBitmapScanLine(const TBitmap& bitmap, int row) {
  return bitmap.Image().constScanLine(row);
}

void GetPictureRegisteredFormats(std::vector<TPictureRegisteredFormat>& list) {
  for (TPicture::TFileFormat& f : TPicture::RegisteredFileFormats())
    list.push_back({f.Extension + "=" + f.Description, std::move(f.Factory)});
}

TGraphicFactory FindGraphicClassByExtension(const std::string& extension) {
  if (extension.empty()) return nullptr;
  // A leading dot is optional, so ".BMP" and "bmp" both match the registered "bmp"
  // case-insensitively. An empty extension finds nothing.
  std::string ext = extension[0] == '.' ? extension.substr(1) : extension;
  std::vector<TPictureRegisteredFormat> list;
  GetPictureRegisteredFormats(list);
  for (TPictureRegisteredFormat& f : list) {
    // Each entry reads "extension=description". The first entry whose extension matches wins.
    const std::string name = f.Line.substr(0, f.Line.find('='));
    if (AsciiLowerCase(name) == AsciiLowerCase(ext)) return std::move(f.GraphicClass);
  }
  return nullptr;
}

void InstallGLPictureBridge() {
  // The function-local static runs its initializer once, so repeated calls register nothing twice.
  static const bool installed = [] {
    SetGLBitmap32Assigner(AssignGraphicToBitmap32);
    auto kind = [](const char* name, auto make) {
      RegisterGLTextureImageClass(
          {name,
           [make](TPersistent* owner) -> std::unique_ptr<TGLTextureImage> { return make(owner); }});
    };
    kind("TGLPersistentImage",
         [](TPersistent* o) { return std::make_unique<TGLPersistentImage>(o); });
    kind("TGLPicFileImage", [](TPersistent* o) { return std::make_unique<TGLPicFileImage>(o); });
    kind("TGLCubeMapImage", [](TPersistent* o) { return std::make_unique<TGLCubeMapImage>(o); });
    RegisterGraphicFileExtension(".bmp", [] { return std::make_unique<TBitmap>(); });
    InstallGLMaterialArchiveImages();
    return true;
  }();
  (void)installed;
}

}  // namespace kv::scene
