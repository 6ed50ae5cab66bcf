// Runs from the code window with the real interpreter thread on the real event loop: output,
// input in the output pane, the jump to the first error and stopping.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTreeWidget>

#include "editor/qt/CodeEditWidget.h"
#include "ide/EditorFrameU.h"
#include "ide/OutMemo.h"
#include "ide/ReplaceU.h"
#include "ide/tests/IdeTestSupport.h"
#include "lang/Interpreter.h"
#include "platform/Cp1256.h"
#include "widgets/GradLabel.h"

namespace kv::ide::test {
using namespace kv::lang;
using namespace kv::editor;
using namespace kv::widgets;

namespace {

class IdeRunTest : public IdeWindowTest {
 protected:
  // A new module holding Program (UTF-8), saved as Name by the run.
  void NewModule(const std::string& program, const std::string& name) {
    window_->NewMenu();
    window_->ActiveEditor()->SetText(Utf8ToCp1256(program));
    window_->ActiveEditor()->SetModified(true);
    files_->saves.push_back(Path(name));
  }
  bool WaitEnd() {
    return QTest::qWaitFor([this] { return !window_->Running(); }, 30000);
  }
  std::string Output() const { return window_->OutMemo()->toPlainText().toStdString(); }
};

TEST_F(IdeRunTest, AFirstProgramRunsAfterItIsSaved) {
  window_->show();
  window_->CompileAndRun();  // no module: nothing
  EXPECT_FALSE(window_->Running());

  NewModule("Main\n PrintLN(\"Hello, world\");\n PrintLN(\"مرحبا\");\nEnd;\n", "hello.kvr");
  files_->saves.clear();  // the save dialog is cancelled: no run
  window_->CompileAndRun();
  EXPECT_FALSE(window_->Running());

  files_->saves.push_back(Path("hello.kvr"));
  window_->CompileAndRun();
  EXPECT_TRUE(window_->Running());
  EXPECT_FALSE(window_->MenuItem("CompileAndRunMenu")->Enabled());
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(Output(), "Hello, world\nمرحبا\n");
  EXPECT_NE(ReadFile(Path("hello.kvr")).find("\xE3\xD1\xCD\xC8\xC7"), std::string::npos);
  EXPECT_TRUE(window_->MenuItem("CompileAndRunMenu")->Enabled());
  EXPECT_TRUE(window_->PageControl1()->isEnabled());
  EXPECT_EQ(window_->findChild<QTreeWidget*>("ErrorsListView")->topLevelItemCount(), 0);
}

TEST_F(IdeRunTest, PrintKeepsItsLineAndAnEmptyLineEndIsNotDoubled) {
  window_->show();
  NewModule(
      "Main\n Print(\"a\");\n Print(\"b\");\n PrintLN(\"\");\n PrintLN(\"\");\n"
      " PrintLN(\"c\");\n Print(\"d\");\n PrintLN(\"\");\nEnd;\n",
      "lines.kvr");
  window_->CompileAndRun();
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(Output(), "ab\nc\nd\n");
}

// Streamed output is drawn scrolled to its last line, with the caret after it.
TEST_F(IdeRunTest, ManyLinesOfOutputAreShownAtTheirEnd) {
  window_->show();
  NewModule("Main\n i := 0;\n While i < 300 Do PrintLN(\"line \", i); i := i + 1; EndWhile\nEnd;\n",
            "many.kvr");
  window_->CompileAndRun();
  ASSERT_TRUE(WaitEnd());
  TOutMemo* memo = window_->OutMemo();
  ASSERT_EQ(memo->blockCount(), 301);
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->updatesEnabled(); }, 30000));
  EXPECT_GT(memo->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(memo->textCursor().atEnd());
  const QTextBlock last = memo->document()->lastBlock().previous();
  EXPECT_EQ(last.text(), "line 299");
  EXPECT_TRUE(memo->viewport()->rect().contains(memo->cursorRect(QTextCursor(last))));
  EXPECT_TRUE(memo->viewport()->rect().contains(memo->cursorRect()));
}

