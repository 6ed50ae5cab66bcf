// Auto-correction in a real editor through real key events: which keys end a word, whole-word
// matching, case, the veto, the beep, the mouse-down pass, and the editor's own handlers.
#include <gtest/gtest.h>

#include <QApplication>

#include "editor/CodeAutoCorrect.h"
#include "editor/qt/CodeEditWidget.h"
#include "editor/qt/tests/CodeEditKeyTyping.h"

namespace kv::editor {
namespace {

using test::PressKey;
using test::TypeKeys;

// Fixture shared by every test: a shown, focused editor that takes Tab keys, bound to a corrector
// with five From,To pairs, case kept off, and a default beep that counts into beeps. Each
// correction adds one to beeps, so the tests read beeps to tell whether a correction ran.
class CodeAutoCorrectTest : public ::testing::Test {
 protected:
  CodeAutoCorrectTest() {
    edit.resize(400, 200);
    edit.show();
    edit.setFocus();
    edit.SetWantTabs(true);
    correct.SetDefaultBeep([this] { ++beeps; });
    // With case kept off, the partner is written as listed, so "?EW " becomes "EndWhile " in
    // WholeWordsOnly.
    correct.SetMaintainCase(false);
    // Each CRLF-separated line is one pair, split at its comma into the From and the To; "?ew" and
    // "?e" both appear, so WholeWordsOnly shows that "?e" alone becomes "End".
    correct.ReplaceItems().SetText(
        "?ew,EndWhile\r\n?ei,EndIf\r\n?e,End\r\n?in,Include\r\n?pro,Procedure\r\n");
    // Binding takes over the editor's key-down handler, which is why
    // TheEditorsOwnHandlersStillRunAndComeBack can see it given back on unbinding.
    correct.SetEditor(&edit);
  }
  // Restart typing leaves the caret just after the text; beeps is reset afterwards so that only
  // the key a test presses next can count as a correction.
  void Restart(const std::string& text) {
    edit.ClearAll();
    TypeKeys(&edit, QString::fromLatin1(text.c_str()));
    beeps = 0;
  }

