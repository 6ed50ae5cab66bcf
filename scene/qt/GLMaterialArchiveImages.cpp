// The pictures of the material library's archive: a texture's persistent picture saved as a
// bitmap file, and a bitmap read back from one.
#include "scene/qt/GLMaterialArchiveImages.h"

#include <typeinfo>

#include "platform/Streams.h"
#include "platform/qt/Picture.h"
#include "scene/GLMaterial.h"
#include "scene/qt/GLPictureImages.h"

namespace kv {

namespace {

bool SaveArchiveImage(TGLTexture& texture, std::string& bytes) {
  if (!texture.Enabled()) return false;
  auto* image = dynamic_cast<TGLPersistentImage*>(texture.Image());
  if (!image) return false;
  const TGraphic* graphic = image->Picture()->Graphic();
  if (!graphic) return false;
  TStringStream stream;
  if (typeid(*graphic) == typeid(TBitmap)) {
    // Already a plain bitmap (a descendant may save in another format): no copy.
    static_cast<const TBitmap*>(graphic)->SaveToStream(stream);
  } else {
    TBitmap bitmap;
    bitmap.Assign(graphic);
    bitmap.SaveToStream(stream);
  }
  bytes = stream.DataString();
  return true;
}

std::unique_ptr<TPersistent> LoadArchiveImage(const std::string& bytes) {
  auto bitmap = std::make_unique<TBitmap>();
  if (bytes.empty()) return bitmap;
  TStringStream stream(bytes);
  bitmap->LoadFromStream(stream);
  return bitmap;
}

}  // namespace

void InstallGLMaterialArchiveImages() {
  TGLArchiveImageCodec codec;
  codec.SaveImage = &SaveArchiveImage;
  codec.LoadImage = &LoadArchiveImage;
  SetGLArchiveImageCodec(codec);
}

}  // namespace kv
