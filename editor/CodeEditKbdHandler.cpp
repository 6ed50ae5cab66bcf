// Keyboard handler chains; see the header.
#include "editor/CodeEditKbdHandler.h"

#include <algorithm>

namespace kv {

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

TCodeEditKbdHandler::TCodeEditKbdHandler(TObject* Editor, TKeyEvent& EditorKeyDownSlot,
                                         TKeyPressEvent& EditorKeyPressSlot)
    : editor_(Editor),
      keyDownSlot_(EditorKeyDownSlot),
      keyPressSlot_(EditorKeyPressSlot),
      onKeyPress_(EditorKeyPressSlot),
      onKeyDown_(EditorKeyDownSlot) {
  keyDownSlot_ = TKeyEvent(this, &TCodeEditKbdHandler::EditorKeyDown);
  keyPressSlot_ = TKeyPressEvent(this, &TCodeEditKbdHandler::EditorKeyPress);
}

TCodeEditKbdHandler::~TCodeEditKbdHandler() {
  keyDownSlot_ = onKeyDown_;
  keyPressSlot_ = onKeyPress_;
}

void TCodeEditKbdHandler::SetOnKeyDown(const TKeyEvent& Event) {
  onKeyDown_ = Event;
  keyDownSlot_ = TKeyEvent(this, &TCodeEditKbdHandler::EditorKeyDown);
}

void TCodeEditKbdHandler::SetOnKeyPress(const TKeyPressEvent& Event) {
  onKeyPress_ = Event;
  keyPressSlot_ = TKeyPressEvent(this, &TCodeEditKbdHandler::EditorKeyPress);
}

void TCodeEditKbdHandler::AddKeyDownHandler(const TKeyEvent& Proc) {
  if (Proc.Assigned()) keyDownChain_.push_back(std::make_shared<TKeyDownProc>(Proc));
}

void TCodeEditKbdHandler::RemoveKeyDownHandler(const TKeyEvent& Proc) {
  RemoveFrom(keyDownChain_, Proc);
}

void TCodeEditKbdHandler::AddKeyPressHandler(const TKeyPressEvent& Proc) {
  if (Proc.Assigned()) keyPressChain_.push_back(std::make_shared<TKeyPressProc>(Proc));
}

void TCodeEditKbdHandler::RemoveKeyPressHandler(const TKeyPressEvent& Proc) {
  RemoveFrom(keyPressChain_, Proc);
}

void TCodeEditKbdHandler::EditorKeyDown(TObject* Sender, TVirtualKey& Key, TShiftState Shift) {
  if (inKeyDown_) return;
  TGuard guard(inKeyDown_);
  // A snapshot keeps the walk valid while handlers add or remove handlers; the shared
  // pointers keep a removed handler's record alive until the walk has passed it.
  const auto chain = keyDownChain_;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->removed_) continue;
    (*it)->event_(Sender, Key, Shift);
    if (Key == 0) return;
  }
  onKeyDown_(Sender, Key, Shift);
}

void TCodeEditKbdHandler::EditorKeyPress(TObject* Sender, char& Key) {
  if (inKeyPress_) return;
  TGuard guard(inKeyPress_);
  const auto chain = keyPressChain_;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->removed_) continue;
    (*it)->event_(Sender, Key);
    if (Key == '\0') return;
  }
  onKeyPress_(Sender, Key);
}

}  // namespace kv
