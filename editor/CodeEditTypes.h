// Basic types of the code editor component. The framework's own types come from the platform
// layer: TObject, TPersistent, method references (TMethod, TNotifyEvent), colours (TColor),
// points and rectangles (TPoint, TRect), fonts (TFont) and the shift state. Nothing here needs
// a toolkit: drawing goes through the platform's drawing surface (platform/DrawSurface.h).
#pragma once

#include <cstdint>

#include "platform/Colors.h"
#include "platform/Font.h"
#include "platform/Geometry.h"
#include "platform/Method.h"
#include "platform/Object.h"
#include "platform/Persistent.h"
#include "platform/VirtualKeys.h"

namespace kv::editor {

// How a selection is understood: a stream of characters, whole lines, or a column rectangle.
// Stored as one byte (undo items, the clipboard format).
enum class TCodeSelectionMode : std::uint8_t { smNormal, smLine, smColumn };
using enum TCodeSelectionMode;

// The kind of a change recorded on the undo and redo lists (one byte in each undo item).
enum TCodeChangeReason : std::uint8_t {
  crInsert = 0,
  crPaste = 1,
  crDragDropInsert = 2,
  crDeleteAfterCursor = 3,
  crDelete = 4,
  crLineBreak = 5,
  crIndent = 6,
  crUnindent = 7,
  crSilentDelete = 8,
  crSilentDeleteAfterCursor = 9,
  // Three pairs of brackets: a Begin recorded before changes and its End after them make undo
  // and redo take everything between as one step (see kCodeUndoBrackets). Nothing in the
  // program records them.
  crBracket1Begin = 10,
  crBracket1End = 11,
  crBracket2Begin = 12,
  crBracket2End = 13,
  crBracket3Begin = 14,
  crBracket3End = 15,
  crNothing = 16,     // what an empty undo list reports
  crGroupBreak = 17,  // a boundary between undo steps
  crDeleteAll = 18,
  crWordWrapOn = 19,
  crWordWrapOff = 20,
  crWhiteSpaceAdd = 21,
};

// The bracket pairs of change kinds, each Begin with its End.
struct TCodeUndoBracket {
  TCodeChangeReason Begin;
  TCodeChangeReason End;
};
inline constexpr TCodeUndoBracket kCodeUndoBrackets[] = {
    {crBracket1Begin, crBracket1End},
    {crBracket2Begin, crBracket2End},
    {crBracket3Begin, crBracket3End},
};

// key-down: (sender, var key: virtual-key code, shift). Setting key to 0 swallows the key.
using TKeyEvent = TMethod<void(TObject* sender, TVirtualKey& key, TShiftState shift)>;
// key-press: (sender, var key: cp1256 character). Setting key to '\0' swallows it.
using TKeyPressEvent = TMethod<void(TObject* sender, char& key)>;

}  // namespace kv::editor
