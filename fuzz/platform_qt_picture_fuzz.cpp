// The picture layer on arbitrary bytes: a bitmap read from a stream, a picture read from a
// file by its extension, and an image pasted from the clipboard, whose data a learner may have
// copied from any program. A damaged image raises EInvalidGraphic (or a stream error) and
// leaves the object as it was; one that loads is saved and must load back to the same pixels.
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFiles.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/Clipboard.h"
#include "platform/qt/Picture.h"

namespace {

bool SamePixels(const QImage& a, const QImage& b) {
  return a.size() == b.size() &&
         a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);  // the clipboard needs one
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the clipboard's format for the paste; the rest is the image.
  static const char* const kMimeTypes[] = {"image/bmp", "image/png", "image/jpeg",
                                           "image/x-portable-pixmap", "application/x-qt-image"};
  const char* mime = kMimeTypes[data[0] % std::size(kMimeTypes)];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  // A bitmap from a stream.
  kv::TBitmap bitmap;
  bitmap.SetSize(2, 3);
  kv::TMemoryStream in(bytes);
  bool loaded = true;
  try {
    bitmap.LoadFromStream(in);
  } catch (const kv::Exception&) {
    loaded = false;
    KV_FUZZ_CHECK(bitmap.Width() == 2 && bitmap.Height() == 3);
  }
  if (loaded) {
    kv::TMemoryStream out;
    bitmap.SaveToStream(out);
    out.SetPosition(0);
    kv::TBitmap again;
    again.LoadFromStream(out);  // what the bitmap writes must read back
    KV_FUZZ_CHECK(SamePixels(again.Image(), bitmap.Image()));
  }

  // A picture from a file, by its extension.
  kv::TPicture picture;
  const std::string path = kv::fuzz::WriteFuzzFile("picture.bmp", bytes);
  try {
    picture.LoadFromFile(path);
    KV_FUZZ_CHECK(picture.Graphic() != nullptr && loaded);
  } catch (const kv::Exception&) {
    KV_FUZZ_CHECK(picture.Graphic() == nullptr && !loaded);
  }

  // Pasting: the clipboard holds the bytes under the chosen format.
  auto* mimeData = new QMimeData;
  mimeData->setData(mime, QByteArray(bytes.data(), qsizetype(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(mimeData);
  kv::TBitmap pasted;
  kv::TClipboard clipboard;
  try {
    if (clipboard.HasPicture()) pasted.Assign(&clipboard);
  } catch (const kv::Exception&) {
    KV_FUZZ_CHECK(pasted.Empty());
  }
  return 0;
}
