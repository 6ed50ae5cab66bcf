// Editor commands (numbers with names) and the key bindings that map one- or two-key shortcuts
// to them. Keys are Windows virtual-key codes with the framework's shift states
// (platform/VirtualKeys.h), so stored bindings keep their meaning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Collection.h"
#include "platform/Exceptions.h"
#include "platform/VirtualKeys.h"

namespace kv::editor {

using TCodeEditorCommand = std::uint16_t;

// Numbering: 1-17 caret movement, +100 the same while extending the selection, 199 select all,
// 201 copy, 211-214 scrolling, 221-223 insert/overwrite, 231-233 selection mode, 250 bracket
// matching, 301-310 / 351-360 go to / set bookmark 0-9, 490 context help, 501-511 deleting and
// inserting, 550 input-method string, 601-604 undo/redo/cut/paste, 610-613 indenting and tabs,
// 620-623 case changes, 630 string, 650 template completion, 1001 on: the host's own commands.
inline constexpr TCodeEditorCommand ecNone = 0;
inline constexpr TCodeEditorCommand ecLeft = 1;
inline constexpr TCodeEditorCommand ecRight = 2;
inline constexpr TCodeEditorCommand ecUp = 3;
inline constexpr TCodeEditorCommand ecDown = 4;
inline constexpr TCodeEditorCommand ecWordLeft = 5;
inline constexpr TCodeEditorCommand ecWordRight = 6;
inline constexpr TCodeEditorCommand ecLineStart = 7;
inline constexpr TCodeEditorCommand ecLineEnd = 8;
inline constexpr TCodeEditorCommand ecPageUp = 9;
inline constexpr TCodeEditorCommand ecPageDown = 10;
inline constexpr TCodeEditorCommand ecPageLeft = 11;
inline constexpr TCodeEditorCommand ecPageRight = 12;
inline constexpr TCodeEditorCommand ecPageTop = 13;
inline constexpr TCodeEditorCommand ecPageBottom = 14;
inline constexpr TCodeEditorCommand ecEditorTop = 15;
inline constexpr TCodeEditorCommand ecEditorBottom = 16;
inline constexpr TCodeEditorCommand ecGotoXY = 17;

inline constexpr TCodeEditorCommand ecSelection = 100;  // added to a movement to select
inline constexpr TCodeEditorCommand ecSelLeft = ecLeft + ecSelection;
inline constexpr TCodeEditorCommand ecSelRight = ecRight + ecSelection;
inline constexpr TCodeEditorCommand ecSelUp = ecUp + ecSelection;
inline constexpr TCodeEditorCommand ecSelDown = ecDown + ecSelection;
inline constexpr TCodeEditorCommand ecSelWordLeft = ecWordLeft + ecSelection;
inline constexpr TCodeEditorCommand ecSelWordRight = ecWordRight + ecSelection;
inline constexpr TCodeEditorCommand ecSelLineStart = ecLineStart + ecSelection;
inline constexpr TCodeEditorCommand ecSelLineEnd = ecLineEnd + ecSelection;
inline constexpr TCodeEditorCommand ecSelPageUp = ecPageUp + ecSelection;
inline constexpr TCodeEditorCommand ecSelPageDown = ecPageDown + ecSelection;
inline constexpr TCodeEditorCommand ecSelPageLeft = ecPageLeft + ecSelection;
inline constexpr TCodeEditorCommand ecSelPageRight = ecPageRight + ecSelection;
inline constexpr TCodeEditorCommand ecSelPageTop = ecPageTop + ecSelection;
inline constexpr TCodeEditorCommand ecSelPageBottom = ecPageBottom + ecSelection;
inline constexpr TCodeEditorCommand ecSelEditorTop = ecEditorTop + ecSelection;
inline constexpr TCodeEditorCommand ecSelEditorBottom = ecEditorBottom + ecSelection;
inline constexpr TCodeEditorCommand ecSelGotoXY = ecGotoXY + ecSelection;

inline constexpr TCodeEditorCommand ecSelectAll = 199;
inline constexpr TCodeEditorCommand ecCopy = 201;
inline constexpr TCodeEditorCommand ecScrollUp = 211;
inline constexpr TCodeEditorCommand ecScrollDown = 212;
inline constexpr TCodeEditorCommand ecScrollLeft = 213;
inline constexpr TCodeEditorCommand ecScrollRight = 214;
inline constexpr TCodeEditorCommand ecInsertMode = 221;
inline constexpr TCodeEditorCommand ecOverwriteMode = 222;
inline constexpr TCodeEditorCommand ecToggleMode = 223;
inline constexpr TCodeEditorCommand ecNormalSelect = 231;
inline constexpr TCodeEditorCommand ecColumnSelect = 232;
inline constexpr TCodeEditorCommand ecLineSelect = 233;
inline constexpr TCodeEditorCommand ecMatchBracket = 250;
inline constexpr TCodeEditorCommand ecGotoMarker0 = 301;  // .. ecGotoMarker0 + 9
inline constexpr TCodeEditorCommand ecGotoMarker9 = 310;
inline constexpr TCodeEditorCommand ecSetMarker0 = 351;  // .. ecSetMarker0 + 9
inline constexpr TCodeEditorCommand ecSetMarker9 = 360;
inline constexpr TCodeEditorCommand ecContextHelp = 490;
inline constexpr TCodeEditorCommand ecDeleteLastChar = 501;
inline constexpr TCodeEditorCommand ecDeleteChar = 502;
inline constexpr TCodeEditorCommand ecDeleteWord = 503;
inline constexpr TCodeEditorCommand ecDeleteLastWord = 504;
inline constexpr TCodeEditorCommand ecDeleteBOL = 505;
inline constexpr TCodeEditorCommand ecDeleteEOL = 506;
inline constexpr TCodeEditorCommand ecDeleteLine = 507;
inline constexpr TCodeEditorCommand ecClearAll = 508;
inline constexpr TCodeEditorCommand ecLineBreak = 509;
inline constexpr TCodeEditorCommand ecInsertLine = 510;
inline constexpr TCodeEditorCommand ecChar = 511;
inline constexpr TCodeEditorCommand ecImeStr = 550;
inline constexpr TCodeEditorCommand ecUndo = 601;
inline constexpr TCodeEditorCommand ecRedo = 602;
inline constexpr TCodeEditorCommand ecCut = 603;
inline constexpr TCodeEditorCommand ecPaste = 604;
inline constexpr TCodeEditorCommand ecBlockIndent = 610;
inline constexpr TCodeEditorCommand ecBlockUnindent = 611;
inline constexpr TCodeEditorCommand ecTab = 612;
inline constexpr TCodeEditorCommand ecShiftTab = 613;
inline constexpr TCodeEditorCommand ecUpperCase = 620;
inline constexpr TCodeEditorCommand ecLowerCase = 621;
inline constexpr TCodeEditorCommand ecToggleCase = 622;
inline constexpr TCodeEditorCommand ecTitleCase = 623;
inline constexpr TCodeEditorCommand ecString = 630;
inline constexpr TCodeEditorCommand ecAutoCompletion = 650;
inline constexpr TCodeEditorCommand ecUserFirst = 1001;

// The named commands in the table's order (96 entries); lookups find the first match.
struct TEditorCommandName {
  TCodeEditorCommand Command;
  const char* Name;
};
inline constexpr int kEditorCommandNameCount = 96;
extern const TEditorCommandName EditorCommandNames[kEditorCommandNameCount];

// The name of a command number; False (name unchanged) when the table has none.
bool EditorCommandToIdent(int command, std::string& name);
// The number of a command name (letter case ignored); False when it is not in the table.
bool IdentToEditorCommand(std::string_view name, int& command);
// How a stored form writes a command: its name, or its number in decimal when it has none.
std::string EditorCommandToString(TCodeEditorCommand command);
// Reads either form back; nothing for text that is neither a name nor a number 0..65535.
std::optional<TCodeEditorCommand> StringToEditorCommand(std::string_view text);

class ECodeKeyError : public Exception {
 public:
  using Exception::Exception;
};
inline constexpr std::string_view kShortcutExists = "Shortcut already exists";

class TCodeEditKeyStrokes;

// One binding: a shortcut of one key, or of two keys pressed in turn, and its command.
class TCodeEditKeyStroke : public TCollectionItem {
 public:
  // Appends itself to collection when given (which then owns it).
  explicit TCodeEditKeyStroke(TCollection* collection = nullptr);

