// The completion list with a real editor and real key, mouse and wheel events: opening on
// Ctrl+Space, filtering, moving, accepting exactly the typed prefix, closing, the screen fit,
// the built-in timer and the hint kinds, on the list's Qt window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include "editor/CodeCompletionProposal.h"
#include "editor/qt/CodeCompletionPopup.h"
#include "editor/qt/CodeEditWidget.h"
#include "editor/qt/tests/CodeEditKeyTyping.h"

namespace kv::editor {
namespace {

using test::PressKey;
using test::TypeKeys;

// Copies the strings in order into a vector so that EXPECT_EQ can compare whole lists.
std::vector<std::string> Rows(const TStrings& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.Count(); ++i) out.push_back(s.Get(i));
  return out;
}

// Fixture: an editor at the screen origin, active and focused, and a proposal built with the Qt
// popup maker. It is set to limit the list to the matched text, insert from the insert list and
// complete on end characters, and holds the eleven kRows pairs.
class CodeCompletionProposalTest : public ::testing::Test {
 protected:
  CodeCompletionProposalTest() {
    edit.resize(400, 200);
    edit.move(0, 0);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    prop.SetOptions(scoLimitToMatchedText | scoUseInsertList | scoEndCharCompletion);
    for (const auto& [shown, inserted] : kRows) prop.AddItem(shown, inserted);
    prop.ResetAssignedList();
    prop.SetEditor(&edit);
  }
  // The Qt window of the proposal's form; visibility, key and mouse events in the tests go through
  // it.
  QWidget* List() { return TCodeCompletionPopup::Of(prop.Form()); }
  // Opens the list for text typed into an emptied editor by pressing Ctrl+Space; the key carries a
  // blank as its text, which AcceptingReplacesExactlyTheTypedPrefix checks is not typed.
  void Open(const char* text) {
    edit.ClearAll();
    TypeKeys(&edit, text);
    PressKey(&edit, Qt::Key_Space, Qt::ControlModifier, " ");
  }
  // Sends the key to the list window rather than to the editor.
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    PressKey(List(), key, mods, text);
  }
  // Index of the selected row in the list as currently filtered.
  int Pos() const { return prop.Form().Position(); }

  // Shown text and inserted text of each row. For the prefix "Po" the filter keeps Power and Pos
  // in this order, so Power is row 0 and Pos row 1.
  static constexpr std::pair<const char*, const char*> kRows[] = {
      {"Print(Intem1, Item2, ...)", "Print"},
      {"PrintLN(Intem1, Item2, ...)", "PrintLN"},
      {"Abs(Number): Number", "Abs"},
      {"ArcTan(Number): Number", "ArcTan"},
      {"ArcTan2(Number, Number): Number", "ArcTan2"},
      {"Power(Number, Number): Number", "Power"},
      {"Pos(String, String): Integer", "Pos"},
      {"Sin(Number): Number", "Sin"},
      {"ShL(Integer, Integer): Integer", "ShL"},
      {"ShR(Integer, Integer): Integer", "ShR"},
      {"Round(Number): Integer", "Round"},
  };
  TCodeEdit edit;
  TCodeCompletionProposal prop{nullptr, TCodeCompletionPopup::Maker()};
};

