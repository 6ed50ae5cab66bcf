// The code window's template expander, auto-corrector and completion list: their settings and
// rows, their binding to the active tab's editor, and a user's session with all three.
#include <QKeyEvent>

#include "editor/CodeAutoCorrect.h"
#include "editor/CodeCompletionProposal.h"
#include "editor/CodeEditAutoComplete.h"
#include "editor/qt/CodeCompletionPopup.h"
#include "editor/qt/CodeEditWidget.h"
#include "ide/EditorFrameU.h"
#include "ide/tests/IdeTestSupport.h"
#include "lang/Keywords.h"
#include "lang/LexicalU.h"
#include "lang/Parser.h"

namespace kv::ide::test {
using namespace kv::lang;
using namespace kv::editor;

namespace {

// Builds one key-press event from the key code, modifiers, text and native scan code, and delivers
// it synchronously with sendEvent; no key release follows, so handlers that act on the press alone
// are what get exercised.
void Press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
           const QString& text = {}, quint32 scanCode = 0) {
  // The native virtual key and native modifiers stay zero, so a handler can tell the physical key
  // only from the scan code. The session test passes 44 with an Arabic letter as key and text to
  // stand for the J key under an Arabic layout.
  QKeyEvent e(QEvent::KeyPress, key, mods, scanCode, 0, 0, text);
  QApplication::sendEvent(w, &e);
}

// Turns each character into the key code a keyboard would send. For example, 'w' becomes Qt::Key_A
// + 22, which is Key_W; upper-case letters and '?' add Shift; other printable ASCII uses its own
// code, which equals Qt's key code for that character.
void Type(QWidget* w, const QString& text) {
  for (const QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u >= 'a' && u <= 'z')
      Press(w, Qt::Key_A + (u - 'a'), Qt::NoModifier, QString(ch));
    else if (u >= 'A' && u <= 'Z')
      Press(w, Qt::Key_A + (u - 'A'), Qt::ShiftModifier, QString(ch));
    else if (u == '?')
      Press(w, Qt::Key_Question, Qt::ShiftModifier, QString(ch));
    else if (u > 0x7E)
      Press(w, 0, Qt::NoModifier, QString(ch));  // as an input method sends it
    else
      Press(w, u, Qt::NoModifier, QString(ch));
  }
}

// Copies the string list into a vector so that a whole list can be compared in one expectation.
std::vector<std::string> Rows(const TStrings& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.Count(); ++i) out.push_back(s.Get(i));
  return out;
}

using EditorCompanionsTest = IdeWindowTest;

TEST_F(EditorCompanionsTest, TheWindowsSettings) {
  TCodeAutoCorrect& correct = *window_->CodeAutoCorrect1();
  EXPECT_TRUE(correct.IgnoreCase());
  EXPECT_TRUE(correct.BeepOnAutoCorrect());
  EXPECT_TRUE(correct.Enabled());
  EXPECT_FALSE(correct.MaintainCase());
  EXPECT_FALSE(correct.AutoCorrectOnMouseDown());
  // Each row is a "typed,replacement" pair, compared in the order the corrector holds them.
  EXPECT_EQ(Rows(correct.ReplaceItems()),
            (std::vector<std::string>{"?ew,EndWhile", "?ei,EndIf", "?e,End", "?in,Include",
                                      "?pro,Procedure"}));
  TCodeCompletionProposal& list = *window_->CodeCompletionProposal1();
  EXPECT_EQ(list.Options(), scoLimitToMatchedText | scoUseInsertList | scoEndCharCompletion);
  EXPECT_EQ(list.ShortCut(), 16416);
  EXPECT_EQ(list.EndOfTokenChr(), "()[]. ");
  EXPECT_EQ(list.TriggerChars(), ".");
  EXPECT_EQ(list.NbLinesInWindow(), 8);
  EXPECT_EQ(list.Width(), 262);
  EXPECT_EQ(list.Font().Name, "Courier New");
  EXPECT_EQ(list.TitleFont().Name, "Tahoma");
  EXPECT_FALSE(list.HasTimer());
  // Index 0 and index 35 are the two ends of the 36 built-in rows, so the checks below pin both
  // the first and the last entries.
  ASSERT_EQ(list.ItemList().Count(), 36);
  EXPECT_EQ(list.DisplayItem(0), "Print(Intem1, Item2, ...)");
  EXPECT_EQ(list.InsertItem(0), "Print");
  EXPECT_EQ(list.DisplayItem(35), "GetChar(String, Integer): String[1]");
  EXPECT_EQ(list.InsertItem(35), "GetChar");
  EXPECT_GT(window_->AutoComplete()->Completions().Count(),
            0);  // "Code Templates" beside the program
}

