// Keyboard handler chains: companions of the editor (the completion list, for one) see its
// keys before the editor's user does, newest handler first, and any of them may swallow a key.
#pragma once

#include <memory>
#include <vector>

#include "editor/CodeEditTypes.h"

namespace kv::editor {

// One key-down listener of a chain.
class TKeyDownProc {
 public:
  explicit TKeyDownProc(const TKeyEvent& event) : event_(event) {}
  const TKeyEvent& Event() const { return event_; }

  TKeyEvent event_;
  bool removed_ = false;  // set when taken out of the chain while the chain runs
};

// One key-press listener of a chain.
class TKeyPressProc {
 public:
  explicit TKeyPressProc(const TKeyPressEvent& event) : event_(event) {}
  const TKeyPressEvent& Event() const { return event_; }

  TKeyPressEvent event_;
  bool removed_ = false;
};

// Sits between the editor's framework key events and their listeners. The editor hands over
// its two framework event slots; the handler takes the handlers found there as the user's
// OnKeyDown / OnKeyPress, puts its own dispatchers into the slots, and gives the user's
// handlers back when destroyed. The handler must not outlive the slots.
class TCodeEditKbdHandler : public TObject {
 public:
  TCodeEditKbdHandler(TObject* editor, TKeyEvent& editorKeyDownSlot,
                      TKeyPressEvent& editorKeyPressSlot);
  ~TCodeEditKbdHandler() override;
  TCodeEditKbdHandler(const TCodeEditKbdHandler&) = delete;
  TCodeEditKbdHandler& operator=(const TCodeEditKbdHandler&) = delete;

  TObject* Editor() const { return editor_; }

  // The editor user's handlers, called after every chained handler (the editor's published
  // OnKeyDown / OnKeyPress are read and written through these).
  const TKeyEvent& OnKeyDown() const { return onKeyDown_; }
  const TKeyPressEvent& OnKeyPress() const { return onKeyPress_; }
  void SetOnKeyDown(const TKeyEvent& event);
  void SetOnKeyPress(const TKeyPressEvent& event);

  // Chains may change while a key runs through them: a handler added then waits for the next
  // key, a handler removed then is not called any more. Remove takes out the newest entry
  // equal in code and object.
  void AddKeyDownHandler(const TKeyEvent& proc);
  void RemoveKeyDownHandler(const TKeyEvent& proc);
  void AddKeyPressHandler(const TKeyPressEvent& proc);
  void RemoveKeyPressHandler(const TKeyPressEvent& proc);
  int KeyDownHandlerCount() const { return static_cast<int>(keyDownChain_.size()); }
  int KeyPressHandlerCount() const { return static_cast<int>(keyPressChain_.size()); }

  // The dispatchers: each chained handler from the newest to the oldest, then the user's
  // handler; a key that becomes 0 stops there. A key that arrives while one is being
  // dispatched (a handler causing another key) is ignored. An exception from a handler
  // propagates to the caller, and the handler is ready for the next key.
  void EditorKeyDown(TObject* sender, TVirtualKey& key, TShiftState shift);
  void EditorKeyPress(TObject* sender, char& key);
  // Runs EditorKeyPress for a character that the editor produces itself.
  void ExecuteKeyPress(TObject* sender, char& key) { EditorKeyPress(sender, key); }

 private:
  TObject* editor_;
  TKeyEvent& keyDownSlot_;
  TKeyPressEvent& keyPressSlot_;
  std::vector<std::shared_ptr<TKeyPressProc>> keyPressChain_;  // in order of adding
  TKeyPressEvent onKeyPress_;
  bool inKeyPress_ = false;
  std::vector<std::shared_ptr<TKeyDownProc>> keyDownChain_;  // in order of adding
  TKeyEvent onKeyDown_;
  bool inKeyDown_ = false;
};

}  // namespace kv::editor
