// The editor in its Qt window: key translation and the two key stages, mouse, the caret and
// the scroll bar placement, through real Qt events on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>

#include "editor/qt/CodeEditWidget.h"
#include "editor/qt/tests/CodeEditKeyTyping.h"
#include "platform/qt/FontMap.h"
#include "platform/qt/QtKeys.h"

namespace kv::editor {
namespace {

// Builds the event by value with no native virtual key or modifiers; scan goes into the native
// scan code, which is what lets VirtualKeyOf map a non-Latin key back to a Latin letter in the
// table below (scan 54 gives 'C').
QKeyEvent Key(int key, Qt::KeyboardModifiers mods, const QString& text = {}, quint32 scan = 0) {
  return QKeyEvent(QEvent::KeyPress, key, mods, scan, 0, 0, text);
}

void Press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
           const QString& text = {}, quint32 scan = 0) {
  // sendEvent delivers synchronously, so the editor has fully handled the key when Press returns
  // and a test can check the text or caret on the next line.
  QKeyEvent e = Key(key, mods, text, scan);
  QApplication::sendEvent(w, &e);
}

// Inside the cell of a column (from 1) of a visible line (from 1), a pixel right of its
// left edge, which the editor reads as the boundary before the column.
QPoint CellPoint(const TCodeEdit& edit, int line, int column) {
  // The +1 puts the point one pixel inside the cell rather than on its edge. Example: gutter 30,
  // char width 8, LeftChar 1, column 3 gives x = 30 + 2 + 16 + 1 = 49. A column left of LeftChar
  // yields a point in or before the gutter.
  return {edit.GutterWidth() + 2 + (column - edit.LeftChar()) * edit.CharWidth() + 1,
          (line - edit.TopLine()) * edit.LineHeight() + edit.LineHeight() / 2};
}

// The code window's editor settings.
constexpr TCodeEditorOptions kIdeOptions = eoAltSetsColumnMode | eoAutoIndent | eoDragDropEditing |
                                           eoGroupUndo | eoScrollPastEol | eoShowScrollHint |
                                           eoSmartTabDelete | eoTabsToSpaces | eoTrimTrailingSpaces;

TEST(CodeEditWidgetFontTest, ProportionalFontKeepsTheFace) {
  TCodeEdit edit;
  TFont tahoma;
  tahoma.Name = "Tahoma";
  tahoma.SetSize(14);
  tahoma.Color = clRed;
  // Guards the premise: if the font Qt resolves for this name were fixed-pitch, the checks below
  // would prove nothing.
  ASSERT_FALSE(QFontInfo(ToQFont(tahoma)).fixedPitch());
  edit.SetFont(tahoma);
  // The proportional face is refused and the editor keeps its fixed-pitch face, while size and
  // colour are still taken from the new font.
  EXPECT_EQ(edit.Font().Name, "Courier New");
  EXPECT_EQ(edit.Font().Size(), 14);
  EXPECT_EQ(edit.Font().Color, clRed);
}

TEST(QtKeysTest, TranslationTable) {
  struct Row {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    quint32 scan;
    TVirtualKey want;
  };
  // Shifted punctuation maps to the key it sits on (Shift+9 arrives as Key_ParenLeft yet gives
  // '9'); the keypad modifier turns digits and operators into keypad codes but leaves Home as
  // VK_HOME; a non-Latin key is identified by its scan code, and an unknown scan code gives 0.
  const Row rows[] = {
      {"Left", Qt::Key_Left, Qt::NoModifier, 0, VK_LEFT},
      {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, 0, VK_TAB},
      {"keypad 5", Qt::Key_5, Qt::KeypadModifier, 0, VK_NUMPAD0 + 5},
      {"keypad +", Qt::Key_Plus, Qt::KeypadModifier, 0, VK_ADD},
      {"keypad .", Qt::Key_Period, Qt::KeypadModifier, 0, VK_DECIMAL},
      {"keypad Home", Qt::Key_Home, Qt::KeypadModifier, 0, VK_HOME},
      {"a", Qt::Key_A, Qt::NoModifier, 0, 'A'},
      {"7", Qt::Key_7, Qt::NoModifier, 0, '7'},
      {"Shift+9", Qt::Key_ParenLeft, Qt::ShiftModifier, 0, '9'},
      {"Shift+3", Qt::Key_NumberSign, Qt::ShiftModifier, 0, '3'},
      {"period", Qt::Key_Period, Qt::NoModifier, 0, VK_OEM_PERIOD},
      {">", Qt::Key_Greater, Qt::ShiftModifier, 0, VK_OEM_PERIOD},
      {"'", Qt::Key_Apostrophe, Qt::NoModifier, 0, VK_OEM_7},
      {"{", Qt::Key_BraceLeft, Qt::ShiftModifier, 0, VK_OEM_4},
      {"F5", Qt::Key_F5, Qt::NoModifier, 0, VK_F5},
      {"Arabic key on C", 0x0624, Qt::ControlModifier, 54, 'C'},
      {"Arabic key on J", 0x062A, Qt::ControlModifier, 44, 'J'},
      {"unknown", 0x0624, Qt::NoModifier, 200, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const QKeyEvent e = Key(r.key, r.mods, {}, r.scan);
    EXPECT_EQ(VirtualKeyOf(e), r.want);
  }
  // Each Qt modifier bit maps to its own shift flag, so combined modifiers come back combined.
  EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier | Qt::ControlModifier), ssShift | ssCtrl);
}

