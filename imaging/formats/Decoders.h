// Decompressors the image readers run on strips, rows or whole images: the common interface and
// the run-length kinds. Every copy and fill is bounded by the output left and the input left,
// whatever counts the data holds: a decoder stops there.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Exceptions.h"

namespace kv::imaging {

class EGraphicCompression : public Exception {
 public:
  using Exception::Exception;
};

class TDecoder {
 public:
  virtual ~TDecoder() = default;
  // Unpacks from source (packedSize bytes at most) into target (unpackedSize bytes; pixels for
  // Targa). Both pointers are advanced past what was used.
  virtual void Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
                      int64_t unpackedSize) = 0;
  virtual void DecodeInit() {}
  virtual void DecodeEnd() {}
  // Packs `count` units (pixels for Targa) from source into target, which holds at least
  // MaxEncodedSize(count) bytes; returns the bytes written.
  virtual int64_t Encode(const uint8_t* source, uint8_t* target, int64_t count) = 0;
  virtual void EncodeInit() {}
  virtual void EncodeEnd() {}
};

// Packets of pixels: a header h >= 128 repeats the next pixel (h & 127) + 1 times, else h + 1
// pixels follow as they are.
class TTargaRLEDecoder : public TDecoder {
 public:
  explicit TTargaRLEDecoder(int colorDepth);  // 8, 15, 16, 24 or 32
  int ColorDepth() const { return colorDepth_; }
  int PixelBytes() const { return (colorDepth_ + 7) / 8; }
  void Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
              int64_t unpackedSize) override;
  int64_t Encode(const uint8_t* source, uint8_t* target, int64_t count) override;
  // Room the packed form of `count` pixels may need: at worst every pixel is a packet.
  int64_t MaxEncodedSize(int64_t count) const { return count * (PixelBytes() + 1); }

 private:
  int colorDepth_;
};

// The decoders below have no packed form to write: Encode raises EGraphicCompression.
class TRunLengthOnlyDecoder : public TDecoder {
 public:
  int64_t Encode(const uint8_t*, uint8_t*, int64_t) override;
};

class TSGIRLEDecoder : public TRunLengthOnlyDecoder {
 public:
  explicit TSGIRLEDecoder(int sampleSize);  // 8 or 16
  int SampleSize() const { return sampleSize_; }
  void Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
              int64_t unpackedSize) override;

 private:
  int sampleSize_;
};

#define KV_RLE_DECODER(Name)                                                  \
  class Name : public TRunLengthOnlyDecoder {                                 \
   public:                                                                    \
    void Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize, \
                int64_t unpackedSize) override;                               \
  };
KV_RLE_DECODER(TPackbitsRLEDecoder)
KV_RLE_DECODER(TPCXRLEDecoder)
KV_RLE_DECODER(TPSPRLEDecoder)
KV_RLE_DECODER(TRLADecoder)
#undef KV_RLE_DECODER

// One row of a CUT file per Decode: the row's 2-byte count (skipped), packets, and a closing 0
// byte, which is consumed also when the packets have already filled the row.
class TCUTRLEDecoder : public TRunLengthOnlyDecoder {
 public:
  void Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
              int64_t unpackedSize) override;
  // Whether the last Decode met the row's closing 0 byte (false: the input ran out first).
  bool RowEnded() const { return rowEnded_; }

 private:
  bool rowEnded_ = false;
};

}  // namespace kv::imaging
