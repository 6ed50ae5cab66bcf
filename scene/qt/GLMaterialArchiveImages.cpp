// The pictures of the material library's archive: a texture's persistent picture saved as a
// bitmap file, and a bitmap read back from one.
#include "scene/qt/GLMaterialArchiveImages.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/Graphic.h"
#include "scene/GLMaterial.h"
#include "scene/qt/GLPictureImages.h"

namespace kv::scene {

namespace {

// The image string as a stream written into directly: the archive keeps one string for all
// its pictures, so that writing them allocates nothing after the largest.
class TBytesWriteStream : public TStream {
 public:
  explicit TBytesWriteStream(std::string& bytes) : bytes_(bytes) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::max<int64_t>(0, std::min(count, int64_t(bytes_.size()) - position_));
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, std::size_t(n));
    position_ += n;
    return n;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    const auto* from = static_cast<const char*>(buffer);
    if (position_ == int64_t(bytes_.size())) {
      bytes_.append(from, std::size_t(count));
    } else {
      // Within the bytes, or past them after a seek (the gap reads as zeros).
      if (position_ + count > int64_t(bytes_.size())) bytes_.resize(std::size_t(position_ + count));
      std::memcpy(bytes_.data() + position_, from, std::size_t(count));
    }
    position_ += count;
    return count;
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t base = origin == SeekOrigin::Beginning ? 0
                         : origin == SeekOrigin::Current ? position_
                                                         : int64_t(bytes_.size());
    if (base + offset < 0) throw EStreamError("Invalid stream position");
    position_ = base + offset;
    return position_;
  }
  void SetSize(int64_t size) override {
    if (size < 0) throw EStreamError("Invalid stream size");
    bytes_.resize(std::size_t(size));
    position_ = std::min(position_, size);
  }
  int64_t Size() override { return int64_t(bytes_.size()); }

 private:
  std::string& bytes_;
  int64_t position_ = 0;
};

bool SaveArchiveImage(TGLTexture& texture, std::string& bytes) {
  if (!texture.Enabled()) return false;
  auto* image = dynamic_cast<TGLPersistentImage*>(texture.Image());
  if (!image) return false;
  const TGraphic* graphic = image->Picture()->Graphic();
  if (!graphic) return false;
  bytes.clear();
  TBytesWriteStream stream(bytes);
  if (typeid(*graphic) == typeid(TBitmap)) {
    // Already a plain bitmap (a descendant may save in another format): no copy.
    static_cast<const TBitmap*>(graphic)->SaveToStream(stream);
  } else {
    TBitmap bitmap;
    bitmap.Assign(graphic);
    bitmap.SaveToStream(stream);
  }
  return true;
}

std::unique_ptr<TPersistent> LoadArchiveImage(TStream& stream) {
  auto bitmap = std::make_unique<TBitmap>();
  if (stream.Size() > stream.Position()) bitmap->LoadFromStream(stream);
  return bitmap;
}

}  // namespace

void InstallGLMaterialArchiveImages() {
  TGLArchiveImageCodec codec;
  codec.SaveImage = &SaveArchiveImage;
  codec.LoadImage = &LoadArchiveImage;
  SetGLArchiveImageCodec(codec);
}

}  // namespace kv::scene
