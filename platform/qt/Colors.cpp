// Colour values to and from QColor.
#include "platform/qt/Colors.h"

namespace kv {

QColor ToQColor(TColor c) {
  if (c == clNone) return QColor(Qt::transparent);
  const TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

}  // namespace kv
