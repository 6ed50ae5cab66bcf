// The system clipboard as a source and target of pictures.
#include "platform/qt/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>

#include "platform/Exceptions.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/Picture.h"

namespace kv {

namespace {

// Every clipboard member goes through here: without an application object there is no clipboard to
// reach, so EInvalidGraphic is raised instead.
QClipboard& SystemClipboard() {
  if (QGuiApplication::instance() == nullptr)
    throw EInvalidGraphic("The clipboard is not available without a running application");
  return *QGuiApplication::clipboard();
}

// A bitmap hands over its own image; an empty graphic gives a null QImage; any other kind is drawn
// stretched over an ARGB32 image of its own size, first filled with zero so that its transparent
// parts stay transparent.
QImage RenderGraphic(const TGraphic& graphic) {
  if (auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) return bitmap->Image();
  if (graphic.Empty()) return QImage();
  QImage image(graphic.Width(), graphic.Height(), QImage::Format_ARGB32);
  image.fill(0u);
  QPainter p(&image);
  graphic.Draw(p, image.rect());
  return image;
}

}  // namespace

bool TClipboard::HasPicture() const {
  const QMimeData* data = SystemClipboard().mimeData();
  return data != nullptr && data->hasImage();
}

void TClipboard::Assign(const TPersistent* source) {
  const TGraphic* graphic = dynamic_cast<const TGraphic*>(source);
  if (auto* picture = dynamic_cast<const TPicture*>(source)) graphic = picture->Graphic();
  // A picture without a graphic still takes this branch and leaves a null image on the clipboard;
  // sources that are neither graphic nor picture go to the base class.
  if (graphic != nullptr || dynamic_cast<const TPicture*>(source) != nullptr) {
    SystemClipboard().setImage(graphic ? RenderGraphic(*graphic) : QImage());
    return;
  }
  TPersistent::Assign(source);
}

void TClipboard::AssignTo(TPersistent* dest) const {
  auto* picture = dynamic_cast<TPicture*>(dest);
  auto* bitmap = dynamic_cast<TBitmap*>(dest);
  if (picture == nullptr && bitmap == nullptr) {
    TPersistent::AssignTo(dest);
    return;
  }
  // Only picture and bitmap destinations reach this point; a clipboard without image data gives a
  // null image, which raises before the destination is changed, and a picture takes the image
  // through its Bitmap().
  const QImage image = SystemClipboard().image();
  if (image.isNull()) throw EInvalidGraphic("Unsupported clipboard format");
  (picture ? picture->Bitmap() : bitmap)->SetImage(image);
}

}  // namespace kv