// Setting the current string narrows the list to the rows whose insert text starts with it,
// ignoring case. "arc" and "ARCTAN" both match "ArcTan", and "x" matches nothing.
TEST_F(EditorCompanionsTest, FilteringTheBuiltInFunctions) {
  TCodeCompletionProposal& list = *window_->CodeCompletionProposal1();
  struct Row {
    const char* prefix;
    std::vector<std::string> inserted;
  };
  const Row rows[] = {
      {"Po", {"Power", "Pos"}},
      {"arc", {"ArcSin", "ArcCos", "ArcTan", "ArcCoTan", "ArcTan2"}},
      {"ARCTAN", {"ArcTan", "ArcTan2"}},
      {"s", {"Sin", "StrToInt", "StrToFloat", "ShL", "ShR"}},
      {"x", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.prefix);
    list.Form().SetCurrentString(r.prefix);
    std::vector<std::string> inserted;
    for (int i = 0; i < list.ItemList().Count(); ++i)
      inserted.push_back(list.InsertItem(list.Form().RowSource(i)));
    EXPECT_EQ(inserted, r.inserted);
    EXPECT_EQ(list.Position(), 0);
  }
  // An empty prefix restores all 36 rows, so the filtering leaves no lasting state behind.
  list.Form().SetCurrentString("");
  EXPECT_EQ(list.ItemList().Count(), 36);
}

TEST_F(EditorCompanionsTest, TheCompanionsFollowTheActiveTab) {
  window_->NewMenu();
  TCodeEdit* first = window_->ActiveEditor();
  window_->NewMenu();
  TCodeEdit* second = window_->ActiveEditor();
  const auto boundTo = [&](TCustomCodeEdit* e) {
    EXPECT_EQ(window_->BoundEditor(), e);
    EXPECT_EQ(window_->AutoComplete()->Editor(), e);
    EXPECT_EQ(window_->CodeAutoCorrect1()->Editor(), e);
    EXPECT_EQ(window_->CodeCompletionProposal1()->Editor(), e);
  };
  boundTo(second);
  // After the second tab is bound, the first editor keeps no key-down handler. Rebinding must
  // detach the companions from the old editor, and the count of 1 below shows they are attached
  // only once to the new one.
  EXPECT_EQ(first->KbdHandler().KeyDownHandlerCount(), 0);
  window_->PageControl1()->SetActivePageIndex(0);
  // The change handler is run directly after the index is set, and the companions are rebound
  // through it.
  window_->PageControl1Change();
  boundTo(first);
  EXPECT_EQ(second->KbdHandler().KeyDownHandlerCount(), 0);
  EXPECT_EQ(first->KbdHandler().KeyDownHandlerCount(), 1);

  // Closing the active tab frees its editor; the other one is bound and works.
  window_->CloseActivePage();
  QApplication::processEvents();
  // Running the deferred deletions destroys the closed tab's editor before the binding is checked,
  // so a dangling binding would show up here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  boundTo(second);
  Type(second, "?ew ");
  EXPECT_EQ(second->LineText(1), "EndWhile ");
  // Typing made the tab modified, so closing it asks a question; answering "No" closes it without
  // a save dialog.
  answers_.Answer({"No"});
  window_->CloseActivePage();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window_->PageCount(), 0);
  // With no tab left, every companion is unbound rather than pointing at a freed editor.
  boundTo(nullptr);
}

TEST_F(EditorCompanionsTest, TheStatusBarStillFollowsTheKeys) {
  window_->NewMenu();
  TCodeEdit* editor = window_->ActiveEditor();
  QLabel* line = Child<QLabel>("Label4");
  ASSERT_NE(line, nullptr);
  // The label is preset to a marker so that any refresh caused by the lone Shift press changes it.
  line->setText("-");
  Press(editor, Qt::Key_Shift, Qt::ShiftModifier);  // changes neither text nor caret
  EXPECT_NE(line->text().toStdString(), "-");
}

