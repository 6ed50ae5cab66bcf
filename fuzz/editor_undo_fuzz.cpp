// Random edits of the editor's line store (insert, delete, put, exchange, insert and delete
// lines, word wrap on and off), each recorded in the undo list as the editor records it; then
// every item is taken back off the list, newest first, and undone. The store must match a plain
// vector of lines after every edit, and the text undone back to the start must be the original.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/CodeEditTextBuffer.h"
#include "fuzz/FuzzCheck.h"

namespace {

class TBytes {
 public:
  TBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // A short line: up to 40 bytes, CR, LF and NUL replaced, since a line holds no break.
  std::string Line() {
    std::string s;
    const size_t n = Byte() % 41;
    for (size_t i = 0; i < n && !Done(); ++i) {
      char c = static_cast<char>(Byte());
      if (c == '\r' || c == '\n' || c == '\0') c = ' ';
      s += c;
    }
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

std::vector<std::string> Lines(const kv::editor::TCodeEditStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// Undo steps recorded with reasons the store's callers use; positions are (column, line)
// from 1, the line being the record's index + 1.
void Record(kv::editor::TCodeEditUndoList& undo, uint8_t reason, int index, int extra,
            const std::string& text) {
  undo.AddChange(reason, kv::TPoint{1, index + 1}, kv::TPoint{extra + 1, index + 1}, text,
                 kv::editor::TCodeSelectionMode::smNormal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBytes in(data, size);
  kv::editor::TCodeEditStringList list;
  std::vector<std::string> model;
  const int initial = in.Byte() % 16;
  for (int i = 0; i < initial; ++i) {
    model.push_back(in.Line());
    list.Add(model.back());
  }
  const std::vector<std::string> original = model;
  kv::editor::TCodeEditUndoList undo;
  undo.SetMaxUndoActions(100000);

  for (int op = 0; op < 400 && !in.Done(); ++op) {
    const int count = static_cast<int>(model.size());
    const int at = count ? in.Byte() % (count + 1) : 0;  // 0..Count
    const int line = count ? in.Byte() % count : -1;     // an existing line, if any
    switch (in.Byte() % 9) {
      case 0: {
        std::string s = in.Line();
        list.Insert(at, s);
        model.insert(model.begin() + at, s);
        Record(undo, kv::editor::crInsert, at, 0, s);
        break;
      }
      case 1:
        if (line < 0) break;
        Record(undo, kv::editor::crDelete, line, 0, model[size_t(line)]);
        list.Delete(line);
        model.erase(model.begin() + line);
        break;
      case 2: {
        if (line < 0) break;
        // A put is one step of two items: the old text out, the new one in.
        std::string s = in.Line();
        undo.BeginBlock();
        Record(undo, kv::editor::crDelete, line, 0, model[size_t(line)]);
        Record(undo, kv::editor::crPaste, line, 0, s);
        undo.EndBlock();
        list.Put(line, s);
        model[size_t(line)] = s;
        KV_FUZZ_CHECK(undo.Items(undo.ItemCount() - 1)->ChangeNumber ==
                      undo.Items(undo.ItemCount() - 2)->ChangeNumber);
        break;
      }
      case 3: {
        if (line < 0) break;
        const int other = in.Byte() % count;
        list.Exchange(line, other);
        std::swap(model[size_t(line)], model[size_t(other)]);
        Record(undo, kv::editor::crDragDropInsert, line, other, {});
        break;
      }
      case 4: {
        const int n = in.Byte() % 5;
        list.InsertLines(at, n);
        model.insert(model.begin() + at, size_t(n), std::string());
        Record(undo, kv::editor::crLineBreak, at, n, {});
        break;
      }
      case 5: {
        const int n = in.Byte() % 5;
        const int gone = std::min(n, count - at);
        undo.BeginBlock();
        for (int k = 0; k < gone; ++k)
          Record(undo, kv::editor::crDelete, at, 0, model[size_t(at + k)]);
        undo.EndBlock();
        list.DeleteLines(at, n);
        model.erase(model.begin() + at, model.begin() + at + gone);
        break;
      }
      case 6: {
        // Folding and joining again changes no line and no byte of the text.
        list.SetWordWrapWidth(in.Byte() % 50);
        list.SetWordWrap(true);
        KV_FUZZ_CHECK(list.GetText() == Joined(model));
        list.SetWordWrap(false);
        Record(undo, kv::editor::crWordWrapOn, 0, 0, {});
        break;
      }
      case 7:
        undo.AddGroupBreak();
        break;
      default: {
        std::string s = in.Line();
        const int index = list.Add(s);
        KV_FUZZ_CHECK(index == count);
        model.push_back(s);
        Record(undo, kv::editor::crInsert, count, 0, s);
        break;
      }
    }
    KV_FUZZ_CHECK(Lines(list) == model);
  }

  // Back to the start, newest first.
  while (std::unique_ptr<kv::editor::TCodeEditUndoItem> item = undo.PopItem()) {
    const int index = item->StartPos.Y - 1;
    switch (item->Reason) {
      case kv::editor::crInsert:
      case kv::editor::crPaste:
        KV_FUZZ_CHECK(list.Get(index) == item->Text);
        list.Delete(index);
        break;
      case kv::editor::crDelete:
        list.Insert(index, item->Text);
        break;
      case kv::editor::crDragDropInsert:
        list.Exchange(index, item->EndPos.X - 1);
        break;
      case kv::editor::crLineBreak:
        list.DeleteLines(index, item->EndPos.X - 1);
        break;
      default:
        break;
    }
  }
  KV_FUZZ_CHECK(!undo.CanUndo() && !undo.FullUndoImpossible());
  KV_FUZZ_CHECK(Lines(list) == original);
  return 0;
}
