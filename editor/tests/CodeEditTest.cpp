// The editor control's model, caret, selection, view and scroll bars, on a fake window.
#include <stdexcept>

#include "editor/tests/CodeEditFixture.h"
#include "editor/tests/RasterSurface.h"

namespace kv::editor::test {
namespace {

using EditTest = TEditFixture;

TEST_F(EditTest, DefaultsAndMetrics) {
  EXPECT_EQ(edit.Options(), 0x3360092u);
  EXPECT_TRUE(edit.InsertMode());
  EXPECT_EQ(edit.MaxLeftChar(), 1024);
  EXPECT_EQ(edit.RightEdge(), 80);
  EXPECT_EQ(edit.RightEdgeColor(), clSilver);
  EXPECT_EQ(edit.TabWidth(), 8);
  EXPECT_EQ(edit.MaxUndo(), 1024);
  EXPECT_EQ(edit.InsertCaret(), ctVerticalLine);
  EXPECT_EQ(edit.OverwriteCaret(), ctBlock);
  EXPECT_EQ(edit.ScrollBars(), ssBoth);
  EXPECT_EQ(edit.Font().Name, "Courier New");
  EXPECT_EQ(edit.Font().Size(), 10);
  EXPECT_EQ(edit.GutterWidth(), 30);
  EXPECT_EQ(edit.TextOffset(), 32);
  EXPECT_EQ(edit.CharsInWindow(), 40);
  EXPECT_EQ(edit.LinesInWindow(), 10);
  EXPECT_EQ(edit.CaretXY(), (TPoint{1, 1}));
  EXPECT_EQ(edit.Keystrokes().Count(), kDefaultKeyBindingCount);
}

// Each row's setter is called through a member pointer and its getter read back. TabWidth is held
// to 1..256 and MaxLeftChar to 1..32767. A negative MaxUndo reads back as 1024, while 5 is kept as
// given. The rows share one control and run in order, so each setter call sees what the earlier
// rows left behind.
TEST_F(EditTest, SettersClamp) {
  struct Row {
    const char* name;
    void (TCustomCodeEdit::*set)(int);
    int (TCustomCodeEdit::*get)() const;
    int value, want;
  };
  const Row rows[] = {
      {"TabWidth 0", &TCustomCodeEdit::SetTabWidth, &TCustomCodeEdit::TabWidth, 0, 1},
      {"TabWidth 300", &TCustomCodeEdit::SetTabWidth, &TCustomCodeEdit::TabWidth, 300, 256},
      {"MaxLeftChar 0", &TCustomCodeEdit::SetMaxLeftChar, &TCustomCodeEdit::MaxLeftChar, 0, 1},
      {"MaxLeftChar 40000", &TCustomCodeEdit::SetMaxLeftChar, &TCustomCodeEdit::MaxLeftChar, 40000,
       32767},
      {"MaxUndo -1", &TCustomCodeEdit::SetMaxUndo, &TCustomCodeEdit::MaxUndo, -1, 1024},
      {"MaxUndo 5", &TCustomCodeEdit::SetMaxUndo, &TCustomCodeEdit::MaxUndo, 5, 5},
  };
  // SCOPED_TRACE tags any failure with the row's name, so a broken row can be told apart from the
  // others in the same loop.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    (edit.*r.set)(r.value);
    EXPECT_EQ((edit.*r.get)(), r.want);
  }
  // These two checks read the values the last rows wrote (MaxUndo 5, TabWidth 256): the control
  // passes MaxUndo on to its redo list and TabWidth on to its line store.
  EXPECT_EQ(edit.RedoList().MaxUndoActions(), 5);
  EXPECT_EQ(edit.Lines().TabWidth(), 256);
}

// While the paint lock is held, caret, read-only and insert-mode changes are only gathered. Giving
// the lock back raises a single status event whose flags are the union of all of them.
TEST_F(EditTest, PaintLockReportsOneStatusChangeWithTheUnion) {
  SetText({"hello", "world"});
  std::vector<TCodeStatusChanges> seen;
  edit.OnStatusChange =
      TStatusChangeEvent::FromCallable([&](TObject*, TCodeStatusChanges c) { seen.push_back(c); });
  edit.IncPaintLock();
  edit.SetCaretXY({3, 2});
  edit.SetReadOnly(true);
  edit.SetInsertMode(false);
  EXPECT_TRUE(seen.empty());
  edit.DecPaintLock();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], scCaretX | scCaretY | scReadOnly | scInsertMode);
}

