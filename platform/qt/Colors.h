// The one conversion of the framework's colour values (platform/Colors.h) to Qt.
#pragma once

#include <QColor>

#include "platform/Colors.h"

namespace kv {

// The one conversion to Qt: an opaque QColor of ColorToRGB(c); clNone becomes transparent.
QColor ToQColor(TColor c);

// The plain colour value of a QColor (alpha dropped).
TColor FromQColor(const QColor& c);

}  // namespace kv
