// The command table (names and numbers), the default key bindings and the binding list with its
// lookups.
#include "editor/CodeEditKeyCmds.h"

#include <charconv>

#include "platform/Cp1256.h"

namespace kv::editor {

// The table's order is part of its meaning: a lookup finds the first match (ecUserFirst, for
// one, stands among the others rather than at the end).
const TEditorCommandName EditorCommandNames[kEditorCommandNameCount] = {
    {ecNone, "ecNone"},
    {ecLeft, "ecLeft"},
    {ecRight, "ecRight"},
    {ecUp, "ecUp"},
    {ecDown, "ecDown"},
    {ecWordLeft, "ecWordLeft"},
    {ecWordRight, "ecWordRight"},
    {ecLineStart, "ecLineStart"},
    {ecLineEnd, "ecLineEnd"},
    {ecPageUp, "ecPageUp"},
    {ecPageDown, "ecPageDown"},
    {ecPageLeft, "ecPageLeft"},
    {ecPageRight, "ecPageRight"},
    {ecPageTop, "ecPageTop"},
    {ecPageBottom, "ecPageBottom"},
    {ecEditorTop, "ecEditorTop"},
    {ecEditorBottom, "ecEditorBottom"},
    {ecGotoXY, "ecGotoXY"},
    {ecSelLeft, "ecSelLeft"},
    {ecSelRight, "ecSelRight"},
    {ecSelUp, "ecSelUp"},
    {ecSelDown, "ecSelDown"},
    {ecSelWordLeft, "ecSelWordLeft"},
    {ecSelWordRight, "ecSelWordRight"},
    {ecSelLineStart, "ecSelLineStart"},
    {ecSelLineEnd, "ecSelLineEnd"},
    {ecSelPageUp, "ecSelPageUp"},
    {ecSelPageDown, "ecSelPageDown"},
    {ecSelPageLeft, "ecSelPageLeft"},
    {ecSelPageRight, "ecSelPageRight"},
    {ecSelPageTop, "ecSelPageTop"},
    {ecSelPageBottom, "ecSelPageBottom"},
    {ecSelEditorTop, "ecSelEditorTop"},
    {ecSelEditorBottom, "ecSelEditorBottom"},
    {ecSelGotoXY, "ecSelGotoXY"},
    {ecSelectAll, "ecSelectAll"},
    {ecDeleteLastChar, "ecDeleteLastChar"},
    {ecDeleteChar, "ecDeleteChar"},
    {ecDeleteWord, "ecDeleteWord"},
    {ecDeleteLastWord, "ecDeleteLastWord"},
    {ecDeleteBOL, "ecDeleteBOL"},
    {ecDeleteEOL, "ecDeleteEOL"},
    {ecDeleteLine, "ecDeleteLine"},
    {ecClearAll, "ecClearAll"},
    {ecLineBreak, "ecLineBreak"},
    {ecInsertLine, "ecInsertLine"},
    {ecChar, "ecChar"},
    {ecImeStr, "ecImeStr"},
    {ecUndo, "ecUndo"},
    {ecRedo, "ecRedo"},
    {ecCut, "ecCut"},
    {ecCopy, "ecCopy"},
    {ecPaste, "ecPaste"},
    {ecScrollUp, "ecScrollUp"},
    {ecScrollDown, "ecScrollDown"},
    {ecScrollLeft, "ecScrollLeft"},
    {ecScrollRight, "ecScrollRight"},
    {ecInsertMode, "ecInsertMode"},
    {ecOverwriteMode, "ecOverwriteMode"},
    {ecToggleMode, "ecToggleMode"},
    {ecBlockIndent, "ecBlockIndent"},
    {ecBlockUnindent, "ecBlockUnindent"},
    {ecTab, "ecTab"},
    {ecShiftTab, "ecShiftTab"},
    {ecMatchBracket, "ecMatchBracket"},
    {ecNormalSelect, "ecNormalSelect"},
    {ecColumnSelect, "ecColumnSelect"},
    {ecLineSelect, "ecLineSelect"},
    {ecAutoCompletion, "ecAutoCompletion"},
    {ecUserFirst, "ecUserFirst"},
    {ecContextHelp, "ecContextHelp"},
    {ecGotoMarker0 + 0, "ecGotoMarker0"},
    {ecGotoMarker0 + 1, "ecGotoMarker1"},
    {ecGotoMarker0 + 2, "ecGotoMarker2"},
    {ecGotoMarker0 + 3, "ecGotoMarker3"},
    {ecGotoMarker0 + 4, "ecGotoMarker4"},
    {ecGotoMarker0 + 5, "ecGotoMarker5"},
    {ecGotoMarker0 + 6, "ecGotoMarker6"},
    {ecGotoMarker0 + 7, "ecGotoMarker7"},
    {ecGotoMarker0 + 8, "ecGotoMarker8"},
    {ecGotoMarker0 + 9, "ecGotoMarker9"},
    {ecSetMarker0 + 0, "ecSetMarker0"},
    {ecSetMarker0 + 1, "ecSetMarker1"},
    {ecSetMarker0 + 2, "ecSetMarker2"},
    {ecSetMarker0 + 3, "ecSetMarker3"},
    {ecSetMarker0 + 4, "ecSetMarker4"},
    {ecSetMarker0 + 5, "ecSetMarker5"},
    {ecSetMarker0 + 6, "ecSetMarker6"},
    {ecSetMarker0 + 7, "ecSetMarker7"},
    {ecSetMarker0 + 8, "ecSetMarker8"},
    {ecSetMarker0 + 9, "ecSetMarker9"},
    {ecUpperCase, "ecUpperCase"},
    {ecLowerCase, "ecLowerCase"},
    {ecToggleCase, "ecToggleCase"},
    {ecTitleCase, "ecTitleCase"},
    {ecString, "ecString"},
};

namespace {
// Shorthands for the modifier sets in DefaultKeyBindings; each combined set is the union of single
// flags.
constexpr TShiftState kShift = ssShift;
constexpr TShiftState kCtrl = ssCtrl;
constexpr TShiftState kAlt = ssAlt;
constexpr TShiftState kShiftCtrl = ssShift | ssCtrl;
constexpr TShiftState kShiftAlt = ssShift | ssAlt;
}  // namespace

// The editor's form resource in the environment stores this same set; keep them in step.
const TDefaultKeyBinding DefaultKeyBindings[kDefaultKeyBindingCount] = {
    {VK_UP, ssNone, ecUp},
    {VK_UP, kShift, ecSelUp},
    {VK_UP, kCtrl, ecScrollUp},
    {VK_DOWN, ssNone, ecDown},
    {VK_DOWN, kShift, ecSelDown},
    {VK_DOWN, kCtrl, ecScrollDown},
    {VK_LEFT, ssNone, ecLeft},
    {VK_LEFT, kShift, ecSelLeft},
    {VK_LEFT, kCtrl, ecWordLeft},
    {VK_LEFT, kShiftCtrl, ecSelWordLeft},
    {VK_RIGHT, ssNone, ecRight},
    {VK_RIGHT, kShift, ecSelRight},
    {VK_RIGHT, kCtrl, ecWordRight},
    {VK_RIGHT, kShiftCtrl, ecSelWordRight},
    {VK_NEXT, ssNone, ecPageDown},
    {VK_NEXT, kShift, ecSelPageDown},
    {VK_NEXT, kCtrl, ecPageBottom},
    {VK_NEXT, kShiftCtrl, ecSelPageBottom},
    {VK_PRIOR, ssNone, ecPageUp},
    {VK_PRIOR, kShift, ecSelPageUp},
    {VK_PRIOR, kCtrl, ecPageTop},
    {VK_PRIOR, kShiftCtrl, ecSelPageTop},
    {VK_HOME, ssNone, ecLineStart},
    {VK_HOME, kShift, ecSelLineStart},
    {VK_HOME, kCtrl, ecEditorTop},
    {VK_HOME, kShiftCtrl, ecSelEditorTop},
    {VK_END, ssNone, ecLineEnd},
    {VK_END, kShift, ecSelLineEnd},
    {VK_END, kCtrl, ecEditorBottom},
    {VK_END, kShiftCtrl, ecSelEditorBottom},
    {VK_INSERT, ssNone, ecToggleMode},
    {VK_INSERT, kCtrl, ecCopy},
    {VK_DELETE, kShift, ecCut},
    {VK_INSERT, kShift, ecPaste},
    {VK_DELETE, ssNone, ecDeleteChar},
    {VK_BACK, ssNone, ecDeleteLastChar},
    {VK_BACK, kShift, ecDeleteLastChar},
    {VK_BACK, kCtrl, ecDeleteLastWord},
    {VK_BACK, kAlt, ecUndo},
    {VK_BACK, kShiftAlt, ecRedo},
    {VK_RETURN, ssNone, ecLineBreak},
    {VK_RETURN, kShift, ecLineBreak},
    {VK_TAB, ssNone, ecTab},
    {VK_TAB, kShift, ecShiftTab},
    {VK_F1, kCtrl, ecContextHelp},
    {VkLetter('A'), kCtrl, ecSelectAll},
    {VkLetter('C'), kCtrl, ecCopy},
    {VkLetter('V'), kCtrl, ecPaste},
    {VkLetter('X'), kCtrl, ecCut},
    {VkLetter('I'), kShiftCtrl, ecBlockIndent},
    {VkLetter('U'), kShiftCtrl, ecBlockUnindent},
    {VkLetter('M'), kCtrl, ecLineBreak},
    {VkLetter('N'), kCtrl, ecInsertLine},
    {VkLetter('T'), kCtrl, ecDeleteWord},
    {VkLetter('Y'), kCtrl, ecDeleteLine},
    {VkLetter('Y'), kShiftCtrl, ecDeleteEOL},
    {VkLetter('Z'), kCtrl, ecUndo},
    {VkLetter('Z'), kShiftCtrl, ecRedo},
    {VkDigit(0), kCtrl, ecGotoMarker0 + 0},
    {VkDigit(1), kCtrl, ecGotoMarker0 + 1},
    {VkDigit(2), kCtrl, ecGotoMarker0 + 2},
    {VkDigit(3), kCtrl, ecGotoMarker0 + 3},
    {VkDigit(4), kCtrl, ecGotoMarker0 + 4},
    {VkDigit(5), kCtrl, ecGotoMarker0 + 5},
    {VkDigit(6), kCtrl, ecGotoMarker0 + 6},
    {VkDigit(7), kCtrl, ecGotoMarker0 + 7},
    {VkDigit(8), kCtrl, ecGotoMarker0 + 8},
    {VkDigit(9), kCtrl, ecGotoMarker0 + 9},
    {VkDigit(0), kShiftCtrl, ecSetMarker0 + 0},
    {VkDigit(1), kShiftCtrl, ecSetMarker0 + 1},
    {VkDigit(2), kShiftCtrl, ecSetMarker0 + 2},
    {VkDigit(3), kShiftCtrl, ecSetMarker0 + 3},
    {VkDigit(4), kShiftCtrl, ecSetMarker0 + 4},
    {VkDigit(5), kShiftCtrl, ecSetMarker0 + 5},
    {VkDigit(6), kShiftCtrl, ecSetMarker0 + 6},
    {VkDigit(7), kShiftCtrl, ecSetMarker0 + 7},
    {VkDigit(8), kShiftCtrl, ecSetMarker0 + 8},
    {VkDigit(9), kShiftCtrl, ecSetMarker0 + 9},
    {VkLetter('N'), kShiftCtrl, ecNormalSelect},
    {VkLetter('C'), kShiftCtrl, ecColumnSelect},
    {VkLetter('L'), kShiftCtrl, ecLineSelect},
    {VkLetter('B'), kShiftCtrl, ecMatchBracket},
};

// Scans EditorCommandNames in order and takes the first entry with this number. name is written
// only when a match is found and is left untouched otherwise.
bool EditorCommandToIdent(int command, std::string& name) {
  for (const auto& entry : EditorCommandNames) {
    if (entry.Command == command) {
      name = entry.Name;
      return true;
    }
  }
  return false;
}

// An ASCII case-insensitive match against the table names, first match winning: "ECUNDO" yields
// ecUndo. command is left untouched when nothing matches.
bool IdentToEditorCommand(std::string_view name, int& command) {
  for (const auto& entry : EditorCommandNames) {
    if (AsciiSameText(entry.Name, name)) {
      command = entry.Command;
      return true;
    }
  }
  return false;
}

// Pairs with StringToEditorCommand: a listed command becomes its identifier, and a number with no
// entry becomes its decimal text, so 1234 (if unlisted) gives "1234".
std::string EditorCommandToString(TCodeEditorCommand command) {
  std::string name;
  if (EditorCommandToIdent(command, name)) return name;
  return std::to_string(command);
}

// Tries a name first, then an unsigned decimal number. from_chars skips no spaces and accepts no
// sign, so "300" gives 300 while " 300", "-1", "300x" and the empty string give nullopt.
std::optional<TCodeEditorCommand> StringToEditorCommand(std::string_view text) {
  int command = 0;
  if (IdentToEditorCommand(text, command)) return TCodeEditorCommand(command);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value past the range of unsigned makes from_chars report an error, and one above 0xFFFF is
  // refused here, so every result fits in 16 bits.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > 0xFFFF)
    return std::nullopt;
  return TCodeEditorCommand(value);
}

// ---- TCodeEditKeyStroke ----

TCodeEditKeyStroke::TCodeEditKeyStroke(TCollection* collection) : TCollectionItem(collection) {}

// Any other source type goes to the base Assign. The five fields are copied directly rather than
// through SetShortCut, so no duplicate check runs.
void TCodeEditKeyStroke::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TCodeEditKeyStroke*>(source);
  if (src == nullptr) {
    TCollectionItem::Assign(source);
    return;
  }
  Command = src->Command;
  Key = src->Key;
  Key2 = src->Key2;
  Shift = src->Shift;
  Shift2 = src->Shift2;
}