// The status handler throws each time it runs. The control must swallow the error, hand it to the
// host window as a failure message, still drop the lock count to 0 and keep the caret move.
TEST_F(EditTest, AFailureWhileThePaintLockIsGivenBackIsReportedByTheWindow) {
  SetText({"hello", "world"});
  int calls = 0;
  edit.OnStatusChange = TStatusChangeEvent::FromCallable([&](TObject*, TCodeStatusChanges) {
    ++calls;
    throw std::runtime_error("status failed");
  });
  // Selecting all gives its paint lock back at its end, which runs the status handler.
  EXPECT_NO_THROW(edit.SelectAll());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(host.failures, std::vector<std::string>{"status failed"});
  EXPECT_EQ(edit.PaintLock(), 0);
  EXPECT_EQ(edit.CaretXY(), (TPoint{6, 2}));
  // The next change is reported again, not lost with the failed one.
  EXPECT_NO_THROW(edit.SetCaretXY({1, 1}));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(host.failures.size(), 2u);
}

// Modified is true while the undo list holds items and false once it is marked saved. A redo list
// item alone does not count as a change.
TEST_F(EditTest, ModifiedFollowsTheUndoList) {
  SetText({"abc"});
  EXPECT_FALSE(edit.Modified());
  // An undo item added straight to the list is enough to make the text count as modified.
  edit.UndoList().AddChange(crInsert, {1, 1}, {2, 1}, "", smNormal);
  EXPECT_TRUE(edit.Modified());
  edit.SetModified(false);  // saved
  // An item is put on the redo list so that the next checks can show which undo additions clear it
  // and which keep it.
  edit.RedoList().AddChange(crInsert, {1, 1}, {2, 1}, "", smNormal);
  // A group break on top keeps the redo list; a real item clears it.
  edit.UndoList().AddGroupBreak();
  EXPECT_EQ(edit.RedoList().ItemCount(), 1);
  edit.UndoList().AddChange(crInsert, {2, 1}, {3, 1}, "", smNormal);
  EXPECT_EQ(edit.RedoList().ItemCount(), 0);
  EXPECT_TRUE(edit.Modified());
  // An undo list that dropped items keeps the text modified even when emptied.
  edit.SetMaxUndo(1);
  EXPECT_TRUE(edit.UndoList().FullUndoImpossible());
  edit.UndoList().PopItem();
  edit.RedoList().AddChange(crInsert, {1, 1}, {2, 1}, "", smNormal);
  EXPECT_TRUE(edit.Modified());
  // ClearUndo also resets the dropped-items mark. After it, an empty undo list reads as unmodified
  // again.
  edit.ClearUndo();
  edit.RedoList().AddChange(crInsert, {1, 1}, {2, 1}, "", smNormal);
  EXPECT_FALSE(edit.Modified());
}

// Setting the options to the value they already hold must invalidate nothing, raise no status
// event and leave the caret alone. Clearing eoScrollPastEol pulls the caret back to just past
// "abcde", at column 6.
TEST_F(EditTest, OptionsSetter) {
  SetText({"abcde"});
  edit.SetCaretXY({20, 1});  // past the end: eoScrollPastEol is on
  EXPECT_EQ(edit.CaretX(), 20);
  host.invalidated.clear();
  int changes = 0;
  edit.OnStatusChange =
      TStatusChangeEvent::FromCallable([&](TObject*, TCodeStatusChanges) { ++changes; });
  edit.SetOptions(edit.Options());
  EXPECT_TRUE(host.invalidated.empty());
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(edit.CaretX(), 20);
  edit.SetOptions(edit.Options() & ~eoScrollPastEol);
  EXPECT_EQ(edit.CaretX(), 6);
}