// Whatever precedes the prefix, Enter replaces only "Po" with "Power". The caret lands just past
// it: for "X := " (5 characters) it is at column 5 + 6 = 11, counting columns from 1. One undo
// restores "Po".
TEST_F(CodeCompletionProposalTest, AcceptingReplacesExactlyTheTypedPrefix) {
  for (const char* before : {"", "X := ", "Abs(", "a.b("}) {
    SCOPED_TRACE(before);
    Open((std::string(before) + "Po").c_str());
    ASSERT_TRUE(List()->isVisible());
    EXPECT_EQ(Rows(prop.ItemList()), (std::vector<std::string>{"Power(Number, Number): Number",
                                                               "Pos(String, String): Integer"}));
    EXPECT_EQ(Pos(), 0);
    EXPECT_EQ(edit.LineText(1), std::string(before) + "Po");  // no blank from Ctrl+Space
    Key(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_FALSE(List()->isVisible());
    // Enter accepted the row and did not also break the line.
    EXPECT_EQ(edit.Lines().Count(), 1);
    EXPECT_EQ(edit.LineText(1), std::string(before) + "Power");
    EXPECT_EQ(edit.CaretX(), int(std::strlen(before)) + 6);
    EXPECT_FALSE(edit.SelAvail());
    edit.Undo();
    EXPECT_EQ(edit.LineText(1), std::string(before) + "Po");
  }
}

// Each row opens the list on "Po" and sends one key to it. "(" and "{" are sent with Shift; the
// last-but-one row sends key code 0 and only a text.
TEST_F(CodeCompletionProposalTest, KeysThatAcceptAndType) {
  struct Row {
    const char* name;
    int key;
    const char* text;
    const char* want;
    bool open;  // the list afterwards
  };
  const Row rows[] = {
      {"Tab only accepts", Qt::Key_Tab, "\t", "Power", false},
      {"Space accepts once and types one blank", Qt::Key_Space, " ", "Power ", false},
      {"( accepts and types", Qt::Key_ParenLeft, "(", "Power(", false},
      {". accepts, types and opens again", Qt::Key_Period, ".", "Power.", true},
      {"a letter narrows", Qt::Key_W, "w", "Pow", true},
      {"{ closes and types", Qt::Key_BraceLeft, "{", "Po{", false},
      {"an Arabic letter closes and types", 0, "\u0634", "Po\xD4", false},
      {"Escape closes", Qt::Key_Escape, "\x1b", "Po", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Open("Po");
    Key(r.key,
        r.key == Qt::Key_ParenLeft || r.key == Qt::Key_BraceLeft ? Qt::ShiftModifier
                                                                 : Qt::NoModifier,
        QString::fromUtf8(r.text));
    EXPECT_EQ(edit.LineText(1), r.want);
    EXPECT_EQ(List()->isVisible(), r.open);
    // Closes a list the row may have left open before the next row opens it again.
    prop.Form().HidePopup();
  }
  // After "w" the list holds only Power; Enter inserts it over "Pow".
  Open("Po");
  Key(Qt::Key_W, Qt::NoModifier, "w");
  EXPECT_EQ(Rows(prop.ItemList()), (std::vector<std::string>{"Power(Number, Number): Number"}));
  Key(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(edit.LineText(1), "Power");
}

// After "x" no row matches, so Enter only closes the list: the line stays "Pox" and no second line
// is added.
TEST_F(CodeCompletionProposalTest, NoMatchingRowAndBackspace) {
  Open("Po");
  Key(Qt::Key_X, Qt::NoModifier, "x");
  EXPECT_EQ(prop.ItemList().Count(), 0);
  Key(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(edit.LineText(1), "Pox");
  EXPECT_EQ(edit.Lines().Count(), 1);

  // Backspace shortens the prefix in the list and the editor; on an empty prefix it closes
  // the list and deletes the character before the caret.
  Open("ab(P");
  Key(Qt::Key_Backspace, Qt::NoModifier, "\b");
  EXPECT_TRUE(List()->isVisible());
  EXPECT_EQ(prop.Form().CurrentString(), "");
  EXPECT_EQ(prop.ItemList().Count(), int(std::size(kRows)));
  EXPECT_EQ(edit.LineText(1), "ab(");
  Key(Qt::Key_Backspace, Qt::NoModifier, "\b");
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(edit.LineText(1), "ab");
}

// After "Po" the caret is at column 3; Left closes the list and moves to 2, Right closes it and
// moves to 4, past the line's end.
TEST_F(CodeCompletionProposalTest, LeftAndRightCloseAndMoveTheCaret) {
  Open("Po");
  Key(Qt::Key_Left);
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(edit.CaretX(), 2);
  Open("Po");
  Key(Qt::Key_Right);
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(edit.CaretX(), 4);
}

// With four rows per window, Page Down moves four rows (1 to 5) and stops at the last row. Page Up
// stops at row 0, and Ctrl+Up or Ctrl+Down and Home or End jump to the ends.
TEST_F(CodeCompletionProposalTest, MovingThroughTheRows) {
  prop.SetNbLinesInWindow(4);
  Open("");
  const int last = int(std::size(kRows)) - 1;
  struct Row {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    int from, want;
  };
  const Row rows[] = {
      {"Up at the first row", Qt::Key_Up, Qt::NoModifier, 0, 0},
      {"Down", Qt::Key_Down, Qt::NoModifier, 0, 1},
      {"Page Down", Qt::Key_PageDown, Qt::NoModifier, 1, 5},
      {"Page Down near the end", Qt::Key_PageDown, Qt::NoModifier, last - 2, last},
      {"Page Up near the start", Qt::Key_PageUp, Qt::NoModifier, 2, 0},
      {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, 3, last},
      {"Ctrl+Up", Qt::Key_Up, Qt::ControlModifier, 7, 0},
      {"End", Qt::Key_End, Qt::NoModifier, 0, last},
      {"Home", Qt::Key_Home, Qt::NoModifier, last, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    prop.Form().SetPosition(r.from);
    Key(r.key, r.mods);
    EXPECT_EQ(Pos(), r.want);
    // The selected row is among the visible ones.
    const int top = TCodeCompletionPopup::Of(prop.Form())->Scroll()->value();
    EXPECT_GE(Pos(), top);
    EXPECT_LT(Pos(), top + 4);
  }
}

// A wheel notch is 120 units: -60 alone moves nothing, and a second -60 completes the notch and
// moves three rows down. Ctrl with the wheel moves a page and stops at row 10, the last; +480
// moves up past row 0 and stays on it.
TEST_F(CodeCompletionProposalTest, WheelAndClicksKeepAValidRow) {
  Open("");
  auto wheel = [&](int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWheelEvent e(QPointF(5, 5), List()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(List(), &e);
  };
  wheel(-60);
  EXPECT_EQ(Pos(), 0);  // half a notch waits
  wheel(-60);
  EXPECT_EQ(Pos(), 3);
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(Pos(), 10);  // a page, stopping at the last row
  wheel(480);
  EXPECT_EQ(Pos(), 0);  // past the first row stays on it

  // A title adds a band of TitleHeight at the top of the list. The first click's y lies one pixel
  // into row 2 when rows are taken to start one pixel below that band, for example th 20, fh 16
  // gives y 54.
  prop.SetTitle("Functions");
  const int fh = prop.Form().FontHeight();
  const int th = prop.Form().TitleHeight();
  ASSERT_GT(th, 0);
  auto click = [&](int y) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(10, y), List()->mapToGlobal(QPointF(10, y)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List(), &e);
  };
  click(th + 1 + 2 * fh + 1);
  EXPECT_EQ(Pos(), 2);
  click(1);  // in the title band
  EXPECT_EQ(Pos(), 0);
  // A double click on the first row accepts it with the empty prefix, inserting "Print" and
  // closing the list.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, th + 2),
                  List()->mapToGlobal(QPointF(10, th + 2)), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(List(), &dbl);
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(edit.LineText(1), "Print");
}

TEST_F(CodeCompletionProposalTest, KeysReachingTheEditorGoToTheOpenList) {
  // Whichever window the keys reach, the open list takes them.
  Open("Po");
  TypeKeys(&edit, "w");
  EXPECT_EQ(prop.Form().CurrentString(), "Pow");
  // Space typed in the editor accepts the narrowed "Pow" as "Power" and types one blank; the list
  // is then closed, so "x" is simply typed.
  PressKey(&edit, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(edit.LineText(1), "Power ");
  EXPECT_FALSE(List()->isVisible());
  TypeKeys(&edit, "x");
  EXPECT_EQ(edit.LineText(1), "Power x");
}

// While the list is shown, the form is in the editor's focus list and the caret is forced visible;
// Escape undoes both, restoring the earlier false.
TEST_F(CodeCompletionProposalTest, TheEditorKeepsItsCaretWhileTheListIsShown) {
  edit.SetAlwaysShowCaret(false);
  Open("Po");
  EXPECT_EQ(edit.FocusList(), (std::vector<TObject*>{&prop.Form()}));
  EXPECT_TRUE(edit.AlwaysShowCaret());
  Key(Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_TRUE(edit.FocusList().empty());
  EXPECT_FALSE(edit.AlwaysShowCaret());
}

// A read-only editor does not open the list on Ctrl+Space. A detached editor keeps no key-down
// handler of the proposal, so Ctrl+Space does nothing there either.
TEST_F(CodeCompletionProposalTest, ReadOnlyAndDetachedEditorsDoNotOpen) {
  edit.SetReadOnly(true);
  PressKey(&edit, Qt::Key_Space, Qt::ControlModifier, " ");
  EXPECT_FALSE(List()->isVisible());
  edit.SetReadOnly(false);
  prop.SetEditor(nullptr);
  EXPECT_EQ(edit.KbdHandler().KeyDownHandlerCount(), 0);
  PressKey(&edit, Qt::Key_Space, Qt::ControlModifier, " ");
  EXPECT_FALSE(List()->isVisible());
}

// Destroying the bound editor while the list is open hides the list and clears Editor(); the
// Return sent afterwards has no editor to act on.
TEST_F(CodeCompletionProposalTest, AnEditorDestroyedWithTheListOpen) {
  auto other = std::make_unique<TCodeEdit>();
  other->show();
  prop.SetEditor(other.get());
  TypeKeys(other.get(), "Po");
  PressKey(other.get(), Qt::Key_Space, Qt::ControlModifier, " ");
  ASSERT_TRUE(List()->isVisible());
  other.reset();
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(prop.Editor(), nullptr);
  Key(Qt::Key_Return, Qt::NoModifier, "\r");  // nothing to act on
}

// w is the list width. Near the bottom-right corner the list moves left by its width and above the
// point by its own height. From an editor it also moves up by one editor line so it sits above the
// caret line.
TEST_F(CodeCompletionProposalTest, ScreenFit) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  TCodeBaseCompletionProposalForm& form = prop.Form();
  const int w = prop.Width();
  // With no editor the list flips above the point by its own height only.
  form.SetCurrentEditor(nullptr);
  // Calls the TCodeBaseCompletionProposal version of Execute explicitly, with the point given in
  // screen coordinates.
  prop.TCodeBaseCompletionProposal::Execute("", area.right() - 10, area.bottom() - 10, ctCode);
  EXPECT_EQ(List()->x(), area.right() - 10 - w);
  EXPECT_EQ(List()->y(), area.bottom() - 10 - List()->height());
  form.HidePopup();
  // From an editor it flips above the caret line.
  edit.SetText("Po");
  edit.SetCaretXY({3, 1});
  form.SetCurrentEditor(&edit);
  prop.TCodeBaseCompletionProposal::Execute("Po", 20, area.bottom() - 5, ctCode);
  EXPECT_EQ(List()->x(), 20);
  EXPECT_EQ(List()->y(), area.bottom() - 5 - List()->height() - edit.LineHeight());
  form.HidePopup();
  // Near the left edge it never leaves the work area.
  prop.TCodeBaseCompletionProposal::Execute("", area.left() + 5, area.top() + 5, ctCode);
  // Near the top-left corner the list fits as placed, so it stays exactly at the point.
  EXPECT_EQ(List()->pos(), QPoint(area.left() + 5, area.top() + 5));
}

// OnCodeCompletion receives the value, the row index and the end character, and may change the
// value; OnAfterCodeCompletion sees the changed value. Down moves from Power to Pos, firing
// OnChangePosition once, and "(" accepts "Pos" at index 1, which the handler turns into "Pos!".
TEST_F(CodeCompletionProposalTest, CompletionEventsMayChangeTheValue) {
  std::vector<std::string> seen;
  prop.OnCodeCompletion = TCodeCompletionEvent::FromCallable([&](std::string& value, TShiftState,
                                                                 int index, char end) {
    seen.push_back(value + "/" + std::to_string(index) + "/" + (end ? std::string(1, end) : "0"));
    value += "!";
  });
  prop.OnAfterCodeCompletion = TAfterCodeCompletionEvent::FromCallable(
      [&](const std::string& value, TShiftState, int, char) { seen.push_back("after " + value); });
  int changes = 0;
  prop.Form().OnChangePosition = TCompletionChange::FromCallable([&](TObject*, int) { ++changes; });
  Open("Po");
  Key(Qt::Key_Down);
  EXPECT_EQ(changes, 1);
  Key(Qt::Key_ParenLeft, Qt::ShiftModifier, "(");
  EXPECT_EQ(seen, (std::vector<std::string>{"Pos/1/(", "after Pos!"}));
  EXPECT_EQ(edit.LineText(1), "Pos!(");
  // Without end-character completion, "(" keeps the prefix as typed.
  prop.SetOptions(scoLimitToMatchedText | scoUseInsertList);
  seen.clear();
  Open("Po");
  Key(Qt::Key_ParenLeft, Qt::ShiftModifier, "(");
  EXPECT_EQ(edit.LineText(1), "Po!(");
}

// With the built-in timer at 10 ms, typing "a." starts it, and the list opens once it fires. The
// loop processes events for at most 5000 ms while waiting for that. After opening, the timer is no
// longer active, and dropping the option removes the timer altogether.
TEST_F(CodeCompletionProposalTest, TheBuiltInTimerOpensTheListAfterATriggerCharacter) {
  prop.SetOptions(prop.Options() | scoUseBuiltInTimer);
  ASSERT_TRUE(prop.HasTimer());
  prop.SetTimerInterval(10);
  edit.activateWindow();
  QApplication::setActiveWindow(&edit);
  TypeKeys(&edit, "a.");
  EXPECT_TRUE(prop.TimerActive());
  QElapsedTimer clock;
  clock.start();
  while (!List()->isVisible() && clock.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_TRUE(List()->isVisible());
  EXPECT_FALSE(prop.TimerActive());
  prop.SetOptions(scoLimitToMatchedText);
  EXPECT_FALSE(prop.HasTimer());
}

// A plain hint shows at the exact point, without a scroll bar and unfiltered; any character closes
// it and is typed into the editor. A parameter hint shows the row's text with a CRLF appended.
TEST_F(CodeCompletionProposalTest, HintKinds) {
  TCodeBaseCompletionProposalForm& form = prop.Form();
  prop.ClearList();
  prop.AddItem("first hint line", "");
  prop.AddItem("second", "");
  form.SetCurrentEditor(&edit);
  prop.Execute("", 30, 40, ctHint);
  ASSERT_TRUE(List()->isVisible());
  EXPECT_FALSE(TCodeCompletionPopup::Of(form)->Scroll()->isVisible());
  EXPECT_EQ(List()->pos(), QPoint(30, 40));
  EXPECT_EQ(form.ItemList().Count(), 2);  // a hint is not filtered
  Key(Qt::Key_X, Qt::NoModifier, "x");    // any character closes a hint box and is typed
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(edit.LineText(1), "x");

  prop.ClearList();
  prop.AddItem("a: Integer, b: Real", "");
  form.CurrentIndex = 1;
  int cancelled = 0;
  prop.OnCancelled = TNotifyEvent::FromCallable([&](TObject*) { ++cancelled; });
  prop.Execute("", 50, 60, ctParams);
  ASSERT_TRUE(List()->isVisible());
  EXPECT_EQ(form.CurrentString(), "a: Integer, b: Real\r\n");
  // Escape in the editor cancels the parameter hint.
  edit.CommandProcessor(ecChar, '\x1b', nullptr);
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(cancelled, 1);
  bool canExecute = true;
  // OnExecute can refuse through its last argument; with canExecute false the parameter hint does
  // not show.
  prop.OnExecute = TCompletionExecute::FromCallable(
      [&](CodeCompletionType, TObject*, std::string&, int&, int&, bool& can) { can = canExecute; });
  canExecute = false;
  prop.Execute("", 50, 60, ctParams);
  EXPECT_FALSE(List()->isVisible());
}

}  // namespace
}  // namespace kv::editor
