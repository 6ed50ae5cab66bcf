// Fonts as the system describes them: a Windows face name, a height, style bits, a colour.
// Turning a description into an installed font is the toolkit adapter's business
// (platform/qt/FontMap.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Colors.h"

namespace kv {

// Style bits of a font (a set over bold, italic, underline, strike-out).
using TFontStyles = std::uint8_t;
constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

// The screen resolution the system's point sizes assume.
constexpr int kPixelsPerInch = 96;

// Character sets a font description may carry (only informative here: Qt picks glyphs by
// script, whatever the set).
constexpr int DEFAULT_CHARSET = 1, ARABIC_CHARSET = 178;

// A font as the framework describes it. Height < 0 is the character height in pixels
// (em size, the usual form), Height > 0 the cell height including internal leading; 0 means
// the default size (8 points). Orientation is the escapement in tenths of a degree,
// counter-clockwise, used for text on turned tabs.
struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;
  TFontStyles Style = 0;
  TColor Color = clWindowText;
  int Charset = DEFAULT_CHARSET;
  int Orientation = 0;

  // Size in points, derived from Height as the framework does at 96 pixels per inch.
  int Size() const;
  void SetSize(int points);

  bool operator==(const TFont&) const = default;
};

}  // namespace kv
