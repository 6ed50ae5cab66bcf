// Fonts as the system describes them (a Windows face name, a height, style bits, a colour) and
// the one place where Windows face names become installed font families.
//
// The system's forms and controls name fonts such as "Tahoma", "MS Sans Serif" or "Courier New".
// None of them is installed here; each is mapped explicitly to metric-compatible or close
// families, with an Arabic family behind it so that Arabic text is shaped with a proper face.
#pragma once

#include <QFont>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/qt/Colors.h"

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

// The installed families that stand for a Windows face name, first choice first; the
// list always ends with families that cover Arabic. Unknown names that are installed are used
// as they are; other unknown names fall back to the sans-serif mapping.
QStringList MapFontFamilies(std::string_view windowsName);

// The QFont of a description: mapped families, pixel size from Height, style bits. Colour and
// orientation are the painter's business and are not part of the QFont.
QFont ToQFont(const TFont& font);

}  // namespace kv
