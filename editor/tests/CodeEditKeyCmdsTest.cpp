#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editor/CodeEditKeyCmds.h"
#include "platform/Strings.h"

namespace kv {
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

TEST(CodeEditKeyCmdsTest, DefaultsFollowTheFixedOrder) {
  TCodeEditKeyStrokes keys;
  keys.Add()->Command = ecUserFirst;  // a user binding, dropped by the reset
  keys.ResetDefaults();
  ASSERT_EQ(keys.Count(), 82);
  // The order as the bindings are appended, written out by key and shift.
  struct Row {
    TVirtualKey key;
    TShiftState shift;
    const char* command;
  };
  const TShiftState S = ssShift, C = ssCtrl, A = ssAlt, SC = ssShift | ssCtrl;
  const Row expected[] = {
      {VK_UP, 0, "ecUp"},
      {VK_UP, S, "ecSelUp"},
      {VK_UP, C, "ecScrollUp"},
      {VK_DOWN, 0, "ecDown"},
      {VK_DOWN, S, "ecSelDown"},
      {VK_DOWN, C, "ecScrollDown"},
      {VK_LEFT, 0, "ecLeft"},
      {VK_LEFT, S, "ecSelLeft"},
      {VK_LEFT, C, "ecWordLeft"},
      {VK_LEFT, SC, "ecSelWordLeft"},
      {VK_RIGHT, 0, "ecRight"},
      {VK_RIGHT, S, "ecSelRight"},
      {VK_RIGHT, C, "ecWordRight"},
      {VK_RIGHT, SC, "ecSelWordRight"},
      {VK_NEXT, 0, "ecPageDown"},
      {VK_NEXT, S, "ecSelPageDown"},
      {VK_NEXT, C, "ecPageBottom"},
      {VK_NEXT, SC, "ecSelPageBottom"},
      {VK_PRIOR, 0, "ecPageUp"},
      {VK_PRIOR, S, "ecSelPageUp"},
      {VK_PRIOR, C, "ecPageTop"},
      {VK_PRIOR, SC, "ecSelPageTop"},
      {VK_HOME, 0, "ecLineStart"},
      {VK_HOME, S, "ecSelLineStart"},
      {VK_HOME, C, "ecEditorTop"},
      {VK_HOME, SC, "ecSelEditorTop"},
      {VK_END, 0, "ecLineEnd"},
      {VK_END, S, "ecSelLineEnd"},
      {VK_END, C, "ecEditorBottom"},
      {VK_END, SC, "ecSelEditorBottom"},
      {VK_INSERT, 0, "ecToggleMode"},
      {VK_INSERT, C, "ecCopy"},
      {VK_DELETE, S, "ecCut"},
      {VK_INSERT, S, "ecPaste"},
      {VK_DELETE, 0, "ecDeleteChar"},
      {VK_BACK, 0, "ecDeleteLastChar"},
      {VK_BACK, S, "ecDeleteLastChar"},
      {VK_BACK, C, "ecDeleteLastWord"},
      {VK_BACK, A, "ecUndo"},
      {VK_BACK, ssShift | ssAlt, "ecRedo"},
      {VK_RETURN, 0, "ecLineBreak"},
      {VK_RETURN, S, "ecLineBreak"},
      {VK_TAB, 0, "ecTab"},
      {VK_TAB, S, "ecShiftTab"},
      {VK_F1, C, "ecContextHelp"},
      {'A', C, "ecSelectAll"},
      {'C', C, "ecCopy"},
      {'V', C, "ecPaste"},
      {'X', C, "ecCut"},
      {'I', SC, "ecBlockIndent"},
      {'U', SC, "ecBlockUnindent"},
      {'M', C, "ecLineBreak"},
      {'N', C, "ecInsertLine"},
      {'T', C, "ecDeleteWord"},
      {'Y', C, "ecDeleteLine"},
      {'Y', SC, "ecDeleteEOL"},
      {'Z', C, "ecUndo"},
      {'Z', SC, "ecRedo"},
      {'0', C, "ecGotoMarker0"},
      {'1', C, "ecGotoMarker1"},
      {'2', C, "ecGotoMarker2"},
      {'3', C, "ecGotoMarker3"},
      {'4', C, "ecGotoMarker4"},
      {'5', C, "ecGotoMarker5"},
      {'6', C, "ecGotoMarker6"},
      {'7', C, "ecGotoMarker7"},
      {'8', C, "ecGotoMarker8"},
      {'9', C, "ecGotoMarker9"},
      {'0', SC, "ecSetMarker0"},
      {'1', SC, "ecSetMarker1"},
      {'2', SC, "ecSetMarker2"},
      {'3', SC, "ecSetMarker3"},
      {'4', SC, "ecSetMarker4"},
      {'5', SC, "ecSetMarker5"},
      {'6', SC, "ecSetMarker6"},
      {'7', SC, "ecSetMarker7"},
      {'8', SC, "ecSetMarker8"},
      {'9', SC, "ecSetMarker9"},
      {'N', SC, "ecNormalSelect"},
      {'C', SC, "ecColumnSelect"},
      {'L', SC, "ecLineSelect"},
      {'B', SC, "ecMatchBracket"},
  };
  static_assert(std::size(expected) == 82);
  for (int i = 0; i < 82; ++i) {
    SCOPED_TRACE(i);
    const TCodeEditKeyStroke& item = *keys.Items(i);
    EXPECT_EQ(item.Key, expected[i].key);
    EXPECT_EQ(item.Shift, expected[i].shift);
    EXPECT_EQ(EditorCommandToString(item.Command), expected[i].command);
    EXPECT_EQ(item.Key2, 0);
    EXPECT_EQ(item.Shift2, 0);
    // No two defaults share a shortcut, so every one is found at its own index.
    EXPECT_EQ(keys.FindKeycode(item.Key, item.Shift), i);
  }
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
}  // namespace kv
