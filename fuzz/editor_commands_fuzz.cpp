// Applies random editor commands with random characters to a small text, then undoes every
// step back to the start and redoes them all: undo must give the starting text, redo the text
// the commands made.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzEditor.h"

namespace {

using kv::editor::fuzz::TFuzzEdit;
using kv::editor::fuzz::TMemoryClipboard;

void Check(bool ok) {
  if (!ok) std::abort();
}

// The commands that edit or move, in one table the input indexes. The selection-mode commands
// are left out for now: edits over column and line selections are checked by the paste target
// and the unit tests, not yet by this round trip.
constexpr kv::editor::TCodeEditorCommand kCommands[] = {
    kv::editor::ecLeft,
    kv::editor::ecRight,
    kv::editor::ecUp,
    kv::editor::ecDown,
    kv::editor::ecWordLeft,
    kv::editor::ecWordRight,
    kv::editor::ecLineStart,
    kv::editor::ecLineEnd,
    kv::editor::ecSelLeft,
    kv::editor::ecSelRight,
    kv::editor::ecSelUp,
    kv::editor::ecSelDown,
    kv::editor::ecSelWordRight,
    kv::editor::ecSelLineEnd,
    kv::editor::ecEditorTop,
    kv::editor::ecSelectAll,
    kv::editor::ecDeleteLastChar,
    kv::editor::ecDeleteChar,
    kv::editor::ecDeleteWord,
    kv::editor::ecDeleteLastWord,
    kv::editor::ecDeleteBOL,
    kv::editor::ecDeleteEOL,
    kv::editor::ecDeleteLine,
    kv::editor::ecLineBreak,
    kv::editor::ecInsertLine,
    kv::editor::ecChar,
    kv::editor::ecChar,
    kv::editor::ecChar,
    kv::editor::ecChar,
    kv::editor::ecBlockIndent,
    kv::editor::ecBlockUnindent,
    kv::editor::ecTab,
    kv::editor::ecShiftTab,
    kv::editor::ecUpperCase,
    kv::editor::ecLowerCase,
    kv::editor::ecToggleCase,
    kv::editor::ecTitleCase,
    kv::editor::ecToggleMode,
    kv::editor::ecNormalSelect,
    kv::editor::ecCut,
    kv::editor::ecPaste,
    kv::editor::ecCopy,
    kv::editor::ecPageDown,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 400) return 0;
  TFuzzEdit edit;
  TMemoryClipboard clipboard;
  edit.SetClipboard(&clipboard);
  edit.SetOptions(edit.Options() & ~kv::editor::eoGroupUndo);
  edit.SetMaxUndo(100000);
  if (data[0] & 1) edit.SetTabWidth(2);
  if (data[0] & 2) edit.SetOptions(edit.Options() & ~kv::editor::eoTabsToSpaces);
  if (data[0] & 4) edit.SetOptions(edit.Options() & ~kv::editor::eoScrollPastEol);
  edit.SetText("alpha beta\r\n    gamma(delta)\r\n\r\n\tlast line  ");
  const std::string start = edit.Text();
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    const kv::editor::TCodeEditorCommand c = kCommands[data[i] % std::size(kCommands)];
    edit.CommandProcessor(c, static_cast<char>(data[i + 1]), nullptr);
  }
  const std::string end = edit.Text();
  for (int guard = 0; edit.UndoList().CanUndo() && guard < 10000; ++guard) edit.Undo();
  Check(edit.Text() == start);
  for (int guard = 0; edit.RedoList().CanUndo() && guard < 10000; ++guard) edit.Redo();
  Check(edit.Text() == end);
  return 0;
}
