// A template list of arbitrary bytes, parsed and expanded into an editor at arbitrary tokens:
// the three parsed lists stay parallel, an expansion is one undo step that gives the text back
// exactly, and the caret stays inside the text.
#include <cstdint>
#include <string>

#include "editor/CodeEditAutoComplete.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzEditor.h"

namespace {
using kv::editor::fuzz::TFuzzEdit;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // First byte: options; second: where the list ends (as a share of the rest); the list; then
  // the editor's lines, each expanded at a few caret columns.
  const std::uint8_t how = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t split = rest.size() * data[1] / 255;
  kv::editor::TCodeAutoComplete complete;
  complete.SetCaseSensitive(how & 1);
  if (how & 2) complete.SetEndOfTokenChr(std::string());
  complete.AutoCompleteList().SetText(rest.substr(0, split));
  const int count = complete.Completions().Count();
  KV_FUZZ_CHECK(complete.CompletionComments().Count() == count);
  KV_FUZZ_CHECK(complete.CompletionValues().Count() == count);

  TFuzzEdit edit;
  edit.SetOptions(edit.Options() & ~kv::editor::eoTrimTrailingSpaces);
  edit.AddKey(kv::editor::ecAutoCompletion, 'J', kv::ssCtrl);
  complete.SetEditor(&edit);
  edit.SetText(rest.substr(split));
  if (edit.Lines().Count() == 0) edit.Lines().Add(std::string());
  const int lines = std::min(edit.Lines().Count(), 8);
  for (int y = 1; y <= lines; ++y) {
    const int length = static_cast<int>(edit.LineText(y).size());
    for (int x : {length + 1, length / 2 + 1, length + 3, 1}) {
      const std::string before = edit.Text();
      edit.SetCaretXY({x, y});
      const int undoItems = edit.UndoList().ItemCount();
      edit.CommandProcessor(kv::editor::ecAutoCompletion, '\0', nullptr);
      KV_FUZZ_CHECK(edit.UndoList().BlockCount() == 0);
      KV_FUZZ_CHECK(edit.CaretY() >= 1 && edit.CaretY() <= std::max(1, edit.Lines().Count()));
      if (edit.UndoList().ItemCount() != undoItems) {
        edit.Undo();
        KV_FUZZ_CHECK(edit.Text() == before);
      } else {
        KV_FUZZ_CHECK(edit.Text() == before);
      }
    }
  }
  return 0;
}
