// The band gradient, the 3-D frame and the skin routines the controls draw with.
#pragma once

#include <QImage>

#include "platform/qt/Canvas.h"
#include "platform/qt/Colors.h"

namespace kv::widgets {

// Fills r with Steps bands from FromColor to ToColor (left to right when Horizontal, top to
// bottom otherwise). Each band is a canvas rectangle in pen and brush of its colour, one
// pixel longer than the band width so that neighbours overlap; Steps of 0 count as 1.
void DrawGradient(TCanvas& canvas, TColor fromColor, TColor toColor, bool horizontal,
                  const TRect& r, int steps);

// A one-pixel frame just inside R: top and left in TopLeft, bottom and right in BottomRight
// (the pen keeps the last). R then shrinks by one on every side; an empty R draws nothing.
void Frame3D(TCanvas& canvas, TRect& r, TColor topLeft, TColor bottomRight);

// Skins: the transparent colour of a skin is its bottom-left pixel.
TColor SkinTransparentColor(const QImage& skin);

// Copies source rectangle src of the skin to dest (stretched when the sizes differ), leaving the
// destination where the skin has its transparent colour.
void TransparentStretch(TCanvas& canvas, const TRect& dest, const QImage& skin, const TRect& src);

// Three-slice draws: the skin's two halves at the ends and a two-pixel middle strip stretched to
// fill Length (horizontal: along x from X; vertical: along y from Y).
void DrawHorizontalThreeSlice(TCanvas& canvas, const QImage& skin, int x, int length, int y);
void DrawVerticalThreeSlice(TCanvas& canvas, const QImage& skin, int x, int length, int y);

}  // namespace kv::widgets
