// Editing through commands and primitives, each undone and redone; grouping; bookmarks; the
// clipboard; painting on an image.
#include <functional>
#include <random>

#include "editor/tests/CodeEditFixture.h"
#include "editor/tests/RasterSurface.h"

namespace kv::editor::test {
namespace {

using EditingTest = TEditFixture;
using Lines = std::vector<std::string>;

// One row of the round-trip table: the lines to load, the caret, the block corners, the selection
// mode, the options, the step under test and the text it must produce. A zero X in SelBegin or
// SelEnd means that corner is not given, since editor columns start at 1.
struct TRoundTrip {
  const char* name;
  Lines start;
  TPoint caret;
  TPoint selBegin, selEnd;  // equal: no selection
  TCodeSelectionMode mode;
  TCodeEditorOptions options;
  // The step gets the fake clipboard as well as the editor, so paste rows can load the clipboard
  // just before pasting.
  std::function<void(TCustomCodeEdit&, TFakeClipboard&)> action;
  Lines want;
};

// Sends one command through the editor's command processor with no data pointer; commands that
// type take the character in Ch, and all others pass a NUL.
void Cmd(TCustomCodeEdit& e, TCodeEditorCommand c, char ch = '\0') {
  e.CommandProcessor(c, ch, nullptr);
}

// Doing gives A; Undo gives the start exactly; Redo gives A; Undo the start again.
TEST_F(EditingTest, EveryPrimitiveUndoesAndRedoes) {
  const TCodeEditorOptions def = kCodeEditDefaultOptions;
  // Set with auto-indent, grouping, tabs as spaces and trimming on; the line-break rows compare it
  // with and without eoTrimTrailingSpaces.
  const TCodeEditorOptions ide = eoAltSetsColumnMode | eoAutoIndent | eoDragDropEditing |
                                 eoGroupUndo | eoScrollPastEol | eoShowScrollHint |
                                 eoSmartTabDelete | eoTabsToSpaces | eoTrimTrailingSpaces;
  // Each character goes in as its own ecChar command. Every row that uses this types a single
  // character, so one Undo covers the whole step.
  const auto type = [](const std::string& s) {
    return [s](TCustomCodeEdit& e, TFakeClipboard&) {
      for (char c : s) Cmd(e, ecChar, c);
    };
  };
  const auto cmd = [](TCodeEditorCommand c) {
    return [c](TCustomCodeEdit& e, TFakeClipboard&) { Cmd(e, c); };
  };
  // Loads both clipboard forms: plain text, and a private block of one mode byte, the text and a
  // closing NUL, the layout the clipboard test below reads back after a column copy.
  const auto paste = [](TCodeSelectionMode m, const std::string& text) {
    return [m, text](TCustomCodeEdit& e, TFakeClipboard& cb) {
      cb.text = text;
      cb.hasText = true;
      cb.hasBlock = true;
      cb.block = std::string(1, char(m)) + text + '\0';
      e.PasteFromClipboard();
    };
  };
  // Example, "insert past the end pads": the caret stands at column 10 of "abc", so six spaces
  // fill columns 4 to 9 and x lands at column 10. In the tab row, the expected "\t   x" means a
  // tab up to column 9, then three spaces, then x at column 12.
  const TRoundTrip rows[] = {
      {"insert", {"abc"}, {2, 1}, {}, {}, smNormal, def, type("x"), {"axbc"}},
      {"insert past the end pads",
       {"abc"},
       {10, 1},
       {},
       {},
       smNormal,
       def,
       type("x"),
       {"abc      x"}},
      {"insert on an empty line pads with tabs",
       {""},
       {12, 1},
       {},
       {},
       smNormal,
       def & ~eoTabsToSpaces,
       type("x"),
       {"\t   x"}},
      {"overwrite",
       {"abc"},
       {2, 1},
       {},
       {},
       smNormal,
       def,
       [](TCustomCodeEdit& e, TFakeClipboard&) {
         // Switching to overwrite mode makes the typed Z replace the b under the caret at column 2
         // instead of pushing it right.
         e.SetInsertMode(false);
         Cmd(e, ecChar, 'Z');
       },
       {"aZc"}},
      {"type over a selection",
       {"hello world"},
       {1, 1},
       {1, 1},
       {6, 1},
       smNormal,
       def,
       type("J"),
       {"J world"}},
      {"type over a backwards selection",
       {"hello", "world"},
       {2, 1},
       {3, 2},
       {2, 1},
       smNormal,
       def,
       type("Q"),
       {"hQrld"}},
      {"type over a column selection",
       {"abcd", "efgh"},
       {2, 1},
       {2, 1},
       {4, 2},
       smColumn,
       def,
       type("Q"),
       {"aQd", "eh"}},
      {"paste normal",
       {"abc", "def"},
       {2, 1},
       {},
       {},
       smNormal,
       def,
       paste(smNormal, "X\r\nYY"),
       {"aX", "YYbc", "def"}},
      {"paste lines",
       {"abc", "def"},
       {2, 2},
       {},
       {},
       smNormal,
       def,
       paste(smLine, "L1\r\nL2\r\n"),
       {"abc", "L1", "L2", "def"}},
      {"paste column past the text",
       {"abc", "d"},
       {5, 2},
       {},
       {},
       smNormal,
       def,
       paste(smColumn, "12\r\n34\r\n56"),
       {"abc", "d   12", "    34", "    56"}},
      {"paste column",
       {"abcd", "efgh"},
       {2, 1},
       {},
       {},
       smNormal,
       def,
       paste(smColumn, "1\r\n2"),
       {"a1bcd", "e2fgh"}},
      {"paste over a selection",
       {"abcdef"},
       {2, 1},
       {2, 1},
       {4, 1},
       smNormal,
       def,
       paste(smNormal, "ZZZ"),
       {"aZZZdef"}},
      {"cut",
       {"abc", "def"},
       {2, 1},
       {2, 1},
       {2, 2},
       smNormal,
       def,
       [](TCustomCodeEdit& e, TFakeClipboard&) { e.CutToClipboard(); },
       {"aef"}},
      {"block indent",
       {"a", "b", "c"},
       {1, 3},
       {1, 1},
       {1, 3},
       smNormal,
       def,
       cmd(ecBlockIndent),
       {"        a", "        b", "c"}},
      {"block unindent",
       {"  a", "\tb", "c"},
       {2, 2},
       {1, 1},
       {2, 2},
       smNormal,
       def,
       cmd(ecBlockUnindent),
       {"a", "b", "c"}},
      {"line break with indent, trimmed",
       {"    abc  def"},
       {10, 1},
       {},
       {},
       smNormal,
       ide,
       cmd(ecLineBreak),
       {"    abc", "    def"}},
      {"line break with indent, kept",
       {"    abc  def"},
       {10, 1},
       {},
       {},
       smNormal,
       ide & ~eoTrimTrailingSpaces,
       cmd(ecLineBreak),
       {"    abc  ", "    def"}},
      {"line break at column 1",
       {"abc"},
       {1, 1},
       {},
       {},
       smNormal,
       def,
       cmd(ecLineBreak),
       {"", "abc"}},
      {"line break at the end",
       {"  abc"},
       {6, 1},
       {},
       {},
       smNormal,
       def,
       cmd(ecLineBreak),
       {"  abc", "  "}},
      {"backspace joins lines",
       {"ab", "cd"},
       {1, 2},
       {},
       {},
       smNormal,
       def,
       cmd(ecDeleteLastChar),
       {"abcd"}},
      {"backspace smart tab",
       {"  x", "      y"},
       {7, 2},
       {},
       {},
       smNormal,
       def,
       cmd(ecDeleteLastChar),
       {"  x", "  y"}},
      {"backspace over a selection",
       {"abcdef"},
       {2, 1},
       {5, 1},
       {2, 1},
       smNormal,
       def,
       cmd(ecDeleteLastChar),
       {"aef"}},
      {"delete joins lines",
       {"ab", "cd"},
       {3, 1},
       {},
       {},
       smNormal,
       def,
       cmd(ecDeleteChar),
       {"abcd"}},
      {"delete joins lines past the end",
       {"ab", "cd"},
       {5, 1},
       {},
       {},
       smNormal,
       def,
       cmd(ecDeleteChar),
       {"ab  cd"}},
      {"delete line",
       {"a", "b", "c"},
       {1, 2},
       {},
       {},
       smNormal,
       def,
       cmd(ecDeleteLine),
       {"a", "c"}},
      {"delete last line", {"a", "b"}, {1, 2}, {}, {}, smNormal, def, cmd(ecDeleteLine), {"a"}},
      {"delete word", {"one two"}, {1, 1}, {}, {}, smNormal, def, cmd(ecDeleteWord), {"two"}},
      {"delete last word",
       {"one two"},
       {8, 1},
       {},
       {},
       smNormal,
       def,
       cmd(ecDeleteLastWord),
       {"one "}},
      {"tab, width 2", {"ab"}, {2, 1}, {}, {}, smNormal, def & ~eoSmartTabs, cmd(ecTab), {"a b"}},
      {"smart tab reaches the word after a tab in the line above",
       {"ab\tcd", "xy"},
       {1, 2},
       {},
       {},
       smNormal,
       def,
       cmd(ecTab),
       {"ab\tcd", "        xy"}},
      {"shift tab",
       {"ab    c"},
       {7, 1},
       {},
       {},
       smNormal,
       def & ~eoSmartTabs,
       cmd(ecShiftTab),
       {"ab  c"}},
      {"upper case",
       {"abc def"},
       {1, 1},
       {1, 1},
       {6, 1},
       smNormal,
       def,
       cmd(ecUpperCase),
       {"ABC Def"}},
      {"title case",
       {"abc DEF"},
       {1, 1},
       {1, 1},
       {8, 1},
       smNormal,
       def,
       cmd(ecTitleCase),
       {"Abc Def"}},
      {"toggle case of the caret character",
       {"abc"},
       {2, 1},
       {},
       {},
       smNormal,
       def,
       cmd(ecToggleCase),
       {"aBc"}},
      {"drag move",
       {"one two three"},
       {1, 1},
       {1, 1},
       {5, 1},
       smNormal,
       def,
       [](TCustomCodeEdit& e, TFakeClipboard&) { e.DragDrop(&e, 32 + 13 * 8, 2, ssNone); },
       {"two threeone "}},
      {"drag copy",
       {"one two"},
       {1, 1},
       {1, 1},
       {4, 1},
       smNormal,
       def,
       [](TCustomCodeEdit& e, TFakeClipboard&) { e.DragDrop(&e, 32 + 7 * 8, 2, ssCtrl); },
       {"one twoone"}},
  };
  // Each row gets a fresh editor, host and clipboard, so no undo history, option or clipboard
  // content carries over from one row to the next.
  for (const TRoundTrip& r : rows) {
    SCOPED_TRACE(r.name);
    TTestEdit e;
    TFakeHost h;
    TFakeClipboard cb;
    e.SetClipboard(&cb);
    e.AttachHost(&h);
    e.SetOptions(r.options);
    // Picked by name: "tab, width 2" goes from column 2 to the stop at column 3, so it inserts one
    // space, and "shift tab" with its caret at column 7 goes back two columns to 5, leaving "ab
    // c".
    if (std::string(r.name).find("width 2") != std::string::npos ||
        std::string(r.name).find("shift") != std::string::npos)
      e.SetTabWidth(2);
    // The start text is added to the line list directly, not through commands, so it makes no undo
    // step and Undo can only get back to it.
    for (const auto& l : r.start) e.Lines().Add(l);
    e.SetCaretXY(r.caret);
    e.SetSelectionMode(r.mode);
    // With no selection given, the block begins at the caret; if no end is set either, the
    // selection is empty.
    e.SetBlockBegin(r.selBegin.X ? r.selBegin : r.caret);
    if (r.selEnd.X) e.SetBlockEnd(r.selEnd);
    const auto text = [&] {
      Lines out;
      for (int i = 0; i < e.Lines().Count(); ++i) out.push_back(e.Lines().Get(i));
      return out;
    };
    // Taken after the selection has been set up, because setting the block may move the caret.
    const TPoint caret0 = e.CaretXY();
    r.action(e, cb);
    EXPECT_EQ(text(), r.want);
    e.Undo();
    EXPECT_EQ(text(), r.start);
    const std::string name = r.name;
    // Rows whose names contain these pieces are exempt from the caret check; every other row
    // without a selection must find the caret back where it stood once the step is undone.
    const bool caretKept = name.find("tabs") == std::string::npos &&
                           name.find("paste lines") == std::string::npos &&
                           name.find("column past") == std::string::npos && name != "shift tab" &&
                           name.find("delete last line") == std::string::npos;
    if (r.selBegin == r.selEnd && caretKept) {
      EXPECT_EQ(e.CaretXY(), caret0);
    }
    // Redo must give the same text as doing the step did, and a second Undo must return the start
    // text once more.
    e.Redo();
    EXPECT_EQ(text(), r.want);
    e.Undo();
    EXPECT_EQ(text(), r.start);
    // Once the round trip is over, no undo block may still be open.
    EXPECT_EQ(e.UndoList().BlockCount(), 0);
  }
}

// Random edits over column selections (their corners past short lines' ends and below the
// text), mixed with the other editing commands; undoing everything gives the text back
// exactly, and redoing everything gives the edited text again.
TEST_F(EditingTest, UndoingEveryColumnEditGivesTheTextBack) {
  const TCodeEditorOptions ide = eoAltSetsColumnMode | eoAutoIndent | eoDragDropEditing |
                                 eoGroupUndo | eoScrollPastEol | eoShowScrollHint |
                                 eoSmartTabDelete | eoTabsToSpaces | eoTrimTrailingSpaces;
  // Picked by seed modulo 4, so each of the four sets runs 30 of the 120 seeds.
  const TCodeEditorOptions optionSets[] = {ide, kCodeEditDefaultOptions,
                                           ide & ~eoTrimTrailingSpaces,
                                           kCodeEditDefaultOptions & ~eoTabsToSpaces};
  // Pieces with a tab, inner spaces, trailing spaces and leading spaces, so that trimming, tab
  // expansion and indenting all get text to work on.
  const char* const pieces[] = {"", "a", "bc", "d e", "\tf", "ghij  ", "  k"};
  // ecChar is listed three times and ecPaste twice to weight the draw. ecUndo is listed so that
  // undo steps also fall in the middle of a sequence.
  const TCodeEditorCommand commands[] = {
      ecChar,       ecChar,        ecChar,          ecDeleteChar, ecDeleteLastChar,
      ecLineBreak,  ecTab,         ecShiftTab,      ecDeleteWord, ecDeleteLastWord,
      ecDeleteLine, ecBlockIndent, ecBlockUnindent, ecUpperCase,  ecToggleCase,
      ecPaste,      ecPaste,       ecCut,           ecDeleteEOL,  ecInsertLine,
      ecUndo};
  // Seeding mt19937 with the loop index makes each run repeat exactly, so a failing seed, shown by
  // the trace, can be replayed.
  for (std::uint32_t seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // Gives a value from 0 to N-1 by taking the remainder of the raw random number.
    const auto pick = [&](int n) { return int(random() % std::uint32_t(n)); };
    edit.SetOptions(optionSets[seed % std::size(optionSets)]);
    // Seeds that are multiples of 3 use tab width 4; all others use 2.
    edit.SetTabWidth(seed % 3 == 0 ? 4 : 2);
    // The undo list is cleared both before and after loading, so that undoing everything stops
    // exactly at the loaded text.
    edit.ClearUndo();
    Lines start;
    // The start text has one to five lines, each drawn from the pieces.
    for (int i = 1 + pick(5); i > 0; --i) start.push_back(pieces[pick(int(std::size(pieces)))]);
    SetText(start);
    edit.ClearUndo();
    std::string trail;  // what was done, for the failure message
    for (int step = 0; step < 12; ++step) {
      // Read again at every step, because the edits change the number of lines.
      const int count = edit.Lines().Count();
      // A column block between two random corners, some past the ends and the last line.
      edit.SetSelectionMode(pick(4) == 0 ? smNormal : smColumn);
      // Columns run from 1 to 9 and lines from 1 to one past the last line, so a corner can lie
      // past a short line's end or below the text.
      const TPoint a{1 + pick(9), 1 + pick(count + 1)};
      const TPoint b{1 + pick(9), 1 + pick(count + 1)};
      // The caret is put on corner B before the block is set, so the caret stands at the block's
      // end.
      edit.SetCaretXY(b);
      edit.SetBlockBegin(a);
      edit.SetBlockEnd(b);
      const TCodeEditorCommand c = commands[pick(int(std::size(commands)))];
      char ch = '\0';
      // One of x, Y, a space or z; the space lets word and trimming code see blanks.
      if (c == ecChar) ch = "xY z"[pick(4)];
      // The paste mode is drawn from the first three mode values, and one of the two texts has an
      // empty middle line.
      if (c == ecPaste) {
        const TCodeSelectionMode m = TCodeSelectionMode(pick(3));
        const std::string text = pick(2) ? "12\r\n3" : "p\r\n\r\nqq";
        clipboard.text = text;
        clipboard.hasText = true;
        clipboard.hasBlock = true;
        clipboard.block = std::string(1, char(m)) + text + '\0';
      }
      // Records the command number, the typed character, both corners and the mode, so the failure
      // message shows the whole sequence.
      trail += std::to_string(c) + (ch ? std::string("'") + ch : "") + " (" + std::to_string(a.X) +
               "," + std::to_string(a.Y) + ")-(" + std::to_string(b.X) + "," + std::to_string(b.Y) +
               ") m" + std::to_string(int(edit.SelectionMode())) + "; ";
      Cmd(edit, c, ch);
    }
    // The edited text is taken before any undoing, for the redo check below.
    const Lines done = Text();
    const bool redoable = edit.RedoList().CanUndo();  // the last step was an undo
    while (edit.UndoList().CanUndo()) edit.Undo();
    // Undoing every step must give back the start text exactly, whatever the options and
    // selections were.
    EXPECT_EQ(Text(), start) << trail;
    // If the last step was an undo, redoing everything would go one step past the text saved as
    // Done, so that check is skipped.
    if (redoable) continue;
    while (edit.RedoList().CanUndo()) edit.Redo();
    EXPECT_EQ(Text(), done) << trail;
  }
}

// With eoGroupUndo on, three typed characters undo as one step back to the empty line; with it
// off, one Undo removes only the c.
TEST_F(EditingTest, GroupUndo) {
  SetText({""});
  for (char c : std::string("abc")) Cmd(edit, ecChar, c);
  edit.Undo();
  EXPECT_EQ(Text(), Lines{""});
  edit.SetOptions(edit.Options() & ~eoGroupUndo);
  for (char c : std::string("abc")) Cmd(edit, ecChar, c);
  edit.Undo();
  EXPECT_EQ(Text(), Lines{"ab"});
  edit.SetOptions(edit.Options() | eoGroupUndo);
  SetText({""});
  Cmd(edit, ecChar, 'a');
  Cmd(edit, ecChar, 'b');
  // After "ab", moving left and typing c gives "acb"; the move closes the group, so Undo removes
  // only the c and leaves "ab".
  Cmd(edit, ecLeft);
  Cmd(edit, ecChar, 'c');
  edit.Undo();
  EXPECT_EQ(Text(), Lines{"ab"});  // the caret move ends the group
  // Typing over a selection is a step of its own, not merged with the typing after it.
  SetText({"xyz"});
  // Typing a over the selected "xyz" replaces the whole text, then b is appended. The first Undo
  // takes the b away, the second brings back "xyz".
  edit.SelectAll();
  Cmd(edit, ecChar, 'a');
  Cmd(edit, ecChar, 'b');
  edit.Undo();
  EXPECT_EQ(Text(), Lines{"a"});
  edit.Undo();
  EXPECT_EQ(Text(), Lines{"xyz"});
  // Undo with nothing to undo leaves the redo list; typing after an undo clears it.
  const int redo = edit.RedoList().ItemCount();
  edit.Undo();
  edit.Undo();
  EXPECT_EQ(edit.RedoList().ItemCount(), redo);
  Cmd(edit, ecChar, 'q');
  EXPECT_EQ(edit.RedoList().ItemCount(), 0);
}

TEST_F(EditingTest, WhatABracketPairHoldsIsUndoneAndRedoneAsOneStep) {
  // Grouping is turned off, so only the bracket pair can join x, y and the line break into one
  // step.
  edit.SetOptions(edit.Options() & ~eoGroupUndo);  // else the typing would merge anyway
  for (const TCodeUndoBracket& bracket : kCodeUndoBrackets) {
    SCOPED_TRACE(int(bracket.Begin));
    SetText({"abc"});
    edit.ClearUndo();
    edit.SetCaretXY({4, 1});
    // An empty begin marker at the caret opens the bracket; the changes made before the end marker
    // is added are treated as one step.
    edit.UndoList().AddChange(bracket.Begin, {4, 1}, {4, 1}, std::string(), smNormal);
    Cmd(edit, ecChar, 'x');
    Cmd(edit, ecChar, 'y');
    Cmd(edit, ecLineBreak);
    edit.UndoList().AddChange(bracket.End, edit.CaretXY(), edit.CaretXY(), std::string(), smNormal);
    // Typed after the end marker, so it stays a step of its own.
    Cmd(edit, ecChar, 'z');
    edit.Undo();
    EXPECT_EQ(Text(), (Lines{"abcxy", ""}));  // the change after the bracket alone
    edit.Undo();
    EXPECT_EQ(Text(), Lines{"abc"});
    // After the two undos nothing is left, so the whole bracketed group went in a single Undo.
    EXPECT_EQ(edit.UndoList().ItemCount(), 0);
    edit.Redo();
    EXPECT_EQ(Text(), (Lines{"abcxy", ""}));
    edit.Redo();
    EXPECT_EQ(Text(), (Lines{"abcxy", "z"}));
  }
}

TEST_F(EditingTest, SmartBackspaceGoesBackToTheIndentAboveABlankLine) {
  // A blank line between sets no indent: the line above it does.
  SetText({"  x", "", "      y"});
  edit.SetCaretXY({7, 3});
  Cmd(edit, ecDeleteLastChar);
  EXPECT_EQ(Text(), (Lines{"  x", "", "  y"}));
  EXPECT_EQ(edit.CaretXY(), (TPoint{3, 3}));
  // Past the end of an empty line the caret only moves, to the same indent.
  SetText({"  x", "", ""});
  edit.SetCaretXY({7, 3});
  Cmd(edit, ecDeleteLastChar);
  EXPECT_EQ(Text(), (Lines{"  x", "", ""}));
  EXPECT_EQ(edit.CaretXY(), (TPoint{3, 3}));
}

TEST_F(EditingTest, BlockIndentLeavesABlockEndAtColumnOneWhereItWas) {
  SetText({"a", "b", "c"});
  edit.SetCaretXY({1, 3});
  edit.SetBlockBegin({1, 1});
  edit.SetBlockEnd({1, 3});
  Cmd(edit, ecBlockIndent);
  EXPECT_EQ(Text(), (Lines{"        a", "        b", "c"}));
  // The last line was not indented: the block still ends before its first character.
  EXPECT_EQ(edit.BlockBegin(), (TPoint{9, 1}));
  EXPECT_EQ(edit.BlockEnd(), (TPoint{1, 3}));
  EXPECT_EQ(edit.CaretXY(), (TPoint{1, 3}));
  EXPECT_EQ(edit.SelText(), "a\r\n        b\r\n");
  edit.Undo();
  EXPECT_EQ(Text(), (Lines{"a", "b", "c"}));
  EXPECT_EQ(edit.BlockEnd(), (TPoint{1, 3}));
}

TEST_F(EditingTest, BookmarksFollowTheirLines) {
  SetText({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
  edit.SetBookMark(1, 1, 4);
  edit.SetBookMark(2, 1, 6);
  edit.SetBookMark(3, 1, 8);
  edit.DoLinesDeleted(3, 3);
  int x, y;
  ASSERT_TRUE(edit.GetBookMark(1, x, y));
  EXPECT_EQ(y, 3);
  edit.GetBookMark(2, x, y);
  EXPECT_EQ(y, 3);
  edit.GetBookMark(3, x, y);
  EXPECT_EQ(y, 5);
  // Numbers outside 0..9 and lines past the end do nothing.
  edit.SetBookMark(-1, 1, 1);
  edit.SetBookMark(10, 1, 1);
  edit.SetBookMark(4, 1, 11);
  EXPECT_FALSE(edit.IsBookmark(-1));
  EXPECT_FALSE(edit.IsBookmark(10));
  EXPECT_FALSE(edit.IsBookmark(4));
  EXPECT_FALSE(edit.GetBookMark(-1, x, y));
  // These calls take out-of-range numbers and must return without effect or failure.
  edit.ClearBookmark(-1);
  edit.GotoBookMark(10);
  // The set-bookmark command: same line removes, another line moves.
  edit.SetCaretXY({1, 2});
  TPoint at{1, 2};
  // The set-marker command for number 5, at the position passed as data. Given the line the mark
  // is already on, it removes the mark; given another line, it moves the mark there.
  edit.CommandProcessor(ecSetMarker0 + 5, '\0', &at);
  EXPECT_TRUE(edit.IsBookmark(5));
  edit.CommandProcessor(ecSetMarker0 + 5, '\0', &at);
  EXPECT_FALSE(edit.IsBookmark(5));
  edit.CommandProcessor(ecSetMarker0 + 5, '\0', &at);
  at = {1, 7};
  edit.CommandProcessor(ecSetMarker0 + 5, '\0', &at);
  edit.GetBookMark(5, x, y);
  EXPECT_EQ(y, 7);
  // A veto.
  edit.OnPlaceBookmark =
      TPlaceMarkEvent::FromCallable([](TObject*, TCodeEditMark*& m) { m = nullptr; });
  edit.SetBookMark(6, 1, 1);
  EXPECT_FALSE(edit.IsBookmark(6));
  edit.OnPlaceBookmark = nullptr;
  // A line inserted above moves it down; GotoBookMark lands there.
  edit.SetCaretXY({1, 1});
  Cmd(edit, ecLineBreak);
  edit.GotoBookMark(5);
  EXPECT_EQ(edit.CaretY(), 8);
  // Gutter click: the mark under X.
  TCodeEditMark* clicked = nullptr;
  int line = 0;
  edit.OnGutterClick =
      TGutterClickEvent::FromCallable([&](TObject*, int, int, int l, TCodeEditMark* m) {
        line = l;
        clicked = m;
      });
  edit.DoOnGutterClick(5, 7 * 16 + 3);
  EXPECT_EQ(line, 8);
  EXPECT_EQ(clicked, edit.Bookmark(5));
  // The same row at X 20 holds no mark, so the handler gets a null mark.
  edit.DoOnGutterClick(20, 7 * 16 + 3);
  EXPECT_EQ(clicked, nullptr);
}

TEST_F(EditingTest, ClipboardKeepsTheModeAndFailsCleanly) {
  SetText({"abx", "cdy"});
  edit.SetSelectionMode(smColumn);
  edit.SetBlockBegin({1, 1});
  edit.SetBlockEnd({3, 2});
  // Copies the column block from (1,1) to (3,2), that is "ab" over "cd". The private block is mode
  // byte 2, those six bytes and a NUL, seven bytes before the terminator.
  edit.CopyToClipboard();
  EXPECT_EQ(clipboard.block, std::string("\x02"
                                         "ab\r\ncd",
                                         7) +
                                 '\0');
  EXPECT_EQ(clipboard.text, "ab\r\ncd");
  TTestEdit other;
  TFakeHost h2;
  other.SetClipboard(&clipboard);
  other.AttachHost(&h2);
  other.Lines().Add("1234");
  other.Lines().Add("5678");
  other.SetCaretXY({3, 1});
  // Pasted in column mode at column 3, each copied line goes into its own row at the same column.
  other.PasteFromClipboard();
  EXPECT_EQ(other.Lines().Get(0), "12ab34");
  EXPECT_EQ(other.Lines().Get(1), "56cd78");
  // Plain text from another program pastes in normal mode.
  clipboard.hasBlock = false;
  clipboard.text = "P\r\nQ";
  other.SetCaretXY({1, 1});
  other.PasteFromClipboard();
  EXPECT_EQ(other.Lines().Get(0), "P");
  EXPECT_EQ(other.Lines().Get(1), "Q12ab34");
  // A damaged private block: a bad mode is normal, the text ends at the block's end.
  clipboard.hasBlock = true;
  // Mode 7 is not a mode, so the paste is normal, and with no NUL the text runs to the block's
  // end: "zz".
  clipboard.block = std::string("\x07zz", 3);
  other.SetCaretXY({1, 1});
  other.PasteFromClipboard();
  EXPECT_EQ(other.Lines().Get(0), "zzP");
  clipboard.block = "\x01";  // too short: the plain text is pasted
  clipboard.text = "T";
  // The last paste left the caret at column 3, after "zz", so the fallback text T goes in there,
  // giving "zzTP".
  other.PasteFromClipboard();
  EXPECT_EQ(other.Lines().Get(0), "zzTP");
  // Read-only: cut changes nothing, copy works.
  edit.SetReadOnly(true);
  clipboard.text.clear();
  edit.CutToClipboard();
  EXPECT_EQ(Text(), (Lines{"abx", "cdy"}));
  edit.CopyToClipboard();
  EXPECT_EQ(clipboard.text, "ab\r\ncd");
  edit.SetReadOnly(false);
  // Failures raise the exact texts and leave no undo block open.
  clipboard.failSet = true;
  try {
    edit.CutToClipboard();
    FAIL();
  } catch (const ECodeEditError& e) {
    EXPECT_STREQ(e.what(), "Clipboard copy operation failed");
  }
  EXPECT_EQ(Text(), (Lines{"abx", "cdy"}));
  clipboard.failGet = true;
  clipboard.hasBlock = true;
  try {
    edit.PasteFromClipboard();
    FAIL();
  } catch (const ECodeEditError& e) {
    EXPECT_STREQ(e.what(), "Clipboard paste operation failed.");
  }
  // After the failed paste, no undo block, paste flag or paint lock may be left open.
  EXPECT_EQ(edit.UndoList().BlockCount(), 0);
  EXPECT_FALSE(edit.InsidePaste());
  EXPECT_EQ(edit.PaintLock(), 0);
}

TEST_F(EditingTest, CommandProcessorOrder) {
  SetText({"abc"});
  std::vector<int> processed;
  // The handler records each command as it is reported after processing.
  edit.OnCommandProcessed = TProcessCommandEvent::FromCallable(
      [&](TObject*, TCodeEditorCommand& c, char&, void*) { processed.push_back(c); });
  // Turning ecRight into ecNone stops the move; the recorded 0 shows the changed command is still
  // reported.
  edit.OnProcessCommand =
      TProcessCommandEvent::FromCallable([&](TObject*, TCodeEditorCommand& c, char&, void*) {
        if (c == ecRight) c = ecNone;
      });
  Cmd(edit, ecRight);
  EXPECT_EQ(processed, std::vector<int>{0});
  EXPECT_EQ(edit.CaretX(), 1);
  edit.OnProcessCommand = nullptr;
  std::vector<std::string> seen;
  auto h1 = THookedCommandEvent::FromCallable(
      [&](TObject*, bool after, bool& handled, TCodeEditorCommand& c, char&, void*, void*) {
        if (!after) {
          seen.push_back("h1 " + std::to_string(c));
          handled = true;
        }
      });
  auto h2 = THookedCommandEvent::FromCallable(
      [&](TObject*, bool after, bool& handled, TCodeEditorCommand& c, char&, void*, void*) {
        if (!after) seen.push_back("h2 " + std::to_string(c) + (handled ? " handled" : ""));
      });
  edit.RegisterCommandHandler(h1, nullptr);
  // The same handler registered twice still runs only once, as the single "h1" entry below shows.
  edit.RegisterCommandHandler(h1, nullptr);
  edit.RegisterCommandHandler(h2, nullptr);
  processed.clear();
  Cmd(edit, ecRight);
  // h1 marks the command handled and h2 still runs after it and sees that; the editor then leaves
  // the caret alone, and only the 0 reported below is recorded.
  EXPECT_EQ(seen, (std::vector<std::string>{"h1 2", "h2 2 handled"}));
  EXPECT_EQ(edit.CaretX(), 1);
  EXPECT_EQ(processed, std::vector<int>{0});
  edit.UnregisterCommandHandler(h1);
  edit.UnregisterCommandHandler(h2);
  // Read-only edits nothing but moves.
  edit.SetReadOnly(true);
  Cmd(edit, ecChar, 'x');
  Cmd(edit, ecDeleteChar);
  Cmd(edit, ecRight);
  EXPECT_EQ(Text(), Lines{"abc"});
  EXPECT_EQ(edit.CaretX(), 2);
  edit.SetReadOnly(false);
  // Page down with half pages at 21 lines: 10, or 9 with one less.
  host.height = 21 * 16;
  edit.Resized();
  SetText(Lines(100, "x"));
  edit.SetOptions(edit.Options() | eoHalfPageScroll);
  Cmd(edit, ecPageDown);
  EXPECT_EQ(edit.CaretY(), 11);
  edit.SetOptions(edit.Options() | eoScrollByOneLess);
  Cmd(edit, ecPageDown);
  EXPECT_EQ(edit.CaretY(), 20);
  // Home alternates between the indent and column 1.
  SetText({"   abc"});
  // Home goes first to the first non-blank column, 4, then to column 1, and then back to 4.
  edit.SetOptions(edit.Options() | eoEnhanceHomeKey);
  edit.SetCaretXY({6, 1});
  Cmd(edit, ecLineStart);
  EXPECT_EQ(edit.CaretX(), 4);
  Cmd(edit, ecLineStart);
  EXPECT_EQ(edit.CaretX(), 1);
  Cmd(edit, ecLineStart);
  EXPECT_EQ(edit.CaretX(), 4);
  // Commands on an empty text and out of range do nothing harmful.
  edit.Lines().Clear();
  // Every command here, including unknown numbers such as 999 and 65535, must do nothing harmful
  // on an empty text.
  for (TCodeEditorCommand c :
       {ecDeleteLine, ecDeleteChar, ecDeleteLastChar, ecDeleteWord, ecDeleteLastWord, ecUndo,
        ecRedo, ecShiftTab, ecUpperCase, ecEditorBottom, ecPageDown, ecMatchBracket,
        TCodeEditorCommand(999), TCodeEditorCommand(65535)})
    Cmd(edit, c);
  EXPECT_LE(edit.Lines().Count(), 1);
  // The control characters 1 and 127 are not inserted, while the byte 0xE3 is, so the line holds
  // only that byte.
  Cmd(edit, ecChar, '\x01');
  Cmd(edit, ecChar, '\x7F');
  Cmd(edit, ecChar, '\xE3');
  EXPECT_EQ(edit.LineText(1), "\xE3");
}

TEST_F(EditingTest, PaintsEdgeSelectionAndGutterOnAnImage) {
  SetText({"abc", "defghi", ""});
  edit.SetRightEdge(10);
  edit.SetBlockBegin({2, 2});
  edit.SetBlockEnd({3, 3});
  TRasterSurface first(352, 160, clFuchsia);
  edit.Paint(first, {0, 0, 352, 160});
  const TRasterSurface* img = &first;
  const auto px = [&](int x, int y) { return img->Pixel(x, y); };
  // Edge column 10 at 8 pixels a character, after a 32-pixel gutter strip: 10 × 8 + 32 = 112.
  const int edgeX = 10 * 8 + 32;
  EXPECT_EQ(px(edgeX, 100), clSilver);                  // the right edge, below the text
  EXPECT_EQ(px(edgeX + 1, 100), ColorToRGB(clWindow));  // background
  EXPECT_EQ(px(28, 100), ColorToRGB(clWindow));         // the separator in the control's colour
  EXPECT_EQ(px(29, 100), ColorToRGB(clBtnFace));        // and in the gutter's
  EXPECT_EQ(px(5, 100), ColorToRGB(clBtnFace));         // the gutter
  EXPECT_EQ(px(300, 16 + 8), ColorToRGB(clHighlight));  // line 2 selected to the row's end
  EXPECT_EQ(px(300, 8), ColorToRGB(clWindow));
  EXPECT_EQ(px(31, 20), ColorToRGB(clWindow));  // the strip beside the gutter
  // Without a right edge and with special line colours.
  edit.SetRightEdge(0);
  edit.OnSpecialLineColors = TSpecialLineColorsEvent::FromCallable(
      [](TObject*, int line, bool& special, TColor& fg, TColor& bg) {
        if (line == 1) {
          special = true;
          fg = clWhite;
          bg = clMaroon;
        }
      });
  edit.SetBlockBegin({1, 1});
  TRasterSurface second(352, 160, clFuchsia);
  edit.Paint(second, {0, 0, 352, 160});
  img = &second;
  EXPECT_EQ(px(edgeX, 100), ColorToRGB(clWindow));
  EXPECT_EQ(px(300, 8), clMaroon);
  // An empty text and a zero-height window paint safely.
  edit.Lines().Clear();
  TRasterSurface surface(352, 160);
  edit.Paint(surface, {0, 0, 352, 160});
  // A zero-height area paints nothing; the check after it shows every clip that was pushed has
  // been popped again.
  edit.Paint(surface, {0, 0, 352, 0});
  EXPECT_EQ(surface.ClipDepth(), 0);
}

}  // namespace
}  // namespace kv::editor::test
