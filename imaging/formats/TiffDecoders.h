// The decompressors of TIFF strips beyond run-length: fax (modified Huffman rows, group 3 in one
// and two dimensions), LZ77 over libdeflate and zlib's inflate, JPEG over libjpeg and ThunderScan.
// Each writes at most the bytes asked for and reads at most the bytes given; what the data leaves
// unwritten stays as the caller set it (LZ77 sets it to 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/WholeInflater.h"
#include "imaging/formats/Decoders.h"

namespace kv::imaging {

// Fax rows of 1-bit samples, each row (width + 7) / 8 bytes. Runs of white become bits of
// value `whiteBit` (0 for min-is-white images); the first bit of each byte is the highest.
class TCCITTDecoder : public TRunLengthOnlyDecoder {
 public:
  enum TKind : uint8_t {
    fkGroup3,  // rows after end-of-line codes; 2-D when the group 3 options say so
    fkRLE,     // modified Huffman rows, each starting on a byte
    fkRLEW,    // the same, each row starting on a 16-bit word
  };
  // options: the group 3 options of the file (bit 0 two-dimensional, bit 1 uncompressed mode,
  // bit 2 end-of-line codes padded to a byte).
  TCCITTDecoder(TKind kind, uint32_t options, uint32_t width, bool whiteBit);
  void Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
              int64_t unpackedSize) override;

 private:
  TKind kind_;
  uint32_t options_;
  uint32_t width_;
  bool whiteBit_;
  std::vector<uint32_t> reference_, coding_;  // changing elements of the last and this row
};

// zlib data: inflated until the output or the input ends; the bytes of the output that the data
// leaves unwritten read 0. A whole sound stream is inflated in one call (libdeflate); anything
// else goes through zlib's inflate, so that the good part of data cut short is kept. Damaged
// data raises EGraphicCompression with zlib's message.
class TLZ77Decoder : public TRunLengthOnlyDecoder {
 public:
  void Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
              int64_t unpackedSize) override;

 private:
  std::unique_ptr<TWholeInflater> whole_;  // made on first use
};

// One JPEG stream per strip, decoded with the tables of the file's JPEG tables field read
// first. Colour images come out as red, green, blue (YCbCr data converted by libjpeg), grey
// images as one sample. Errors raise EGraphicCompression with libjpeg's message.
class TTIFFJPEGDecoder : public TRunLengthOnlyDecoder {
 public:
  explicit TTIFFJPEGDecoder(std::string tables, bool convertYCbCr)
      : tables_(std::move(tables)), convertYCbCr_(convertYCbCr) {}
  void Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
              int64_t unpackedSize) override;
  // Samples per pixel of the rows written by the last Decode.
  int OutputComponents() const { return components_; }

 private:
  std::string tables_;
  bool convertYCbCr_;
  int components_ = 0;
};

// 4-bit grey rows of `width` pixels, two pixels a byte, the first in the high half.
class TThunderDecoder : public TRunLengthOnlyDecoder {
 public:
  explicit TThunderDecoder(uint32_t width) : width_(width) {}
  void Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
              int64_t unpackedSize) override;

 private:
  uint32_t width_;
};

}  // namespace kv::imaging
