// The editor's model as the fuzz targets drive it, with no window and no toolkit: fixed cells,
// so that no font is measured per input, and a clipboard in memory.
#pragma once

#include <string>

#include "editor/CodeEdit.h"

namespace kv::editor::fuzz {

class TFuzzEdit : public TCustomCodeEdit {
 protected:
  void RecalcCharExtent() override { SetCharExtent(8, 16); }
};

// Holds what the editor copies; a target may set the text and the private block to paste.
class TMemoryClipboard : public TCodeEditClipboard {
 public:
  bool SetText(const std::string& t, const std::string* b) override {
    text = t;
    hasBlock = b != nullptr;
    if (b) block = *b;
    return true;
  }
  bool HasPrivateBlock() const override { return hasBlock; }
  bool GetPrivateBlock(std::string& b) const override {
    b = block;
    return true;
  }
  bool HasText() const override { return !text.empty(); }
  std::string GetText() const override { return text; }

  std::string text, block;
  bool hasBlock = false;
};

}  // namespace kv::editor::fuzz
