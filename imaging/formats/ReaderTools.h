// What the image readers share: the raisers of their messages, numbers in either byte order, the
// bounds-checked byte reader every read of a file goes through, grey palettes, progress by rows
// and the size check.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/formats/ImageReader.h"

namespace kv::imaging::reading {

inline constexpr const char* kProgressText = "Transfering...";

// EInvalidGraphic with the format's invalid-format, stream-read, palette or not-supported
// message.
[[noreturn]] void Invalid(const char* format);
[[noreturn]] void ReadError(const char* format);
[[noreturn]] void BadPalette(const char* format);
[[noreturn]] void NotSupported(const std::string& what, const char* format);

inline uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
inline uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// Reads from a stream with every count checked against what it holds before anything is taken
// for it; offsets are from the position it starts at. Past the end raises the format's stream
// read error.
class TCheckedReader {
 public:
  TCheckedReader(TStream& stream, const char* format)
      : s_(stream), format_(format), base_(stream.Position()), end_(stream.Size()) {}
  int64_t Base() const { return base_; }
  int64_t Left() const;
  int64_t Size() const { return end_ - base_; }
  // The next n bytes.
  std::string Take(uint64_t n);
  // n bytes at an offset; the reading goes on after them.
  std::string At(uint64_t offset, uint64_t n);
  std::string Rest() { return Take(uint64_t(Left())); }
  void Seek(uint64_t offset);

 private:
  TStream& s_;
  const char* format_;
  int64_t base_, end_;
};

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
