// The one bounded byte reader through which every reader of outside bytes takes them: numbers
// in a byte order named at each read, and ranges nested inside ranges, none of which can be read
// past its end. A chunk's reader is made from its parent's; the parent resumes after the chunk
// whatever the chunk's reader did. Limits (the largest sub-range, the deepest nesting, a largest
// count) are the format's named constants, handed over in its rules. A read past a range, a
// short read of the source, or a limit passed is a fault, which the format turns into its own
// error through its rules' raiser; without one, EReadError "Stream read error".
//
// The loads below (LoadU32LE and the others) are the one home of byte order for bytes already
// in memory. Plain C++: no Qt. Not thread-safe: one thread reads through a reader and its
// sub-ranges at a time.
#pragma once

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Streams.h"

namespace kv {

// ---- byte order of bytes in memory ----

inline std::uint16_t LoadU16LE(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return std::uint16_t(b[0] | b[1] << 8);
}
inline std::uint16_t LoadU16BE(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return std::uint16_t(b[0] << 8 | b[1]);
}
inline std::uint32_t LoadU32LE(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
         std::uint32_t(b[3]) << 24;
}
inline std::uint32_t LoadU32BE(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 |
         std::uint32_t(b[3]);
}
inline std::uint64_t LoadU64LE(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return std::uint64_t(LoadU32LE(b)) | std::uint64_t(LoadU32LE(b + 4)) << 32;
}
inline std::uint64_t LoadU64BE(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return std::uint64_t(LoadU32BE(b)) << 32 | std::uint64_t(LoadU32BE(b + 4));
}
inline float LoadF32LE(const void* p) { return std::bit_cast<float>(LoadU32LE(p)); }
inline float LoadF32BE(const void* p) { return std::bit_cast<float>(LoadU32BE(p)); }
inline double LoadF64LE(const void* p) { return std::bit_cast<double>(LoadU64LE(p)); }
inline double LoadF64BE(const void* p) { return std::bit_cast<double>(LoadU64BE(p)); }
// For formats whose byte order is read from the file itself.
inline std::uint16_t LoadU16(const void* p, bool bigEndian) {
  return bigEndian ? LoadU16BE(p) : LoadU16LE(p);
}
inline std::uint32_t LoadU32(const void* p, bool bigEndian) {
  return bigEndian ? LoadU32BE(p) : LoadU32LE(p);
}

// ---- the reader ----

// What went wrong with a read.
enum class TByteFault : std::uint8_t {
  kShortRead,  // the source gave fewer bytes than it holds by its size (a failing stream)
  kPastEnd,    // a read, skip, seek or sub-range would pass the end of its range
  kTooLarge,   // a sub-range larger than the rules' MaxRange
  kTooDeep,    // a sub-range nested deeper than the rules' MaxDepth
  kTooMany,    // a count beyond the limit given with it
};

// Raises the format's own error for a fault; it must not return (a raiser that returns is
// answered with EReadError "Stream read error").
using TByteFaultRaiser = void (*)(TByteFault fault, const void* context);

// How a format reads: its raiser and its limits. Every sub-range keeps its parent's rules.
struct TByteRules {
  TByteFaultRaiser Raise = nullptr;     // null: EReadError "Stream read error"
  const void* Context = nullptr;        // handed to Raise (a format's name, a message)
  std::uint64_t MaxRange = UINT64_MAX;  // the largest sub-range
  int MaxDepth = INT_MAX;               // the deepest sub-range; the outermost range is depth 0
};

// A range of bytes of a source (a block of memory or a stream) read from its start to its end.
// Positions are offsets in the source (Position) or from the range's start (Offset). Every read
// is checked against the range's end before anything is read or allocated for it.
//
// Over a stream, the reader keeps its own position and moves the stream there when it reads;
// the stream stands just after the last bytes read. Sub-ranges share the knowledge of where the
// stream stands with the reader they came from, which must outlive them. Code that reads the
// stream itself while a reader lives takes it from HandOver, and the reader seeks back on its
// next read (or takes up the stream's new position with Follow).
class TByteReader {
 public:
  // Over size bytes of memory, which must outlive the reader.
  TByteReader(const void* data, std::size_t size, const TByteRules& rules = {});
  // Over a stream, from its position to its end.
  explicit TByteReader(TStream& stream, const TByteRules& rules = {});
  // Over the bytes [begin, end) of a stream; an end past the stream's is a kPastEnd fault.
  TByteReader(TStream& stream, std::uint64_t begin, std::uint64_t end,
              const TByteRules& rules = {});
  // A reader is made where it is used (sub-ranges come back as values that need no copy).
  TByteReader(const TByteReader&) = delete;
  TByteReader& operator=(const TByteReader&) = delete;

