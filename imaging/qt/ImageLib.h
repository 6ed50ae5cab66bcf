// The image library over the platform's pictures: the registry of image file extensions and the
// picture classes that read them (mirrored to the picture layer's registries), and the base of
// the library's picture classes, a bitmap that a reader (ImageReader.h) decodes into. The
// start-up call that fills the registry is RegisterImagingFormats (imaging/qt/ImagingFormats.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/formats/ImageReader.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/GraphicRegistry.h"

namespace kv::imaging {

// File kinds, one byte.
enum TFileType : uint8_t {
  ftLayered = 1 << 1,
  ftMultiImage = 1 << 2,
  ftRaster = 1 << 3,
  ftVector = 1 << 4,
};
using TFileTypes = uint8_t;

// A picture class: its name and how to make one.
struct TGraphicClass {
  std::string Name;
  TGraphicFactory Create;
};

struct TClassEntry {
  TGraphicClass GraphicClass;
  std::string Description;
  int Count = 0;  // extensions that use the class
};

struct TExtensionEntry {
  std::string Extension;  // without the dot
  std::string Description;
  TFileTypes FileTypes = 0;
  TClassEntry* ClassReference = nullptr;
};

class TFileFormatList {
 public:
  TFileFormatList() = default;
  TFileFormatList(const TFileFormatList&) = delete;
  TFileFormatList& operator=(const TFileFormatList&) = delete;

  // Replace moves an extension already registered to the new class; without it a second
  // registration raises "Attempt to register <ext> twice.". `reserved` is always 0 and has no
  // effect. The registration is passed on to the picture layer.
  void RegisterFileFormat(const std::string& extension, const std::string& commonDescription,
                          const std::string& individualDescription, TFileTypes fileTypes,
                          int reserved, bool replace, const TGraphicClass& graphicClass);
  // Removes the extension (every extension of the class when empty) registered for the class
  // (any class when its name is empty).
  void UnregisterFileFormat(const std::string& extension, const std::string& className);
  // Without regard to case; null when absent.
  TExtensionEntry* FindExtension(std::string_view extension) const;
  TClassEntry* FindGraphicClass(std::string_view className) const;

  const std::vector<std::unique_ptr<TExtensionEntry>>& Extensions() const { return extensions_; }
  const std::vector<std::unique_ptr<TClassEntry>>& Classes() const { return classes_; }

  // Takes every class out of the picture layer and empties the list.
  void Clear();

 private:
  void Release(TClassEntry* entry);
  std::vector<std::unique_ptr<TClassEntry>> classes_;
  std::vector<std::unique_ptr<TExtensionEntry>> extensions_;
};

// The process's list.
TFileFormatList& FileFormatList();

// The base of the library's picture classes: a bitmap that its reader decodes into. The
// reader's properties record and colour manager are the picture's.
class TImageLibGraphic : public TBitmap {
 public:
  explicit TImageLibGraphic(std::unique_ptr<TImageReader> reader);
  ~TImageLibGraphic() override;

  TImageReader& Reader() { return *reader_; }
  TColorManager& ColorManager() { return reader_->ColorManager(); }
  const TImageProperties& ImageProperties() const { return reader_->ImageProperties(); }
  // As the reader answers them (TImageReader).
  bool CanLoad(const std::string& fileName) { return reader_->CanLoad(fileName); }
  bool CanLoad(TStream& stream) { return reader_->CanLoad(stream); }
  bool ReadImageProperties(TStream& stream, uint32_t index) {
    return reader_->ReadImageProperties(stream, index);
  }

  // The reader decodes the stream (the file) into the bitmap. A damaged file raises the reader's
  // error; the bitmap then holds the rows decoded before the failure, or stays as it was when
  // the failure came before the first row.
  void LoadFromStream(TStream& stream) override;
  void LoadFromFile(const std::string& fileName) override;

 private:
  template <class Decode>
  void TakeDecoded(Decode&& decode);
  std::unique_ptr<TImageReader> reader_;
};

// The library's PNG picture class (TPNGReader). Its stored form is the bitmap's (a size and a
// BMP): only loading a file goes through the PNG decoder.
class TPNGGraphic : public TImageLibGraphic {
 public:
  TPNGGraphic();
  std::string ClassName() const override { return "TPNGGraphic"; }
  // From a PNG picture (its pixels), else as a bitmap assigns.
  void Assign(const TPersistent* source) override;
};

}  // namespace kv::imaging
