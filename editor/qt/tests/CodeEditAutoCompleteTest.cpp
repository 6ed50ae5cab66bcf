// Code templates: the two list layouts, the lookup of the name left of the caret, and the
// expansion (indent, caret, one undo step) in a real editor through Ctrl+J.
#include <gtest/gtest.h>

#include <QApplication>

#include "editor/CodeEditAutoComplete.h"
#include "editor/qt/CodeEditWidget.h"
#include "editor/qt/tests/CodeEditKeyTyping.h"
#include "platform/Exceptions.h"
#include "platform/Paths.h"

namespace kv::editor {
namespace {

using test::PressKey;
using test::TypeKeys;

// Copies the editor's lines, counted from 0 here, into a vector.
std::vector<std::string> Lines(const TCustomCodeEdit& e) {
  std::vector<std::string> out;
  for (int i = 0; i < e.Lines().Count(); ++i) out.push_back(e.Lines().Get(i));
  return out;
}

// Copies any string list in order into a vector for whole-list comparisons.
std::vector<std::string> List(const TStrings& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.Count(); ++i) out.push_back(s.Get(i));
  return out;
}

// Fixture: a shown, focused editor with Ctrl+J bound to the auto-completion command and
// trailing-blank trimming off, bound to one template expander.
class CodeEditAutoCompleteTest : public ::testing::Test {
 protected:
  CodeEditAutoCompleteTest() {
    edit.resize(400, 200);
    edit.show();
    edit.setFocus();
    edit.AddKey(ecAutoCompletion, 'J', ssCtrl);
    // Blanks the body leaves at a line's end stay (the editor would trim them otherwise).
    edit.SetOptions(edit.Options() & ~eoTrimTrailingSpaces);
    complete.SetEditor(&edit);
  }
  // Replaces the whole template list; the next lookup works from the new text.
  void Templates(const std::string& text) { complete.AutoCompleteList().SetText(text); }
  void CtrlJ() { PressKey(&edit, Qt::Key_J, Qt::ControlModifier); }