  std::uint64_t Position() const { return pos_; }
  std::uint64_t Offset() const { return pos_ - begin_; }
  std::uint64_t Begin() const { return begin_; }
  std::uint64_t End() const { return end_; }
  std::uint64_t Size() const { return end_ - begin_; }
  std::uint64_t Left() const { return end_ - pos_; }
  bool AtEnd() const { return pos_ == end_; }
  int Depth() const { return depth_; }
  const TByteRules& Rules() const { return rules_; }

  // count bytes into `into`.
  void Read(void* into, std::uint64_t count) {
    if (count > end_ - pos_) Fail(TByteFault::kPastEnd);
    if (data_ != nullptr) {
      if (count != 0) std::memcpy(into, data_ + pos_, std::size_t(count));
      pos_ += count;
    } else {
      ReadStream(into, count);
    }
  }
  std::uint8_t U8() {
    std::uint8_t b;
    Read(&b, 1);
    return b;
  }
  std::int8_t I8() { return std::int8_t(U8()); }
  std::uint16_t U16LE() { return Fixed<2>(&LoadU16LE); }
  std::uint16_t U16BE() { return Fixed<2>(&LoadU16BE); }
  std::uint32_t U32LE() { return Fixed<4>(&LoadU32LE); }
  std::uint32_t U32BE() { return Fixed<4>(&LoadU32BE); }
  std::uint64_t U64LE() { return Fixed<8>(&LoadU64LE); }
  std::uint64_t U64BE() { return Fixed<8>(&LoadU64BE); }
  std::int16_t I16LE() { return std::int16_t(U16LE()); }
  std::int16_t I16BE() { return std::int16_t(U16BE()); }
  std::int32_t I32LE() { return std::int32_t(U32LE()); }
  std::int32_t I32BE() { return std::int32_t(U32BE()); }
  float F32LE() { return Fixed<4>(&LoadF32LE); }
  float F32BE() { return Fixed<4>(&LoadF32BE); }
  double F64LE() { return Fixed<8>(&LoadF64LE); }
  double F64BE() { return Fixed<8>(&LoadF64BE); }
  // In the byte order a file names for itself.
  std::uint16_t U16(bool bigEndian) { return bigEndian ? U16BE() : U16LE(); }
  std::uint32_t U32(bool bigEndian) { return bigEndian ? U32BE() : U32LE(); }
  // count 32-bit little-endian numbers into `into`: one copy on a little-endian machine. A count
  // past the range is a kPastEnd fault before anything is read.
  void U32LEs(std::uint32_t* into, std::uint64_t count) {
    if (!Fits(count, 4)) Fail(TByteFault::kPastEnd);
    Read(into, count * 4);
    if constexpr (std::endian::native != std::endian::little) {
      for (std::uint64_t i = 0; i < count; ++i) into[i] = LoadU32LE(into + i);
    }
  }

  // Over memory: the next count bytes where they lie, without a copy. A reader over a stream
  // has no such view: it raises kShortRead.
  const std::uint8_t* View(std::uint64_t count) {
    if (count > end_ - pos_) Fail(TByteFault::kPastEnd);
    if (data_ == nullptr) Fail(TByteFault::kShortRead);
    const std::uint8_t* at = data_ + pos_;
    pos_ += count;
    return at;
  }
  // The next byte, which stays to be read.
  std::uint8_t PeekU8();
  // The next count bytes (nothing is allocated for a count past the range).
  std::string Bytes(std::uint64_t count);
  // Everything left in the range.
  std::string Rest() { return Bytes(Left()); }
  // count bytes at offset from the range's start; reading goes on after them.
  std::string BytesAt(std::uint64_t offset, std::uint64_t count) {
    Seek(offset);
    return Bytes(count);
  }
  // A zero-terminated string whose terminator lies in the range, without it; the reader stands
  // after the terminator. No terminator in the range is a kPastEnd fault. Measuring takes no
  // memory: a long string is allocated only once it is known to end.
  std::string ZString();
  // Passes such a string; its length without the terminator.
  std::uint64_t SkipZString();

