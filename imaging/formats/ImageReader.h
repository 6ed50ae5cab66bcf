// The base of the image library's readers: what a reader learns from a file's header (the
// properties record), the colour manager it converts rows with, and the decoding of one image
// into a pixel buffer. Each format's reader is a subclass in a file of its own; the picture
// classes that the platform draws and the registry names are imaging/qt/ImageLib.h's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/formats/ColorManager.h"
#include "platform/Exceptions.h"
#include "platform/PixelBuffer.h"
#include "platform/Progress.h"
#include "platform/Streams.h"

namespace kv::imaging {

class EImageLibError : public Exception {
 public:
  using Exception::Exception;
};
// The library's own failures.
[[noreturn]] void ImageLibError(const std::string& message);

// The largest picture the readers make: 2^26 pixels, as the PNG picture. The fuzzing build
// makes at most 2^20, since a few compressed bytes may rightly declare a picture of millions of
// pixels, and filling it under the fuzzer's instrumentation outlasts its time for one input.
#ifdef KV_FUZZING
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 20;
#else
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;
#endif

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

// "Cannot load image. Invalid or unexpected <format> image format."
std::string InvalidFormatMessage(std::string_view format);
// "Cannot load image. <what> not supported for <format> files."
std::string NotSupportedMessage(std::string_view what, std::string_view format);
// "Stream read error in <format> file."
std::string StreamReadMessage(std::string_view format);
// "Cannot load image. Palette in <format> file is invalid."
std::string InvalidPaletteMessage(std::string_view format);

// One reader per picture being read; used from one thread at a time.
class TImageReader {
 public:
  TImageReader();
  virtual ~TImageReader();
  TImageReader(const TImageReader&) = delete;
  TImageReader& operator=(const TImageReader&) = delete;

  TColorManager& ColorManager() { return *colorManager_; }
  const TImageProperties& ImageProperties() const { return imageProperties_; }

  // Whether the file (by its name, or the stream's bytes from its position) is of this kind.
  // The stream's position is kept; a file that cannot be opened is not.
  bool CanLoad(const std::string& fileName);
  virtual bool CanLoad(TStream& stream) { return false; }
  // Fills the properties record for image `index`; false when the stream is not readable.
  virtual bool ReadImageProperties(TStream& stream, uint32_t index) { return false; }

  // Decodes the image from the stream's position into pixels, which take its size, layout
  // and palette; memory of the same size is reused (TPixelBuffer::Reset and Recycle). A damaged
  // or refused file raises EInvalidGraphic with the format's message (or a stream error);
  // pixels then hold the rows decoded before the failure (the others 0, or as the reused memory
  // held them), or stay as they were when it came before the first row.
  virtual void Decode(TStream& stream, TPixelBuffer& pixels) = 0;
  // The same from the named file; a kind that reads files beside it (a palette file) overrides.
  virtual void DecodeFile(const std::string& fileName, TPixelBuffer& pixels);

  // Called as decoding goes: starting, each percent of the rows, ending; may be empty.
  std::function<void(TProgressStage stage, uint8_t percentDone, const std::string& message)>
      OnProgress;
  void Progress(TProgressStage stage, uint8_t percentDone, const std::string& message) {
    if (OnProgress) OnProgress(stage, percentDone, message);
  }

 protected:
  TImageProperties imageProperties_;

 private:
  std::unique_ptr<TColorManager> colorManager_;
};

}  // namespace kv::imaging
