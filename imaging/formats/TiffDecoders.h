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

// Fax rows of 1-bit samples, each row (width + 7) / 8 bytes; the first bit of each byte is the
// highest. Runs of white become 0 bits and runs of black 1 bits, whatever the picture's
// photometric value: fax data codes its runs so, and the photometric value only says what a 0
// bit shows (a min-is-black fax picture shows its white runs black, as libtiff reads it).
class TCCITTDecoder : public TRunLengthOnlyDecoder {
 public:
  enum TKind : uint8_t {
    fkGroup3,  // rows after end-of-line codes; 2-D when the group 3 options say so
    fkRLE,     // modified Huffman rows, each starting on a byte
    fkRLEW,    // the same, each row starting on a 16-bit word
  };
  // The bits of the file's group 3 options.
  enum TGroup3Option : uint32_t {
    kGroup3TwoDimensional = 1,
    kGroup3Uncompressed = 2,  // uncompressed mode (not read: its rows fail as damaged ones)
    kGroup3FillBits = 4,      // end-of-line codes padded to a byte (read as any end of line)
  };
  // options: the file's group 3 options (TGroup3Option bits).
  TCCITTDecoder(TKind kind, uint32_t options, uint32_t width);
  void Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
              int64_t unpackedSize) override;

 private:
  TKind kind_;
  uint32_t options_;
  uint32_t width_;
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