  void Skip(std::uint64_t count) {
    if (count > end_ - pos_) Fail(TByteFault::kPastEnd);
    pos_ += count;
  }
  // To offset from the range's start; up to its end.
  void Seek(std::uint64_t offset) {
    if (offset > end_ - begin_) Fail(TByteFault::kPastEnd);
    pos_ = begin_ + offset;
  }
  // A kPastEnd fault unless count bytes are left.
  void Require(std::uint64_t count) const {
    if (count > end_ - pos_) Fail(TByteFault::kPastEnd);
  }
  // Whether count items of itemBytes each fit in what is left (no overflow).
  bool Fits(std::uint64_t count, std::uint64_t itemBytes) const {
    return itemBytes == 0 || count <= (end_ - pos_) / itemBytes;
  }
  // count when it is at most limit, else a kTooMany fault.
  std::uint64_t Count(std::uint64_t count, std::uint64_t limit) const {
    if (count > limit) Fail(TByteFault::kTooMany);
    return count;
  }

  // The next size bytes as a range one deeper than this one; this reader moves past them at
  // once, so it resumes after them whatever the sub-range reads. A size past this range is a
  // kPastEnd fault, one past the rules' MaxRange kTooLarge, a depth past MaxDepth kTooDeep.
  TByteReader Sub(std::uint64_t size) {
    if (size > end_ - pos_) Fail(TByteFault::kPastEnd);
    if (size > rules_.MaxRange) Fail(TByteFault::kTooLarge);
    if (depth_ >= rules_.MaxDepth) Fail(TByteFault::kTooDeep);
    const std::uint64_t at = pos_;
    pos_ += size;
    return TByteReader(*this, at, size);
  }

  // Over a stream: the stream, standing at this reader's position, for code that reads it
  // directly; the reader moves it back to its own position on its next read (and on the next
  // HandOver: code that reads on in turn takes the stream once).
  TStream& HandOver();
  // Over a stream: takes up the position where the stream now stands (after code that read it
  // directly); a position outside the range is a kPastEnd fault.
  void Follow();

  // Raises the fault through the rules.
  [[noreturn]] void Fail(TByteFault fault) const;

 private:
  TByteReader(const TByteReader& parent, std::uint64_t begin, std::uint64_t size)
      : data_(parent.data_),
        stream_(parent.stream_),
        streamAt_(parent.streamAt_),
        begin_(begin),
        pos_(begin),
        end_(begin + size),
        depth_(parent.depth_ + 1),
        rules_(parent.rules_) {}
  template <int N, class T>
  T Fixed(T (*load)(const void*)) {
    unsigned char b[N];
    Read(b, N);
    return load(b);
  }
  void ReadStream(void* into, std::uint64_t count);
  void MoveStream();
  // The rest of a stream read that gave `got` bytes of count.
  void ReadOn(char* into, std::uint64_t count, std::int64_t got);

  static constexpr std::int64_t kUnknown = -1;

  const unsigned char* data_ = nullptr;  // the memory read, or null over a stream
  TStream* stream_ = nullptr;            // the stream read, or null over memory
  // Where the stream stands (kUnknown when another may have moved it): shared by a reader made
  // over a stream and every sub-range made from it, which read the one stream in turn.
  std::int64_t* streamAt_ = nullptr;
  std::int64_t ownStreamAt_ = kUnknown;
  std::uint64_t begin_ = 0, pos_ = 0, end_ = 0;  // begin_ <= pos_ <= end_
  int depth_ = 0;
  TByteRules rules_;
};

}  // namespace kv