TEST_F(EditTest, CaretClamps) {
  edit.SetOptions(edit.Options() & ~eoScrollPastEol);
  SetText({"12345", "x"});
  struct Row {
    TPoint in, want;
  };
  for (const Row& r :
       {Row{{100, 1}, {6, 1}}, Row{{0, 0}, {1, 1}}, Row{{3, 99}, {2, 2}}, Row{{-5, -5}, {1, 1}}}) {
    SCOPED_TRACE(r.in.X);
    edit.SetCaretXY(r.in);
    EXPECT_EQ(edit.CaretXY(), r.want);
  }
  // With no lines at all, any position ends up at {1, 1}.
  edit.Lines().Clear();
  edit.SetCaretXY({4, 3});
  EXPECT_EQ(edit.CaretXY(), (TPoint{1, 1}));
}

// MaxLeftChar limits how far past a short line's end the caret may go, and sets the horizontal
// scroll range. A line that is really longer than that limit still lets the caret and the view
// reach its end. The scroll range grows to that line and shrinks back when the line goes away.
TEST_F(EditTest, CaretAndViewReachALongLinesEndPastMaxLeftChar) {
  edit.SetMaxLeftChar(100);
  SetText({"short"});
  edit.SetCaretXY({500, 1});
  EXPECT_EQ(edit.CaretX(), 100);  // past a short line's end: up to MaxLeftChar
  EXPECT_EQ(host.hbar.Max, 100);
  // When the caret is at the line end, the view scrolls just far enough that the caret sits in the
  // last of the 40 visible columns. So LeftChar = column - 40 + 1, and the bar's Max follows that
  // column.
  const auto viewShowsCaret = [&](int line, int column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(edit.CaretXY(), (TPoint{column, line}));
    EXPECT_EQ(edit.LeftChar(), column - edit.CharsInWindow() + 1);
    EXPECT_EQ(host.hbar.Max, column);
    EXPECT_EQ(host.hbar.Pos, edit.LeftChar());
  };
  // A line made longer than MaxLeftChar by an edit: the caret reaches its real end.
  edit.SetCaretXY({1, 1});
  clipboard.text = std::string(300, 'a');
  clipboard.hasText = true;
  edit.CommandProcessor(ecPaste, '\0', nullptr);
  edit.CommandProcessor(ecLineEnd, '\0', nullptr);
  // The pasted 300 'a's go in front of "short", giving 305 characters, so the line end is column
  // 306.
  viewShowsCaret(1, 306);
  // Deleting it gives the range back.
  edit.CommandProcessor(ecDeleteLine, '\0', nullptr);
  EXPECT_EQ(host.hbar.Max, 100);
  EXPECT_EQ(edit.LeftChar(), 1);
  // A wider tab stop makes a line of tabs longer than MaxLeftChar.
  SetText({std::string(12, '\t') + "x"});
  edit.CommandProcessor(ecLineEnd, '\0', nullptr);
  EXPECT_EQ(host.hbar.Max, 100);
  edit.SetTabWidth(10);
  edit.CommandProcessor(ecLineStart, '\0', nullptr);
  edit.CommandProcessor(ecLineEnd, '\0', nullptr);
  // At tab width 10 the line fills 121 display columns, with its end at display column 122. CaretX
  // counts characters, so it reads 13 + 1 = 14.
  EXPECT_EQ(edit.CaretX(), 14);
  EXPECT_EQ(edit.LeftChar(), 122 - edit.CharsInWindow() + 1);
  EXPECT_EQ(host.hbar.Max, 122);
}

// Without eoScrollPastEof, the top line can go no further than the one that shows the last line at
// the window's bottom. With it on, the top line can go as far as the last line itself. A text
// shorter than the window always keeps the top at 1.
TEST_F(EditTest, TopLineLimits) {
  std::vector<std::string> lines(30, "x");
  SetText(lines);
  edit.SetTopLine(0);
  EXPECT_EQ(edit.TopLine(), 1);
  edit.SetTopLine(1000);
  EXPECT_EQ(edit.TopLine(), 21);  // 30 + 1 - 10
  edit.SetOptions(edit.Options() | eoScrollPastEof);
  edit.SetTopLine(1000);
  EXPECT_EQ(edit.TopLine(), 30);
  SetText({"a", "b"});
  edit.SetOptions(edit.Options() & ~eoScrollPastEof);
  edit.SetTopLine(5);
  EXPECT_EQ(edit.TopLine(), 1);
}

