// A font system with no toolkit behind it: every description gives a monospaced font whose
// measures follow from its pixel size alone. The plain cores measure with it where there is no
// window (a model driven by tests, fuzz targets, benchmarks of the model); any surface draws
// its fonts by their descriptions.
#pragma once

#include <memory>

#include "platform/DrawSurface.h"

namespace kv {

// Every character advances 0.6 em; a line is 1.15 em high with its baseline 0.85 em down. The
// em is the pixel size of the description (Height < 0), or the cell height shrunk by a line's
// height over its em (Height > 0), or 11 pixels (Height 0).
class TMonospaceFonts : public TFontSystem {
 public:
  std::unique_ptr<TSurfaceFont> MakeFont(const TFont& description) const override;
  // The one shared instance (it holds no state).
  static const TMonospaceFonts& Instance();
};

}  // namespace kv