// A stroke conflicts only with another stroke of its collection that has both the same first and
// the same second shortcut. A stroke outside any collection never conflicts.
bool TCodeEditKeyStroke::TakenByAnother(TShortCut first, TShortCut second) const {
  const TCollection* keys = Collection();
  if (keys == nullptr) return false;
  for (int i = 0; i < keys->Count(); ++i) {
    const auto* other = static_cast<const TCodeEditKeyStroke*>(keys->Items(i));
    if (other != this && other->ShortCut() == first && other->ShortCut2() == second) return true;
  }
  return false;
}

void TCodeEditKeyStroke::SetShortCut(TShortCut value) {
  // The check pairs the new first shortcut with this stroke's current second one, which is the
  // pair the stroke would hold. scNone skips the check, and on a throw Key and Shift stay
  // unchanged.
  if (value != scNone && TakenByAnother(value, ShortCut2()))
    throw ECodeKeyError(std::string(kShortcutExists));
  ShortCutToKey(value, Key, Shift);
}

void TCodeEditKeyStroke::SetShortCut2(TShortCut value) {
  // This mirrors SetShortCut: the current first shortcut is paired with the new second one, and
  // the result lands in Key2 and Shift2.
  if (value != scNone && TakenByAnother(ShortCut(), value))
    throw ECodeKeyError(std::string(kShortcutExists));
  ShortCutToKey(value, Key2, Shift2);
}

