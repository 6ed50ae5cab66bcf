// The image library's registry, picture base and PNG picture class.
#include "imaging/qt/ImageLib.h"

#include <QImage>
#include <algorithm>

#include "imaging/formats/PngReader.h"
#include "imaging/qt/PngPicture.h"
#include "platform/Cp1256.h"
#include "platform/qt/Picture.h"

namespace kv::imaging {

// ---------------------------------------------------------------------------------------------
// Registry

TExtensionEntry* TFileFormatList::FindExtension(std::string_view extension) const {
  // Case-insensitive ASCII comparison, so "JPG" finds the entry registered as "jpg"; the first
  // match wins.
  for (const auto& e : extensions_)
    if (AsciiSameText(e->Extension, extension)) return e.get();
  return nullptr;
}

TClassEntry* TFileFormatList::FindGraphicClass(std::string_view className) const {
  for (const auto& c : classes_)
    if (c->GraphicClass.Name == className) return c.get();
  return nullptr;
}

void TFileFormatList::Release(TClassEntry* entry) {
  // A null entry is ignored. The class entry is erased only when its count of using extensions
  // reaches zero: the Targa class, registered for five extensions, goes when the fifth of them is
  // unregistered.
  if (entry == nullptr || --entry->Count > 0) return;
  classes_.erase(std::find_if(classes_.begin(), classes_.end(),
                              [&](const auto& c) { return c.get() == entry; }));
}

void TFileFormatList::RegisterFileFormat(const std::string& extension,
                                         const std::string& commonDescription,
                                         const std::string& individualDescription,
                                         TFileTypes fileTypes, int /*reserved*/, bool replace,
                                         const TGraphicClass& graphicClass) {
  // Both lookups come before any change, so a refused duplicate leaves the lists and counts
  // untouched.
  TClassEntry* classEntry = FindGraphicClass(graphicClass.Name);
  TExtensionEntry* entry = FindExtension(extension);
  if (entry != nullptr && !replace) ImageLibError("Attempt to register " + extension + " twice.");
  // Only the first registration of a class creates its entry, so that call's commonDescription
  // becomes the class description for good; later calls for the same class ignore theirs.
  if (classEntry == nullptr) {
    classes_.push_back(
        std::make_unique<TClassEntry>(TClassEntry{graphicClass, commonDescription, 0}));
    classEntry = classes_.back().get();
  }
  ++classEntry->Count;
  if (entry != nullptr) {
    // Moved to the new class; the old class entry goes when no extension uses it any more.
    TClassEntry* old = entry->ClassReference;
    entry->ClassReference = classEntry;
    // Re-registering an extension on its own class must not raise the count: a count of 3 goes to
    // 4 at the increment above and back to 3 here.
    if (old != classEntry)
      Release(old);
    else
      --classEntry->Count;
  } else {
    extensions_.push_back(std::make_unique<TExtensionEntry>(
        TExtensionEntry{extension, individualDescription, fileTypes, classEntry}));
    entry = extensions_.back().get();
  }
  // This is passed on in the replace case too. An empty individual description falls back to the
  // class one, so "vst" passes "Truevision images", the text taken from the "win" registration.
  TPicture::RegisterFileFormat(
      extension, individualDescription.empty() ? classEntry->Description : individualDescription,
      graphicClass.Create);
}

void TFileFormatList::UnregisterFileFormat(const std::string& extension,
                                           const std::string& className) {
  // The loop walks backwards so that erasing index i does not shift the entries still to be
  // visited.
  for (size_t i = extensions_.size(); i-- > 0;) {
    TExtensionEntry* e = extensions_[i].get();
    const bool extensionMatches = extension.empty() || AsciiSameText(e->Extension, extension);
    const bool classMatches =
        className.empty() || e->ClassReference->GraphicClass.Name == className;
    if (!extensionMatches || !classMatches) continue;
    // The owner is read before the erase destroys the entry, and releasing it may drop the class
    // entry too.
    TClassEntry* owner = e->ClassReference;
    extensions_.erase(extensions_.begin() + std::ptrdiff_t(i));
    Release(owner);
  }
}

void TFileFormatList::Clear() {
  // TBitmap stays registered with the picture layer; every other listed class leaves it.
  for (const auto& c : classes_)
    if (c->GraphicClass.Name != "TBitmap") UnregisterGraphicClass(c->GraphicClass.Name);
  extensions_.clear();
  classes_.clear();
}

TFileFormatList& FileFormatList() {
  // The list is allocated once and never deleted, so no destructor runs for it at exit; the local
  // static is initialised only once.
  static TFileFormatList* list = new TFileFormatList;  // lives as long as the picture layer
  return *list;
}

// ---------------------------------------------------------------------------------------------
// Picture base

TImageLibGraphic::TImageLibGraphic(std::unique_ptr<TImageReader> reader)
    : reader_(std::move(reader)) {
  // Capturing this holds because the picture owns the reader that calls back.
  reader_->OnProgress = [this](TProgressStage stage, uint8_t percent, const std::string& text) {
    Progress(stage, percent, text);
  };
}

TImageLibGraphic::~TImageLibGraphic() = default;

template <class Decode>
void TImageLibGraphic::TakeDecoded(Decode&& decode) {
  // Rows of a small layout are the reader's to reuse (TPixelBuffer::Reset): a picture of the
  // same size then costs no new memory. They stay as they are until the reader makes its
  // pixels, so a failure before that puts them back unchanged.
  TPixelBuffer pixels;
  // Only a non-empty bitmap under 32 bits per pixel hands its rows over; otherwise the buffer
  // starts empty and the reader supplies its own.
  if (!Empty() && PixelFormatBits(PixelFormat()) < 32) pixels = TakePixels();
  try {
    decode(pixels);
  } catch (...) {
    // Whatever the buffer holds when the decoder throws goes back into the bitmap, unless it is
    // empty, and the error then propagates.
    if (!pixels.Empty()) SetPixels(std::move(pixels));
    throw;
  }
  SetPixels(std::move(pixels));
}

void TImageLibGraphic::LoadFromStream(TStream& stream) {
  TakeDecoded([&](TPixelBuffer& pixels) { reader_->Decode(stream, pixels); });
}

void TImageLibGraphic::LoadFromFile(const std::string& fileName) {
  TakeDecoded([&](TPixelBuffer& pixels) { reader_->DecodeFile(fileName, pixels); });
}

// ---------------------------------------------------------------------------------------------
// PNG picture class

TPNGGraphic::TPNGGraphic() : TImageLibGraphic(std::make_unique<TPNGReader>()) {}

void TPNGGraphic::Assign(const TPersistent* source) {
  if (auto* png = dynamic_cast<const TPngPicture*>(source)) {
    const TChunkIHDR* h = png->Header();
    if (h == nullptr) {
      TBitmap::Assign(nullptr);
      return;
    }
    // This wraps the header's ARGB buffer without copying, four bytes per pixel in each row.
    QImage image(reinterpret_cast<const uchar*>(h->Argb.data()), int(h->Width), int(h->Height),
                 qsizetype(h->Width) * 4, QImage::Format_ARGB32);
    // Both branches give an image with its own pixel data, so the bitmap keeps no pointer into the
    // PNG picture's buffer. Without partial transparency the alpha is dropped to RGB32.
    SetImage(png->SupportsPartialTransparency() ? image.copy()
                                                : image.convertToFormat(QImage::Format_RGB32));
    return;
  }
  TImageLibGraphic::Assign(source);
}

}  // namespace kv::imaging