// At more than 32767 lines, the vertical bar's range is scaled down to 0..32767 and the page size
// shrinks to match. Dragging the thumb must bring back the top line to within one line, and shows
// a "Top Line" hint. With a three-line text the bar is not scaled: its range is 1..3 and its page
// is the 10 window lines.
TEST_F(EditTest, ScrollBarScalesLongTextsAndTheThumbRoundTrips) {
  std::vector<std::string> lines(40000, "line");
  SetText(lines);
  EXPECT_EQ(host.vbar.Min, 0);
  EXPECT_EQ(host.vbar.Max, 32767);
  EXPECT_EQ(host.vbar.Page, 8);  // MulDiv(32767, 10, 40000)
  for (int top : {1, 2, 777, 20000, 39991}) {
    SCOPED_TRACE(top);
    edit.SetTopLine(top);
    const int pos = host.vbar.Pos;
    edit.SetTopLine(1);
    edit.VScroll(SB_THUMBTRACK, pos);
    EXPECT_LE(std::abs(edit.TopLine() - top), 1);
    EXPECT_EQ(host.hint, "Top Line: " + std::to_string(edit.TopLine()));
  }
  edit.VScroll(SB_ENDSCROLL, 0);
  EXPECT_EQ(host.hint, "");
  // The hint: text width + 6 by text height + 4, 4 pixels from the right, 10 from the top.
  edit.VScroll(SB_THUMBTRACK, 100);
  // In this host, the hint text is 6 pixels wide per character. The hint box adds 6 to that width,
  // and its 17-pixel height (10 to 27) is the 13-pixel text plus 4.
  const int w = int(host.hint.size()) * 6 + 6;
  EXPECT_EQ(host.hintRect, (TRect{352 - w - 4, 10, 352 - 4, 27}));
  SetText({"a", "b", "c"});
  EXPECT_EQ(host.vbar.Min, 1);
  EXPECT_EQ(host.vbar.Max, 3);
  EXPECT_EQ(host.vbar.Page, 10);
}

// A pixel maps to the column whose cell it falls in, with the halfway pixel rounding up. A tab
// counts as one column that covers all its cells. Rows follow 16-pixel lines and are held to the
// last visible row (10), not to the line count.
TEST_F(EditTest, PixelMappingRounds) {
  SetText({"abcdefgh", "\tx", "y"});
  struct Row {
    int x, y;
    TPoint want;
  };
  const Row rows[] = {
      {32, 0, {1, 1}},           // start of column 1
      {35, 0, {1, 1}},           // left half of the first cell
      {36, 5, {2, 1}},           // the halfway pixel rounds up
      {32 + 8 * 3, 16, {1, 2}},  // inside the tab: the tab's own column
      {32 + 8 * 8, 16, {2, 2}},  // after the tab
      {40, 500, {2, 10}},        // below the window: the last row
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    EXPECT_EQ(edit.PixelsToRowColumn(r.x, r.y), r.want);
  }
  EXPECT_EQ(edit.RowColumnToPixels({2, 2}), (TPoint{32 + 64, 16}));
}

// With eoKeepCaretX, moving up or down aims at the display column the caret started in. A tab
// counts for all its cells.
TEST_F(EditTest, VerticalMovesKeepTheDisplayColumn) {
  edit.SetOptions(edit.Options() | eoKeepCaretX);
  SetText({"0123456789", "ab", "\txyz", "0123456789"});
  edit.SetCaretXY({10, 1});
  edit.MoveCaretVert(1, false);
  EXPECT_EQ(edit.CaretXY(), (TPoint{10, 2}));  // past the end of the short line
  edit.MoveCaretVert(1, false);
  EXPECT_EQ(edit.CaretXY(), (TPoint{3, 3}));  // display column 10 = after the tab and 'x'
  edit.MoveCaretVert(1, false);
  EXPECT_EQ(edit.CaretXY(), (TPoint{10, 4}));
  // With scrolling past the line end off, the short line holds the caret at its end (column 3).
  // The remembered column 10 still comes back two lines further down.
  edit.SetOptions(edit.Options() & ~eoScrollPastEol);
  edit.SetCaretXY({10, 1});
  edit.MoveCaretVert(1, false);
  EXPECT_EQ(edit.CaretXY(), (TPoint{3, 2}));
  edit.MoveCaretVert(2, false);
  EXPECT_EQ(edit.CaretXY(), (TPoint{10, 4}));
}