// ---- TCodeEditKeyStrokes ----

TCodeEditKeyStrokes::TCodeEditKeyStrokes(TPersistent* owner)
    : TOwnedCollection(owner, ItemClass<TCodeEditKeyStroke>()) {}

TCodeEditKeyStroke* TCodeEditKeyStrokes::Add() {
  // The base Add creates items of the class given to the constructor, so the cast holds for every
  // item.
  return static_cast<TCodeEditKeyStroke*>(TOwnedCollection::Add());
}

void TCodeEditKeyStrokes::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TCodeEditKeyStrokes*>(source);
  if (src == nullptr) {
    TOwnedCollection::Assign(source);
    return;
  }
  // Assigning to itself must stop here, because Clear would destroy the source's items before they
  // could be copied.
  if (src == this) return;
  BeginUpdate();
  Clear();
  // Copies go through TCodeEditKeyStroke::Assign, so duplicate pairs in the source are kept and
  // nothing raises.
  for (int i = 0; i < src->Count(); ++i) Add()->Assign(src->Items(i));
  EndUpdate();
}

TCodeEditKeyStroke* TCodeEditKeyStrokes::Items(int index) const {
  // The cast relies on every item having been made by Add as a TCodeEditKeyStroke.
  return static_cast<TCodeEditKeyStroke*>(TOwnedCollection::Items(index));
}