TEST_F(IdeRunTest, InputIsTypedAfterThePromptOnly) {
  window_->show();
  NewModule("Main\n Print(\"name? \");\n Input(x);\n PrintLN(\"got \", x);\nEnd;\n", "in.kvr");
  window_->CompileAndRun();
  TOutMemo* memo = window_->OutMemo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->InputMode(); }, 30000));
  TZidudUdavizoz* first = window_->Compiler();
  window_->CompileAndRun();  // a second run trigger starts nothing
  EXPECT_EQ(window_->Compiler(), first);
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_EQ(memo->palette().color(QPalette::Base), QColor(192, 192, 192));
  EXPECT_EQ(window_->findChild<TGradLabel*>("GradLabel1")->Caption(),
            Utf8ToCp1256("الخرج و الأخطاء - انتظار الإدخال"));

  // Typing into the earlier output lands at the end; Backspace at the start does nothing.
  QTextCursor c = memo->textCursor();
  c.setPosition(1);
  memo->setTextCursor(c);
  QTest::keyClicks(memo, "ab");
  QTest::keyClick(memo, Qt::Key_Backspace);
  QTest::keyClick(memo, Qt::Key_Backspace);
  QTest::keyClick(memo, Qt::Key_Backspace);
  QTest::keyClicks(memo, "Zed");
  // A selection over the prompt cut by keys keeps the prompt.
  c = memo->textCursor();
  c.setPosition(0);
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  memo->setTextCursor(c);
  QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
  QTest::keyClicks(memo, "Zed");
  EXPECT_EQ(Output(), "name? Zed");
  QTest::keyClick(memo, Qt::Key_Return);
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(Output(), "name? Zed\ngot Zed\n");
  EXPECT_TRUE(memo->isReadOnly());
}

TEST_F(IdeRunTest, TheEndOfARunJumpsToTheFirstError) {
  window_->show();
  NewModule("Main\n  PrintLN(\"a\");\n  PrintLN(\"b\")\nEnd;\n", "err.kvr");
  window_->CompileAndRun();
  ASSERT_TRUE(WaitEnd());
  auto* errors = window_->findChild<QTreeWidget*>("ErrorsListView");
  ASSERT_GT(errors->topLevelItemCount(), 0);
  EXPECT_EQ(errors->currentItem(), errors->topLevelItem(0));
  EXPECT_EQ(window_->findChild<QTabBar*>("TabSet1")->currentIndex(), 0);
  QTreeWidgetItem* row = errors->topLevelItem(0);
  const int line = row->text(2).toInt();
  EXPECT_GT(line, 0);
  EXPECT_EQ(window_->ActiveFrame()->ErrorLine(), line);
  EXPECT_EQ(window_->ActiveEditor()->CaretY(), line);
  EXPECT_EQ(window_->ActiveEditor()->CaretX(), std::max(1, row->text(3).toInt()));
  EXPECT_EQ(row->text(1).toStdString(), "خطأ نحوي");
}