class CodeEditWidgetTest : public ::testing::Test {
 protected:
  CodeEditWidgetTest() {
    edit.resize(400, 200);
    edit.show();
    // Activation and focus are requested and processEvents delivers them before any key is sent;
    // on some platforms focus is still not granted, which is why later checks test hasFocus first.
    edit.activateWindow();
    edit.setFocus();
    QApplication::processEvents();
  }
  TCodeEdit edit;
};

TEST_F(CodeEditWidgetTest, TypesAnArabicLetterAsItsCodePageByte) {
  // The Arabic letter arrives with its Unicode text and is stored as the single byte of the
  // editor's code page; 'b' follows it on the same line.
  Press(&edit, 0x0634, Qt::NoModifier, QString(QChar(0x0634)));
  Press(&edit, Qt::Key_B, Qt::NoModifier, "b");
  EXPECT_EQ(edit.LineText(1),
            "\xD4"
            "b");
  // Alt+letter and characters outside the code page type nothing.
  Press(&edit, Qt::Key_X, Qt::AltModifier, "x");
  Press(&edit, 0x4E2D, Qt::NoModifier, QString(QChar(0x4E2D)));
  EXPECT_EQ(edit.LineText(1),
            "\xD4"
            "b");
}

TEST_F(CodeEditWidgetTest, CtrlCUnderAnArabicLayoutCopies) {
  edit.SetText("hello\r\n");
  edit.SelectAll();
  QApplication::clipboard()->clear();
  // The key's Qt code is an Arabic letter, but scan 54 maps to 'C', so Ctrl with it is the copy
  // command on the selected text.
  Press(&edit, 0x0624, Qt::ControlModifier, QString(QChar(0x0624)), 54);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
  EXPECT_EQ(edit.LineText(1), "hello");  // the character of the command is not typed
}

TEST_F(CodeEditWidgetTest, ChainedHandlersRunNewestFirstThenOnKeyDown) {
  edit.SetText("abc\r\n");
  std::vector<std::string> order;
  TKeyEvent first = TKeyEvent::FromCallable(
      [&](TObject*, TVirtualKey&, TShiftState) { order.push_back("first"); });
  TKeyEvent second = TKeyEvent::FromCallable([&](TObject*, TVirtualKey& key, TShiftState) {
    order.push_back("second");
    if (key == VK_DOWN) key = 0;  // swallowed
  });
  edit.SetOnKeyDown(TKeyEvent::FromCallable(
      [&](TObject*, TVirtualKey&, TShiftState) { order.push_back("owner"); }));
  // Handlers added later run earlier: second, then first, then the owner's OnKeyDown.
  edit.AddKeyDownHandler(first);
  edit.AddKeyDownHandler(second);
  Press(&edit, Qt::Key_Right);
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "owner"}));
  EXPECT_EQ(edit.CaretX(), 2);
  order.clear();
  edit.SetText("abc\r\ndef\r\n");
  Press(&edit, Qt::Key_Down);
  EXPECT_EQ(order, (std::vector<std::string>{"second"}));
  EXPECT_EQ(edit.CaretY(), 1);
}

