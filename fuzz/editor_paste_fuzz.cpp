// Pastes arbitrary bytes into an editor, as the private block of another editor and as plain
// text, in each selection mode and over a selection, then undoes: the text after the undo must
// equal the text before the paste, and nothing may be read past the block.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t how = data[0];
  const std::uint8_t where = data[1];
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  TMemoryClipboard clipboard;
  clipboard.hasBlock = (how & 1) != 0;
  clipboard.block = bytes;
  clipboard.text = bytes;
  TFuzzEdit edit;
  edit.SetClipboard(&clipboard);
  edit.SetText("first line\r\n\tsecond  \r\n\r\nlast");
  edit.SetSelectionMode(static_cast<kv::editor::TCodeSelectionMode>((how >> 1) % 3));
  edit.SetCaretXY({1 + where % 13, 1 + (where >> 4) % 5});
  if (how & 8) edit.SetBlockEnd({1 + (how >> 4), 1 + (where & 3)});
  if (how & 0x80) edit.SetOptions(edit.Options() & ~kv::editor::eoTrimTrailingSpaces);
  const std::string before = edit.Text();
  edit.PasteFromClipboard();
  Check(edit.UndoList().BlockCount() == 0);
  edit.Undo();
  Check(edit.Text() == before);
  return 0;
}