TEST_F(IdeRunTest, AnErrorInAnIncludedFileOpensThatFileAndTheLastRowReturns) {
  window_->resize(900, 700);
  window_->show();
  // In a folder with an Arabic name, which the rows carry as the file system names it.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QString::fromUtf8("برامج")));
  const std::string lib =
      NewFile("برامج/lib.kvr", "Procedure P()\r\n  PrintLN(\"p\")\r\n  x := 1;\r\nEnd\r\n");
  NewModule("Include \"lib.kvr\"\nMain\n  Call P;\nEnd;\n", "برامج/main.kvr");
  window_->CompileAndRun();
  ASSERT_TRUE(WaitEnd());
  auto* errors = window_->findChild<QTreeWidget*>("ErrorsListView");
  ASSERT_EQ(errors->topLevelItemCount(), 2);
  EXPECT_EQ(errors->currentItem(), errors->topLevelItem(0));
  EXPECT_EQ(window_->findChild<QTabBar*>("TabSet1")->currentIndex(), 0);
  QTreeWidgetItem* first = errors->topLevelItem(0);
  EXPECT_EQ(first->data(6, Qt::UserRole).toString().toStdString(), lib);
  // The list reads right to left; the path, Arabic folder and all, still reads left to right.
  EXPECT_TRUE(PathReadsLeftToRight(first->text(6), errors->layoutDirection()))
      << first->text(6).toStdString();
  const int line = first->text(2).toInt();
  EXPECT_EQ(line, 3);
  EXPECT_EQ(window_->PageCount(), 2);
  EXPECT_EQ(window_->ActiveFrame()->FileName(), lib);
  EXPECT_EQ(window_->ActiveFrame()->ErrorLine(), line);
  TCodeEdit* editor = window_->ActiveEditor();
  EXPECT_EQ(editor->CaretY(), line);
  EXPECT_EQ(editor->CaretX(), std::max(1, first->text(3).toInt()));
  // The marked line is painted white on maroon.
  QApplication::processEvents();
  const TPoint at = editor->RowColumnToPixels({20, line});
  EXPECT_EQ(editor->viewport()->grab().toImage().pixelColor(at.X, at.Y + editor->LineHeight() / 2),
            QColor(128, 0, 0));

  // The closing row names the main file: a double click goes back there.
  QTreeWidgetItem* last = errors->topLevelItem(1);
  EXPECT_EQ(last->text(0), "99");
  errors->setCurrentItem(last);
  emit errors->itemDoubleClicked(last, 0);
  EXPECT_EQ(window_->PageCount(), 2);
  EXPECT_EQ(window_->ActiveFrame()->FileName(), Path("برامج/main.kvr"));
  EXPECT_EQ(window_->ActiveEditor()->CaretY(), last->text(2).toInt());
}

// The run ends, and jumps to its error in another file, while the learner's Save As of the
// running module is open: the save still writes that module, under the name chosen.
TEST_F(IdeRunTest, ARunEndingDuringSaveAsLeavesTheSaveToItsOwnModule) {
  window_->show();
  NewFile("lib.kvr", "Procedure P()\r\n  y := \"a\" - 1;\r\nEnd\r\n");
  const std::string program = "Include \"lib.kvr\"\nMain\n  Input(x);\n  Call P;\nEnd;\n";
  NewModule(program, "prog.kvr");
  window_->CompileAndRun();
  TOutMemo* memo = window_->OutMemo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->InputMode(); }, 30000));
  TEditorFrame* prog = window_->ActiveFrame();
  QTest::keyClicks(memo, "1");
  bool entered = false;
  files_->saves.push_back(Path("copy.kvr"));
  files_->saveOpenUntil = [&] {
    // The input is handed over from inside the open dialog, so that the run ends under it: its
    // end waits until the dialog has closed and the save is done.
    if (!std::exchange(entered, true)) window_->InputEntered();
    return window_->HeldDeliveries() > 0 || !window_->Running();
  };
  window_->SaveAs();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Running() && window_->PageCount() == 2; }));
  ASSERT_FALSE(window_->Running());
  EXPECT_EQ(ReadFile(Path("copy.kvr")), ReadFile(Path("prog.kvr")));
  EXPECT_EQ(prog->FileName(), Path("copy.kvr"));
  EXPECT_EQ(window_->PageControl1()->Pages(0)->Caption(), "copy.kvr");
  // The jump went to the included file, which stays the module shown.
  EXPECT_EQ(window_->ActiveFrame()->FileName(), Path("lib.kvr"));
  EXPECT_EQ(window_->PageControl1()->Pages(1)->Caption(), "lib.kvr");
  EXPECT_EQ(Title(), Path("lib.kvr"));
  EXPECT_FALSE(window_->ActiveEditor()->Modified());
}

