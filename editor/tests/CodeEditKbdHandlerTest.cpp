// The key handler chains: the order of handlers, swallowed keys, handlers that raise or change
// the chain while a key runs, and removal.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "editor/CodeEditKbdHandler.h"

namespace kv::editor {
namespace {

// Stands in for the editor: the two framework key-event slots and a way to press keys.
struct FakeEditor : TObject {
  TKeyEvent OnKeyDownSlot;
  TKeyPressEvent OnKeyPressSlot;
  // The slot takes the key by reference, so the value returned here is the key after every handler
  // ran. It is 0 when one of them swallowed it.
  TVirtualKey KeyDown(TVirtualKey key, TShiftState shift = 0) {
    OnKeyDownSlot(this, key, shift);
    return key;
  }
  char KeyPress(char key) {
    OnKeyPressSlot(this, key);
    return key;
  }
};

// A handler that logs what it sees and may swallow, raise or press another key.
struct Handler {
  std::vector<std::string>* Log;
  std::string Name;
  bool Swallow = false;
  bool Raise = false;
  FakeEditor* Reenter = nullptr;
  // The order inside matters. The entry is logged before any throw, and the re-entrant key is
  // pressed before swallowing, so it carries the original value. Ctrl adds "^" to the entry, e.g.
  // key 65 with Ctrl logs "A:65^".
  void Down(TObject* sender, TVirtualKey& key, TShiftState shift) {
    Log->push_back(Name + ":" + std::to_string(key) + (shift & ssCtrl ? "^" : ""));
    if (Reenter) Reenter->KeyDown(key, shift);
    if (Raise) throw std::runtime_error("handler failed");
    if (Swallow) key = 0;
  }
  void Press(TObject*, char& key) {
    Log->push_back(Name + ":" + std::string(1, key));
    if (Reenter) Reenter->KeyPress(key);
    if (Raise) throw std::runtime_error("handler failed");
    if (Swallow) key = '\0';
  }
  // Events built from the same object and method compare equal, which the removal and restore
  // tests rely on.
  TKeyEvent DownEvent() { return TKeyEvent(this, &Handler::Down); }
  TKeyPressEvent PressEvent() { return TKeyPressEvent(this, &Handler::Press); }
};

class KbdHandlerTest : public testing::Test {
 protected:
  std::vector<std::string> log;
  FakeEditor editor;
  // The user's handler plays the event the editor held before the chain was installed. A and B are
  // chain handlers, and all three write to the one log.
  Handler user{&log, "user"}, a{&log, "A"}, b{&log, "B"};
};

TEST_F(KbdHandlerTest, NewestHandlerFirstThenTheUsersHandler) {
  editor.OnKeyDownSlot = user.DownEvent();
  editor.OnKeyPressSlot = user.PressEvent();
  // The constructor takes references to both editor slots and puts its own dispatcher into them.
  // Whatever they held becomes the user's handler, so OnKeyDown reports it.
  TCodeEditKbdHandler handler(&editor, editor.OnKeyDownSlot, editor.OnKeyPressSlot);
  EXPECT_EQ(handler.OnKeyDown(), user.DownEvent());
  handler.AddKeyDownHandler(a.DownEvent());
  handler.AddKeyDownHandler(b.DownEvent());
  handler.AddKeyPressHandler(a.PressEvent());
  handler.AddKeyPressHandler(b.PressEvent());

  EXPECT_EQ(editor.KeyDown(65, ssCtrl), 65);
  EXPECT_EQ(editor.KeyPress('x'), 'x');
  // Handlers run newest first, so B then A, and the user's handler runs last, once per key kind.
  EXPECT_EQ(log, (std::vector<std::string>{"B:65^", "A:65^", "user:65^", "B:x", "A:x", "user:x"}));
}

TEST_F(KbdHandlerTest, SwallowedKeyGoesNoFurther) {
  TCodeEditKbdHandler handler(&editor, editor.OnKeyDownSlot, editor.OnKeyPressSlot);
  handler.SetOnKeyDown(user.DownEvent());
  handler.SetOnKeyPress(user.PressEvent());
  handler.AddKeyDownHandler(a.DownEvent());
  handler.AddKeyDownHandler(b.DownEvent());
  handler.AddKeyPressHandler(a.PressEvent());
  handler.AddKeyPressHandler(b.PressEvent());
  b.Swallow = true;
  // B runs first and zeroes the key. Neither A nor the user's handler runs, and the editor sees 0.
  EXPECT_EQ(editor.KeyDown(13), 0);
  EXPECT_EQ(editor.KeyPress('q'), '\0');
  EXPECT_EQ(log, (std::vector<std::string>{"B:13", "B:q"}));
}

TEST_F(KbdHandlerTest, AssigningTheUsersHandlerLaterKeepsTheChainInFront) {
  TCodeEditKbdHandler handler(&editor, editor.OnKeyDownSlot, editor.OnKeyPressSlot);
  handler.AddKeyDownHandler(a.DownEvent());
  // The editor's published event is written through the handler.
  handler.SetOnKeyDown(user.DownEvent());
  // Although the user's handler was set after A was added, it still runs after the chain.
  editor.KeyDown(40);
  EXPECT_EQ(log, (std::vector<std::string>{"A:40", "user:40"}));
}

TEST_F(KbdHandlerTest, KeyCausedInsideAHandlerIsIgnored) {
  TCodeEditKbdHandler handler(&editor, editor.OnKeyDownSlot, editor.OnKeyPressSlot);
  handler.SetOnKeyDown(user.DownEvent());
  handler.SetOnKeyPress(user.PressEvent());
  a.Reenter = &editor;
  handler.AddKeyDownHandler(a.DownEvent());
  handler.AddKeyPressHandler(a.PressEvent());
  editor.KeyDown(9);
  editor.KeyPress('z');
  // A presses the same key again while the key runs. That inner key reaches no handler, so each
  // handler logs once per key.
  EXPECT_EQ(log, (std::vector<std::string>{"A:9", "user:9", "A:z", "user:z"}));
}

TEST_F(KbdHandlerTest, HandlerThatRaisesDoesNotBlockLaterKeys) {
  TCodeEditKbdHandler handler(&editor, editor.OnKeyDownSlot, editor.OnKeyPressSlot);
  handler.SetOnKeyDown(user.DownEvent());
  handler.SetOnKeyPress(user.PressEvent());
  a.Raise = true;
  handler.AddKeyDownHandler(a.DownEvent());
  handler.AddKeyPressHandler(a.PressEvent());
  // The exception leaves KeyDown. The next keys still reach A and the user's handler, so the
  // dispatcher is no longer treated as busy after the throw.
  EXPECT_THROW(editor.KeyDown(1), std::runtime_error);
  EXPECT_THROW(editor.KeyPress('1'), std::runtime_error);
  a.Raise = false;
  log.clear();
  editor.KeyDown(2);
  editor.KeyPress('2');
  EXPECT_EQ(log, (std::vector<std::string>{"A:2", "user:2", "A:2", "user:2"}));
}

// Removes one handler and adds another while a key runs through the chain.
struct ChainChanger {
  TCodeEditKbdHandler* Handler;
  TKeyEvent Remove, AddDown;
  TKeyPressEvent RemovePress;
  void Down(TObject*, TVirtualKey&, TShiftState) {
    Handler->RemoveKeyDownHandler(Remove);
    Handler->AddKeyDownHandler(AddDown);
  }
  void Press(TObject*, char&) { Handler->RemoveKeyPressHandler(RemovePress); }
};

TEST_F(KbdHandlerTest, ChainsMayChangeWhileAKeyRuns) {
  TCodeEditKbdHandler handler(&editor, editor.OnKeyDownSlot, editor.OnKeyPressSlot);
  Handler late{&log, "late"};
  // This removes a's handlers and adds late's key-down handler while the changer runs.
  ChainChanger changer{&handler, a.DownEvent(), late.DownEvent(), a.PressEvent()};
  handler.AddKeyDownHandler(a.DownEvent());
  // Added after a, the changer runs first and removes a before a's turn.
  handler.AddKeyDownHandler(TKeyEvent(&changer, &ChainChanger::Down));
  handler.AddKeyPressHandler(a.PressEvent());
  handler.AddKeyPressHandler(TKeyPressEvent(&changer, &ChainChanger::Press));
  editor.KeyDown(5);
  editor.KeyPress('5');
  EXPECT_TRUE(log.empty());  // a was removed before its turn; late waits for the next key
  changer.AddDown = TKeyEvent();
  // The chain is now late and the changer, so late runs first. The changer then removes the absent
  // a and adds an unassigned event, and the count stays at 2.
  editor.KeyDown(6);
  EXPECT_EQ(log, (std::vector<std::string>{"late:6"}));
  EXPECT_EQ(handler.KeyDownHandlerCount(), 2);
  // Only the changer remains in the key-press chain, because it removed a during the press of '5'.
  EXPECT_EQ(handler.KeyPressHandlerCount(), 1);
}

TEST_F(KbdHandlerTest, RemovingUndoesOneAddition) {
  TCodeEditKbdHandler handler(&editor, editor.OnKeyDownSlot, editor.OnKeyPressSlot);
  handler.AddKeyDownHandler(a.DownEvent());
  handler.AddKeyDownHandler(b.DownEvent());
  handler.AddKeyDownHandler(a.DownEvent());
  handler.RemoveKeyDownHandler(a.DownEvent());
  editor.KeyDown(3);
  // The chain held a, b, a, run newest first. Only B then A remain, so removal took out the most
  // recently added a.
  EXPECT_EQ(log, (std::vector<std::string>{"B:3", "A:3"}));
  handler.RemoveKeyDownHandler(a.DownEvent());
  handler.RemoveKeyDownHandler(a.DownEvent());  // no longer there: nothing happens
  // Only b is left.
  EXPECT_EQ(handler.KeyDownHandlerCount(), 1);
}

TEST_F(KbdHandlerTest, DestructionGivesTheEditorItsHandlersBack) {
  editor.OnKeyDownSlot = user.DownEvent();
  {
    TCodeEditKbdHandler handler(&editor, editor.OnKeyDownSlot, editor.OnKeyPressSlot);
    // While the handler exists, the editor slot holds the dispatcher rather than the user's event.
    EXPECT_FALSE(editor.OnKeyDownSlot == user.DownEvent());
    handler.AddKeyDownHandler(a.DownEvent());
  }
  // Destruction writes the saved events back, and the key-press slot, unassigned before, stays
  // unassigned. A no longer runs.
  EXPECT_EQ(editor.OnKeyDownSlot, user.DownEvent());
  EXPECT_FALSE(editor.OnKeyPressSlot.Assigned());
  editor.KeyDown(7);
  EXPECT_EQ(log, (std::vector<std::string>{"user:7"}));
}

}  // namespace
}  // namespace kv::editor
