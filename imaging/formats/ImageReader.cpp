// The readers' base, their messages and errors.
#include "imaging/formats/ImageReader.h"

namespace kv::imaging {

// Always throws, as the [[noreturn]] declaration requires.
void ImageLibError(const std::string& message) { throw EImageLibError(message); }

std::string InvalidFormatMessage(std::string_view format) {
  return "Cannot load image. Invalid or unexpected " + std::string(format) + " image format.";
}

std::string NotSupportedMessage(std::string_view what, std::string_view format) {
  return "Cannot load image. " + std::string(what) + " not supported for " + std::string(format) +
         " files.";
}

std::string StreamReadMessage(std::string_view format) {
  return "Stream read error in " + std::string(format) + " file.";
}

std::string InvalidPaletteMessage(std::string_view format) {
  return "Cannot load image. Palette in " + std::string(format) + " file is invalid.";
}

TImageReader::TImageReader() : colorManager_(std::make_unique<TColorManager>()) {}
TImageReader::~TImageReader() = default;

// Opens the named file for reading and asks the stream overload. An EStreamError while opening or
// reading gives false, and the stream is destroyed when the function returns.
bool TImageReader::CanLoad(const std::string& fileName) {
  try {
    TFileStream stream(fileName, FileMode::OpenRead);
    return CanLoad(stream);
  } catch (const EStreamError&) {
    return false;
  }
}

// Unlike CanLoad, this does not catch an open failure: the stream error reaches the caller.
void TImageReader::DecodeFile(const std::string& fileName, TPixelBuffer& pixels) {
  TFileStream stream(fileName, FileMode::OpenRead);
  Decode(stream, pixels);
}

}  // namespace kv::imaging
