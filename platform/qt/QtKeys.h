// The one translation from Qt's key events into the Windows virtual-key codes and shift states
// that the editor's key tables and stored bindings use (platform/VirtualKeys.h).
#pragma once

#include <QKeyEvent>
#include <Qt>

#include "platform/VirtualKeys.h"

namespace kv {

// Shift, Alt and Ctrl from the modifiers; the mouse buttons from Buttons.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);
// The button of a mouse event: right, middle, and left for every other (the back and forward
// buttons too).
TMouseButton MouseButtonOf(Qt::MouseButton button);

// The virtual key of a key event, 0 when it has none:
// - named keys (arrows, pages, F1-F24, Enter, Escape, ...); Backtab is Tab (Shift comes with
//   the event's modifiers);
// - with the keypad modifier, digits and operators are the keypad codes (96-111);
// - letters and digits whatever the case; a shifted symbol is its base key ('(' is '9' with
//   Shift, '>' is the period key, never Delete or Down);
// - a key that is not Latin (an Arabic layout) is found by its physical position, from the
//   event's native scan code (an X11 key code) on a US keyboard, so Ctrl+C stays Ctrl+C.
TVirtualKey VirtualKeyOf(const QKeyEvent& event);

// The physical key of an X11 key code on a US keyboard; 0 when it is none of the letter,
// digit and punctuation keys.
TVirtualKey VirtualKeyOfScanCode(quint32 nativeScanCode);

}  // namespace kv
