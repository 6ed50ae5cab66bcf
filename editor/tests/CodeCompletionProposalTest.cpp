// The completion list's model without a window: the rows, filtering, the row writers, and a
// whole round from the shortcut to the accepted row in a plain editor.
#include <gtest/gtest.h>

#include "editor/CodeCompletionProposal.h"
#include "editor/tests/CodeEditFixture.h"
#include "editor/tests/RasterSurface.h"

namespace kv::editor {
namespace {

TEST(CodeCompletionProposalList, AddItemAt) {
  TCodeCompletionProposal prop;
  for (int i = 0; i < 36; ++i) prop.AddItem("row " + std::to_string(i), "w" + std::to_string(i));
  prop.AddItemAt(36, "last", "l");
  prop.AddItemAt(0, "first", "f");
  EXPECT_EQ(prop.DisplayItem(0), "first");
  EXPECT_EQ(prop.InsertItem(37), "l");
  for (int bad : {-1, 40, 1000000}) {
    SCOPED_TRACE(bad);
    try {
      prop.AddItemAt(bad, "x", "y");
      ADD_FAILURE() << "no exception";
    } catch (const ECompletionProposalError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot insert item at position " + std::to_string(bad) + ".");
    }
  }
  EXPECT_EQ(prop.ItemList().Count(), 38);
  prop.ClearList();
  EXPECT_EQ(prop.InsertList().Count(), 0);
}

TEST(CodeCompletionProposalList, FilteringWithoutMatchedTextSelectsTheFirstMatch) {
  TCodeCompletionProposal prop;
  prop.SetOptions(scoUsePrettyText);
  for (const char* row : {"x\tAlpha", "y\tBeta", "z\tbetter"}) prop.AddItem(row, "");
  prop.Form().SetCurrentString("BET");
  EXPECT_EQ(prop.ItemList().Count(), 3);  // nothing is taken out
  EXPECT_EQ(prop.Position(), 1);
  prop.Form().SetCurrentString("q");
  EXPECT_EQ(prop.Position(), 0);
}

TEST(CodeCompletionProposalText, FormatParamList) {
  const std::tuple<const char*, int, const char*> rows[] = {
      {"a,b,c", 1, "a, \tb\t, c"},
      {"x: Integer, \"p, q\", z", 1, "x: Integer, \t\"p, q\"\t, z"},
      {"a", 5, "a"},
      {"", 0, ""},
      {"'unclosed, b", 0, "\t'unclosed, b\t"},
  };
  for (const auto& [s, index, want] : rows) {
    SCOPED_TRACE(s);
    EXPECT_EQ(FormatParamList(s, index), want);
  }
}

TEST(CodeCompletionProposalText, PrettyTextOutReadsItsCodesAndStopsAtTheEnd) {
  TFont font;
  font.Color = clBlack;
  // Codes cut short at the end of the text are not read past; nothing of them is drawn.
  for (const std::string& text :
       {std::string("ab\x01"), std::string("ab\x02\xFF"), std::string("\x01\x01\x02"),
        std::string("x\x03"), std::string("\t\t\t"), std::string()}) {
    SCOPED_TRACE(testing::Message() << text.size() << " bytes");
    test::TRasterSurface surface(200, 20);
    PrettyTextOut(surface, font, clWhite, 1, 1, text, false, "WIDE", true);
    for (const auto& call : surface.Texts())
      for (char16_t c : call.Text) EXPECT_TRUE(c == u'a' || c == u'b' || c == u'x') << int(c);
  }
  // A colour code paints the text after it in that colour (red, green, blue; first byte
  // lowest), a style code in that style, each run's cell filled with the background first;
  // a selected row keeps the font's colour.
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    test::TRasterSurface surface(200, 20);
    PrettyTextOut(surface, font, clYellow, 1, 1,
                  std::string("ab\x01\xFF\x00\x00", 6) + "\x03" + "B" + "MM", selected, "", false);
    ASSERT_EQ(surface.Texts().size(), 2u);
    EXPECT_EQ(surface.Texts()[0].Text, u"ab");
    EXPECT_EQ(surface.Texts()[0].Color, clBlack);
    EXPECT_EQ(surface.Texts()[1].Text, u"MM");
    EXPECT_EQ(surface.Texts()[1].Color, selected ? clBlack : clRed);
    EXPECT_EQ(surface.Texts()[1].Style, fsBold);
    EXPECT_GT(surface.Texts()[1].X, surface.Texts()[0].X);
    EXPECT_EQ(surface.Pixel(1, 1), clYellow);
  }
}

using CompletionModelTest = test::TEditFixture;

TEST_F(CompletionModelTest, FromTheShortcutToTheAcceptedRowWithoutAWindow) {
  TCodeCompletionProposal prop;
  prop.SetOptions(scoLimitToMatchedText | scoUseInsertList | scoEndCharCompletion);
  prop.AddItem("Power(Number, Number): Number", "Power");
  prop.AddItem("Pos(String, String): Integer", "Pos");
  prop.AddItem("Print(Intem1, Item2, ...)", "Print");
  prop.ResetAssignedList();
  prop.SetEditor(&edit);
  SetText({"x := Po"});
  edit.SetCaretXY({8, 1});
  TVirtualKey space = VK_SPACE;
  edit.KeyDown(space, ssCtrl);
  TCodeBaseCompletionProposalForm& form = prop.Form();
  ASSERT_TRUE(form.Visible());
  EXPECT_EQ(form.CurrentString(), "Po");
  EXPECT_EQ(form.ItemList().Count(), 2);
  EXPECT_EQ(edit.FocusList(), (std::vector<TObject*>{&form}));
  // Down selects Pos; "(" accepts it and is typed after it. The accepted row is one undo step
  // and the typed character another.
  form.WindowKeyPress(VK_DOWN, ssNone, u"");
  EXPECT_EQ(form.Position(), 1);
  form.WindowKeyPress('9', ssShift, u"(");
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(edit.LineText(1), "x := Pos(");
  EXPECT_TRUE(edit.FocusList().empty());
  edit.Undo();
  EXPECT_EQ(edit.LineText(1), "x := Pos");
  edit.Undo();
  EXPECT_EQ(edit.LineText(1), "x := Po");
}

}  // namespace
}  // namespace kv::editor