TEST_F(EditTest, MatchingBracketsSkipStringsAndComments) {
  TQuoteSyn syn;
  edit.SetHighlighter(&syn);
  SetText({"f(a, \")\", b(", "c) // )", ")"});
  EXPECT_EQ(edit.GetMatchingBracketEx({2, 1}, false), (TPoint{1, 3}));
  EXPECT_EQ(edit.GetMatchingBracketEx({1, 3}, false), (TPoint{2, 1}));
  EXPECT_EQ(edit.GetMatchingBracketEx({12, 1}, false), (TPoint{2, 2}));
  // Column 1 holds 'f', not a bracket. Both that case and an unmatched "((" give {0, 0}.
  EXPECT_EQ(edit.GetMatchingBracketEx({1, 1}, false), (TPoint{0, 0}));
  SetText({"(("});
  EXPECT_EQ(edit.GetMatchingBracketEx({1, 1}, false), (TPoint{0, 0}));
  // The highlighter is a local of this test. The control is unhooked from it here, because the
  // fixture's control lives on after the local is gone.
  edit.SetHighlighter(nullptr);
}

TEST_F(EditTest, PointInSelectionPerMode) {
  SetText({"0123456789", "0123456789", "0123456789"});
  edit.SetBlockBegin({3, 1});
  edit.SetBlockEnd({5, 3});
  struct Row {
    TCodeSelectionMode mode;
    TPoint p;
    bool want;
  };
  const Row rows[] = {
      {smNormal, {2, 1}, false}, {smNormal, {3, 1}, true},  {smNormal, {1, 2}, true},
      {smNormal, {4, 3}, true},  {smNormal, {5, 3}, false}, {smLine, {1, 1}, true},
      {smLine, {9, 3}, true},    {smLine, {1, 4}, false},   {smColumn, {3, 2}, true},
      {smColumn, {5, 2}, false}, {smColumn, {2, 2}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.mode) << " " << r.p.X << "," << r.p.Y);
    edit.SetSelectionMode(r.mode);
    EXPECT_EQ(edit.IsPointInSelection(r.p), r.want);
  }
  edit.SetSelectionMode(smColumn);
  // In column mode, a begin and end in the same column make a block with no width, so nothing
  // counts as selected.
  edit.SetBlockEnd({3, 3});
  EXPECT_FALSE(edit.SelAvail());
}

// Lines of the selection are joined with "\r\n". In column mode, columns 2 and 3 give "h" on the
// two-character line "gh". That line is padded with a space only once eoTrimTrailingSpaces is
// turned off, so trimming is on by default.
TEST_F(EditTest, SelectedTextInThreeModes) {
  SetText({"abcdef", "gh", "ijklmn"});
  edit.SetBlockBegin({2, 1});
  edit.SetBlockEnd({4, 3});
  EXPECT_EQ(edit.SelText(), "bcdef\r\ngh\r\nijk");
  edit.SetSelectionMode(smLine);
  EXPECT_EQ(edit.SelText(), "abcdef\r\ngh\r\nijklmn");
  edit.SetSelectionMode(smColumn);
  EXPECT_EQ(edit.SelText(), "bc\r\nh\r\njk");
  edit.SetOptions(edit.Options() & ~eoTrimTrailingSpaces);
  EXPECT_EQ(edit.SelText(), "bc\r\nh \r\njk");
}

TEST_F(EditTest, EnsureVisibleBringsACaretAboveTheViewIntoIt) {
  std::vector<std::string> lines(100, "x");
  SetText(lines);
  edit.SetTopLine(50);
  edit.SetCaretXYEx(false, {1, 49});
  edit.EnsureCursorPosVisibleEx(true);
  EXPECT_LE(edit.TopLine(), 49);
  EXPECT_GE(edit.TopLine() + edit.LinesInWindow() - 1, 49);
}