// The same with the replace window open: its Replace acts on the module it was opened for.
TEST_F(IdeRunTest, ARunEndingWhileTheReplaceWindowIsOpenLeavesTheReplaceToItsOwnModule) {
  window_->show();
  const std::string lib = "Procedure P()\r\n  y := \"a\" - 1;\r\nEnd\r\n";
  NewFile("lib.kvr", lib);
  NewModule("Include \"lib.kvr\"\nMain\n  Input(x);\n  Call P;\nEnd;\n", "prog.kvr");
  window_->CompileAndRun();
  TOutMemo* memo = window_->OutMemo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->InputMode(); }, 30000));
  TEditorFrame* prog = window_->ActiveFrame();
  QTest::keyClicks(memo, "1");
  TReplaceForm* replace = window_->ReplaceForm();
  replace->CheckBox4()->setChecked(false);
  bool entered = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!replace->isVisible()) return;
    if (!std::exchange(entered, true)) window_->InputEntered();
    // The run's end (and its jump) waits while the replace window is open.
    if (window_->HeldDeliveries() == 0 && window_->Running()) return;
    replace->ComboBox1()->setEditText("P;");
    replace->ComboBox3()->setEditText("Q;");
    replace->Button2()->click();  // replace all
  });
  poll.start();
  prog->CodeEditor()->SetCaretXY({1, 1});
  window_->ReplaceMenu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Running() && window_->PageCount() == 2; }));
  ASSERT_FALSE(window_->Running());
  EXPECT_EQ(Cp1256ToUtf8(prog->CodeEditor()->Text()),
            "Include \"lib.kvr\"\r\nMain\r\n  Input(x);\r\n  Call Q;\r\nEnd;\r\n");
  EXPECT_EQ(window_->ActiveFrame()->FileName(), Path("lib.kvr"));
  EXPECT_FALSE(window_->ActiveEditor()->Modified());
}

// A module in folders, and under a name, that the program's code page cannot write: it runs
// with its include, the file list and the errors name the real files and open them again, and
// its tab and go-to item show its real name.
TEST_F(IdeRunTest, AModuleUnderAPathOutsideTheCodePageRunsAndIsNamedByItsRealName) {
  window_->show();
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QString::fromUtf8("テスト/Björn")));
  const std::string lib = NewFile(
      "テスト/Björn/lib.kvr", "Procedure P()\r\n  PrintLN(\"p\");\r\n  y := \"a\" - 1;\r\nEnd\r\n");
  const std::string main = Path("テスト/Björn/Тест.kvr");
  NewModule("Include \"lib.kvr\"\nMain\n  Call P;\nEnd;\n", "テスト/Björn/Тест.kvr");
  window_->CompileAndRun();
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(Output(), "p\n");
  EXPECT_EQ(window_->Frame(0)->FileName(), main);
  EXPECT_EQ(window_->PageControl1()->Pages(0)->CaptionText().toStdString(), "Тест.kvr");

  auto* files = window_->findChild<QTreeWidget*>("ListView1");
  ASSERT_EQ(files->topLevelItemCount(), 2);
  EXPECT_EQ(files->topLevelItem(0)->text(0).toStdString(), "Тест.kvr");
  EXPECT_EQ(files->topLevelItem(0)->text(1).toStdString(), main);
  EXPECT_EQ(files->topLevelItem(1)->text(1).toStdString(), lib);
  auto* errors = window_->findChild<QTreeWidget*>("ErrorsListView");
  ASSERT_GT(errors->topLevelItemCount(), 0);
  EXPECT_TRUE(errors->topLevelItem(0)->text(6).contains(QString::fromStdString(lib)));
  // The jump opened the included file, the module of the error.
  ASSERT_EQ(window_->PageCount(), 2);
  EXPECT_EQ(window_->ActiveFrame()->FileName(), lib);
  EXPECT_EQ(window_->ActiveFrame()->ErrorLine(), 3);

  // Closed and opened again from the file list: the same file, by its real name.
  window_->PageControl1()->SetActivePageIndex(0);
  window_->PageControl1Change();
  window_->CloseActivePage();
  ASSERT_EQ(window_->PageCount(), 1);
  files->setCurrentItem(files->topLevelItem(0));
  emit files->itemDoubleClicked(files->topLevelItem(0), 0);
  ASSERT_EQ(window_->PageCount(), 2);
  EXPECT_EQ(window_->ActiveFrame()->FileName(), main);
  EXPECT_EQ(window_->PageControl1()->Pages(1)->CaptionText().toStdString(), "Тест.kvr");
  EXPECT_EQ(window_->MenuItem("N34")->Items(1)->CaptionText().toStdString(), "Тест.kvr");
  EXPECT_EQ(Title(), main);
}

