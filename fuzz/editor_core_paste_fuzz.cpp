// Pastes arbitrary bytes into an editor, as the private block of another editor and as plain
// text, in each selection mode and over a selection, then undoes: the text after the undo must
// equal the text before the paste, and nothing may be read past the block.
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/CodeEdit.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

class TMemoryClipboard : public kv::TCodeEditClipboard {
 public:
  bool SetText(const std::string& t, const std::string*) override {
    text = t;
    return true;
  }
  bool HasPrivateBlock() const override { return hasBlock; }
  bool GetPrivateBlock(std::string& b) const override {
    b = block;
    return true;
  }
  bool HasText() const override { return true; }
  std::string GetText() const override { return text; }
  std::string text, block;
  bool hasBlock = false;
};

// Fixed cells, so that no font is measured per input.
class TFuzzEdit : public kv::TCustomCodeEdit {
 protected:
  void RecalcCharExtent() override { SetCharExtent(8, 16); }
};

QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "editor_paste_fuzz";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
  return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  App();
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
  edit.SetSelectionMode(static_cast<kv::TCodeSelectionMode>((how >> 1) % 3));
  edit.SetCaretXY({1 + where % 13, 1 + (where >> 4) % 5});
  if (how & 8) edit.SetBlockEnd({1 + (how >> 4), 1 + (where & 3)});
  if (how & 0x80) edit.SetOptions(edit.Options() & ~kv::eoTrimTrailingSpaces);
  const std::string before = edit.Text();
  edit.PasteFromClipboard();
  Check(edit.UndoList().BlockCount() == 0);
  edit.Undo();
  Check(edit.Text() == before);
  return 0;
}
