// The search and replace windows on the code window: their texts and options, find and find
// again, prompted replacing answered from a timer, the shared histories and the fold button.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "editor/qt/CodeEditWidget.h"
#include "ide/ReplaceU.h"
#include "ide/SearchU.h"
#include "ide/tests/IdeTestSupport.h"
#include "platform/Cp1256.h"

namespace kv::ide::test {
using namespace kv::editor;

namespace {

// Builds on IdeWindowTest's window_ and answers_: as the tests use it, answers_ takes the replies
// for the next message boxes in order with Answer and records each box's text in Messages.
class SearchWindowsTest : public IdeWindowTest {
 protected:
  // A module with Lines (CR LF between them), the caret at its start.
  TCodeEdit* Module(const std::string& text) {
    // NewMenu opens a fresh module, which ActiveEditor then returns; positions are 1-based column
    // then line, so SetCaretXY({1, 1}) is the first character, and in "a x b x" the first x sits
    // at {3, 1}.
    window_->NewMenu();
    TCodeEdit* editor = window_->ActiveEditor();
    editor->SetText(text);
    editor->SetCaretXY({1, 1});
    return editor;
  }
  TSearchForm* Search() const { return window_->SearchForm(); }
  TReplaceForm* Replace() const { return window_->ReplaceForm(); }
  // Lists the items from index 0 on; the tests compare whole lists, so both order and duplicates
  // count.
  static std::vector<std::string> History(const QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
  }
  // Opens the replace window (modal) and, once it shows, fills it in and presses Button.
  void ReplaceThrough(const char* search, const char* by, bool ask, QPushButton* button) {
    // The replace window is modal, so ReplaceMenu runs its own event loop until the window closes;
    // the zero-delay timer fires inside that loop, waits until the window shows, and only then
    // fills it in and clicks.
    QTimer::singleShot(0, [=, this] {
      ASSERT_TRUE(QTest::qWaitFor([this] { return Replace()->isVisible(); }));
      Replace()->ComboBox1()->setEditText(QString::fromUtf8(search));
      Replace()->ComboBox3()->setEditText(QString::fromUtf8(by));
      Replace()->CheckBox4()->setChecked(ask);
      button->click();
    });
    window_->ReplaceMenu();
    // The clicked button must close the window, or ReplaceMenu would not have returned here.
    EXPECT_FALSE(Replace()->isVisible());
  }
};

TEST_F(SearchWindowsTest, WindowsCarryTheirTextsAndStartingOptions) {
  EXPECT_EQ(Search()->windowTitle().toStdString(), "البحث");
  EXPECT_EQ(Replace()->windowTitle().toStdString(), "بجث و استبدال");
  EXPECT_TRUE(Search()->windowFlags() & Qt::Tool);
  EXPECT_TRUE(Search()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(Search()->isModal());
  EXPECT_TRUE(Replace()->isModal());
  // Both windows use the same object names for their shared controls, so one loop checks them by
  // name through findChild.
  for (QDialog* form : {static_cast<QDialog*>(Search()), static_cast<QDialog*>(Replace())}) {
    SCOPED_TRACE(form->objectName().toStdString());
    EXPECT_EQ(form->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(form->findChild<QComboBox*>("ComboBox1")->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(form->findChild<QGroupBox*>("GroupBox1")->title().toStdString(), "خيارات البحث");
    const auto* direction = form->findChild<QComboBox*>("ComboBox2");
    EXPECT_EQ(History(direction), (std::vector<std::string>{"إلى الأسفل", "إلى الأعلى"}));
    EXPECT_EQ(direction->currentIndex(), 0);
    EXPECT_FALSE(form->findChild<QCheckBox*>("CheckBox1")->isChecked());
    EXPECT_FALSE(form->findChild<QCheckBox*>("CheckBox3")->isChecked());  // as the options start
    EXPECT_EQ(form->findChild<QCheckBox*>("CheckBox3")->text().toStdString(),
              "البحث ضمن النص المحدد فقط");
  }
  // Both windows start with only ssoPrompt set, which matches the replace window's
  // ask-before-replacing box starting checked.
  EXPECT_EQ(Search()->Options(), ssoPrompt);
  EXPECT_EQ(Replace()->Options(), ssoPrompt);
  EXPECT_TRUE(Replace()->CheckBox4()->isChecked());
  EXPECT_EQ(Replace()->CheckBox4()->text().toStdString(), "السؤال قبل الإستبدال");
  EXPECT_TRUE(Search()->Button1()->isDefault());
  EXPECT_TRUE(Search()->Button2()->isHidden());
  EXPECT_EQ(Search()->Button2()->text().toStdString(), "بحث عن التالي");
  EXPECT_EQ(Replace()->Button2()->text().toStdString(), "استبدال الكل");

  // Clicks set the window's own flags.
  Search()->CheckBox1()->click();
  Search()->CheckBox3()->click();
  // Emits the signal directly, as a pick from the list would; setting the current index alone does
  // not emit activated.
  Search()->ComboBox2()->activated(1);
  EXPECT_EQ(Search()->Options(), ssoPrompt | ssoMatchCase | ssoSelectedOnly | ssoBackwards);
  Search()->ComboBox2()->activated(0);
  Search()->CheckBox3()->click();
  EXPECT_EQ(Search()->Options(), ssoPrompt | ssoMatchCase);
  // Flags belong to each window: the search window's clicks leave the replace window at ssoPrompt.
  EXPECT_EQ(Replace()->Options(), ssoPrompt);
  // An index past the two listed directions turns ssoBackwards into ssoEntireScope.
  EXPECT_EQ(searchwindows::WithDirection(ssoBackwards, 2), ssoEntireScope);
}

// In "a x b x" the two matches start at columns 3 and 7: the first find, from {1, 1}, selects the
// one at 3, F3 moves to 7, and a further F3 only reports not found and keeps the selection at 7.
TEST_F(SearchWindowsTest, FindThenFindAgainUntilNotFound) {
  window_->show();
  TCodeEdit* editor = Module("a x b x");
  window_->SearchMenu();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Search()));
  EXPECT_EQ(Search()->ComboBox1()->currentText().toStdString(), "a");  // the word at the caret
  Search()->ComboBox1()->setEditText("x");
  QTest::keyClick(Search()->ComboBox1(), Qt::Key_Return);
  EXPECT_EQ(editor->BlockBegin(), (TPoint{3, 1}));
  EXPECT_EQ(editor->SelText(), "x");
  EXPECT_TRUE(Search()->isVisible());  // the window stays open

  // F3 is sent to the editor, so the main window must be active and the editor focused while the
  // search window stays open on top.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_F3);
  EXPECT_EQ(editor->BlockBegin(), (TPoint{7, 1}));
  answers_.Answer({"OK"});
  QTest::keyClick(editor, Qt::Key_F3);
  EXPECT_EQ(answers_.Messages(), std::vector<std::string>{"كلمة البحث غير موجودة"});
  EXPECT_EQ(editor->BlockBegin(), (TPoint{7, 1}));
  // The prefilled "a" was never searched for, so only "x" enters the history.
  EXPECT_EQ(History(Search()->ComboBox1()), std::vector<std::string>{"x"});

  // Up, from the caret at the end: the later match first.
  editor->SetCaretXY({8, 1});
  Search()->ComboBox2()->activated(1);
  Search()->Button1Click();
  EXPECT_EQ(editor->CaretXY(), (TPoint{7, 1}));
  // An empty search text is not found.
  answers_.Answer({"OK"});
  Search()->ComboBox1()->setEditText("");
  Search()->Button1Click();
  // The empty text brings the not-found message a second time, so two messages are recorded in
  // all.
  EXPECT_EQ(answers_.Messages().size(), 2u);
}

// "a a a a" has four matches: Yes replaces the first, No keeps the second, and YesToAll replaces
// the third and the fourth without asking again, so there are three prompts. The first undo takes
// back the two YesToAll replacements together and the second takes back the first.
TEST_F(SearchWindowsTest, PromptedReplaceAllAnsweredYesNoAll) {
  window_->show();
  TCodeEdit* editor = Module("a a a a");
  answers_.Answer({"Yes", "No", "YesToAll"});
  ReplaceThrough("a", "b", true, Replace()->Button2());
  EXPECT_EQ(editor->LineText(1), "b a b b");
  EXPECT_EQ(answers_.Messages(), (std::vector<std::string>(3, "هل تريد استبدال الكلمة التالية؟")));
  // The mask shows that a replace-all sets ssoReplaceAll and not ssoReplace.
  EXPECT_EQ(Replace()->Options() & (ssoReplace | ssoReplaceAll | ssoPrompt),
            ssoReplaceAll | ssoPrompt);
  window_->UndoMenu();
  EXPECT_EQ(editor->LineText(1), "b a a a");
  window_->UndoMenu();
  EXPECT_EQ(editor->LineText(1), "a a a a");
}

TEST_F(SearchWindowsTest, UnaskedReplaceTakesOneMatchAndReplaceAllEvery) {
  window_->show();
  TCodeEdit* editor = Module("ab ab ab");
  // Button1 replaces only the first match after the caret; Button2 then replaces every match left.
  // Neither asks when the box is unchecked.
  ReplaceThrough("ab", "c", false, Replace()->Button1());
  EXPECT_EQ(editor->LineText(1), "c ab ab");
  ReplaceThrough("ab", "c", false, Replace()->Button2());
  EXPECT_EQ(editor->LineText(1), "c c c");
  EXPECT_TRUE(answers_.Messages().empty());
  answers_.Answer({"OK"});
  ReplaceThrough("zz", "c", false, Replace()->Button2());
  EXPECT_EQ(answers_.Messages(), std::vector<std::string>{"كلمة البحث غير موجودة"});
}

// Searching "one" twice still leaves it in the list once, and the same list appears in the replace
// window's search and replacement boxes.
TEST_F(SearchWindowsTest, HistoriesAreSharedAndKeepEachTextOnce) {
  window_->show();
  TCodeEdit* editor = Module("one two one");
  Search()->ComboBox1()->setEditText("one");
  Search()->Button1Click();
  Search()->Button1Click();
  EXPECT_EQ(History(Search()->ComboBox1()), std::vector<std::string>{"one"});
  EXPECT_EQ(History(Replace()->ComboBox1()), std::vector<std::string>{"one"});
  EXPECT_EQ(History(Replace()->ComboBox3()), std::vector<std::string>{"one"});

  // A new search text of the replace window brings its replacement along to both windows.
  editor->SetCaretXY({1, 1});
  // The single prompt for "two" is answered No, so the text stays as it is, yet "two" and "three"
  // still join every history after "one".
  answers_.Answer({"No"});
  ReplaceThrough("two", "three", true, Replace()->Button1());
  const std::vector<std::string> all{"one", "two", "three"};
  EXPECT_EQ(History(Replace()->ComboBox1()), all);
  EXPECT_EQ(History(Replace()->ComboBox3()), all);
  EXPECT_EQ(History(Search()->ComboBox1()), all);
  EXPECT_EQ(Search()->ComboBox1()->currentText().toStdString(), "one");  // its text is kept
}

// With no module open, none of these commands searches, shows a message, opens the search window
// or adds to the history.
TEST_F(SearchWindowsTest, WithoutAModuleNothingIsSearched) {
  Search()->ComboBox1()->setEditText("x");
  window_->SearchAgainMenu();
  Search()->Button1Click();
  window_->SearchMenu();
  window_->ReplaceMenu();
  Replace()->Button2Click();
  EXPECT_TRUE(answers_.Messages().empty());
  EXPECT_FALSE(Search()->isVisible());
  EXPECT_EQ(Search()->ComboBox1()->count(), 0);
}

TEST_F(SearchWindowsTest, FoldButtonHidesAndShowsTheOptions) {
  window_->show();
  Module("x");
  window_->SearchMenu();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Search()));
  // As tall as the window's design, or taller where the controls' font needs it.
  const int expanded = Search()->height();
  EXPECT_GE(expanded, 192);
  // Folding hides the options group and Button1, shrinks the window and turns the button's caption
  // into «. Unfolding gives back the exact earlier height.
  Search()->Button4()->click();
  EXPECT_GE(Search()->height(), 39);
  EXPECT_LT(Search()->height(), expanded);
  EXPECT_EQ(Search()->Button4()->text().toStdString(), "«");
  EXPECT_FALSE(Search()->GroupBox1()->isVisible());
  EXPECT_FALSE(Search()->Button1()->isVisible());
  // Enter still finds while the options are folded away.
  Search()->ComboBox1()->setEditText("x");
  QTest::keyClick(Search()->ComboBox1(), Qt::Key_Return);
  EXPECT_EQ(window_->ActiveEditor()->SelText(), "x");
  Search()->Button4()->click();
  EXPECT_EQ(Search()->height(), expanded);
  EXPECT_EQ(Search()->Button4()->text().toStdString(), "»");
  EXPECT_TRUE(Search()->GroupBox1()->isVisible());
  EXPECT_TRUE(Search()->Button2()->isVisible());
  Search()->Button3()->click();
  EXPECT_FALSE(Search()->isVisible());
}

// No control of either window is squeezed below the room its caption or text needs (the
// direction list's "إلى الأسفل" cut at its foot), the search window's options folded or not.
TEST_F(SearchWindowsTest, EveryControlHasTheRoomItsTextNeeds) {
  window_->show();
  Module("x");
  // Only combo boxes, buttons, labels and group boxes are checked, and only those that would show
  // inside the form itself; children in another top-level window, such as a popup, are skipped.
  const auto check = [](QWidget* form) {
    for (QWidget* w : form->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(form) || w->window() != form) continue;
      if (!qobject_cast<QComboBox*>(w) && !qobject_cast<QAbstractButton*>(w) &&
          !qobject_cast<QLabel*>(w) && !qobject_cast<QGroupBox*>(w))
        continue;
      SCOPED_TRACE(w->objectName().toStdString() + " " + w->metaObject()->className());
      EXPECT_GE(w->height(), w->minimumSizeHint().height());
    }
  };
  window_->SearchMenu();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Search()));
  {
    SCOPED_TRACE("search");
    check(Search());
  }
  Search()->Button4()->click();
  // Lets the folded layout settle before the controls are measured.
  QApplication::processEvents();
  {
    SCOPED_TRACE("search, folded");
    check(Search());
  }
  Search()->Button4()->click();
  Search()->hide();
  // show() is used rather than ReplaceMenu, which would not return until the modal window closed.
  Replace()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Replace()));
  {
    SCOPED_TRACE("replace");
    check(Replace());
  }
  Replace()->hide();
}

}  // namespace
}  // namespace kv::ide::test
