// Colour values as the windowing framework stores them.
//
// A TColor is the Windows 32-bit value: 0x00BBGGRR for a plain colour (red in the low byte),
// 0xFF0000nn for system colour nn (resolved through a fixed Windows-like palette, so that the
// look does not depend on the desktop theme), and clNone (0x1FFFFFFF) for "not drawn".
// Form resources and the controls keep these numbers unchanged; only painting turns them into
// a toolkit colour (platform/qt/Colors.h).
#pragma once

#include <cstdint>

namespace kv {

using TColor = std::uint32_t;

constexpr TColor RGB(int r, int g, int b) {
  return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
constexpr int GetRValue(TColor c) { return int(c & 0xFF); }
constexpr int GetGValue(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return int((c >> 16) & 0xFF); }

// System colour indexes (the low byte of a system colour value).
enum TSysColorIndex : int {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19,
  COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23,
  COLOR_INFOBK = 24,
  COLOR_HOTLIGHT = 26,
  COLOR_GRADIENTACTIVECAPTION = 27,
  COLOR_GRADIENTINACTIVECAPTION = 28,
  COLOR_MENUHILIGHT = 29,
  COLOR_MENUBAR = 30
};
constexpr int kSysColorCount = 31;
constexpr TColor kSysColorBase = 0xFF000000u;

// Plain colours.
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clLtGray = 0xC0C0C0, clDkGray = 0x808080, clMoneyGreen = 0xC0DCC0,
                 clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0;

// "Not drawn" and "the control's default".
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours.
constexpr TColor clScrollBar = kSysColorBase | COLOR_SCROLLBAR;
constexpr TColor clBackground = kSysColorBase | COLOR_BACKGROUND;
constexpr TColor clActiveCaption = kSysColorBase | COLOR_ACTIVECAPTION;
constexpr TColor clInactiveCaption = kSysColorBase | COLOR_INACTIVECAPTION;
constexpr TColor clMenu = kSysColorBase | COLOR_MENU;
constexpr TColor clWindow = kSysColorBase | COLOR_WINDOW;
constexpr TColor clWindowFrame = kSysColorBase | COLOR_WINDOWFRAME;
constexpr TColor clMenuText = kSysColorBase | COLOR_MENUTEXT;
constexpr TColor clWindowText = kSysColorBase | COLOR_WINDOWTEXT;
constexpr TColor clCaptionText = kSysColorBase | COLOR_CAPTIONTEXT;
constexpr TColor clActiveBorder = kSysColorBase | COLOR_ACTIVEBORDER;
constexpr TColor clInactiveBorder = kSysColorBase | COLOR_INACTIVEBORDER;
constexpr TColor clAppWorkSpace = kSysColorBase | COLOR_APPWORKSPACE;
constexpr TColor clHighlight = kSysColorBase | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = kSysColorBase | COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = kSysColorBase | COLOR_BTNFACE;
constexpr TColor clBtnShadow = kSysColorBase | COLOR_BTNSHADOW;
constexpr TColor clGrayText = kSysColorBase | COLOR_GRAYTEXT;
constexpr TColor clBtnText = kSysColorBase | COLOR_BTNTEXT;
constexpr TColor clInactiveCaptionText = kSysColorBase | COLOR_INACTIVECAPTIONTEXT;
constexpr TColor clBtnHighlight = kSysColorBase | COLOR_BTNHIGHLIGHT;
constexpr TColor cl3DDkShadow = kSysColorBase | COLOR_3DDKSHADOW;
constexpr TColor cl3DLight = kSysColorBase | COLOR_3DLIGHT;
constexpr TColor clInfoText = kSysColorBase | COLOR_INFOTEXT;
constexpr TColor clInfoBk = kSysColorBase | COLOR_INFOBK;
constexpr TColor clHotLight = kSysColorBase | COLOR_HOTLIGHT;
constexpr TColor clGradientActiveCaption = kSysColorBase | COLOR_GRADIENTACTIVECAPTION;
constexpr TColor clGradientInactiveCaption = kSysColorBase | COLOR_GRADIENTINACTIVECAPTION;
constexpr TColor clMenuHighlight = kSysColorBase | COLOR_MENUHILIGHT;
constexpr TColor clMenuBar = kSysColorBase | COLOR_MENUBAR;

// True for 0xFF0000nn values.
constexpr bool IsSysColor(TColor c) { return (c & 0xFF000000u) == kSysColorBase; }

// The fixed palette value (0x00BBGGRR) of system colour index nn; black for an unknown index.
TColor GetSysColor(int index);

// The plain 0x00BBGGRR value of any colour: system colours through the palette, plain colours
// with their top byte cleared. clNone and clDefault resolve to black, as the platform resolves
// them when asked for an RGB value; check for them before calling when they mean "not drawn".
TColor ColorToRGB(TColor c);

}  // namespace kv
