// Editor commands and key bindings: names and numbers, the default bindings, lookups and the
// refusal of a shortcut another binding holds.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "editor/CodeEditKeyCmds.h"
#include "platform/Strings.h"

namespace kv::editor {
namespace {

TEST(CodeEditKeyCmdsTest, CommandNamesAndNumbers) {
  std::string name;
  EXPECT_TRUE(EditorCommandToIdent(650, name));
  EXPECT_EQ(name, "ecAutoCompletion");
  int command = 0;
  EXPECT_TRUE(IdentToEditorCommand("ecGotoMarker3", command));
  EXPECT_EQ(command, 304);
  EXPECT_TRUE(IdentToEditorCommand("ECSETMARKER9", command));
  EXPECT_EQ(command, 360);
  name = "unchanged";
  EXPECT_FALSE(EditorCommandToIdent(1002, name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_FALSE(IdentToEditorCommand("ecNoSuch", command));

  EXPECT_EQ(EditorCommandToString(ecUp), "ecUp");
  EXPECT_EQ(EditorCommandToString(1002), "1002");
  EXPECT_EQ(StringToEditorCommand("ecUp"), ecUp);
  EXPECT_EQ(StringToEditorCommand("1002"), 1002);
  EXPECT_EQ(StringToEditorCommand("70000"), std::nullopt);
  EXPECT_EQ(StringToEditorCommand("ecUp2"), std::nullopt);
  EXPECT_EQ(StringToEditorCommand(""), std::nullopt);
}

TEST(CodeEditKeyCmdsTest, CommandTableHasDistinctNamesAndEveryNumberRoundTrips) {
  std::set<std::string> names;
  for (const auto& entry : EditorCommandNames) {
    SCOPED_TRACE(entry.Name);
    EXPECT_TRUE(names.insert(entry.Name).second);
    std::string name;
    ASSERT_TRUE(EditorCommandToIdent(entry.Command, name));
    EXPECT_EQ(name, entry.Name);
  }
  EXPECT_EQ(names.size(), 96u);
}

TEST(CodeEditKeyCmdsTest, DefaultBindingsAreDistinctAndNamed) {
  TCodeEditKeyStrokes keys;
  keys.Add()->Command = ecUserFirst;  // a user binding, dropped by the reset
  keys.ResetDefaults();
  ASSERT_EQ(keys.Count(), kDefaultKeyBindingCount);
  std::set<std::pair<TVirtualKey, TShiftState>> shortcuts;
  for (int i = 0; i < keys.Count(); ++i) {
    SCOPED_TRACE(i);
    const TCodeEditKeyStroke& item = *keys.Items(i);
    // One key each: no default binding waits for a second key.
    EXPECT_EQ(item.Key2, 0);
    EXPECT_EQ(item.Shift2, 0);
    // No two bindings share key and shift state, so each is found at its own index.
    EXPECT_TRUE(shortcuts.insert({item.Key, item.Shift}).second);
    EXPECT_EQ(keys.FindKeycode(item.Key, item.Shift), i);
    // Every command has a name, which leads back to its number.
    std::string name;
    ASSERT_TRUE(EditorCommandToIdent(item.Command, name));
    int command = 0;
    EXPECT_TRUE(IdentToEditorCommand(name, command));
    EXPECT_EQ(command, item.Command);
    EXPECT_EQ(StringToEditorCommand(EditorCommandToString(item.Command)), item.Command);
  }
}

TEST(CodeEditKeyCmdsTest, DefaultBindingsOfWellKnownKeys) {
  TCodeEditKeyStrokes keys;
  keys.ResetDefaults();
  // Key codes as the keyboard reports them, written out rather than taken from the table.
  struct Case {
    TVirtualKey key;
    TShiftState shift;
    const char* command;
  } cases[] = {
      {0x26, ssNone, "ecUp"},                      // up arrow
      {0x25, ssCtrl, "ecWordLeft"},                // Ctrl+left
      {0x27, ssShift | ssCtrl, "ecSelWordRight"},  // Shift+Ctrl+right
      {0x24, ssCtrl, "ecEditorTop"},               // Ctrl+Home
      {0x2D, ssCtrl, "ecCopy"},                    // Ctrl+Insert
      {0x2E, ssShift, "ecCut"},                    // Shift+Delete
      {0x08, ssAlt, "ecUndo"},                     // Alt+Backspace
      {0x0D, ssShift, "ecLineBreak"},              // Shift+Enter
      {0x09, ssShift, "ecShiftTab"},
      {0x5A, ssCtrl, "ecUndo"},  // Ctrl+Z
      {0x5A, ssShift | ssCtrl, "ecRedo"},
      {0x35, ssCtrl, "ecGotoMarker5"},  // Ctrl+5
      {0x35, ssShift | ssCtrl, "ecSetMarker5"},
      {0x42, ssShift | ssCtrl, "ecMatchBracket"},  // Shift+Ctrl+B
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const int index = keys.FindKeycode(c.key, c.shift);
    ASSERT_GE(index, 0);
    EXPECT_EQ(EditorCommandToString(keys.Items(index)->Command), c.command);
  }
  // The first and the last of the fixed order.
  EXPECT_EQ(keys.Items(0)->Command, ecUp);
  EXPECT_EQ(EditorCommandToString(keys.Items(kDefaultKeyBindingCount - 1)->Command),
            "ecMatchBracket");
}

TEST(CodeEditKeyCmdsTest, Lookups) {
  TCodeEditKeyStrokes keys;
  keys.ResetDefaults();
  struct Case {
    TVirtualKey key;
    TShiftState shift;
    int command;  // -1: nothing bound
  };
  const Case cases[] = {
      {VK_UP, ssNone, ecUp},
      {VK_UP, ssShift | ssCtrl, -1},
      {'J', ssCtrl, -1},
      {'C', ssCtrl, ecCopy},
      {'C', ssShift | ssCtrl, ecColumnSelect},
      {VK_BACK, ssAlt, ecUndo},
      {'5', ssShift | ssCtrl, ecSetMarker0 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key * 100 + c.shift);
    int index = keys.FindKeycode(c.key, c.shift);
    EXPECT_EQ(index < 0 ? -1 : keys.Items(index)->Command, c.command);
  }
  int upIndex = keys.FindKeycode(VK_UP, ssNone);
  EXPECT_EQ(keys.FindShortcut2(ShortCut(VK_UP, ssNone), 0), upIndex);
  EXPECT_EQ(keys.FindKeycode2(VK_UP, ssNone, 0, ssNone), upIndex);

  // A two-key binding is found only by its pair, never as a one-key binding.
  TCodeEditKeyStroke& pair = *keys.Add();
  pair.Key = 'K';
  pair.Shift = ssCtrl;
  pair.Key2 = 'B';
  pair.Command = ecUserFirst;
  EXPECT_EQ(keys.FindKeycode('K', ssCtrl), -1);
  EXPECT_EQ(keys.FindKeycode2('K', ssCtrl, 'B', ssNone), 82);
  EXPECT_EQ(keys.FindShortcut2(ShortCut('K', ssCtrl), ShortCut('B', ssNone)), 82);
  EXPECT_EQ(keys.FindShortcut2(ShortCut('K', ssCtrl), ShortCut('C', ssNone)), -1);
}

TEST(CodeEditKeyCmdsTest, DuplicateShortcutIsRefusedAndKeepsTheOldKeys) {
  TCodeEditKeyStrokes keys;
  keys.ResetDefaults();
  const TShortCut ctrlC = ShortCut('C', ssCtrl);
  EXPECT_EQ(ctrlC, 0x4043);
  TCodeEditKeyStroke& item = *keys.Add();
  item.SetShortCut(ShortCut(VK_F2, ssNone));
  try {
    item.SetShortCut(ctrlC);
    FAIL() << "no exception";
  } catch (const ECodeKeyError& e) {
    EXPECT_STREQ(e.what(), "Shortcut already exists");
  }
  EXPECT_EQ(item.Key, VK_F2);
  EXPECT_EQ(item.Shift, ssNone);

  // The item that already holds Ctrl+C may be given it again; 0 never fails.
  TCodeEditKeyStroke& copy = *keys.Items(keys.FindKeycode('C', ssCtrl));
  EXPECT_NO_THROW(copy.SetShortCut(ctrlC));
  EXPECT_NO_THROW(item.SetShortCut(0));
  EXPECT_EQ(item.Key, 0);
}

TEST(CodeEditKeyCmdsTest, SecondShortcutChecksThePair) {
  TCodeEditKeyStrokes keys;
  keys.ResetDefaults();
  TCodeEditKeyStroke& first = *keys.Add();
  first.SetShortCut(ShortCut('K', ssCtrl));
  first.SetShortCut2(ShortCut('B', ssNone));
  EXPECT_EQ(first.Key2, 'B');
  TCodeEditKeyStroke& second = *keys.Add();
  second.SetShortCut(ShortCut('K', ssCtrl));  // same first key, no second: distinct
  EXPECT_THROW(second.SetShortCut2(ShortCut('B', ssNone)), ECodeKeyError);
  EXPECT_EQ(second.Key2, 0);
  EXPECT_NO_THROW(second.SetShortCut2(ShortCut('C', ssShift)));
  EXPECT_EQ(second.Shift2, ssShift);
  EXPECT_EQ(second.ShortCut2(), 0x2043);
}

TEST(CodeEditKeyCmdsTest, AssignCopiesEveryItemInOrder) {
  TCodeEditKeyStrokes source;
  source.ResetDefaults();
  source.Items(3)->Key2 = 'Q';
  source.Items(3)->Shift2 = ssAlt;
  TCodeEditKeyStrokes target;
  target.Add()->Command = ecUserFirst;
  target.Assign(&source);
  ASSERT_EQ(target.Count(), 82);
  for (int i = 0; i < 82; ++i) {
    EXPECT_EQ(target.Items(i)->Command, source.Items(i)->Command);
    EXPECT_EQ(target.Items(i)->ShortCut(), source.Items(i)->ShortCut());
    EXPECT_EQ(target.Items(i)->ShortCut2(), source.Items(i)->ShortCut2());
    EXPECT_EQ(target.Items(i)->Collection(), &target);
  }
  EXPECT_THROW(target.Items(82), EListError);
  TCodeEditKeyStroke single;
  single.Assign(source.Items(3));  // one keystroke from another
  EXPECT_EQ(single.Key2, 'Q');
  EXPECT_EQ(single.Command, source.Items(3)->Command);
  TStringList notKeys;
  EXPECT_THROW(target.Assign(&notKeys), EConvertError);
}

}  // namespace
}  // namespace kv::editor
