// The pictures of the material library's archive: a texture's persistent picture saved as a
// bitmap file, and a bitmap read back from one.
#include "scene/qt/GLMaterialArchiveImages.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/qt/Picture.h"
#include "scene/GLMaterial.h"
#include "scene/qt/GLPictureImages.h"

namespace kv {

namespace {

// Reads the image string where it lies.
class TBytesReadStream : public TStream {
 public:
  explicit TBytesReadStream(const std::string& bytes) : bytes_(bytes) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t size = int64_t(bytes_.size());
    const int64_t n = std::max<int64_t>(0, std::min(count, size - position_));
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, std::size_t(n));
    position_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { throw EWriteError("Stream write error"); }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t base = origin == SeekOrigin::Beginning ? 0
                         : origin == SeekOrigin::Current ? position_
                                                         : int64_t(bytes_.size());
    if (base + offset < 0) throw EStreamError("Invalid stream position");
    position_ = base + offset;
    return position_;
  }
  void SetSize(int64_t) override { throw EWriteError("Stream write error"); }
  int64_t Size() override { return int64_t(bytes_.size()); }

 private:
  const std::string& bytes_;
  int64_t position_ = 0;
};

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
  TBytesReadStream stream(bytes);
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
