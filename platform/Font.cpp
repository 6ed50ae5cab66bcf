// Point sizes of font descriptions.
#include "platform/Font.h"

#include "platform/Rounding.h"

namespace kv {

int TFont::Size() const {
  const int h = Height == 0 ? -11 : Height;
  return MulDiv(-h, 72, kPixelsPerInch);
}

void TFont::SetSize(int points) { Height = -MulDiv(points, kPixelsPerInch, 72); }

}  // namespace kv
