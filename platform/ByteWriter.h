// The one byte writer through which every writer of files and streams lays out its bytes, the
// counterpart of the bounded reader (ByteReader.h): numbers appended to a growing byte string in
// a byte order named at each write, runs of numbers copied in one step where the machine's order
// is the one asked for, and a number put back at an offset already written (a length filled in
// once the bytes it counts are there). The stores below (StoreU32LE and the others) are the one
// home of byte order for bytes written into memory in place.
//
// Plain C++ with no other unit of the platform, so that programs built apart from the libraries
// (the arm mesh generator) use it too. Not thread-safe: one thread writes through a writer.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace kv {

// ---- byte order of bytes written into memory ----

inline void StoreU16LE(void* p, std::uint16_t v) {
  auto* b = static_cast<unsigned char*>(p);
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
}
inline void StoreU16BE(void* p, std::uint16_t v) {
  auto* b = static_cast<unsigned char*>(p);
  b[0] = static_cast<unsigned char>(v >> 8);
  b[1] = static_cast<unsigned char>(v);
}
inline void StoreU32LE(void* p, std::uint32_t v) {
  auto* b = static_cast<unsigned char*>(p);
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
  b[2] = static_cast<unsigned char>(v >> 16);
  b[3] = static_cast<unsigned char>(v >> 24);
}
inline void StoreU32BE(void* p, std::uint32_t v) {
  auto* b = static_cast<unsigned char*>(p);
  b[0] = static_cast<unsigned char>(v >> 24);
  b[1] = static_cast<unsigned char>(v >> 16);
  b[2] = static_cast<unsigned char>(v >> 8);
  b[3] = static_cast<unsigned char>(v);
}
inline void StoreU64LE(void* p, std::uint64_t v) {
  auto* b = static_cast<unsigned char*>(p);
  StoreU32LE(b, static_cast<std::uint32_t>(v));
  StoreU32LE(b + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void StoreU64BE(void* p, std::uint64_t v) {
  auto* b = static_cast<unsigned char*>(p);
  StoreU32BE(b, static_cast<std::uint32_t>(v >> 32));
  StoreU32BE(b + 4, static_cast<std::uint32_t>(v));
}
inline void StoreF32LE(void* p, float v) { StoreU32LE(p, std::bit_cast<std::uint32_t>(v)); }
inline void StoreF32BE(void* p, float v) { StoreU32BE(p, std::bit_cast<std::uint32_t>(v)); }
inline void StoreF64LE(void* p, double v) { StoreU64LE(p, std::bit_cast<std::uint64_t>(v)); }
inline void StoreF64BE(void* p, double v) { StoreU64BE(p, std::bit_cast<std::uint64_t>(v)); }
// For formats whose byte order is read from the file itself.
inline void StoreU16(void* p, std::uint16_t v, bool bigEndian) {
  bigEndian ? StoreU16BE(p, v) : StoreU16LE(p, v);
}

// ---- the writer ----

// Bytes appended one write after another; Bytes() is what has been written so far.
class TByteWriter {
 public:
  TByteWriter() = default;
  // Goes on after bytes written before.
  explicit TByteWriter(std::string bytes) : bytes_(std::move(bytes)) {}

  std::size_t Size() const { return bytes_.size(); }
  const std::string& Bytes() const { return bytes_; }
  // The bytes, handed over; the writer is empty afterwards.
  std::string Take();
  // Empty again, keeping the memory taken, for a writer used block after block.
  void Clear() { bytes_.clear(); }
  // Room for count bytes more, so that a writer of known size grows once.
  void Reserve(std::size_t count) { bytes_.reserve(bytes_.size() + count); }

  void U8(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void I8(std::int8_t v) { U8(static_cast<std::uint8_t>(v)); }
  void U16LE(std::uint16_t v) { StoreU16LE(Extend(2), v); }
  void U16BE(std::uint16_t v) { StoreU16BE(Extend(2), v); }
  void U32LE(std::uint32_t v) { StoreU32LE(Extend(4), v); }
  void U32BE(std::uint32_t v) { StoreU32BE(Extend(4), v); }
  void U64LE(std::uint64_t v) { StoreU64LE(Extend(8), v); }
  void U64BE(std::uint64_t v) { StoreU64BE(Extend(8), v); }
  void I16LE(std::int16_t v) { U16LE(static_cast<std::uint16_t>(v)); }
  void I16BE(std::int16_t v) { U16BE(static_cast<std::uint16_t>(v)); }
  void I32LE(std::int32_t v) { U32LE(static_cast<std::uint32_t>(v)); }
  void I32BE(std::int32_t v) { U32BE(static_cast<std::uint32_t>(v)); }
  void F32LE(float v) { StoreF32LE(Extend(4), v); }
  void F32BE(float v) { StoreF32BE(Extend(4), v); }
  void F64LE(double v) { StoreF64LE(Extend(8), v); }
  void F64BE(double v) { StoreF64BE(Extend(8), v); }
  // In the byte order a file names for itself.
  void U16(std::uint16_t v, bool bigEndian) { bigEndian ? U16BE(v) : U16LE(v); }
  void U32(std::uint32_t v, bool bigEndian) { bigEndian ? U32BE(v) : U32LE(v); }

  // count 32-bit numbers little-endian: one copy on a little-endian machine.
  void U32LEs(const std::uint32_t* values, std::size_t count);
  // Bytes as they are.
  void Raw(std::string_view bytes) { bytes_.append(bytes); }
  void Raw(const void* bytes, std::size_t count) {
    bytes_.append(static_cast<const char*>(bytes), count);
  }
  // count zero bytes.
  void Zeros(std::size_t count) { bytes_.append(count, '\0'); }
  // The bytes of text and a terminating zero (text must hold none itself: what follows a zero
  // in it would not be read back as part of the string).
  void ZString(std::string_view text);

  // count new bytes at the end, for the caller to fill (with the stores above); the pointer is
  // good until the next write.
  unsigned char* Extend(std::size_t count) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + count);
    return reinterpret_cast<unsigned char*>(bytes_.data() + at);
  }

  // A number put at an offset already written, over the bytes there (a length or a size
  // reserved before the bytes it counts). Bytes that were not written before raise
  // std::out_of_range: the writer never grows from here.
  void U32LEAt(std::size_t offset, std::uint32_t v) { StoreU32LE(At(offset, 4), v); }
  void U32BEAt(std::size_t offset, std::uint32_t v) { StoreU32BE(At(offset, 4), v); }
  void I32LEAt(std::size_t offset, std::int32_t v) {
    U32LEAt(offset, static_cast<std::uint32_t>(v));
  }

 private:
  unsigned char* At(std::size_t offset, std::size_t count);

  std::string bytes_;
};

}  // namespace kv