TEST_F(CodeEditWidgetTest, CaretCellIsInvertedAndBarIsOnTheRightInsideRightToLeft) {
  QWidget window;
  window.setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QHBoxLayout(&window);
  auto* inner = new TCodeEdit(&window);
  layout->addWidget(inner);
  window.resize(400, 200);
  window.show();
  inner->setFocus();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
  // Under a right-to-left layout the vertical scroll bar still lies right of the viewport's last
  // pixel column.
  EXPECT_GT(inner->verticalScrollBar()->mapTo(inner, QPoint(0, 0)).x(),
            inner->viewport()->mapTo(inner, QPoint(0, 0)).x() + inner->viewport()->width() - 1);
  inner->SetText("x\r\n");
  inner->SetCaretXY({1, 1});
  // The caret is only drawn with focus; offscreen platforms may refuse it, so the check is skipped
  // rather than failed.
  if (!inner->hasFocus()) GTEST_SKIP() << "no focus on this platform";
  ASSERT_TRUE(inner->CaretShown());
  const QImage img = inner->viewport()->grab().toImage();
  const QRect caret = inner->CaretRect();
  ASSERT_FALSE(caret.isEmpty());
  // White window behind the caret; the caret's two columns invert it.
  const QPoint inside = caret.center();
  // The caret inverts the cell it covers, so the white background becomes black at its centre;
  // masking with 0xFFFFFF drops alpha. A point one line lower stays white.
  EXPECT_EQ(QColor(img.pixel(inside)).rgb() & 0xFFFFFF, 0x000000u);
  const QPoint below(inside.x(), caret.bottom() + 5 + inner->LineHeight());
  EXPECT_EQ(QColor(img.pixel(below)).rgb() & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(CodeEditWidgetTest, UndoAfterTypingOverAColumnPastShortLinesGivesTheTextBack) {
  edit.SetOptions(kIdeOptions);
  edit.SetTabWidth(2);
  edit.SetWantTabs(true);
  test::TypeKeys(&edit, "bb");
  Press(&edit, Qt::Key_Left);
  // "bb", Left, Return splits the line at column 2, giving two one-letter lines.
  Press(&edit, Qt::Key_Return);
  ASSERT_EQ(edit.Text(), "b\r\nb\r\n");
  // Alt-drag from below the text to the right of both lines' ends, then type over it.
  test::Drag(edit.viewport(), CellPoint(edit, 3, 3), CellPoint(edit, 1, 4), Qt::AltModifier);
  ASSERT_EQ(edit.SelectionMode(), smColumn);
  // The press was below the last line, so its line is clamped to 2 while its column 3 stays past
  // that line's end.
  EXPECT_EQ(edit.BlockBegin(), (TPoint{3, 2}));  // where it was pressed, past the line's end
  EXPECT_EQ(edit.BlockEnd(), (TPoint{4, 1}));
  test::TypeKeys(&edit, "q");
  EXPECT_EQ(edit.Text(), "b q\r\nb\r\n");
  Press(&edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit.Text(), "b\r\nb\r\n");
  // The first undo removes the typing and its padding together; the second undoes the line break.
  Press(&edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit.Text(), "bb\r\n");
}

TEST_F(CodeEditWidgetTest, TheViewFollowsTheCaretPastMaxLeftChar) {
  edit.SetOptions(kIdeOptions);
  const std::string line = "x := \"" + std::string(1992, 'a') + "\";";
  // 6 + 1992 + 2 = 2000 characters, so End puts the caret at column 2001, one past the end.
  ASSERT_EQ(line.size(), 2000u);
  edit.SetText("Main\r\n" + line + "\r\nEnd\r\n");
  const auto caretInView = [&] {
    SCOPED_TRACE(edit.CaretX());
    EXPECT_LE(edit.LeftChar(), edit.CaretX());
    EXPECT_LT(edit.CaretX(), edit.LeftChar() + edit.CharsInWindow());
    // The scroll bar's value tracks LeftChar, so a view moved past the bar's range would show
    // here.
    EXPECT_EQ(edit.horizontalScrollBar()->value(), edit.LeftChar());
    if (edit.hasFocus()) {
      EXPECT_TRUE(edit.viewport()->rect().contains(edit.CaretRect()));
    }
  };
  Press(&edit, Qt::Key_Down);
  Press(&edit, Qt::Key_End);
  EXPECT_EQ(edit.CaretX(), 2001);
  caretInView();
  // What is typed there shows: the cell of the new letter holds ink.
  test::TypeKeys(&edit, "z");
  ASSERT_EQ(edit.LineText(2), line + "z");
  caretInView();
  const QImage image = edit.viewport()->grab().toImage();
  const QRect cell(CellPoint(edit, 2, 2001) - QPoint(1, edit.LineHeight() / 2),
                   QSize(edit.CharWidth(), edit.LineHeight()));
  ASSERT_TRUE(image.rect().contains(cell));
  int ink = 0;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x)
      ink += (QColor(image.pixel(x, y)).rgb() & 0xFFFFFF) != 0xFFFFFFu;
  EXPECT_GT(ink, 0);
  // Back at the start, the scroll bar still reaches the long line's end.
  Press(&edit, Qt::Key_Home);
  EXPECT_EQ(edit.LeftChar(), 1);
  edit.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  // The last visible column is one past the 2001-character line's end, so the bar's maximum still
  // reaches the long line.
  EXPECT_EQ(edit.LeftChar() + edit.CharsInWindow() - 1, 2002);
}

TEST_F(CodeEditWidgetTest, EveryEditOfASelectionFarRightLeavesTheCaretInView) {
  // A selection from near a long line's start to its end, the view at the end; each key
  // replaces or removes the selection and the caret comes back near the start.
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    // The text before the caret, a bar, then the rest; an empty value only checks that the view
    // follows the caret.
    std::string want;  // the line with the caret, where it must now stand: "|"
  } cases[] = {
      {"a letter", Qt::Key_Q, Qt::NoModifier, "q", "x := 12 q|"},
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier, {}, "x := 12 |"},
      {"Delete", Qt::Key_Delete, Qt::NoModifier, {}, "x := 12 |"},
      {"Shift+Delete cuts", Qt::Key_Delete, Qt::ShiftModifier, {}, "x := 12 |"},
      {"Ctrl+X cuts", Qt::Key_X, Qt::ControlModifier, {}, "x := 12 |"},
      {"Tab", Qt::Key_Tab, Qt::NoModifier, {}, "x := 12   |"},
      {"Enter", Qt::Key_Return, Qt::NoModifier, {}, "|"},
      {"Ctrl+N inserts a line", Qt::Key_N, Qt::ControlModifier, {}, "x := 12 |"},
      {"Ctrl+V pastes", Qt::Key_V, Qt::ControlModifier, {}, "x := 12 pasted|"},
      {"Shift+Insert pastes", Qt::Key_Insert, Qt::ShiftModifier, {}, "x := 12 pasted|"},
      {"Ctrl+Shift+I indents", Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier, {}, {}},
  };
  edit.SetOptions(kIdeOptions);
  edit.SetTabWidth(2);
  edit.SetWantTabs(true);
  // 8 + 2992 = 3000 characters; the caret at column 9 stands just after "x := 12 ", and Shift+End
  // selects to column 3001, scrolling the view far right.
  const std::string line = "x := 12 " + std::string(2992, 'a');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edit.SetText("Main\r\n" + line + "\r\nEnd\r\n");
    QApplication::clipboard()->setText("pasted");
    edit.SetCaretXY({9, 2});
    Press(&edit, Qt::Key_End, Qt::ShiftModifier);
    ASSERT_GT(edit.LeftChar(), 2000);
    Press(&edit, c.key, c.mods, c.text);
    const auto caretInView = [&] {
      SCOPED_TRACE(edit.CaretX());
      if (c.want.size() > 0) {
        const std::string s = edit.LineText(edit.CaretY());
        // min keeps the tail's start inside the string when the caret stands past the line's end;
        // the tail is then empty.
        EXPECT_EQ(s.substr(0, std::size_t(edit.CaretX() - 1)) + "|" +
                      s.substr(std::min(s.size(), std::size_t(edit.CaretX() - 1))),
                  c.want);
      }
      EXPECT_LE(edit.LeftChar(), edit.CaretX());
      EXPECT_LT(edit.CaretX(), edit.LeftChar() + edit.CharsInWindow());
      const QScrollBar* bar = edit.horizontalScrollBar();
      EXPECT_EQ(bar->value(), edit.LeftChar());  // a view outside the bar's range differs
      if (edit.hasFocus()) {
        EXPECT_TRUE(edit.CaretShown());
        EXPECT_TRUE(edit.viewport()->rect().contains(edit.CaretRect()));
      }
    };
    caretInView();
    // A command that leaves the caret where it stands keeps the view on it.
    Press(&edit, Qt::Key_C, Qt::ControlModifier);
    caretInView();
  }
}

TEST_F(CodeEditWidgetTest, DropOfFilesWithoutTheOptionReachesTheWindow) {
  // The widget takes drops even though file dropping is off in its options.
  EXPECT_TRUE(edit.acceptDrops());
  EXPECT_FALSE(edit.Options() & eoDropFiles);
}

}  // namespace
}  // namespace kv::editor