TEST_F(IdeRunTest, StopAsksAndYesEndsTheRun) {
  window_->show();
  NewModule("Main\n i := 0;\n While True Do PrintLN(i); i := i + 1; Sleep(5); EndWhile\nEnd;\n",
            "loop.kvr");
  window_->CompileAndRun();
  TOutMemo* memo = window_->OutMemo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->blockCount() > 3; }, 30000));
  // While the question shows, the worker comes to be held and nothing more is printed.
  answers_.Answer({"No"});
  bool held = false;
  int shown = -1;
  answers_.WhileShown = [&] {
    shown = memo->blockCount();
    const RunControl control = window_->Compiler()->Control();
    held = QTest::qWaitFor([&] { return control.HeldCount() > 0; }, 30000);
    QApplication::processEvents();
    EXPECT_EQ(memo->blockCount(), shown);
  };
  window_->StopCompile();
  EXPECT_TRUE(held);
  EXPECT_EQ(memo->blockCount(), shown);
  EXPECT_TRUE(window_->Running());
  const int before = memo->blockCount();
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->blockCount() > before; }, 30000));
  answers_.Answer({"Yes"});
  window_->StopCompile();
  EXPECT_FALSE(window_->Running());
  EXPECT_EQ(answers_.Messages().back(), "هل تريد بالتأكيد إيقاف عملية الترجمة و التنفيذ؟");
  EXPECT_EQ(window_->findChild<QTreeWidget*>("ErrorsListView")->topLevelItemCount(), 0);
  EXPECT_TRUE(window_->MenuItem("CompileAndRunMenu")->Enabled());
  const int after = memo->blockCount();
  QApplication::processEvents();
  EXPECT_EQ(memo->blockCount(), after);  // a stopped run prints nothing more
}

TEST_F(IdeRunTest, StopDuringInputEndsWithoutAnotherLine) {
  window_->show();
  NewModule("Main\n Input(x);\n PrintLN(\"after\");\nEnd;\n", "stopin.kvr");
  window_->CompileAndRun();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->OutMemo()->InputMode(); }, 30000));
  answers_.Answer({"Yes"});
  window_->StopCompile();
  EXPECT_FALSE(window_->Running());
  QApplication::processEvents();
  EXPECT_EQ(Output().find("after"), std::string::npos);
  EXPECT_TRUE(window_->OutMemo()->isReadOnly());
}

