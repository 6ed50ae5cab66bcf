// The band gradient, the 3-D frame and the transparent skin blits of the controls' painters.
#include "widgets/GradientDraw.h"

#include <cmath>

#include "platform/Rounding.h"

namespace kv::widgets {

void Frame3D(TCanvas& canvas, TRect& r, TColor topLeft, TColor bottomRight) {
  if (r.IsEmpty()) return;
  canvas.Pen.Color = topLeft;
  // The pen starts at the bottom-left and goes up the left side, then along the top, all in the
  // top-left colour.
  canvas.MoveTo(r.Left, r.Bottom - 1);
  canvas.LineTo(r.Left, r.Top);
  canvas.LineTo(r.Right - 1, r.Top);
  // The pen colour changes mid-path; the right side and bottom are drawn in the bottom-right
  // colour.
  canvas.Pen.Color = bottomRight;
  canvas.LineTo(r.Right - 1, r.Bottom - 1);
  // The bottom line runs to Left - 1, one column past the left side.
  canvas.LineTo(r.Left - 1, r.Bottom - 1);
  // Shrinks by one on each side, so a second call draws just inside the first frame.
  r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
}

void DrawGradient(TCanvas& canvas, TColor fromColor, TColor toColor, bool horizontal,
                  const TRect& r, int steps) {
  // Zero steps become one band of the start colour over the whole rectangle.
  if (steps == 0) steps = 1;
  // Negative step counts draw nothing.
  if (steps < 0) return;
  const TColor from = ColorToRGB(fromColor), to = ColorToRGB(toColor);
  const int fr = GetRValue(from), fg = GetGValue(from), fb = GetBValue(from);
  // Per-band channel change: from 0 to 255 in 4 steps the red values are 0, 63.75, 127.5 and
  // 191.25 before rounding, so the last band stops one step short of the end colour.
  const double dr = double(GetRValue(to) - fr) / steps;
  const double dg = double(GetGValue(to) - fg) / steps;
  const double db = double(GetBValue(to) - fb) / steps;
  // Fractional band length: a width of 100 in 3 steps gives bands 33.33 pixels apart.
  const double bandLength = double(horizontal ? r.Right - r.Left : r.Bottom - r.Top) / steps;
  const int w = RoundEven(bandLength);
  for (int i = 0; i < steps; ++i) {
    const TColor c = RGB(fr + RoundEven(i * dr), fg + RoundEven(i * dg), fb + RoundEven(i * db));
    canvas.Pen.Color = c;
    canvas.Brush.Color = c;
    // Each band's offset is rounded from i times the exact length, so rounding errors do not add
    // up across bands.
    const int o = RoundEven(i * bandLength);
    if (horizontal)
      canvas.Rectangle(r.Left + o, r.Top, r.Left + o + w + 1, r.Bottom);
    else
      canvas.Rectangle(r.Left, r.Top + o, r.Right, r.Top + o + w + 1);
  }
}

TColor SkinTransparentColor(const QImage& skin) {
  // A null skin has no pixel to read, so there is no transparent colour.
  if (skin.isNull()) return clNone;
  return FromQColor(skin.pixelColor(0, skin.height() - 1));
}

void TransparentStretch(TCanvas& canvas, const TRect& dest, const QImage& skin, const TRect& src) {
  if (skin.isNull() || dest.IsEmpty() || src.IsEmpty()) return;
  // The transparent colour is read from the whole skin, not from the copied part, so every slice
  // of one skin uses the same key.
  QImage part = skin.copy(ToQRect(src));
  if (part.width() != dest.Width() || part.height() != dest.Height())
    part = part.scaled(dest.Width(), dest.Height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  canvas.Draw(dest.Left, dest.Top, part, SkinTransparentColor(skin));
}

void DrawHorizontalThreeSlice(TCanvas& canvas, const QImage& skin, int x, int length, int y) {
  if (skin.isNull()) return;
  // Example with a skin 20 wide and a length of 100: the left end covers x to x+10 from source
  // columns 0 to 10, the middle x+10 to x+90 from columns 9 to 11, the right end x+90 to x+100
  // from columns 10 to 20.
  const int w = skin.width(), h = skin.height(), half = w / 2;
  TransparentStretch(canvas, Rect(x, y, x + half, y + h), skin, Rect(0, 0, half, h));
  TransparentStretch(canvas, Rect(x + half, y, x + half + length - w, y + h), skin,
                     Rect(half - 1, 0, half + 1, h));
  TransparentStretch(canvas, Rect(x + half + length - w, y, x + half + length - w + half, y + h),
                     skin, Rect(half, 0, half + half, h));
}

void DrawVerticalThreeSlice(TCanvas& canvas, const QImage& skin, int x, int length, int y) {
  if (skin.isNull()) return;
  // Same three parts as the horizontal form, along y: the top and bottom halves of the skin at the
  // ends and a two-row middle strip stretched between them.
  const int w = skin.width(), h = skin.height(), half = h / 2;
  TransparentStretch(canvas, Rect(x, y, x + w, y + half), skin, Rect(0, 0, w, half));
  TransparentStretch(canvas, Rect(x, y + half, x + w, y + half + length - h), skin,
                     Rect(0, half - 1, w, half + 1));
  TransparentStretch(canvas, Rect(x, y + half + length - h, x + w, y + half + length - h + half),
                     skin, Rect(0, half, w, half + half));
}

}  // namespace kv::widgets
