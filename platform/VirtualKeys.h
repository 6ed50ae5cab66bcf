// Virtual-key codes and shift states in the Windows numbering, which the editor's key tables,
// stored key bindings and form resources all use. The translation from Qt key events into these
// codes lives in the Qt layer; everything below it speaks only these numbers.
#pragma once

#include <cstdint>

namespace kv {

using TVirtualKey = std::uint16_t;

// The button a mouse event is about, for every control's mouse handlers.
enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

// Mouse buttons and control keys.
inline constexpr TVirtualKey VK_LBUTTON = 0x01;
inline constexpr TVirtualKey VK_RBUTTON = 0x02;
inline constexpr TVirtualKey VK_CANCEL = 0x03;
inline constexpr TVirtualKey VK_MBUTTON = 0x04;
inline constexpr TVirtualKey VK_BACK = 0x08;
inline constexpr TVirtualKey VK_TAB = 0x09;
inline constexpr TVirtualKey VK_CLEAR = 0x0C;
inline constexpr TVirtualKey VK_RETURN = 0x0D;
inline constexpr TVirtualKey VK_SHIFT = 0x10;
inline constexpr TVirtualKey VK_CONTROL = 0x11;
inline constexpr TVirtualKey VK_MENU = 0x12;  // Alt
inline constexpr TVirtualKey VK_PAUSE = 0x13;
inline constexpr TVirtualKey VK_CAPITAL = 0x14;
inline constexpr TVirtualKey VK_ESCAPE = 0x1B;
inline constexpr TVirtualKey VK_SPACE = 0x20;

// Navigation and editing keys.
inline constexpr TVirtualKey VK_PRIOR = 0x21;  // Page Up
inline constexpr TVirtualKey VK_NEXT = 0x22;   // Page Down
inline constexpr TVirtualKey VK_END = 0x23;
inline constexpr TVirtualKey VK_HOME = 0x24;
inline constexpr TVirtualKey VK_LEFT = 0x25;
inline constexpr TVirtualKey VK_UP = 0x26;
inline constexpr TVirtualKey VK_RIGHT = 0x27;
inline constexpr TVirtualKey VK_DOWN = 0x28;
inline constexpr TVirtualKey VK_SELECT = 0x29;
inline constexpr TVirtualKey VK_PRINT = 0x2A;
inline constexpr TVirtualKey VK_EXECUTE = 0x2B;
inline constexpr TVirtualKey VK_SNAPSHOT = 0x2C;
inline constexpr TVirtualKey VK_INSERT = 0x2D;
inline constexpr TVirtualKey VK_DELETE = 0x2E;
inline constexpr TVirtualKey VK_HELP = 0x2F;

// Digits and letters carry their ASCII codes ('0'..'9' = 0x30..0x39, 'A'..'Z' = 0x41..0x5A).
inline constexpr TVirtualKey VK_0 = 0x30;
inline constexpr TVirtualKey VK_9 = 0x39;
inline constexpr TVirtualKey VK_A = 0x41;
inline constexpr TVirtualKey VK_Z = 0x5A;
constexpr TVirtualKey VkDigit(int d) { return TVirtualKey(VK_0 + d); }
constexpr TVirtualKey VkLetter(char upper) { return TVirtualKey(upper); }

inline constexpr TVirtualKey VK_LWIN = 0x5B;
inline constexpr TVirtualKey VK_RWIN = 0x5C;
inline constexpr TVirtualKey VK_APPS = 0x5D;

// Keypad.
inline constexpr TVirtualKey VK_NUMPAD0 = 0x60;
inline constexpr TVirtualKey VK_NUMPAD9 = 0x69;
inline constexpr TVirtualKey VK_MULTIPLY = 0x6A;
inline constexpr TVirtualKey VK_ADD = 0x6B;
inline constexpr TVirtualKey VK_SEPARATOR = 0x6C;
inline constexpr TVirtualKey VK_SUBTRACT = 0x6D;
inline constexpr TVirtualKey VK_DECIMAL = 0x6E;
inline constexpr TVirtualKey VK_DIVIDE = 0x6F;

// Function keys F1..F24 are consecutive.
inline constexpr TVirtualKey VK_F1 = 0x70;
inline constexpr TVirtualKey VK_F2 = 0x71;
inline constexpr TVirtualKey VK_F3 = 0x72;
inline constexpr TVirtualKey VK_F4 = 0x73;
inline constexpr TVirtualKey VK_F5 = 0x74;
inline constexpr TVirtualKey VK_F6 = 0x75;
inline constexpr TVirtualKey VK_F7 = 0x76;
inline constexpr TVirtualKey VK_F8 = 0x77;
inline constexpr TVirtualKey VK_F9 = 0x78;
inline constexpr TVirtualKey VK_F10 = 0x79;
inline constexpr TVirtualKey VK_F11 = 0x7A;
inline constexpr TVirtualKey VK_F12 = 0x7B;
inline constexpr TVirtualKey VK_F24 = 0x87;
constexpr TVirtualKey VkFunction(int n) { return TVirtualKey(VK_F1 + n - 1); }  // n = 1..24

inline constexpr TVirtualKey VK_NUMLOCK = 0x90;
inline constexpr TVirtualKey VK_SCROLL = 0x91;
inline constexpr TVirtualKey VK_LSHIFT = 0xA0;
inline constexpr TVirtualKey VK_RSHIFT = 0xA1;
inline constexpr TVirtualKey VK_LCONTROL = 0xA2;
inline constexpr TVirtualKey VK_RCONTROL = 0xA3;
inline constexpr TVirtualKey VK_LMENU = 0xA4;
inline constexpr TVirtualKey VK_RMENU = 0xA5;

// Punctuation keys of a US layout (the base key of a shifted symbol).
inline constexpr TVirtualKey VK_OEM_1 = 0xBA;       // ;:
inline constexpr TVirtualKey VK_OEM_PLUS = 0xBB;    // =+
inline constexpr TVirtualKey VK_OEM_COMMA = 0xBC;   // ,<
inline constexpr TVirtualKey VK_OEM_MINUS = 0xBD;   // -_
inline constexpr TVirtualKey VK_OEM_PERIOD = 0xBE;  // .>
inline constexpr TVirtualKey VK_OEM_2 = 0xBF;       // /?
inline constexpr TVirtualKey VK_OEM_3 = 0xC0;       // `~
inline constexpr TVirtualKey VK_OEM_4 = 0xDB;       // [{
inline constexpr TVirtualKey VK_OEM_5 = 0xDC;       // \|
inline constexpr TVirtualKey VK_OEM_6 = 0xDD;       // ]}
inline constexpr TVirtualKey VK_OEM_7 = 0xDE;       // '"
inline constexpr TVirtualKey VK_OEM_102 = 0xE2;     // <> or \| of a 102-key board

// Shift state: a bit set in the framework's order (Shift, Alt, Ctrl, then the mouse buttons and
// the double-click flag), so that stored sets keep their bit values.
using TShiftState = std::uint8_t;
inline constexpr TShiftState ssNone = 0;
inline constexpr TShiftState ssShift = 0x01;
inline constexpr TShiftState ssAlt = 0x02;
inline constexpr TShiftState ssCtrl = 0x04;
inline constexpr TShiftState ssLeft = 0x08;
inline constexpr TShiftState ssRight = 0x10;
inline constexpr TShiftState ssMiddle = 0x20;
inline constexpr TShiftState ssDouble = 0x40;

// A shortcut packs a key code with its modifiers into one 16-bit value: the key in the low
// byte, Shift 0x2000, Ctrl 0x4000, Alt 0x8000. 0 means no shortcut.
using TShortCut = std::uint16_t;
inline constexpr TShortCut scNone = 0;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// The shortcut of (Key, Shift); only Shift, Ctrl and Alt take part, and a key code must fit
// in the low byte (a wider code gives no shortcut, as the framework's conversion does).
constexpr TShortCut ShortCut(TVirtualKey key, TShiftState shift) {
  if ((key & 0xFF00) != 0) return scNone;
  TShortCut result = key;
  if (shift & ssShift) result |= scShift;
  if (shift & ssCtrl) result |= scCtrl;
  if (shift & ssAlt) result |= scAlt;
  return result;
}

// The key and shift state of a shortcut (the inverse of ShortCut).
constexpr void ShortCutToKey(TShortCut shortCut, TVirtualKey& key, TShiftState& shift) {
  key = TVirtualKey(shortCut & 0x00FF);
  shift = ssNone;
  if (shortCut & scShift) shift |= ssShift;
  if (shortCut & scCtrl) shift |= ssCtrl;
  if (shortCut & scAlt) shift |= ssAlt;
}

}  // namespace kv