// In "alpha  beta.gamma", alpha runs over columns 1..5, beta over 8..11 and gamma over 13..17.
// WordEnd points one past the word. PrevWordPos from the start of gamma goes back over the '.' to
// the start of beta. NextWordPos from the line end goes to the start of the next line.
TEST_F(EditTest, WordsAndWheel) {
  SetText({"alpha  beta.gamma", "next"});
  edit.SetCaretXY({3, 1});
  EXPECT_EQ(edit.WordStart(), (TPoint{1, 1}));
  EXPECT_EQ(edit.WordEnd(), (TPoint{6, 1}));
  EXPECT_EQ(edit.NextWordPos(), (TPoint{8, 1}));
  edit.SetCaretXY({13, 1});
  EXPECT_EQ(edit.PrevWordPos(), (TPoint{8, 1}));
  EXPECT_EQ(edit.GetWordAtCursor(), "gamma");
  edit.SetCaretXY({18, 1});
  EXPECT_EQ(edit.NextWordPos(), (TPoint{1, 2}));

  std::vector<std::string> lines(100, "x");
  SetText(lines);
  // Wheel deltas are added up until they make a full notch of 120. One notch scrolls three lines,
  // and with Ctrl held it scrolls a page of 10 lines.
  edit.MouseWheel(ssNone, -60);  // half a notch: nothing yet
  EXPECT_EQ(edit.TopLine(), 1);
  edit.MouseWheel(ssNone, -60);
  EXPECT_EQ(edit.TopLine(), 4);
  edit.MouseWheel(ssCtrl, -120);
  EXPECT_EQ(edit.TopLine(), 14);
}

TEST_F(EditTest, MouseSelectsAndCollapses) {
  SetText({"0123456789", "0123456789", "0123456789"});
  // px gives the left pixel of a column's cell: the 32-pixel text offset plus 8 pixels per column.
  const auto px = [](int col) { return 32 + (col - 1) * 8; };
  edit.MouseDown(mbLeft, ssLeft, px(3), 2);
  edit.MouseUp(mbLeft, ssNone, px(3), 2);
  EXPECT_EQ(edit.CaretXY(), (TPoint{3, 1}));
  edit.MouseDown(mbLeft, static_cast<TShiftState>(ssLeft | ssShift), px(5), 20);
  edit.MouseUp(mbLeft, ssNone, px(5), 20);
  EXPECT_EQ(edit.BlockBegin(), (TPoint{3, 1}));
  EXPECT_EQ(edit.BlockEnd(), (TPoint{5, 2}));
  // A click into the selection waits for a drag; released without one it collapses there.
  edit.MouseDown(mbLeft, ssLeft, px(7), 2);
  EXPECT_TRUE(edit.StateFlags() & sfWaitForDragging);
  EXPECT_TRUE(edit.SelAvail());
  edit.MouseUp(mbLeft, ssNone, px(7), 2);
  EXPECT_FALSE(edit.SelAvail());
  EXPECT_EQ(edit.CaretXY(), (TPoint{7, 1}));
  // Alt-drag: column mode.
  edit.SetOptions(edit.Options() | eoAltSetsColumnMode);
  edit.MouseDown(mbLeft, static_cast<TShiftState>(ssLeft | ssAlt), px(2), 2);
  edit.MouseMove(static_cast<TShiftState>(ssLeft | ssAlt), px(4), 40);
  edit.MouseUp(mbLeft, ssNone, px(4), 40);
  EXPECT_EQ(edit.SelectionMode(), smColumn);
  EXPECT_EQ(edit.SelText(), "12\r\n12\r\n12");
  // Dragging below the window starts the scroll timer.
  std::vector<std::string> lines(50, "abc");
  SetText(lines);
  edit.SetSelectionMode(smNormal);
  edit.MouseDown(mbLeft, ssLeft, px(1), 2);
  // y 170 is below the 160-pixel-high window, so the drag hands scrolling over to the host's
  // timer.
  edit.MouseMove(ssLeft, px(2), 170);
  EXPECT_TRUE(host.timer);
  host.pointer = {px(2), 170};
  edit.ScrollTimerTick();
  EXPECT_EQ(edit.TopLine(), 2);
  EXPECT_EQ(edit.BlockEnd().Y, 11);
  edit.MouseUp(mbLeft, ssNone, px(2), 170);
  EXPECT_FALSE(host.timer);
}

