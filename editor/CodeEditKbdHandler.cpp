// Keyboard handler chains; see the header.
#include "editor/CodeEditKbdHandler.h"

#include <algorithm>

namespace kv {

namespace {

// Holds a re-entry guard for the length of one dispatch, whichever way it ends.
class TGuard {
 public:
  explicit TGuard(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TGuard() { FFlag = false; }
  TGuard(const TGuard&) = delete;
  TGuard& operator=(const TGuard&) = delete;

 private:
  bool& FFlag;
};

// Takes out the newest entry equal in code and object: one removal undoes one addition.
template <typename Chain, typename Event>
void RemoveFrom(Chain& chain, const Event& event) {
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->FEvent == event) {
      (*it)->FRemoved = true;
      chain.erase(std::next(it).base());
      return;
    }
  }
}

}  // namespace

TCodeEditKbdHandler::TCodeEditKbdHandler(TObject* Editor, TKeyEvent& EditorKeyDownSlot,
                                         TKeyPressEvent& EditorKeyPressSlot)
    : FEditor(Editor),
      FKeyDownSlot(EditorKeyDownSlot),
      FKeyPressSlot(EditorKeyPressSlot),
      FOnKeyPress(EditorKeyPressSlot),
      FOnKeyDown(EditorKeyDownSlot) {
  FKeyDownSlot = TKeyEvent(this, &TCodeEditKbdHandler::EditorKeyDown);
  FKeyPressSlot = TKeyPressEvent(this, &TCodeEditKbdHandler::EditorKeyPress);
}

TCodeEditKbdHandler::~TCodeEditKbdHandler() {
  FKeyDownSlot = FOnKeyDown;
  FKeyPressSlot = FOnKeyPress;
}

void TCodeEditKbdHandler::SetOnKeyDown(const TKeyEvent& Event) {
  FOnKeyDown = Event;
  FKeyDownSlot = TKeyEvent(this, &TCodeEditKbdHandler::EditorKeyDown);
}

void TCodeEditKbdHandler::SetOnKeyPress(const TKeyPressEvent& Event) {
  FOnKeyPress = Event;
  FKeyPressSlot = TKeyPressEvent(this, &TCodeEditKbdHandler::EditorKeyPress);
}

void TCodeEditKbdHandler::AddKeyDownHandler(const TKeyEvent& Proc) {
  if (Proc.Assigned()) FKeyDownChain.push_back(std::make_shared<TKeyDownProc>(Proc));
}

void TCodeEditKbdHandler::RemoveKeyDownHandler(const TKeyEvent& Proc) {
  RemoveFrom(FKeyDownChain, Proc);
}

void TCodeEditKbdHandler::AddKeyPressHandler(const TKeyPressEvent& Proc) {
  if (Proc.Assigned()) FKeyPressChain.push_back(std::make_shared<TKeyPressProc>(Proc));
}

void TCodeEditKbdHandler::RemoveKeyPressHandler(const TKeyPressEvent& Proc) {
  RemoveFrom(FKeyPressChain, Proc);
}

void TCodeEditKbdHandler::EditorKeyDown(TObject* Sender, TVirtualKey& Key, TShiftState Shift) {
  if (FInKeyDown) return;
  TGuard guard(FInKeyDown);
  // A snapshot keeps the walk valid while handlers add or remove handlers; the shared
  // pointers keep a removed handler's record alive until the walk has passed it.
  const auto chain = FKeyDownChain;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->FRemoved) continue;
    (*it)->FEvent(Sender, Key, Shift);
    if (Key == 0) return;
  }
  FOnKeyDown(Sender, Key, Shift);
}

void TCodeEditKbdHandler::EditorKeyPress(TObject* Sender, char& Key) {
  if (FInKeyPress) return;
  TGuard guard(FInKeyPress);
  const auto chain = FKeyPressChain;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->FRemoved) continue;
    (*it)->FEvent(Sender, Key);
    if (Key == '\0') return;
  }
  FOnKeyPress(Sender, Key);
}

}  // namespace kv