  TCodeEdit edit;
  TCodeAutoComplete complete;
};

// The body is inserted at the column of the typed name, and later lines get the same four blanks
// of indent. The caret goes where the bar stood: 4 indent plus "While " (6) puts it at column 11.
// The text after the bar in the header becomes the comment.
TEST_F(CodeEditAutoCompleteTest, ExpandsAtTheNamesColumnWithIndentAndCaret) {
  Templates("[wh | While loop]\r\nWhile |\r\nEndWhile\r\n");
  TypeKeys(&edit, "    wh");
  CtrlJ();
  EXPECT_EQ(Lines(edit), (std::vector<std::string>{"    While ", "    EndWhile"}));
  EXPECT_EQ(edit.CaretXY(), (TPoint{11, 1}));
  // One undo step gives the name back.
  edit.Undo();
  EXPECT_EQ(Lines(edit), (std::vector<std::string>{"    wh"}));
  EXPECT_EQ(complete.CompletionComments().Get(0), "While loop");
}

TEST_F(CodeEditAutoCompleteTest, CaretOnALaterLineCountsTheIndent) {
  Templates("[pr]\r\nProcedure P\r\n  |\r\nEnd\r\n");
  TypeKeys(&edit, "  pr");
  CtrlJ();
  EXPECT_EQ(Lines(edit), (std::vector<std::string>{"  Procedure P", "    ", "  End"}));
  EXPECT_EQ(edit.CaretXY(), (TPoint{5, 2}));
}

// Each row types into an emptied editor and expands with Ctrl+J. An exact name beats a longer one
// it is a prefix of, a prefix matching two names expands nothing, and of two equal names the last
// one wins. A dot or bracket ends the name, and after a blank there is no name at all.
TEST_F(CodeEditAutoCompleteTest, LooksUpTheNameLeftOfTheCaret) {
  struct Row {
    const char* name;
    const char* templates;
    bool caseSensitive;
    const char* typed;
    const char* want;  // the first line afterwards
  };
  const Row rows[] = {
      {"exact beats prefix", "[wh]\r\nW\r\n[while]\r\nWHILE\r\n", false, "wh", "W"},
      {"single prefix", "[wh]\r\nW\r\n[while]\r\nWHILE\r\n", false, "whi", "WHILE"},
      {"ambiguous prefix", "[while]\r\nA\r\n[whip]\r\nB\r\n", false, "whi", "whi"},
      {"last exact name wins", "[x]\r\none\r\n[x]\r\ntwo\r\n", false, "x", "two"},
      {"case ignored", "[wh]\r\nW\r\n", false, "WH", "W"},
      {"case kept", "[wh]\r\nW\r\n", true, "WH", "WH"},
      {"dot ends the name", "[wh]\r\nW\r\n", false, "x.wh", "x.W"},
      {"bracket ends the name", "[wh]\r\nW\r\n", false, "f(wh", "f(W"},
      {"unknown name", "[wh]\r\nW\r\n", false, "zz", "zz"},
      {"empty name", "[wh]\r\nW\r\n", false, "a ", "a "},
      {"equals layout", "if\r\n=If | Then\r\n=EndIf\r\n", false, "if", "If  Then"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    edit.ClearAll();
    Templates(r.templates);
    complete.SetCaseSensitive(r.caseSensitive);
    TypeKeys(&edit, r.typed);
    CtrlJ();
    EXPECT_EQ(edit.LineText(1), r.want);
  }
}

TEST_F(CodeEditAutoCompleteTest, BodyWithoutBarLeavesTheCaretAtTheEnd) {
  Templates("[pl]\r\nPrintLN(1);\r\nPrintLN(2);\r\n");
  TypeKeys(&edit, "pl");
  CtrlJ();
  EXPECT_EQ(Lines(edit), (std::vector<std::string>{"PrintLN(1);", "PrintLN(2);"}));
  EXPECT_EQ(edit.CaretXY(), (TPoint{12, 2}));
}

TEST_F(CodeEditAutoCompleteTest, NothingExpandsPastTheLineEndOrInAReadOnlyEditor) {
  Templates("[wh]\r\nW\r\n");
  edit.SetText("wh");
  // "wh" ends at column 3, so column 4 is past the line's end and Ctrl+J expands nothing.
  edit.SetCaretXY({4, 1});  // past the end
  CtrlJ();
  EXPECT_EQ(edit.LineText(1), "wh");
  edit.SetCaretXY({3, 1});
  edit.SetReadOnly(true);
  CtrlJ();
  EXPECT_EQ(edit.LineText(1), "wh");
  // Nothing was changed by either attempt, so the editor stays unmodified.
  EXPECT_FALSE(edit.Modified());
}

// In the bracket layout a "[name | comment]" line starts each template and the following lines
// form its body. Leading blank lines of a body are dropped, as for c's body "z". In the equals
// layout a line without "=" is a name and lines starting with "=" are its body; a lone "=" is a
// blank body line.
TEST(CodeEditAutoCompleteParse, Layouts) {
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> names, comments, bodies;
  };
  const Row rows[] = {
      {"bracket",
       "[a | first]\r\nx\r\n\r\ny\r\n[b | second]\r\n[c]\r\n\r\n\r\nz\r\n",
       {"a", "b", "c"},
       {"first", "second", ""},
       {"x\r\n\r\ny", "", "z"}},
      {"blanks after the name are control characters too",
       std::string("[a\t\x01| d]\r\nx"),
       {"a"},
       {"d"},
       {"x"}},
      {"no description, closing bracket", "[wh]\r\nW", {"wh"}, {""}, {"W"}},
      {"equals",
       "if\r\n=If | Then\r\n\r\n=\r\n=EndIf\r\nfor\r\n",
       {"if", "for"},
       {"", ""},
       {"If | Then\r\n\r\nEndIf", ""}},
      {"equals: body before any name", "=lost\r\nx\r\n=kept\r\n", {"x"}, {""}, {"kept"}},
      {"equals: leading empty body lines", "x\r\n=\r\n=\r\n=a\r\n", {"x"}, {""}, {"a"}},
      {"lone CR and zero bytes end lines",
       std::string("[a]\rb\0c\r[d]\n", 12),
       {"a", "d"},
       {"", ""},
       {"b\r\nc", ""}},
      {"empty", "", {}, {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TCodeAutoComplete c;
    c.AutoCompleteList().SetText(r.text);
    // Setting the text leaves the list unparsed; reading the three lists below goes on from there.
    EXPECT_FALSE(c.Parsed());
    EXPECT_EQ(List(c.Completions()), r.names);
    EXPECT_EQ(List(c.CompletionComments()), r.comments);
    EXPECT_EQ(List(c.CompletionValues()), r.bodies);
    c.AutoCompleteList().Add("[later]");
    EXPECT_FALSE(c.Parsed());  // any change marks the list unparsed
  }
}

// Loading a missing file throws Exception and keeps the templates already in the list.
TEST(CodeEditAutoCompleteParse, AMissingFileRaisesAndKeepsTheList) {
  TCodeAutoComplete c;
  c.AutoCompleteList().SetText("[a]\r\nx\r\n");
  EXPECT_THROW(c.AutoCompleteList().LoadFromFile("/nonexistent/Code Templates"), Exception);
  EXPECT_EQ(List(c.Completions()), (std::vector<std::string>{"a"}));
}

// The last of 100000 templates, "t99999", is still found and expanded in place of its name.
TEST(CodeEditAutoCompleteParse, AHundredThousandTemplates) {
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += "[t" + std::to_string(i) + "]\r\nbody " + std::to_string(i) + "\r\n";
  TCodeAutoComplete c;
  c.AutoCompleteList().SetText(text);
  TCodeEdit edit;
  c.SetEditor(&edit);
  edit.SetText("t99999");
  edit.SetCaretXY({7, 1});
  c.Execute(&edit);
  EXPECT_EQ(edit.LineText(1), "body 99999");
}

// The program's own template file: it parses, and every template expands where its name is
// typed, with the caret where the body's bar stood.
TEST(CodeEditAutoCompleteParse, TheProgramsTemplateFile) {
  TCodeAutoComplete c;
  // BesideProgram locates the template file next to the program; it must hold at least five
  // templates, each with a name, a comment and a non-empty body.
  c.AutoCompleteList().LoadFromFile(BesideProgram("Code Templates"));
  ASSERT_GE(c.Completions().Count(), 5);
  for (int i = 0; i < c.Completions().Count(); ++i) {
    const std::string name = c.Completions().Get(i);
    SCOPED_TRACE(name);
    ASSERT_FALSE(name.empty());
    EXPECT_FALSE(c.CompletionComments().Get(i).empty());
    TStringList body;
    body.SetText(c.CompletionValues().Get(i));
    ASSERT_GT(body.Count(), 0);
    TCodeEdit edit;
    edit.SetOptions(edit.Options() & ~eoTrimTrailingSpaces);
    c.SetEditor(&edit);
    // Each name is typed after two blanks, with the caret at column 3 + length, just past it.
    edit.SetText("  " + name);
    edit.SetCaretXY({3 + int(name.size()), 1});
    c.Execute(&edit);
    // The first line with a bar holds the caret.
    int barLine = -1;
    std::size_t bar = 0;
    for (int j = 0; j < body.Count() && barLine < 0; ++j)
      if ((bar = body.Get(j).find('|')) != std::string::npos) barLine = j;
    ASSERT_GE(barLine, 0) << "every template of the program places the caret";
    for (int j = 0; j < body.Count(); ++j) {
      // Every expected line carries the two blanks: the first from the typed text, the later ones
      // from the indent the expansion adds.
      std::string want = (j > 0 ? "  " : "") + body.Get(j);
      if (j == barLine) want.erase(want.find('|'), 1);
      EXPECT_EQ(edit.LineText(j + 1), (j == 0 ? "  " : "") + want);
    }
    // The caret column is the two blanks plus the bar's index plus 1, since columns count from 1.
    EXPECT_EQ(edit.CaretXY(), (TPoint{3 + int(bar), 1 + barLine}));
  }
}

// SetEditor replaces the bound editors, so only the second is left and the first no longer
// expands. An editor added with AddEditor and then destroyed is dropped again. Another expander
// bound to the same editor and freed leaves the live expander working there.
TEST(CodeEditAutoCompleteBinding, FollowsTheEditorAndForgetsDestroyedOnes) {
  TCodeAutoComplete c;
  c.AutoCompleteList().SetText("[a]\r\nA\r\n");
  auto first = std::make_unique<TCodeEdit>();
  TCodeEdit second;
  for (TCodeEdit* e : {first.get(), &second}) e->AddKey(ecAutoCompletion, 'J', ssCtrl);
  c.SetEditor(first.get());
  c.SetEditor(&second);
  EXPECT_EQ(c.Editors().size(), 1u);
  // The first editor no longer expands.
  first->SetText("a");
  first->SetCaretXY({2, 1});
  PressKey(first.get(), Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(first->LineText(1), "a");
  c.AddEditor(first.get());
  first.reset();
  EXPECT_EQ(c.Editors().size(), 1u);
  EXPECT_EQ(c.Editor(), &second);
  {
    TCodeAutoComplete gone;
    gone.SetEditor(&second);
  }
  // The freed expander left no handler behind; the live one still works.
  second.SetText("a");
  second.SetCaretXY({2, 1});
  PressKey(&second, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(second.LineText(1), "A");
}

}  // namespace
}  // namespace kv::editor