int TCodeEditKeyStrokes::FindKeycode(TVirtualKey code, TShiftState shift) const {
  for (int i = 0; i < Count(); ++i) {
    const TCodeEditKeyStroke* k = Items(i);
    // Only single-key strokes (Key2 == 0) match, and the shift state must be equal exactly, so a
    // Ctrl+Shift binding is not found for plain Ctrl. Returns the index of the first match, or -1.
    if (k->Key == code && k->Shift == shift && k->Key2 == 0) return i;
  }
  return -1;
}

int TCodeEditKeyStrokes::FindKeycode2(TVirtualKey code1, TShiftState shift1, TVirtualKey code2,
                                      TShiftState shift2) const {
  for (int i = 0; i < Count(); ++i) {
    const TCodeEditKeyStroke* k = Items(i);
    // A two-key chord must match all four parts exactly. Returns the first index, or -1.
    if (k->Key == code1 && k->Shift == shift1 && k->Key2 == code2 && k->Shift2 == shift2) return i;
  }
  return -1;
}

int TCodeEditKeyStrokes::FindShortcut2(TShortCut shortCut, TShortCut shortCut2) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->ShortCut() == shortCut && Items(i)->ShortCut2() == shortCut2) return i;
  return -1;
}

void TCodeEditKeyStrokes::ResetDefaults() {
  BeginUpdate();
  Clear();
  // Rebuilds the list in table order and sets only the first key. The fields are assigned
  // directly, so no duplicate check runs while the defaults load.
  for (const auto& binding : DefaultKeyBindings) {
    TCodeEditKeyStroke* item = Add();
    item->Key = binding.Key;
    item->Shift = binding.Shift;
    item->Command = binding.Command;
  }
  EndUpdate();
}

}  // namespace kv::editor