// A user's session: an auto-correction, a template and a completion, with an Arabic keyboard
// layout active for part of it (Ctrl+J and Ctrl+Space then arrive as Arabic letters on the
// J and Space keys); each step is one undo step.
TEST_F(EditorCompanionsTest, ASessionWithAllThree) {
  int beeps = 0;
  // Counting beeps through a replaced beep function shows exactly when a correction fired.
  window_->CodeAutoCorrect1()->SetDefaultBeep([&] { ++beeps; });
  window_->NewMenu();
  TCodeEdit* editor = window_->ActiveEditor();
  const auto text = [&] { return editor->Lines().GetText(); };

  Type(editor, "?pro");
  Press(editor, Qt::Key_Space, Qt::NoModifier, " ");
  // The space ends the token, and "?pro" is replaced by "Procedure". GetText ends the single line
  // with "\r\n".
  EXPECT_EQ(text(), "Procedure \r\n");
  EXPECT_EQ(beeps, 1);
  editor->Undo();
  // A single undo removes both the replacement and the space, so the correction counts as one undo
  // step.
  EXPECT_EQ(text(), "?pro\r\n");
  editor->Redo();
  EXPECT_EQ(text(), "Procedure \r\n");

  Press(editor, Qt::Key_Return, Qt::NoModifier, "\r");
  Type(editor, "  wh");
  Press(editor, 0x062A, Qt::ControlModifier, QString(QChar(0x062A)), 44);  // Ctrl+J, Arabic layout
  EXPECT_EQ(text(), "Procedure \r\n  While False Do\r\n  EndWhile\r\n");
  // Column 9 is the first character after "  While " (8 characters), which is where "False"
  // starts. The five Delete presses below remove exactly that word.
  EXPECT_EQ(editor->CaretXY(), (TPoint{9, 2}));
  editor->Undo();
  EXPECT_EQ(text(), "Procedure \r\n  wh\r\n");
  editor->Redo();
  // The caret is set again explicitly, since the test does not rely on where Redo leaves it.
  editor->SetCaretXY({9, 2});
  // The condition's placeholder makes way for the learner's own.
  for (int i = 0; i < 5; ++i) Press(editor, Qt::Key_Delete);
  EXPECT_EQ(editor->LineText(2), "  While  Do");

  Type(editor, "Po");
  // With the caret after "Po", Ctrl+Space opens the list filtered to "Power" and "Pos", and Return
  // inserts the first row.
  Press(editor, Qt::Key_Space, Qt::ControlModifier, " ");
  QWidget* list = TCodeCompletionPopup::Of(window_->CodeCompletionProposal1()->Form());
  ASSERT_TRUE(list->isVisible());
  Press(list, Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(editor->LineText(2), "  While Power Do");
  editor->Undo();
  EXPECT_EQ(editor->LineText(2), "  While Po Do");
  editor->Redo();
  EXPECT_EQ(editor->LineText(2), "  While Power Do");

  // An Arabic letter typed into the open list closes it and reaches the text.
  Press(editor, Qt::Key_Space, Qt::ControlModifier, " ");
  ASSERT_TRUE(list->isVisible());
  Type(list, QString(QChar(0x0634)));
  EXPECT_FALSE(list->isVisible());
  // The letter arrives as its single byte in the editor's text, 0xD4, placed right after "Power".
  // The beep count staying at 1 shows that no correction fired.
  EXPECT_EQ(editor->LineText(2), "  While Power\xD4 Do");
  EXPECT_EQ(beeps, 1);
}

// Every template of the shipped file, expanded with Ctrl+J by the window's expander where it
// belongs (a declaration at the top of a file, a statement inside Main), gives a program that
// the language parses without a message.
TEST_F(EditorCompanionsTest, EveryShippedTemplateExpandsIntoCodeThatParses) {
  TCodeAutoComplete& templates = *window_->AutoComplete();
  const int count = templates.Completions().Count();
  ASSERT_GT(count, 0);
  // The unit the include template names, beside the program.
  WriteFile(Path("Unit1.kvr"), "Procedure FromUnit1()\r\nEnd\r\n");
  TSymbolTable keywords;
  ASSERT_EQ(keywords.Load(DefaultKeywordFile()), TSymbolTable::TLoadResult::Ok);
  window_->NewMenu();
  TCodeEdit* editor = window_->ActiveEditor();
  for (int i = 0; i < count; ++i) {
    const std::string name = templates.Completions().Get(i);
    const std::string body = templates.CompletionValues().Get(i);
    SCOPED_TRACE(name + ": " + body);
    const auto startsWith = [&](const char* word) { return body.rfind(word, 0) == 0; };
    std::string before, after;
    // "Main" templates stand alone. Declarations are put before an empty Main block, and
    // statements are indented inside one, so that every result is a complete program.
    if (startsWith("Main")) {
    } else if (startsWith("Include") || startsWith("Procedure") || startsWith("Function")) {
      after = "\r\nMain\r\nEnd;";
    } else {
      before = "Main\r\n  ";
      after = "\r\nEnd;";
    }
    editor->SetText(before + name + after);
    const int nameLine = before.empty() ? 1 : 2;
    // The caret goes just past the template name, which is where the expander reads the word to
    // expand.
    editor->SetCaretXY({int(editor->LineText(nameLine).size()) + 1, nameLine});
    editor->CommandProcessor(ecAutoCompletion, '\0', nullptr);
    const std::string program = editor->Lines().GetText();
    // The unexpanded text would read back with GetText's trailing "\r\n", so inequality shows that
    // an expansion happened.
    ASSERT_NE(program, before + name + after + "\r\n");  // expanded
    EXPECT_EQ(program.find('|'), std::string::npos);

    const std::string file = Path("template.kvr");
    // The program is parsed from a file in the test folder, where Unit1.kvr also lies.
    WriteFile(file, program);
    std::vector<std::string> reports;
    // Lexer and parser share one reporter, so any message from either stage leaves an entry in
    // reports and fails the final expectation.
    auto report = [&](TErrorCode code, TErrorKind, const std::string& message) {
      reports.push_back(std::to_string(int(code)) + " " + message);
    };
    TLexer lexer(keywords, report);
    TProgram parsed;
    TParser::THooks hooks;
    hooks.Report = report;
    TParser parser(lexer, parsed, hooks);
    EXPECT_EQ(parser.ParseProgram(file), TParser::TOutcome::Parsed) << program;
    EXPECT_EQ(reports, std::vector<std::string>{}) << program;
  }
}

}  // namespace
}  // namespace kv::ide::test
