// The further raster readers: Targa (which also writes), PCX, SGI, Autodesk, Photo-CD, the
// portable maps, Dr. Halo CUT, Alias/Wavefront RLA, Photoshop and the paint program's layered
// files. Each checks every header field, count and offset before use; a damaged file raises the
// invalid-format, stream-read or palette message naming its format, and the bitmap keeps the rows
// converted before the failure.
#pragma once

#include <string>

#include "imaging/formats/ImageLib.h"

namespace kv::imaging {

#define KV_RASTER_READER(Name)                                        \
  std::string ClassName() const override { return #Name; }            \
  bool CanLoad(TStream& stream) override;                             \
  using TImageLibGraphic::CanLoad;                                    \
  bool ReadImageProperties(TStream& stream, uint32_t index) override; \
  void LoadFromStream(TStream& stream) override;

class TTargaGraphic : public TImageLibGraphic {
 public:
  static constexpr const char* kFormatName = "Targa";
  KV_RASTER_READER(TTargaGraphic)
  // A run-length encoded Targa file: 8-bit indexed with its colour map for pf8bit bitmaps,
  // 32 bits with alpha for pf32bit ones, else 24 bits.
  void SaveToStream(TStream& stream) const override;
};

class TPCXGraphic : public TImageLibGraphic {
 public:
  static constexpr const char* kFormatName = "PCX";
  KV_RASTER_READER(TPCXGraphic)
};

class TSGIGraphic : public TImageLibGraphic {
 public:
  static constexpr const char* kFormatName = "sgi, bw or rgb(a)";
  KV_RASTER_READER(TSGIGraphic)
};

class TAutodeskGraphic : public TImageLibGraphic {
 public:
  static constexpr const char* kFormatName = "Autodesk";
  KV_RASTER_READER(TAutodeskGraphic)
};

// Base images of resolution index 0 to 2 are read; the higher ones (Huffman coded) are refused.
// LoadFromStream reads index 2 (768 x 512).
class TPCDGraphic : public TImageLibGraphic {
 public:
  static constexpr const char* kFormatName = "PCD";
  KV_RASTER_READER(TPCDGraphic)
};

class TPPMGraphic : public TImageLibGraphic {
 public:
  static constexpr const char* kFormatName = "PBM, PGM or PPM";
  KV_RASTER_READER(TPPMGraphic)
};

// The palette comes from the file of the same name with the extension ".pal" when the picture is
// loaded from a file; otherwise, or without that file, the indexes show as greys.
class TCUTGraphic : public TImageLibGraphic {
 public:
  static constexpr const char* kFormatName = "CUT";
  KV_RASTER_READER(TCUTGraphic)
  void LoadFromFile(const std::string& fileName) override;

 private:
  HPALETTE filePalette_;
};

class TRLAGraphic : public TImageLibGraphic {
 public:
  static constexpr const char* kFormatName = "RLA";
  KV_RASTER_READER(TRLAGraphic)
};

class TPSDGraphic : public TImageLibGraphic {
 public:
  static constexpr const char* kFormatName = "PSD";
  KV_RASTER_READER(TPSDGraphic)
};

// The paint program's layered files (major versions 3 and up): the visible raster layers are
// laid over one another by their transparency masks and opacity (every blend mode counts as
// normal). A palette or grey image of one whole, opaque, unmasked layer keeps its indexes in an
// indexed bitmap of its depth; any other comes out as 24 bits, or 32 when some pixel is not opaque.
class TPSPGraphic : public TImageLibGraphic {
 public:
  static constexpr const char* kFormatName = "PSP";
  KV_RASTER_READER(TPSPGraphic)
};

#undef KV_RASTER_READER

}  // namespace kv::imaging
