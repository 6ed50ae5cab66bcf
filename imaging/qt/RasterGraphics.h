// The picture classes of the further raster formats: bitmaps that their readers decode into
// (TargaReader.h and the others beside it, which say what each reads and refuses). Targa
// pictures also write themselves.
#pragma once

#include <string>

#include "imaging/formats/AutodeskReader.h"
#include "imaging/formats/CutReader.h"
#include "imaging/formats/PcdReader.h"
#include "imaging/formats/PcxReader.h"
#include "imaging/formats/PpmReader.h"
#include "imaging/formats/PsdReader.h"
#include "imaging/formats/PspReader.h"
#include "imaging/formats/RlaReader.h"
#include "imaging/formats/SgiReader.h"
#include "imaging/formats/TargaReader.h"
#include "imaging/qt/ImageLib.h"

namespace kv::imaging {

class TTargaGraphic : public TImageLibGraphic {
 public:
  TTargaGraphic();
  std::string ClassName() const override { return "TTargaGraphic"; }
  // A run-length encoded Targa file: 8-bit indexed with its colour map for pf8bit bitmaps,
  // 32 bits with alpha for pf32bit ones, else 24 bits.
  void SaveToStream(TStream& stream) const override;
};

class TPCXGraphic : public TImageLibGraphic {
 public:
  TPCXGraphic();
  std::string ClassName() const override { return "TPCXGraphic"; }
};

class TSGIGraphic : public TImageLibGraphic {
 public:
  TSGIGraphic();
  std::string ClassName() const override { return "TSGIGraphic"; }
};

class TAutodeskGraphic : public TImageLibGraphic {
 public:
  TAutodeskGraphic();
  std::string ClassName() const override { return "TAutodeskGraphic"; }
};

class TPCDGraphic : public TImageLibGraphic {
 public:
  TPCDGraphic();
  std::string ClassName() const override { return "TPCDGraphic"; }
};

class TPPMGraphic : public TImageLibGraphic {
 public:
  TPPMGraphic();
  std::string ClassName() const override { return "TPPMGraphic"; }
};

class TCUTGraphic : public TImageLibGraphic {
 public:
  TCUTGraphic();
  std::string ClassName() const override { return "TCUTGraphic"; }
};

class TRLAGraphic : public TImageLibGraphic {
 public:
  TRLAGraphic();
  std::string ClassName() const override { return "TRLAGraphic"; }
};

class TPSDGraphic : public TImageLibGraphic {
 public:
  TPSDGraphic();
  std::string ClassName() const override { return "TPSDGraphic"; }
};

class TPSPGraphic : public TImageLibGraphic {
 public:
  TPSPGraphic();
  std::string ClassName() const override { return "TPSPGraphic"; }
};

}  // namespace kv::imaging