// The events come in the order a real double click gives: a plain press, a press flagged ssDouble,
// DblClick, then release. x = 32 + 5 * 8 is column 6, the 't' of "two".
TEST_F(EditTest, DoubleClickSelectsTheWord) {
  SetText({"one two three"});
  edit.MouseDown(mbLeft, ssLeft, 32 + 5 * 8, 2);
  edit.MouseDown(mbLeft, static_cast<TShiftState>(ssLeft | ssDouble), 32 + 5 * 8, 2);
  edit.DblClick(32 + 5 * 8, 2);
  edit.MouseUp(mbLeft, ssNone, 32 + 5 * 8, 2);
  EXPECT_EQ(edit.SelText(), "two");
}

// Editors built on the same resource set share a single font record, counted by reference. An
// editor built without a set keeps its own. The bookmark glyph bitmap is made when a mark is first
// painted and is then shared. Shared items are freed only when the last editor using them is
// destroyed.
TEST(CodeEditResourcesTest, EditorsHandedOneSetShareFontsAndGutterImages) {
  TCodeEditResources shared;
  auto first = std::make_unique<TTestEdit>(TMonospaceFonts::Instance(), &shared);
  auto second = std::make_unique<TTestEdit>(TMonospaceFonts::Instance(), &shared);
  TTestEdit alone;  // keeps its own
  const TCodeSharedFontsInfo* record = first->TextDrawer().FontStock().FontsInfo();
  EXPECT_EQ(second->TextDrawer().FontStock().FontsInfo(), record);
  EXPECT_NE(alone.TextDrawer().FontStock().FontsInfo(), record);
  EXPECT_EQ(shared.Fonts.Count(), 1);
  EXPECT_EQ(record->RefCount, 2);
  // The bookmark glyphs are one bitmap for both, made when a mark is first painted.
  for (TTestEdit* edit : {first.get(), second.get()}) {
    edit->Lines().Add("abc");
    edit->SetBookMark(3, 1, 1);
    // Each editor paints onto its own 352 by 160 surface. Painting the bookmark is what makes the
    // shared bitmap.
    TRasterSurface surface(352, 160, clFuchsia);
    edit->Paint(surface, {0, 0, 352, 160});
  }
  EXPECT_EQ(shared.Images.Count(), 1);
  first.reset();
  EXPECT_EQ(shared.Fonts.Count(), 1);
  EXPECT_EQ(record->RefCount, 1);
  EXPECT_EQ(shared.Images.Count(), 1);
  second.reset();
  EXPECT_EQ(shared.Fonts.Count(), 0);
  EXPECT_EQ(shared.Images.Count(), 0);
}

// The insert caret is a 2 by 14 bar placed one pixel left of its column's cell (32 + 8 - 1). The
// overwrite caret is a block one cell (8 pixels) wide. A caret scrolled out of the view is hidden,
// and UpdateCaret does not scroll it back in.
TEST_F(EditTest, CaretShapesAndPlace) {
  SetText({"abc"});
  edit.SetCaretXY({2, 1});
  edit.InitializeCaret();
  EXPECT_EQ(host.caretSize, (TPoint{2, 14}));
  EXPECT_EQ(host.caretPos, (TPoint{32 + 8 - 1, 1}));
  EXPECT_TRUE(host.caretShown);
  edit.SetInsertMode(false);
  EXPECT_EQ(host.caretSize, (TPoint{8, 14}));
  edit.SetLeftChar(5);  // caret scrolled out of view: hidden
  edit.UpdateCaret();
  EXPECT_EQ(edit.LeftChar(), 5);
  EXPECT_FALSE(host.caretShown);
}

}  // namespace
}  // namespace kv::editor::test
