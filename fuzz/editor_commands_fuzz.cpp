// Applies random editor commands with random characters to a small text, then undoes every
// step back to the start and redoes them all: undo must give the starting text, redo the text
// the commands made.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzEditor.h"

namespace {

using kv::fuzz::TFuzzEdit;
using kv::fuzz::TMemoryClipboard;

void Check(bool ok) {
  if (!ok) std::abort();
}

// The commands that edit or move, in one table the input indexes. The selection-mode commands
// are left out for now: edits over column and line selections are checked by the paste target
// and the unit tests, not yet by this round trip.
constexpr kv::TCodeEditorCommand kCommands[] = {
    kv::ecLeft,
    kv::ecRight,
    kv::ecUp,
    kv::ecDown,
    kv::ecWordLeft,
    kv::ecWordRight,
    kv::ecLineStart,
    kv::ecLineEnd,
    kv::ecSelLeft,
    kv::ecSelRight,
    kv::ecSelUp,
    kv::ecSelDown,
    kv::ecSelWordRight,
    kv::ecSelLineEnd,
    kv::ecEditorTop,
    kv::ecSelectAll,
    kv::ecDeleteLastChar,
    kv::ecDeleteChar,
    kv::ecDeleteWord,
    kv::ecDeleteLastWord,
    kv::ecDeleteBOL,
    kv::ecDeleteEOL,
    kv::ecDeleteLine,
    kv::ecLineBreak,
    kv::ecInsertLine,
    kv::ecChar,
    kv::ecChar,
    kv::ecChar,
    kv::ecChar,
    kv::ecBlockIndent,
    kv::ecBlockUnindent,
    kv::ecTab,
    kv::ecShiftTab,
    kv::ecUpperCase,
    kv::ecLowerCase,
    kv::ecToggleCase,
    kv::ecTitleCase,
    kv::ecToggleMode,
    kv::ecNormalSelect,
    kv::ecCut,
    kv::ecPaste,
    kv::ecCopy,
    kv::ecPageDown,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 400) return 0;
  TFuzzEdit edit;
  TMemoryClipboard clipboard;
  edit.SetClipboard(&clipboard);
  edit.SetOptions(edit.Options() & ~kv::eoGroupUndo);
  edit.SetMaxUndo(100000);
  if (data[0] & 1) edit.SetTabWidth(2);
  if (data[0] & 2) edit.SetOptions(edit.Options() & ~kv::eoTabsToSpaces);
  if (data[0] & 4) edit.SetOptions(edit.Options() & ~kv::eoScrollPastEol);
  edit.SetText("alpha beta\r\n    gamma(delta)\r\n\r\n\tlast line  ");
  const std::string start = edit.Text();
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    const kv::TCodeEditorCommand c = kCommands[data[i] % std::size(kCommands)];
    edit.CommandProcessor(c, static_cast<char>(data[i + 1]), nullptr);
  }
  const std::string end = edit.Text();
  for (int guard = 0; edit.UndoList().CanUndo() && guard < 10000; ++guard) edit.Undo();
  Check(edit.Text() == start);
  for (int guard = 0; edit.RedoList().CanUndo() && guard < 10000; ++guard) edit.Redo();
  Check(edit.Text() == end);
  return 0;
}