TEST_F(IdeRunTest, InputPaneIsSilverKeepsItsPromptAndHandsOverAnEmptyLine) {
  window_->show();
  NewModule("Main\n Print(\"a? \");\n Input(a);\n PrintLN(\"[\", a, \"]\");\nEnd;\n", "in2.kvr");
  window_->CompileAndRun();
  TOutMemo* memo = window_->OutMemo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return memo->InputMode(); }, 30000));
  // The pane is painted silver, right of the text.
  const QImage shot = memo->viewport()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(shot.width() - 4, shot.height() / 2), QColor(192, 192, 192));

  // A paste over a selection reaching into the prompt replaces only what follows the prompt.
  QApplication::clipboard()->setText("pasted");
  QTextCursor c = memo->textCursor();
  c.setPosition(0);
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  memo->setTextCursor(c);
  QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Output(), "a? pasted");
  c.setPosition(memo->InputStart());
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  memo->setTextCursor(c);
  QTest::keyClick(memo, Qt::Key_Delete);
  QTest::keyClick(memo, Qt::Key_Return);  // nothing typed: an empty line
  ASSERT_TRUE(WaitEnd());
  EXPECT_EQ(Output(), "a? \n[]\n");
}

// A failure while the program runs (message 36) halts the run: its row comes to the front
// selected, and F9 (which runs the program again) or Esc (no question) ends it.
TEST_F(IdeRunTest, AHaltedRunShowsItsErrorAndF9OrEscEndsIt) {
  struct Case {
    const char* name;
    const char* statement;
    const char* line;  // of the failing statement
    Qt::Key key;
  } cases[] = {
      {"cotan.kvr", "x := Cotan(0);", "6", Qt::Key_Escape},
      {"overflow.kvr", "x := 1e308 * 10;", "6", Qt::Key_F9},
      {"recursion.kvr", "x := F(1);", "2", Qt::Key_Escape},
  };
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  auto* errors = window_->findChild<QTreeWidget*>("ErrorsListView");
  auto* tabs = window_->findChild<QTabBar*>("TabSet1");
  const auto waitHalted = [&] {
    return QTest::qWaitFor([&] { return window_->RunHalted(); }, 30000);
  };
  const auto press = [&](Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window_.get(), key);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewModule(
        std::string("Function F(n)\n Result := F(n + 1);\nEnd\nMain\n PrintLN(\"before\");\n ") +
            c.statement + "\n PrintLN(\"after\");\nEnd;\n",
        c.name);
    window_->CompileAndRun();
    ASSERT_TRUE(waitHalted());
    EXPECT_TRUE(window_->Running());
    EXPECT_EQ(tabs->currentIndex(), 0);
    ASSERT_NE(errors->currentItem(), nullptr);
    EXPECT_EQ(errors->currentItem()->text(0), "36");
    EXPECT_TRUE(errors->currentItem()->isSelected());
    EXPECT_EQ(errors->currentItem()->text(2), c.line);
    EXPECT_TRUE(window_->MenuItem("CompileAndRunMenu")->Enabled());
    EXPECT_TRUE(window_->findChild<QWidget*>("PicButton12")->isEnabled());
    EXPECT_EQ(Output(), "before\n");

    if (c.key == Qt::Key_F9) {
      // The program runs again, from the start, and halts at the same place: the new run
      // cleared the pane. (The new run's object may well sit at the old one's address.)
      window_->OutMemo()->Append("-");
      press(Qt::Key_F9);
      ASSERT_TRUE(waitHalted());
      EXPECT_EQ(Output(), "before\n");
    }
    press(Qt::Key_Escape);
    EXPECT_FALSE(window_->Running());
    EXPECT_TRUE(window_->MenuItem("CompileAndRunMenu")->Enabled());
    EXPECT_TRUE(window_->PageControl1()->isEnabled());
    EXPECT_EQ(answers_.Messages(), std::vector<std::string>{});  // ended without a question
    EXPECT_EQ(Output(), "before\n");
    window_->CloseActivePage();
  }
}

TEST_F(IdeRunTest, ClosingTheWindowDuringARunEndsIt) {
  window_->show();
  NewModule("Main\n While True Do Sleep(1); EndWhile\nEnd;\n", "close.kvr");
  window_->CompileAndRun();
  ASSERT_TRUE(window_->Running());
  window_->close();
  EXPECT_FALSE(window_->Running());
  EXPECT_EQ(terminated_, 1);
}

}  // namespace
}  // namespace kv::ide::test
