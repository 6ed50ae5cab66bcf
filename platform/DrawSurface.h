// The drawing surface of the plain cores: rectangles, lines, text runs in a font with measured
// advances, stretches of text shaped whole, pixels and clipping, in integer pixels with the
// framework's colours. A core draws only through a surface and measures only through its fonts;
// the toolkit's adapter (platform/qt/QtDrawSurface.h) implements both. Surfaces keep no pen,
// brush or font between calls: every call names what it draws with.
//
// Text crosses as UTF-16, one unit per character (every character of code page 1256 lies in
// the basic plane). Everything runs on the thread that owns the surface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/Colors.h"
#include "platform/Font.h"
#include "platform/Geometry.h"

namespace kv {

// A rectangle in fractional pixels (the ink of shaped glyphs); Right and Bottom are its far
// edges. Empty when it has no area.
struct TRectF {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;

  double Width() const { return Right - Left; }
  double Height() const { return Bottom - Top; }
  bool IsEmpty() const { return !(Right > Left && Bottom > Top); }
  // The smallest rectangle holding both (an empty one adds nothing).
  TRectF United(const TRectF& other) const {
    if (other.IsEmpty()) return *this;
    if (IsEmpty()) return other;
    return {std::min(Left, other.Left), std::min(Top, other.Top), std::max(Right, other.Right),
            std::max(Bottom, other.Bottom)};
  }
  bool operator==(const TRectF&) const = default;
};

// The vertical measures of a font, in pixels. A line of text is Height high with its baseline
// Ascent below its top; the underline stands UnderlinePos below the baseline, the strike-out
// line StrikeOutPos above it, both LineWidth thick.
struct TFontMetrics {
  int Ascent = 0;
  int Descent = 0;
  int Height = 0;
  int UnderlinePos = 0;
  int StrikeOutPos = 0;
  int LineWidth = 1;
};

// A font as a font system made it for one description (face, height, style bits; the colour
// is not part of it: every drawing call names its colour). Immutable once made.
class TSurfaceFont {
 public:
  explicit TSurfaceFont(const TFont& description) : description_(description) {}
  virtual ~TSurfaceFont() = default;
  TSurfaceFont(const TSurfaceFont&) = delete;
  TSurfaceFont& operator=(const TSurfaceFont&) = delete;

  const TFont& Description() const { return description_; }
  virtual TFontMetrics Metrics() const = 0;
  // The advance of one character, and the width of a run laid out left to right.
  virtual int Advance(char16_t c) const = 0;
  virtual int TextWidth(std::u16string_view text) const = 0;
  // Every character advances by the same amount.
  virtual bool FixedPitch() const = 0;

 private:
  TFont description_;
};

// Makes fonts from descriptions: the measuring side of a toolkit. Stateless for its users;
// the fonts it makes may outlive it only if the implementation says so.
class TFontSystem {
 public:
  virtual ~TFontSystem() = default;
  virtual std::unique_ptr<TSurfaceFont> MakeFont(const TFont& description) const = 0;
};

enum class TTextDirection : std::uint8_t { LeftToRight, RightToLeft };

// Options of the framework's extended text output (the platform's numbering): fill the given
// rectangle with the background first, clip to it.
enum : unsigned { ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4 };

// A stretch of text shaped whole on one line (joined letters, marks over their letters, in
// reading order), as a surface laid it out. Its coordinates put the line's top at 0.
class TShapedText {
 public:
  virtual ~TShapedText() = default;
  // The box of every glyph's ink; empty when nothing would show (format characters only).
  virtual TRectF Ink() const = 0;
  // The advance width of the laid-out line, where the line starts, and its baseline.
  virtual double NaturalWidth() const = 0;
  virtual double LineLeft() const = 0;
  virtual double Baseline() const = 0;
};

class TPixelBuffer;

// One character drawn alone at its own place on a baseline.
struct TPlacedChar {
  int X = 0;
  char16_t Char = 0;
};

// Where a core draws. Rectangles cover Left..Right-1 and Top..Bottom-1; a colour of clNone
// draws nothing; system colours are resolved by the surface. Pixels outside the clip never
// change.
class TDrawSurface {
 public:
  virtual ~TDrawSurface() = default;

  // The fonts this surface draws best with (any surface draws any TSurfaceFont, by its
  // description when it is another system's).
  virtual const TFontSystem& Fonts() const = 0;

  virtual void FillRect(const TRect& r, TColor color) = 0;
  // The one-pixel border just inside r.
  virtual void FrameRect(const TRect& r, TColor color) = 0;
  // A solid one-pixel line from `from` towards `to`, `from` included and `to` left out.
  virtual void Line(TPoint from, TPoint to, TColor color) = 0;

  // A run of text laid out left to right from x, on the baseline.
  virtual void DrawText(const TSurfaceFont& font, TColor color, int x, int baseline,
                        std::u16string_view text) = 0;
  // Characters drawn one by one, each at its own x on the baseline (a fixed cell apiece).
  virtual void DrawChars(const TSurfaceFont& font, TColor color, int baseline,
                         std::span<const TPlacedChar> chars) = 0;
  // Shapes text whole in the direction given, for DrawShaped on this surface.
  virtual std::unique_ptr<TShapedText> ShapeText(const TSurfaceFont& font, std::u16string_view text,
                                                 TTextDirection direction) = 0;
  // Draws text this surface shaped, scaled by (sx, sy) and then moved by (tx, ty).
  virtual void DrawShaped(const TShapedText& shaped, TColor color, double tx, double ty, double sx,
                          double sy) = 0;

  // The pixels of source (a rectangle of a 32-bit buffer; what lies outside the buffer is left
  // out) with its top left at (x, y), blended by their alpha. Smaller layouts draw nothing.
  virtual void DrawPixels(int x, int y, const TPixelBuffer& image, const TRect& source) = 0;

  // Narrows the clip to its intersection with r until the matching PopClip.
  virtual void PushClip(const TRect& r) = 0;
  virtual void PopClip() = 0;
};

// Holds a narrowed clip for one scope.
class TClipScope {
 public:
  TClipScope(TDrawSurface& surface, const TRect& r) : surface_(surface) { surface_.PushClip(r); }
  ~TClipScope() { surface_.PopClip(); }
  TClipScope(const TClipScope&) = delete;
  TClipScope& operator=(const TClipScope&) = delete;

 private:
  TDrawSurface& surface_;
};

}  // namespace kv
