// Keyboard handler chains; see the header.
#include "editor/CodeEditKbdHandler.h"

#include <algorithm>

namespace kv::editor {

namespace {

// Holds a re-entry guard for the length of one dispatch, whichever way it ends.
class TGuard {
 public:
  explicit TGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TGuard() { flag_ = false; }
  TGuard(const TGuard&) = delete;
  TGuard& operator=(const TGuard&) = delete;

 private:
  bool& flag_;
};

// Takes out the newest entry equal in code and object: one removal undoes one addition.
template <typename Chain, typename Event>
void RemoveFrom(Chain& chain, const Event& event) {
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->event_ == event) {
      (*it)->removed_ = true;
      chain.erase(std::next(it).base());
      return;
    }
  }
}

}  // namespace

TCodeEditKbdHandler::TCodeEditKbdHandler(TObject* editor, TKeyEvent& editorKeyDownSlot,
                                         TKeyPressEvent& editorKeyPressSlot)
    : editor_(editor),
      keyDownSlot_(editorKeyDownSlot),
      keyPressSlot_(editorKeyPressSlot),
      onKeyPress_(editorKeyPressSlot),
      onKeyDown_(editorKeyDownSlot) {
  keyDownSlot_ = TKeyEvent(this, &TCodeEditKbdHandler::EditorKeyDown);
  keyPressSlot_ = TKeyPressEvent(this, &TCodeEditKbdHandler::EditorKeyPress);
}

TCodeEditKbdHandler::~TCodeEditKbdHandler() {
  keyDownSlot_ = onKeyDown_;
  keyPressSlot_ = onKeyPress_;
}

void TCodeEditKbdHandler::SetOnKeyDown(const TKeyEvent& event) {
  onKeyDown_ = event;
  keyDownSlot_ = TKeyEvent(this, &TCodeEditKbdHandler::EditorKeyDown);
}

void TCodeEditKbdHandler::SetOnKeyPress(const TKeyPressEvent& event) {
  onKeyPress_ = event;
  keyPressSlot_ = TKeyPressEvent(this, &TCodeEditKbdHandler::EditorKeyPress);
}

void TCodeEditKbdHandler::AddKeyDownHandler(const TKeyEvent& proc) {
  if (proc.Assigned()) keyDownChain_.push_back(std::make_shared<TKeyDownProc>(proc));
}

void TCodeEditKbdHandler::RemoveKeyDownHandler(const TKeyEvent& proc) {
  RemoveFrom(keyDownChain_, proc);
}

void TCodeEditKbdHandler::AddKeyPressHandler(const TKeyPressEvent& proc) {
  if (proc.Assigned()) keyPressChain_.push_back(std::make_shared<TKeyPressProc>(proc));
}

void TCodeEditKbdHandler::RemoveKeyPressHandler(const TKeyPressEvent& proc) {
  RemoveFrom(keyPressChain_, proc);
}

void TCodeEditKbdHandler::EditorKeyDown(TObject* sender, TVirtualKey& key, TShiftState shift) {
  if (inKeyDown_) return;
  TGuard guard(inKeyDown_);
  // A snapshot keeps the walk valid while handlers add or remove handlers; the shared
  // pointers keep a removed handler's record alive until the walk has passed it.
  const auto chain = keyDownChain_;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->removed_) continue;
    (*it)->event_(sender, key, shift);
    if (key == 0) return;
  }
  onKeyDown_(sender, key, shift);
}

void TCodeEditKbdHandler::EditorKeyPress(TObject* sender, char& key) {
  if (inKeyPress_) return;
  TGuard guard(inKeyPress_);
  const auto chain = keyPressChain_;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->removed_) continue;
    (*it)->event_(sender, key);
    if (key == '\0') return;
  }
  onKeyPress_(sender, key);
}

}  // namespace kv::editor
