// The drawing surface of the plain cores and the controls: rectangles, lines and figures with
// the framework's pens and brushes, text runs in a font with measured advances, formatted text,
// stretches of text shaped whole, pixels, images and clipping, in integer pixels with the
// framework's colours. A core draws only through a surface and measures only through its fonts;
// the toolkit's adapter (platform/qt/QtDrawSurface.h) implements both. Surfaces keep no pen,
// brush or font between calls: every call names what it draws with.
//
// A surface implements a few primitives (fills, figures, images, text, clipping); the pixel
// rules of the framework's canvas (a line leaves out its end pixel, a styled pen's dash
// pattern, a wide pen, a rectangle's outline and inside, a frame's edges, the dotted focus
// frame, an image's transparent colour) are built on them once, here, for every surface.
//
// Text crosses as UTF-16, one unit per character (every character of code page 1256 lies in
// the basic plane). Everything runs on the thread that owns the surface.
#pragma once

#include <algorithm>
#include <cstddef>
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

enum class TTextDirection : std::uint8_t { LeftToRight, RightToLeft };

// A stretch of text shaped whole on one line (joined letters, marks over their letters, in
// reading order), as a font laid it out. Its coordinates put the line's top at 0.
class TShapedText {
 public:
  virtual ~TShapedText() = default;
  // The text as it was shaped (one unit per character).
  virtual std::u16string_view Text() const = 0;
  // The box of every glyph's ink; empty when nothing would show (format characters only).
  virtual TRectF Ink() const = 0;
  // The line's baseline.
  virtual double Baseline() const = 0;
  // Where the place before character Position stands across the line (Position from 0 to the
  // text's length, which is the place after the last character), for text of one reading
  // direction: consecutive places bound each character's share of the line, so that the
  // characters of a ligature share its advance and a place inside a cluster (before a mark)
  // stands at the cluster's end, with its letter.
  virtual double CursorX(int position) const = 0;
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
  // Text shaped whole on one line in one reading direction, for measuring and for DrawShaped
  // on a surface of this font's system. Without a toolkit behind the font, the characters
  // stand one after another at their advances (from the right end for right to left).
  virtual std::unique_ptr<TShapedText> Shape(std::u16string_view text,
                                             TTextDirection direction) const;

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

// Options of the framework's extended text output (the platform's numbering): fill the given
// rectangle with the background first, clip to it.
enum : unsigned { ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4 };

// Flags of the framework's formatted text output (the platform's numbering).
enum : unsigned {
  DT_TOP = 0x0,
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_EXPANDTABS = 0x40,
  DT_NOCLIP = 0x100,
  DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800,
  DT_END_ELLIPSIS = 0x8000,
  DT_RTLREADING = 0x20000
};

// The framework's pens and brushes, as values a drawing call names.
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TBrushStyle { bsSolid, bsClear };

// How the pixels a pen sets combine with the ones under them: copy, invert what is there
// (pmNot), or exclusive-or with it (drawing twice gives the pixels back), or its inverse.
enum TPenMode { pmCopy, pmNot, pmXor, pmNotXor };

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;

  // Sets pixels at all (a clear pen, or the colour clNone, draws nothing).
  bool Visible() const { return Style != psClear && Color != clNone; }
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;

  bool Visible() const { return Style != bsClear && Color != clNone; }
};

class TPixelBuffer;

// 32-bit pixels that someone else owns, as a surface draws them: rows of little-endian
// 0xAARRGGBB words (bytes B, G, R, A), the top row first, Stride bytes apart. Opaque pixels
// ignore their alpha byte; Straight ones carry their alpha beside their colour; Premultiplied
// ones have their colour already multiplied by it. The owner keeps the pixels while a call
// that was given the view runs.
struct TPixelView {
  enum TAlpha : std::uint8_t { Opaque, Straight, Premultiplied };
  const std::uint8_t* Bits = nullptr;
  int Width = 0;
  int Height = 0;
  std::size_t Stride = 0;
  TAlpha Alpha = Opaque;

  bool Empty() const { return Bits == nullptr || Width <= 0 || Height <= 0; }
  // A view of a buffer's pixels: pf32bit carries straight alpha, pfDevice and pfCustom are
  // opaque; the smaller layouts give an empty view.
  static TPixelView Of(const TPixelBuffer& pixels);
};

// One character drawn alone at its own place on a baseline.
struct TPlacedChar {
  int X = 0;
  char16_t Char = 0;
};

// Where a core or a control draws. Rectangles cover Left..Right-1 and Top..Bottom-1; a colour
// of clNone draws nothing; system colours are resolved by the surface. Pixels outside the clip
// never change.
class TDrawSurface {
 public:
  virtual ~TDrawSurface() = default;

  // ---- what a surface implements ----

  // The fonts this surface draws best with (any surface draws any TSurfaceFont, by its
  // description when it is another system's).
  virtual const TFontSystem& Fonts() const = 0;

  virtual void FillRect(const TRect& r, TColor color) = 0;
  // Each rectangle in turn, its pixels combined with the ones under it by mode (pmNot ignores
  // the colour).
  virtual void FillRects(std::span<const TRect> rects, TColor color, TPenMode mode) = 0;

