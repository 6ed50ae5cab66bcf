// The picture: one graphic of any registered kind, its files and its stored form.
#include "platform/qt/Picture.h"

#include <utility>

#include "platform/ByteReader.h"
#include "platform/Exceptions.h"
#include "platform/qt/Bitmap.h"

namespace kv {

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// Forwards a change made inside the held graphic to the picture's own listeners.
void TPicture::GraphicChanged(TObject*) { OnChange(this); }

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  // The new graphic's OnChange is aimed at this picture so that later drawing on it reaches the
  // picture's listeners. OnChange fires here too, also when the graphic is set to null.
  if (graphic_) graphic_->OnChange = TNotifyEvent(this, &TPicture::GraphicChanged);
  OnChange(this);
}

TBitmap* TPicture::Bitmap() {
  // Any other graphic, or none, is replaced by an empty bitmap, which destroys the old graphic and
  // fires OnChange.
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) return bitmap;
  SetGraphic(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::LoadFromFile(const std::string& fileName) {
  // The extension is the text after the last dot, but only when that dot lies after the last slash
  // or backslash: "a/b.PNG" gives "PNG", "archive.tar.gz" gives "gz", and "dir.v2/image" gives "".
  const auto slash = fileName.find_last_of("/\\");
  const auto dot = fileName.rfind('.');
  const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                              ? std::string()
                              : fileName.substr(dot + 1);
  std::unique_ptr<TGraphic> graphic = CreateForExtension(ext);
  if (!graphic) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  // The new graphic reads the file before it replaces the current one, so a failing read leaves
  // the picture as it was.
  graphic->LoadFromFile(fileName);
  SetGraphic(std::move(graphic));
}

void TPicture::ReadData(TStream& stream) {
  TByteReader in(stream);
  // One length byte, then that many bytes of class name; a length of zero means the picture holds
  // no graphic.
  const std::string className = in.Bytes(in.U8());
  if (className.empty()) {
    SetGraphic(nullptr);
    return;
  }
  std::unique_ptr<TGraphic> graphic = CreateGraphic(className);
  if (!graphic) throw EInvalidGraphic("Unknown picture class " + className);
  // The whole graphic is read before SetGraphic, so an error while reading leaves the old graphic
  // in place.
  graphic->ReadData(in.HandOver());
  SetGraphic(std::move(graphic));
}

void TPicture::WriteData(TStream& stream) const {
  const std::string className = graphic_ ? graphic_->ClassName() : std::string();
  // The length has to fit the single prefix byte that ReadData reads back, so 255 is the longest
  // name.
  if (className.size() > 255) throw EInvalidGraphic("Picture class name too long");
  const uint8_t length = uint8_t(className.size());
  stream.WriteBuffer(&length, 1);
  stream.WriteString(className);
  if (graphic_) graphic_->WriteData(stream);
}

void TPicture::SaveToFile(const std::string& fileName) const {
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::Assign(const TPersistent* source) {
  if (source == nullptr) {
    SetGraphic(nullptr);
    return;
  }
  if (auto* picture = dynamic_cast<const TPicture*>(source)) {
    // Assigning a picture to itself changes nothing and fires no OnChange.
    if (picture == this) return;
    SetGraphic(picture->graphic_ ? CopyGraphic(*picture->graphic_) : nullptr);
    return;
  }
  if (auto* graphic = dynamic_cast<const TGraphic*>(source)) {
    SetGraphic(CopyGraphic(*graphic));
    return;
  }
  // Sources of any other kind are handled by the base class.
  TPersistent::Assign(source);
}

}  // namespace kv
