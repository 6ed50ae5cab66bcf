// The image library: the registry of image file extensions and the picture classes that read
// them (mirrored to the picture layer's registries), the base of the library's reader classes,
// and the reader classes themselves. RegisterImagingFormats() is the start-up call that fills
// everything in order: the PNG picture first, then the 39 extensions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/formats/ColorManager.h"
#include "platform/Exceptions.h"
#include "platform/qt/Picture.h"

namespace kv::imaging {

class EImageLibError : public Exception {
 public:
  using Exception::Exception;
};
// The library's own failures.
[[noreturn]] void ImageLibError(const std::string& message);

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

// The compression kinds of the properties record.
enum TCompressionType : uint32_t {
  ctUnknown = 0,
  ctNone = 1,
  ctRLE = 2,  // the run-length kind of a format's own (Targa, SGI, PCX, ...)
  ctPackedBits = 3,
  ctLZW = 4,
  ctFaxCCITT3 = 5,
  ctFaxRLE = 6,
  ctFaxCCITT4 = 7,
  ctFaxRLEW = 8,
  ctLZ77 = 9,
  ctJPEG = 10,
  ctOJPEG = 11,
  ctThunderscan = 12,
  ctNext = 13,
  ctIT8CTPAD = 14,
  ctIT8LW = 15,
  ctIT8MP = 16,
  ctIT8BL = 17,
  ctPixarFilm = 18,
  ctPixarLog = 19,
  ctDCS = 20,
  ctJBIG = 21,
  ctPCDHuffmann = 22,
};

// Bits of the properties record's options.
enum TImageOption : uint32_t {
  ioTiled = 1,
  ioBigEndian = 2,
  ioMinIsWhite = 4,
  ioReversed = 8,  // bits of each byte run from the lowest
};

// What a reader learns from a file's header.
struct TImageProperties {
  uint32_t Version = 0;
  uint32_t Options = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  TColorScheme ColorScheme = csUnknown;
  uint8_t BitsPerSample = 0;
  uint8_t SamplesPerPixel = 0;
  uint8_t BitsPerPixel = 0;
  uint32_t Compression = 0;
  float FileGamma = 0;
  float XResolution = 0;
  float YResolution = 0;
  bool Interlaced = false;
  bool HasAlpha = false;
  std::string Comment;
  // TIFF's own.
  uint32_t PlanarConfig = 0;
  uint32_t FirstIFD = 0;
  uint32_t TileWidth = 0;
  uint32_t TileLength = 0;
  std::vector<uint32_t> RowsPerStrip;
  std::vector<uint8_t> YCbCrSubSampling;
  uint32_t JPEGColorMode = 0;
  uint32_t JPEGTablesMode = 0;
  uint32_t Predictor = 0;
};

// The base of the library's readers: a bitmap with a colour manager and the properties record.
class TImageLibGraphic : public TBitmap {
 public:
  TImageLibGraphic();
  ~TImageLibGraphic() override;

  TColorManager& ColorManager() { return *colorManager_; }
  const TImageProperties& ImageProperties() const { return imageProperties_; }

  // Whether the file (by its name, or the stream's bytes from its position) is of this kind.
  // The stream's position is kept.
  virtual bool CanLoad(const std::string& fileName);
  virtual bool CanLoad(TStream& stream) { return false; }
  // Fills the properties record for image `index`; false when the stream is not readable.
  virtual bool ReadImageProperties(TStream& stream, uint32_t index) { return false; }

 protected:
  TImageProperties imageProperties_;

 private:
  std::unique_ptr<TColorManager> colorManager_;
};

// The library's PNG reader. Its stored form is the bitmap's (a size and a BMP): only loading a
// file goes through the PNG decoder.
class TPNGGraphic : public TImageLibGraphic {
 public:
  std::string ClassName() const override { return "TPNGGraphic"; }
  void LoadFromStream(TStream& stream) override;
  void Assign(const TPersistent* source) override;
  bool CanLoad(TStream& stream) override;
  using TImageLibGraphic::CanLoad;
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
};

// "Cannot load image. Invalid or unexpected <format> image format."
std::string InvalidFormatMessage(std::string_view format);
// "Cannot load image. <what> not supported for <format> files."
std::string NotSupportedMessage(std::string_view what, std::string_view format);
// "Stream read error in <format> file."
std::string StreamReadMessage(std::string_view format);
// "Cannot load image. Palette in <format> file is invalid."
std::string InvalidPaletteMessage(std::string_view format);

// The start-up registration, in order: the PNG picture, then the library's 39 extensions.
void RegisterImagingFormats();
// The finalisation: the library's classes leave the picture layer.
void UnregisterImagingFormats();

}  // namespace kv::imaging
