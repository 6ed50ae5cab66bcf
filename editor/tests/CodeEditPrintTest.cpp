// The print settings: margins in their unit systems, header and footer items, the line intake
// and the status events.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "editor/CodeEditPrint.h"
#include "editor/CodeHighlighterPas.h"

namespace kv::editor {
namespace {

// MarginsReadInEveryUnitSystem checks that margins keep their lengths while the unit system only
// changes how they read; the defaults are in millimetres.
TEST(CodeEditPrintTest, MarginsReadInEveryUnitSystem) {
  TCodeEditPrintMargins m;
  EXPECT_EQ(m.UnitSystem(), usMM);
  const double defaults[] = {m.Left(),
                             m.Right(),
                             m.Top(),
                             m.Bottom(),
                             m.Header(),
                             m.Footer(),
                             m.LeftHFTextIndent(),
                             m.RightHFTextIndent(),
                             m.HFInternalMargin(),
                             m.Gutter()};
  const double expected[] = {25, 15, 25, 25, 15, 15, 2, 2, 0.5, 0};
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(defaults[i], expected[i]) << i;
  EXPECT_FALSE(m.MirrorMargins());

  m.SetUnitSystem(usInch);
  // 25 mm read in inches is 25 / 25.4.
  EXPECT_NEAR(m.Left(), 0.984251968503937, 1e-12);  // 25 mm
  // One inch reads 25.4 mm, 2.54 cm or 1000 thousandths.
  m.SetLeft(1);
  struct Case {
    TUnitSystem units;
    double reads;
  } cases[] = {{usMM, 25.4}, {usCM, 2.54}, {usInch, 1}, {muThousandthsOfInches, 1000}};
  for (const Case& c : cases) {
    m.SetUnitSystem(c.units);
    EXPECT_NEAR(m.Left(), c.reads, 1e-9) << int(c.units);
  }
  // Written in thousandths, read in millimetres.
  m.SetUnitSystem(muThousandthsOfInches);
  // 500 thousandths of an inch is half an inch, 12.7 mm.
  m.SetGutter(500);
  m.SetUnitSystem(usMM);
  EXPECT_NEAR(m.Gutter(), 12.7, 1e-9);

  TCodeEditPrintMargins copy;
  m.SetMirrorMargins(true);
  m.SetUnitSystem(usCM);
  // Assign copies the unit system, lengths and mirroring; the default top of 25 mm reads 2.5 in
  // centimetres.
  copy.Assign(&m);
  EXPECT_EQ(copy.UnitSystem(), usCM);
  EXPECT_NEAR(copy.Left(), 2.54, 1e-9);
  EXPECT_NEAR(copy.Gutter(), 1.27, 1e-9);
  EXPECT_TRUE(copy.MirrorMargins());
  EXPECT_NEAR(copy.Top(), 2.5, 1e-9);
}

TEST(CodeEditPrintTest, HeaderItemsHaveTheirOwnFonts) {
  THeader header;
  EXPECT_EQ(header.Type(), THeaderFooterType::hftHeader);
  EXPECT_EQ(TFooter().Type(), THeaderFooterType::hftFooter);
  EXPECT_EQ(header.FrameTypes(), FrameSet(ftLine));
  EXPECT_EQ(header.ShadedColor(), TColor(0xC0C0C0));
  EXPECT_EQ(header.LineColor(), clBlack);
  EXPECT_EQ(header.DefaultFont().Name, "Arial");
  EXPECT_FALSE(header.RomanNumbers() || header.MirrorPosition());

  TFont bold;
  bold.Name = "Tahoma";
  bold.Style = fsBold;
  // Add returns the new item's index. The item copies the font given, or takes DefaultFont when
  // given null.
  EXPECT_EQ(header.Add("$TITLE$", &bold, TPrintAlignment::taCenter, 1), 0);
  EXPECT_EQ(header.Add("page", nullptr, TPrintAlignment::taRightJustify, 2), 1);
  bold.Name = "Changed";  // the item kept a copy
  EXPECT_EQ(header.Items(0)->Font().Name, "Tahoma");
  EXPECT_EQ(header.Items(1)->Font(), header.DefaultFont());
  EXPECT_EQ(header.Items(2), nullptr);

  THeader other;
  other.Add("old", nullptr, TPrintAlignment::taLeftJustify, 1);
  header.SetFrameTypes(FrameSet(ftBox) | FrameSet(ftShaded));
  header.SetRomanNumbers(true);
  // Assign replaces the old item with copies of header's items and takes its frame and Roman
  // number settings; clearing header later leaves those copies intact.
  other.Assign(&header);
  ASSERT_EQ(other.Count(), 2);
  EXPECT_EQ(other.Items(0)->Text(), "$TITLE$");
  EXPECT_EQ(other.Items(0)->Font().Name, "Tahoma");
  EXPECT_EQ(other.Items(0)->Alignment(), TPrintAlignment::taCenter);
  EXPECT_EQ(other.Items(1)->LineNumber(), 2);
  EXPECT_NE(other.Items(0), header.Items(0));  // copies, not shared items
  EXPECT_EQ(other.FrameTypes(), FrameSet(ftBox) | FrameSet(ftShaded));
  EXPECT_TRUE(other.RomanNumbers());
  header.Clear();
  EXPECT_EQ(header.Count(), 0);
  EXPECT_EQ(other.Items(0)->Font().Name, "Tahoma");
  // Assigning to itself leaves the items as they are.
  other.Assign(&other);  // onto itself: unchanged
  EXPECT_EQ(other.Count(), 2);
}

TEST(CodeEditPrintTest, Defaults) {
  TCodeEditPrint print;
  EXPECT_EQ(print.Copies(), 1);
  EXPECT_TRUE(print.Wrap() && print.Highlight());
  EXPECT_FALSE(print.SelectedOnly() || print.Colors() || print.LineNumbers() ||
               print.LineNumbersInMargin());
  EXPECT_EQ(print.LineOffset(), 0);
  EXPECT_EQ(print.PageOffset(), 0);
  EXPECT_EQ(print.TabWidth(), 8);
  EXPECT_EQ(print.Color(), clWhite);
  EXPECT_EQ(print.Font().Name, "MS Sans Serif");
  EXPECT_EQ(print.Font().Height, -11);
  EXPECT_EQ(print.Font().Color, clWindowText);
  EXPECT_EQ(print.Header().DefaultFont().Height, -13);
  EXPECT_EQ(print.Footer().DefaultFont().Color, clBlack);
  EXPECT_EQ(print.Highlighter(), nullptr);
  EXPECT_EQ(print.Lines().Count(), 0);
}

// SetLines copies the source lines, expanding each tab to blanks up to the next multiple of
// TabWidth, with widths below 1 acting as 1. Trace "ab\tc\td" at width 3: one blank takes "c" to
// column 3, then two blanks take "d" to 6.
TEST(CodeEditPrintTest, LinesHaveTheirTabsExpanded) {
  struct Case {
    int tabWidth;
    const char* line;
    const char* expected;
  } cases[] = {
      {8, "a\tb", "a       b"}, {8, "\t\tx", "                x"},
      {1, "a\tb\t", "a b "},    {3, "ab\tc\td", "ab c  d"},
      {0, "a\tb", "a b"},  // below 1 expands as 1
      {-4, "\t", " "},          {8, "no tabs", "no tabs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TCodeEditPrint print;
    print.SetTabWidth(c.tabWidth);
    TStringList source;
    source.Add("first");
    source.Add(c.line);
    int changes = 0;
    // Counts the OnChange calls of the print's lines.
    print.Lines().OnChange = TNotifyEvent::FromCallable([&](TObject*) { ++changes; });
    print.SetLines(source);
    ASSERT_EQ(print.Lines().Count(), 2);
    EXPECT_EQ(print.Lines()[0], "first");
    EXPECT_EQ(print.Lines()[1], c.expected);
    EXPECT_EQ(changes, 1);  // one update for the whole intake
  }
  TCodeEditPrint print;  // its own lines given back
  TStringList source;
  source.Add("x\ty");
  print.SetLines(source);
  // The print's own lines, already expanded, come back unchanged.
  print.SetLines(std::as_const(print).Lines());
  EXPECT_EQ(print.Lines()[0], "x       y");
}

TEST(CodeEditPrintTest, FontAndHighlighter) {
  TCodeEditPrint print;
  TFont font;
  font.Name = "Courier New";
  print.SetFont(font);
  // A new font marks the measurements stale.
  EXPECT_TRUE(print.MeasurementsStale());
  EXPECT_EQ(print.Font().Name, "Courier New");
  {
    // A highlighter destroyed while set is forgotten, so Highlighter() gives null afterwards.
    TCodePasSyn syn;
    print.SetHighlighter(&syn);
    EXPECT_EQ(print.Highlighter(), &syn);
  }
  EXPECT_EQ(print.Highlighter(), nullptr);  // forgotten when destroyed first
}

// A print job whose Printing state the test sets, counting Abort calls.
class FakeJob : public TPrintJob {
 public:
  bool printing = true;
  int aborts = 0;
  bool Printing() const override { return printing; }
  void Abort() override { ++aborts; }
};

// DoPrintStatus sets abort from the handler's answer, false without one, and aborts the job only
// when abort is asked and the job is printing.
TEST(CodeEditPrintTest, StatusEventsAndAbort) {
  TCodeEditPrint print;
  bool abort = true;
  // Without a handler abort comes back false, though it went in true.
  print.DoPrintStatus(psBegin, 1, abort);  // no handler, no job
  EXPECT_FALSE(abort);

  std::vector<std::tuple<TCodePrintStatus, int>> seen;
  print.OnPrintStatus = TPrintStatusEvent::FromCallable(
      [&](TObject* sender, TCodePrintStatus status, int page, bool& stop) {
        EXPECT_EQ(sender, &print);
        seen.emplace_back(status, page);
        stop = page == 3;
      });
  // The handler asks to stop on page 3; abort is reported, but there is no job to abort.
  print.DoPrintStatus(psNewPage, 3, abort);  // abort asked, but no job runs
  EXPECT_TRUE(abort);

  FakeJob job;
  print.SetPrintJob(&job);
  print.DoPrintStatus(psNewPage, 2, abort);
  EXPECT_FALSE(abort);
  EXPECT_EQ(job.aborts, 0);
  // Page 3 with a printing job: Abort is called once.
  print.DoPrintStatus(psNewPage, 3, abort);
  EXPECT_TRUE(abort);
  EXPECT_EQ(job.aborts, 1);
  // The job no longer prints, so the stop asked at page 3 calls no Abort; the handler saw all four
  // calls.
  job.printing = false;
  print.DoPrintStatus(psEnd, 3, abort);
  EXPECT_EQ(job.aborts, 1);
  EXPECT_EQ(seen.size(), 4u);

  int line = 0, page = 0;
  // DoPrintLine passes line and page to OnPrintLine, and does nothing without a handler.
  print.DoPrintLine(5, 6);  // no handler: nothing
  print.OnPrintLine = TPrintLineEvent::FromCallable([&](TObject*, int l, int p) {
    line = l;
    page = p;
  });
  print.DoPrintLine(5, 6);
  EXPECT_EQ(line, 5);
  EXPECT_EQ(page, 6);
}

}  // namespace
}  // namespace kv::editor
