// Key translation from Qt key events into Windows virtual-key codes.
#include "platform/qt/QtKeys.h"

namespace kv {

// Folds the keyboard modifiers and the held mouse buttons into one shift state, one flag each;
// modifiers other than Shift, Alt and Control (Meta, the keypad modifier) leave no trace in it.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState s = ssNone;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// Any button other than the right or the middle one, extra buttons included, is reported as the
// left button.
TMouseButton MouseButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton:
      return mbRight;
    case Qt::MiddleButton:
      return mbMiddle;
    default:
      return mbLeft;
  }
}

namespace {

// One row of a lookup table: a Qt key code and the virtual key it becomes.
struct TKeyMap {
  int QtKey;
  TVirtualKey Vk;
};

// Keys with a name. Qt::Key_Backtab is Tab: the Shift that produced it is in the modifiers.
constexpr TKeyMap kNamedKeys[] = {
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},     {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},   {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},       {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},       {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},   {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_Print, VK_SNAPSHOT},  {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Shift, VK_SHIFT},     {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},        {Qt::Key_Menu, VK_APPS},
    {Qt::Key_Help, VK_HELP},       {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Meta, VK_LWIN},       {Qt::Key_Select, VK_SELECT},
};

// Punctuation and shifted symbols of a US layout, back to their base key.
constexpr TKeyMap kSymbolKeys[] = {
    {Qt::Key_Exclam, VkDigit(1)},     {Qt::Key_At, VkDigit(2)},
    {Qt::Key_NumberSign, VkDigit(3)}, {Qt::Key_Dollar, VkDigit(4)},
    {Qt::Key_Percent, VkDigit(5)},    {Qt::Key_AsciiCircum, VkDigit(6)},
    {Qt::Key_Ampersand, VkDigit(7)},  {Qt::Key_Asterisk, VkDigit(8)},
    {Qt::Key_ParenLeft, VkDigit(9)},  {Qt::Key_ParenRight, VkDigit(0)},
    {Qt::Key_Semicolon, VK_OEM_1},    {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Equal, VK_OEM_PLUS},     {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},    {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},    {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD},  {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},        {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},    {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4},  {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_Backslash, VK_OEM_5},    {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},   {Qt::Key_QuoteDbl, VK_OEM_7},
};

// Keypad keys while the keypad modifier is set (Num Lock on).
constexpr TKeyMap kKeypadKeys[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},      {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
    {Qt::Key_Enter, VK_RETURN},
};

// A linear search where the first matching row wins; 0 means the key is not in the table, and
// callers take 0 as a miss and try their next rule, so a row mapping to 0 would read as a miss
// too.
template <std::size_t N>
TVirtualKey Find(const TKeyMap (&table)[N], int key) {
  for (const TKeyMap& m : table)
    if (m.QtKey == key) return m.Vk;
  return 0;
}

}  // namespace

// Gives the virtual key found at a physical position on a US keyboard, whatever the active layout
// prints on that key; positions with no entry (22, 23, 36, 37, 50) give 0.
TVirtualKey VirtualKeyOfScanCode(quint32 code) {
  // X11 key codes of the US positions: digits row 10-21, Q row 24-35, A row 38-49, Z row
  // 51-61 (the backslash key sits at 51).
  static constexpr TVirtualKey kRows[] = {
      /*10*/ '1',
      '2',
      '3',
      '4',
      '5',
      '6',
      '7',
      '8',
      '9',
      '0',
      VK_OEM_MINUS,
      VK_OEM_PLUS,
      /*22*/ 0,
      0,
      /*24*/ 'Q',
      'W',
      'E',
      'R',
      'T',
      'Y',
      'U',
      'I',
      'O',
      'P',
      VK_OEM_4,
      VK_OEM_6,
      /*36*/ 0,
      0,
      /*38*/ 'A',
      'S',
      'D',
      'F',
      'G',
      'H',
      'J',
      'K',
      'L',
      VK_OEM_1,
      VK_OEM_7,
      VK_OEM_3,
      /*50*/ 0,
      /*51*/ VK_OEM_5,
      'Z',
      'X',
      'C',
      'V',
      'B',
      'N',
      'M',
      VK_OEM_COMMA,
      VK_OEM_PERIOD,
      VK_OEM_2,
  };
  // Codes outside 10 to 61 give 0; the same check keeps the index inside the table's 52 entries.
  if (code < 10 || code > 61) return 0;
  // For example, code 38 gives index 28, which is 'A'; code 51 gives index 41, VK_OEM_5.
  return kRows[code - 10];
}

// The order of the rules matters: keypad keys come first so that keypad digits and operators
// become numpad codes, named keys come before letters and digits, and the scan code is the last
// resort.
TVirtualKey VirtualKeyOf(const QKeyEvent& event) {
  const int key = event.key();
  // With the keypad modifier, Key_5 becomes VK_NUMPAD0 + 5; a keypad key in neither keypad rule,
  // such as Home, falls through to the named keys and gives VK_HOME.
  if (event.modifiers() & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return TVirtualKey(VK_NUMPAD0 + (key - Qt::Key_0));
    if (const TVirtualKey vk = Find(kKeypadKeys, key)) return vk;
  }
  if (const TVirtualKey vk = Find(kNamedKeys, key)) return vk;
  // This relies on both Qt's F-keys and the virtual F-keys being consecutive: Key_F3 gives VK_F1 +
  // 2.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return TVirtualKey(VK_F1 + (key - Qt::Key_F1));
  // Qt reports letter keys by their uppercase code, so Key_A to Key_Z map in order onto 'A' to
  // 'Z', with or without Shift.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return TVirtualKey('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return TVirtualKey('0' + (key - Qt::Key_0));
  // Shifted symbols fold back to their base key: Shift+1, reported as Key_Exclam, gives
  // VkDigit(1), and the Shift itself stays in the modifiers.
  if (const TVirtualKey vk = Find(kSymbolKeys, key)) return vk;
  // Not a Latin key: the layout is another one (Arabic); take the physical key.
  return VirtualKeyOfScanCode(event.nativeScanCode());
}

}  // namespace kv
