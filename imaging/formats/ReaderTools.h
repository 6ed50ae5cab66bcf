// What the image readers share: the raisers of their messages, the rules of the bounds-checked
// byte reader every read of a file goes through, grey palettes, progress by rows and the size
// check.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/formats/ImageReader.h"
#include "platform/ByteReader.h"

namespace kv::imaging::reading {

inline constexpr const char* kProgressText = "Transfering...";

// EInvalidGraphic with the format's invalid-format, stream-read, palette or not-supported
// message.
[[noreturn]] void Invalid(const char* format);
[[noreturn]] void ReadError(const char* format);
[[noreturn]] void BadPalette(const char* format);
[[noreturn]] void NotSupported(const std::string& what, const char* format);

// The bytes of a string read from a file, for the loads of platform/ByteReader.h (the one home
// of byte order) and the decoders.
inline const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// Raises the format's stream read error for any fault of a byte reader; format is the format's
// name (a const char*).
[[noreturn]] void RaiseReadError(TByteFault fault, const void* format);
// The rules of a format's byte reader (platform/ByteReader.h) over its stream: every count is
// checked against what the stream holds before anything is taken for it, and a read past the
// end raises the format's stream read error.
constexpr TByteRules FormatRules(const char* format) { return {&RaiseReadError, format}; }

// Up to n bytes from the stream's position, which is kept.
std::string Peek(TStream& stream, int64_t n);

// `entries` greys, black to white (white to black when inverted).
HPALETTE GreyPalette(int entries, bool inverted = false);

// Reports a reader's progress as row x 100 / height, once per change, with its start (at
// construction) and its end.
class TRowProgress {
 public:
  TRowProgress(TImageReader& reader, uint32_t height);
  void Row(uint32_t row);
  void End() { reader_.Progress(psEnding, 100, kProgressText); }

 private:
  TImageReader& reader_;
  uint32_t height_;
  uint8_t last_ = 0;
};

// Zero sides are an invalid file; more than kMaxImagePixels pixels are not supported.
void CheckSize(uint64_t width, uint64_t height, const char* format);

}  // namespace kv::imaging::reading