  TCodeEdit edit;
  TCodeAutoCorrect correct;
  int beeps = 0;
};

// Each row starts from "?ew" with the caret after the w and presses one key. Punctuation, keypad
// "*", Enter, Tab and even Left (which types nothing) end the word; letters, digits (keypad or
// not), Delete and a lone Shift do not.
TEST_F(CodeAutoCorrectTest, WordEndingKeys) {
  struct Row {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    bool corrects;
  };
  const Row rows[] = {
      {"letter", Qt::Key_X, Qt::NoModifier, "x", false},
      {"Shift+9", Qt::Key_ParenLeft, Qt::ShiftModifier, "(", true},
      {"9", Qt::Key_9, Qt::NoModifier, "9", false},
      {"period", Qt::Key_Period, Qt::NoModifier, ".", true},
      {"Delete", Qt::Key_Delete, Qt::NoModifier, "", false},
      {"keypad 9", Qt::Key_9, Qt::KeypadModifier, "9", false},
      {"keypad *", Qt::Key_Asterisk, Qt::KeypadModifier, "*", true},
      {"Enter", Qt::Key_Return, Qt::NoModifier, "\r", true},
      {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", true},
      {"Left", Qt::Key_Left, Qt::NoModifier, "", true},
      {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Restart("?ew");
    PressKey(&edit, r.key, r.mods, QString::fromLatin1(r.text));
    // starts_with is used because the ending key's own character follows the correction, for
    // example "EndWhile(" after Shift+9.
    EXPECT_EQ(edit.LineText(1).starts_with("EndWhile"), r.corrects) << edit.LineText(1);
    EXPECT_EQ(beeps, r.corrects ? 1 : 0);
  }
}

// A From is only replaced as a whole word: "x?ew " stays, since "?ew" is glued to the x. Case is
// ignored in the match, so "?EW" is corrected too.
TEST_F(CodeAutoCorrectTest, WholeWordsOnly) {
  struct Row {
    const char* typed;
    std::vector<std::string> want;
  };
  const Row rows[] = {
      {"?ew ", {"EndWhile "}}, {"?EW ", {"EndWhile "}},      {"x?ew ", {"x?ew "}},
      {"?e\r", {"End", ""}},   {"a ?ei\r", {"a EndIf", ""}}, {"?pro P", {"Procedure P"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    edit.ClearAll();
    // Carriage returns are taken out of the typed text and sent as a real Return key, so Enter
    // ends the word through the same key path as in WordEndingKeys.
    TypeKeys(&edit, QString::fromLatin1(r.typed).replace("\r", ""));
    if (QString::fromLatin1(r.typed).contains('\r'))
      PressKey(&edit, Qt::Key_Return, Qt::NoModifier, "\r");
    std::vector<std::string> lines;
    // LineText counts lines from 1, so the loop runs from 1 to Count inclusive; "?e" plus Enter
    // yields {"End", ""}.
    for (int i = 1; i <= edit.Lines().Count(); ++i) lines.push_back(edit.LineText(i));
    EXPECT_EQ(lines, r.want);
  }
}

// For each ending key the correction and the key's own character form one undo step: one Undo
// gives back "x ?ew", one Redo gives back both again.
TEST_F(CodeAutoCorrectTest, OneUndoTakesTheKeyAndItsCorrectionBack) {
  for (const auto& [key, text, after] :
       {std::tuple{Qt::Key_Period, ".", "EndWhile."}, std::tuple{Qt::Key_Space, " ", "EndWhile "},
        std::tuple{Qt::Key_Return, "\r", "EndWhile\r\n"},
        std::tuple{Qt::Key_Left, "", "EndWhile"}}) {
    SCOPED_TRACE(after);
    Restart("x ?ew");
    PressKey(&edit, key, Qt::NoModifier, text);
    // Text ends each line with CRLF, so after Return the text is "x EndWhile\r\n\r\n".
    EXPECT_EQ(edit.Text(), std::string("x ") + after + "\r\n");
    edit.Undo();
    EXPECT_EQ(edit.Text(), "x ?ew\r\n");
    edit.Redo();
    EXPECT_EQ(edit.Text(), std::string("x ") + after + "\r\n");
    // Typing goes on in steps of its own.
    TypeKeys(&edit, "ab");
    edit.Undo();
    EXPECT_EQ(edit.Text(), std::string("x ") + after + "\r\n");
  }
}

// With case kept on, an all-capital word gives an all-capital partner and a capital first letter
// gives a capital first letter; a mixed word such as "tEh" gets the partner as listed.
TEST_F(CodeAutoCorrectTest, MaintainCase) {
  correct.ReplaceItems().SetText("teh,the");
  correct.SetMaintainCase(true);
  const std::pair<const char*, const char*> rows[] = {
      {"TEH", "THE"}, {"Teh", "The"}, {"teh", "the"}, {"tEh", "the"}};
  for (const auto& [typed, want] : rows) {
    SCOPED_TRACE(typed);
    Restart(typed);
    PressKey(&edit, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(edit.LineText(1), std::string(want) + " ");
  }
  // Once case is no longer ignored, "TEH" does not match the From "teh" and stays as typed.
  correct.SetIgnoreCase(false);
  Restart("TEH");
  PressKey(&edit, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(edit.LineText(1), "TEH ");
}

// ",x" has an empty From, "nocomma" has no comma and so an empty To, "q," has an empty To, and
// "a,b,c" splits into From "a,b" and To "c". Each typed word here is corrected with one beep.
TEST_F(CodeAutoCorrectTest, PairsAreSplitAtTheLastComma) {
  correct.ReplaceItems().SetText(",x\r\nnocomma\r\nq,\r\na,b,c\r\n");
  for (const auto& [typed, want] :
       {std::pair{"a,b", ""}, std::pair{"nocomma", ""}, std::pair{"q", ""}}) {
    SCOPED_TRACE(typed);
    Restart(typed);
    PressKey(&edit, Qt::Key_Space, Qt::NoModifier, " ");
    if (std::string(typed) == "a,b") {
      EXPECT_EQ(edit.LineText(1), "c ");
    } else {
      EXPECT_EQ(edit.LineText(1), " ");  // corrected to the empty partner
    }
    EXPECT_EQ(beeps, 1);
  }
  // An empty From never matches anything.
  Restart("x");
  PressKey(&edit, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(edit.LineText(1), "x ");
}

TEST_F(CodeAutoCorrectTest, VetoReadOnlyAndDisabledLeaveTheWord) {
  int asked = 0;
  correct.OnReplaceText =
      TReplaceTextEvent::FromCallable([&](TObject*, const std::string& from, const std::string& to,
                                          int line, int column, TCodeReplaceAction& action) {
        ++asked;
        EXPECT_EQ(from, "?ew");
        EXPECT_EQ(to, "EndWhile");
        EXPECT_EQ(line, 1);
        EXPECT_EQ(column, 4);
        action = raCancel;
      });
  Restart("?ew");
  PressKey(&edit, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(edit.LineText(1), "?ew ");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(beeps, 0);
  // The handler is cleared so that the disabled and read-only parts below are not vetoed by it.
  correct.OnReplaceText = nullptr;

  correct.SetEnabled(false);
  Restart("?ew");
  PressKey(&edit, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(edit.LineText(1), "?ew ");
  correct.SetEnabled(true);

  // The caret is placed at column 4, right after the word; in the read-only editor the space is
  // not even typed, and no correction or beep happens.
  edit.SetText("?ew");
  edit.SetCaretXY({4, 1});
  edit.SetReadOnly(true);
  beeps = 0;
  PressKey(&edit, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(edit.LineText(1), "?ew");
  EXPECT_EQ(beeps, 0);
}

// Binding a second editor keeps that editor's own key and mouse handlers running, and unbinding
// gives them back unchanged.
TEST_F(CodeAutoCorrectTest, TheEditorsOwnHandlersStillRunAndComeBack) {
  TCodeEdit other;
  int keys = 0, clicks = 0;
  const TKeyEvent own =
      TKeyEvent::FromCallable([&](TObject*, TVirtualKey&, TShiftState) { ++keys; });
  const TMouseEvent ownMouse =
      TMouseEvent::FromCallable([&](TObject*, TMouseButton, TShiftState, int, int) { ++clicks; });
  other.SetOnKeyDown(own);
  other.OnMouseDown = ownMouse;
  correct.SetEditor(&other);
  // Unbinding gave the first editor its (empty) handlers back: it is no longer corrected.
  EXPECT_FALSE(edit.OnKeyDown().Assigned());
  edit.ClearAll();
  TypeKeys(&edit, "?ew ");
  EXPECT_EQ(edit.LineText(1), "?ew ");

  TypeKeys(&other, "?ew ");
  EXPECT_EQ(other.LineText(1), "EndWhile ");
  // The own handler counts all four keys of "?ew ", the correcting space included.
  EXPECT_EQ(keys, 4);  // also for the key that corrected
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 5), QPointF(50, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(other.viewport(), &press);
  EXPECT_EQ(clicks, 1);

  // Unbinding restores the very handlers set before binding, checked by comparing them for
  // equality.
  correct.SetEditor(nullptr);
  EXPECT_TRUE(other.OnKeyDown() == own);
  EXPECT_TRUE(other.OnMouseDown == ownMouse);
}

// Destroying either side must leave the other with no link to it.
TEST_F(CodeAutoCorrectTest, DestroyedEditorsAndCorrectorsLeaveNothingDangling) {
  {
    auto other = std::make_unique<TCodeEdit>();
    correct.SetEditor(other.get());
  }
  // The destroyed editor is forgotten by the corrector, so Editor() returns null.
  EXPECT_EQ(correct.Editor(), nullptr);
  {
    TCodeAutoCorrect gone;
    gone.SetEditor(&edit);
  }
  // The fixture's corrector was moved to another editor above, so edit was bound only to gone;
  // once gone is destroyed, edit has no key-down handler left.
  EXPECT_FALSE(edit.OnKeyDown().Assigned());
  TypeKeys(&edit, "?ew ");  // no handler of the freed corrector runs
  EXPECT_EQ(edit.LineText(1), "?ew ");
}

TEST_F(CodeAutoCorrectTest, MouseDownCorrectsTheLastTypedLine) {
  correct.SetAutoCorrectOnMouseDown(true);
  struct Row {
    const char* name;
    const char* pairs;
    const char* line;
    const char* want;
  };
  const Row rows[] = {
      {"every whole word", "teh,the", "teh x teh tehx", "the x the tehx"},
      {"partner holds the word", "a,aa", "a a b", "aa aa b"},
      {"partner is shorter", "abc,a", "abc abc abc", "a a a"},
      {"first pair that corrects", "q,Q\r\nb,B", "a b", "a B"},
      {"empty pairs", ",\r\n,x\r\n\r\nb,B", "b", "B"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    correct.ReplaceItems().SetText(r.pairs);
    edit.ClearAll();
    edit.SetText(std::string(r.line) + "\r\nnext");
    // Columns count from 1, so length plus 1 puts the caret just past the line's last character.
    edit.SetCaretXY({int(std::strlen(r.line)) + 1, 1});
    PressKey(&edit, Qt::Key_Shift, Qt::ShiftModifier);  // a key on line 1, correcting nothing
    beeps = 0;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 20), QPointF(60, 20), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 20), QPointF(60, 20),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &release);
    EXPECT_EQ(edit.LineText(1), r.want);
    EXPECT_EQ(beeps, 1);
    // Through the editor's undo list.
    edit.Undo();
    EXPECT_EQ(edit.LineText(1), r.line);
  }
}

}  // namespace
}  // namespace kv::editor