  // The ellipse inscribed in r and the rectangle r with corners rounded by ellipses of
  // cornerWidth x cornerHeight: outlined one pixel wide in a visible pen's colour (its width,
  // style and mode are not used) and filled with a visible brush. With a pen the figure covers
  // r less its right column and bottom row; without one, the fill covers r.
  virtual void Ellipse(const TRect& r, const TPen& pen, const TBrush& brush) = 0;
  virtual void RoundRect(const TRect& r, int cornerWidth, int cornerHeight, const TPen& pen,
                         const TBrush& brush) = 0;

  // Text on one line whose cell (its advance wide, the font's height high) has its top left at
  // topLeft, with runs of either direction ordered for the given reading direction, turned
  // about topLeft by angle tenths of a degree counter-clockwise. A background other than
  // clNone fills the cell first (turned with it).
  virtual void DrawTextCell(const TSurfaceFont& font, TColor color, TColor background,
                            TPoint topLeft, std::u16string_view text, TTextDirection direction,
                            int angle) = 0;
  // Text formatted in r by the DT_ flags: lines (split at line feeds, or broken at words with
  // DT_WORDBREAK) aligned in r, tabs expanded, '&' marking an underlined access key unless
  // DT_NOPREFIX ("&&" shows one), clipped to r unless DT_NOCLIP, in the reading order of
  // DT_RTLREADING. The background is never filled. With DT_CALCRECT nothing is drawn and
  // r.Right and r.Bottom are set to the text's extent. Returns the text's height.
  virtual int DrawFormattedText(const TSurfaceFont& font, TColor color, TRect& r, unsigned flags,
                                std::u16string_view text) = 0;
  // Characters drawn one by one, each at its own x on the baseline (a fixed cell apiece).
  virtual void DrawChars(const TSurfaceFont& font, TColor color, int baseline,
                         std::span<const TPlacedChar> chars) = 0;
  // Draws text that a font of this surface's system shaped (TSurfaceFont::Shape), scaled by
  // (sx, sy) and then moved by (tx, ty).
  virtual void DrawShaped(const TShapedText& shaped, TColor color, double tx, double ty, double sx,
                          double sy) = 0;

  // The pixels of source (a rectangle of the image; what lies outside the image is left out)
  // stretched over dest, each pixel of dest taking the nearest one of source, blended by their
  // alpha. An empty view, source or dest draws nothing.
  virtual void DrawImage(const TRect& dest, const TPixelView& image, const TRect& source) = 0;

  // Narrows the clip to its intersection with the union of the rectangles until the matching
  // PopClip.
  virtual void PushClipRects(std::span<const TRect> rects) = 0;
  virtual void PopClip() = 0;

  // ---- the canvas's rules, the same on every surface ----

  // The one-pixel border just inside r.
  void FrameRect(const TRect& r, TColor color);
  // A solid one-pixel line from `from` towards `to`, `from` included and `to` left out.
  void Line(TPoint from, TPoint to, TColor color);
  // Lines from each point to the next, each leaving out its end pixel; a styled pen's dash
  // pattern runs on from one line to the next. A pen wider than one pixel sets a square of its
  // width centred on each pixel of the line (straight solid lines as one band).
  void Polyline(std::span<const TPoint> points, const TPen& pen);
  // The rectangle (corners in any order) outlined in the pen and filled inside with the brush.
  // A one-pixel pen outlines r less its right column and bottom row (its dash pattern running
  // on round the four sides); a wider pen straddles that outline (psInsideFrame keeps it
  // inside r) and is always solid. Without a visible pen the brush fills r less its right
  // column and bottom row.
  void Rectangle(TRect r, const TPen& pen, const TBrush& brush);
  // The dotted focus frame along the edges of r: every other pixel, phased by its position on
  // the surface so that adjoining frames line up, inverted by exclusive-or with white (drawing
  // it twice removes it).
  void FocusRect(const TRect& r);

  // A run of text laid out left to right from x, on the baseline.
  void DrawText(const TSurfaceFont& font, TColor color, int x, int baseline,
                std::u16string_view text);

  // The pixels of source in a buffer (pf32bit with their alpha, pfDevice and pfCustom opaque;
  // smaller layouts draw nothing) with its top left at (x, y).
  void DrawPixels(int x, int y, const TPixelBuffer& image, const TRect& source);
  // The pixels of source with its top left at topLeft, leaving the surface as it is wherever
  // the image has the transparent colour (compared as stored, alpha aside).
  void DrawTransparent(TPoint topLeft, const TPixelView& image, const TRect& source,
                       TColor transparent);

  // Narrows the clip to its intersection with r until the matching PopClip.
  void PushClip(const TRect& r) { PushClipRects(std::span<const TRect>(&r, 1)); }
};

// Holds a narrowed clip for one scope.
class TClipScope {
 public:
  TClipScope(TDrawSurface& surface, const TRect& r) : surface_(surface) { surface_.PushClip(r); }
  TClipScope(TDrawSurface& surface, std::span<const TRect> rects) : surface_(surface) {
    surface_.PushClipRects(rects);
  }
  ~TClipScope() { surface_.PopClip(); }
  TClipScope(const TClipScope&) = delete;
  TClipScope& operator=(const TClipScope&) = delete;

 private:
  TDrawSurface& surface_;
};

}  // namespace kv