  // From another keystroke: Command, Key, Key2, Shift and Shift2 (no duplicate check, as a
  // stored form loads); other sources raise EConvertError.
  void Assign(const TPersistent* source) override;

  TVirtualKey Key = 0;
  TShiftState Shift = ssNone;
  TVirtualKey Key2 = 0;  // 0: a one-key binding
  TShiftState Shift2 = ssNone;
  TCodeEditorCommand Command = ecNone;

  TShortCut ShortCut() const { return kv::ShortCut(Key, Shift); }
  TShortCut ShortCut2() const { return kv::ShortCut(Key2, Shift2); }
  // Raise ECodeKeyError "Shortcut already exists" (keys unchanged) when another item of the
  // collection already has this pair of shortcuts; 0 is always accepted.
  void SetShortCut(TShortCut value);
  void SetShortCut2(TShortCut value);

 private:
  bool TakenByAnother(TShortCut first, TShortCut second) const;
};

// The editor's bindings, in order; lookups find the first match. The collection owns its items.
class TCodeEditKeyStrokes : public TOwnedCollection {
 public:
  // owner: the editor control that holds the bindings (may be none); not owned.
  explicit TCodeEditKeyStrokes(TPersistent* owner = nullptr);

  TCodeEditKeyStroke* Add();  // a new item, all zero, at the end
  // From another keystroke collection: clears itself and appends a copy of every item in
  // order; other sources as the collection says.
  void Assign(const TPersistent* source) override;
  // Raises EListError outside 0..Count-1.
  TCodeEditKeyStroke* Items(int index) const;

  // Index of the first one-key item with this key and shift state; -1 when none.
  int FindKeycode(TVirtualKey code, TShiftState shift) const;
  int FindKeycode2(TVirtualKey code1, TShiftState shift1, TVirtualKey code2,
                   TShiftState shift2) const;
  int FindShortcut2(TShortCut shortCut, TShortCut shortCut2) const;

  // Replaces every item with the 82 default bindings, in their fixed order.
  void ResetDefaults();
};

// The default bindings in the order ResetDefaults appends them.
struct TDefaultKeyBinding {
  TVirtualKey Key;
  TShiftState Shift;
  TCodeEditorCommand Command;
};
inline constexpr int kDefaultKeyBindingCount = 82;
extern const TDefaultKeyBinding DefaultKeyBindings[kDefaultKeyBindingCount];

}  // namespace kv::editor
