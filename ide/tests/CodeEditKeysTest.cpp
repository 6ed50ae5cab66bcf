// The editor with the language highlighter, driven by real Qt key events: bookmark keys, word
// selection, a two-key binding, Ctrl+Space, read-only, and the colours of a highlighted line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include "editor/qt/CodeEditWidget.h"
#include "ide/BasicHightLighter.h"
#include "platform/qt/Colors.h"
#include "platform/qt/QtDrawSurface.h"

namespace kv::ide {
using namespace kv::editor;

namespace {

// sendEvent delivers synchronously, so the editor has handled the key by the time Press returns;
// text is what the key would type, empty for keys that type nothing.
void Press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
           const QString& text = {}) {
  QKeyEvent e(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &e);
}

class EditorKeysTest : public ::testing::Test {
 protected:
  // The editor is shown, focused and given processed events before each test, so key events reach
  // a visible widget that has its size.
  EditorKeysTest() {
    edit.resize(400, 200);
    edit.show();
    edit.setFocus();
    edit.SetHighlighter(&syn);
    QApplication::processEvents();
  }
  // The highlighter is detached while both members still exist, before edit and then syn are
  // destroyed in reverse declaration order.
  ~EditorKeysTest() override { edit.SetHighlighter(nullptr); }
  TCodeSampleSyn syn;
  TCodeEdit edit;
};

TEST_F(EditorKeysTest, BookmarkKeyTogglesAndWordSelection) {
  edit.SetText("alpha beta gamma\r\nsecond\r\n");
  // Ctrl+Shift with the # key is expected to toggle bookmark 3: pressed twice, it is first set and
  // then cleared.
  Press(&edit, Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier, "#");
  EXPECT_TRUE(edit.IsBookmark(3));
  Press(&edit, Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier, "#");
  EXPECT_FALSE(edit.IsBookmark(3));
  Press(&edit, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(edit.SelText(), "alpha ");
  // LineText counts lines from 1, while Lines().GetRange counts from 0, as the colouring test
  // shows.
  EXPECT_EQ(edit.LineText(1), "alpha beta gamma");
}

TEST_F(EditorKeysTest, TwoKeyBindingReachesTheUserCommand) {
  edit.AddKey(TCodeEditorCommand(1002), VkLetter('Q'), ssCtrl, VkLetter('W'), ssCtrl);
  std::vector<int> user;
  edit.OnProcessUserCommand = TProcessCommandEvent::FromCallable(
      [&](TObject*, TCodeEditorCommand& c, char&, void*) { user.push_back(c); });
  Press(&edit, Qt::Key_Q, Qt::ControlModifier, QString(QChar(0x11)));
  Press(&edit, Qt::Key_W, Qt::ControlModifier, QString(QChar(0x17)));
  // Both keys are needed: Ctrl+Q alone neither types nor runs a command, and only after Ctrl+W
  // does command 1002 reach OnProcessUserCommand, with the text still empty.
  EXPECT_EQ(user, std::vector<int>{1002});
  EXPECT_EQ(edit.Text(), "");
}

TEST_F(EditorKeysTest, CtrlSpaceAndAltLetterTypeNothingAndReadOnlyOnlyMoves) {
  edit.SetText("abc\r\n");
  Press(&edit, Qt::Key_Space, Qt::ControlModifier, " ");
  Press(&edit, Qt::Key_A, Qt::AltModifier, "a");
  EXPECT_EQ(edit.LineText(1), "abc");
  // Read-only blocks typing and Delete but not caret movement: Right moves the caret from 1 to 2,
  // and x typed there after read-only ends gives axbc.
  edit.SetReadOnly(true);
  Press(&edit, Qt::Key_X, Qt::NoModifier, "x");
  Press(&edit, Qt::Key_Delete);
  Press(&edit, Qt::Key_Right);
  EXPECT_EQ(edit.LineText(1), "abc");
  EXPECT_EQ(edit.CaretX(), 2);
  edit.SetReadOnly(false);
  Press(&edit, Qt::Key_X, Qt::NoModifier, "x");
  EXPECT_EQ(edit.LineText(1), "axbc");
}

TEST_F(EditorKeysTest, ColouringFollowsABlockCommentAsItIsTyped) {
  edit.SetText("Main\r\nx = 1\r\nEnd\r\n");
  EXPECT_EQ(edit.Lines().GetRange(1), rsUnKnown);
  edit.SetCaretXY({1, 1});
  Press(&edit, Qt::Key_Slash, Qt::NoModifier, "/");
  Press(&edit, Qt::Key_Asterisk, Qt::ShiftModifier, "*");
  EXPECT_EQ(edit.LineText(1), "/*Main");
  EXPECT_EQ(edit.Lines().GetRange(0), rsBlockComment);
  EXPECT_EQ(edit.Lines().GetRange(2), rsBlockComment);
  edit.SetCaretXY({6, 2});
  Press(&edit, Qt::Key_Asterisk, Qt::ShiftModifier, "*");
  Press(&edit, Qt::Key_Slash, Qt::NoModifier, "/");
  EXPECT_EQ(edit.Lines().GetRange(1), rsUnKnown);
  EXPECT_EQ(edit.Lines().GetRange(2), rsUnKnown);
  // Undo everything back to the text, and redo it.
  while (edit.UndoList().CanUndo()) edit.Undo();
  EXPECT_EQ(edit.LineText(1), "Main");
  // Undo must restore the line ranges along with the text.
  EXPECT_EQ(edit.Lines().GetRange(0), rsUnKnown);
  while (edit.RedoList().CanUndo()) edit.Redo();
  EXPECT_EQ(edit.LineText(2), "x = 1*/");
}

TEST_F(EditorKeysTest, ARunOfTheLineCarriesItsAttributeColour) {
  edit.SetText("\"sss\"\r\n");
  edit.SetSelectionMode(smNormal);
  // The image has the viewport's size and is filled white before painting, so any navy pixel can
  // only come from the paint.
  QImage img(edit.viewport()->size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    TQtDrawSurface surface(img);
    edit.Paint(surface, {0, 0, img.width(), img.height()});
  }
  // Some pixel inside the string's cells has the string colour (navy).
  bool navy = false;
  const int left = edit.TextOffset();
  // Searches the first five character cells, exactly the width of "sss" with its quotes, across
  // one line's height, stopping at the first navy pixel.
  for (int x = left; x < left + 5 * edit.CharWidth() && !navy; ++x)
    for (int y = 0; y < edit.LineHeight() && !navy; ++y)
      navy = FromQColor(QColor(img.pixel(x, y))) == clNavy;
  EXPECT_TRUE(navy);
}

}  // namespace
}  // namespace kv::ide
