// The page control's model: tab texts, index mapping with hidden tabs, activation and its
// veto, errors, keyboard cycling, closing and removal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "widgets/StyledPageControl.h"

namespace kv::widgets {
namespace {

// Builds a synthetic left-button mouse event at a local point and delivers it with sendEvent, so
// the control's handler runs synchronously with no event loop. A release reports no buttons held,
// while a press or double click reports the left button. The global position is mapped from the
// local one, so the two agree.
void Click(QWidget* w, int x, int y, QEvent::Type type = QEvent::MouseButtonPress) {
  const QPointF p(x, y);
  QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Forward cycling is Ctrl+Tab. Backward cycling sends Key_Backtab with Ctrl+Shift, which is how Qt
// reports Tab pressed with Shift. The target can be a child inside a page or the control itself.
void CtrlTab(QWidget* target, bool back = false) {
  QKeyEvent e(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
              back ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
  QApplication::sendEvent(target, &e);
}

// Integer midpoint that rounds down on odd sums (Left 10, Right 15 gives 12), so the point still
// lies inside any non-empty rect.
TPoint Centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

// Each test starts from a 500x200 control holding alpha, beta and gamma as pages 0, 1 and 2. No
// page is shown on screen unless a test calls show().
class PageControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc = std::make_unique<TStyledPageControl>();
    pc->resize(500, 200);
    for (const char* name : {"alpha.kvr", "beta.kvr", "gamma.kvr"}) Add(name);
  }
  // The object name is taken from PageCount before the page is attached, so the nth page added is
  // named "Sheet" plus its index at creation; beta is therefore "Sheet1", which the close test
  // checks. The caption is set before attaching, so the tab is created with its text.
  TStyledTabSheet* Add(const std::string& caption) {
    auto* s = new TStyledTabSheet(pc.get());
    s->setObjectName(QString::fromStdString("Sheet" + std::to_string(pc->PageCount())));
    s->SetCaption(caption);
    s->SetStyledPageControl(pc.get());
    return s;
  }
  // Takes a page index, not a tab index, so hidden tabs do not shift which page it returns.
  TStyledTabSheet* Page(int i) { return pc->Pages(i); }
  // Presses at the centre of the page's tab. The page needs a visible tab, since a hidden one has
  // an empty rect.
  void ClickTab(int page) {
    const TPoint c = Centre(pc->TabRectOfPage(page));
    Click(pc.get(), c.X, c.Y);
  }
  std::unique_ptr<TStyledPageControl> pc;
};

// The table expects that without a close button the tab text drops the caption's last two
// characters and is clamped to empty ("main.kvr" gives "main.k", while "ab" and "a" give ""). With
// a close button the text is the whole caption plus one trailing space. Caption() always returns
// the caption unchanged.
TEST(TabSheetTest, TabTextFollowsCaptionAndCloseButton) {
  struct Case {
    const char* caption;
    bool showClose;
    const char* tabText;
  };
  const Case cases[] = {{"main.kvr", false, "main.k"},
                        {"main.kvr", true, "main.kvr "},
                        {"a", false, ""},
                        {"", false, ""},
                        {"ab", false, ""},
                        {"a", true, "a "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TStyledTabSheet sheet;
    sheet.SetShowClose(c.showClose);
    sheet.SetCaption(c.caption);
    EXPECT_EQ(sheet.TabText(), c.tabText);
    EXPECT_EQ(sheet.Caption(), c.caption);
  }
  // The table sets the close flag before the caption; here the caption comes first, so the text
  // must be rebuilt when the flag changes.
  TStyledTabSheet sheet;
  sheet.SetCaption("file.kvr");
  sheet.SetShowClose(true);  // rebuilds the tab text from the caption
  EXPECT_EQ(sheet.TabText(), "file.kvr ");
}

TEST_F(PageControlTest, DefaultsAndAttachmentFillUnsetColours) {
  EXPECT_EQ(pc->Version(), "1.4.0.0");
  EXPECT_EQ(pc->ActiveColor(), clBtnFace);
  EXPECT_EQ(pc->TabBorderColor(), clGray);
  EXPECT_EQ(pc->LowerActive(), 2);
  EXPECT_EQ(pc->ActiveFont().Name, "Tahoma");
  EXPECT_EQ(Page(0)->TabColor(), clBtnFace);  // from DefaultTabColor
  EXPECT_EQ(Page(0)->TabColorTo(), clNone);
  pc->SetDefaultTabColor(0xEDD8C7);  // passed on to pages still on the old default
  // Gamma was attached while the default was still clBtnFace, so it picks up the new default.
  EXPECT_EQ(Page(2)->TabColor(), 0xEDD8C7u);
  // The first tab inserted becomes the active page.
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  // isVisibleTo is measured against the control, so it works even though the control is never
  // shown here. Only the active page's widget is visible.
  EXPECT_TRUE(Page(0)->isVisibleTo(pc.get()));
  EXPECT_FALSE(Page(1)->isVisibleTo(pc.get()));
}

// Hiding a tab keeps every page index but closes up the tab indexes. With beta hidden, gamma keeps
// page index 2 but has tab index 1. PageAtPoint answers with the page index, and a point at y 150,
// below the tab row, hits nothing.
TEST_F(PageControlTest, HiddenTabsMapBetweenTabAndPageIndexes) {
  Page(1)->SetTabVisible(false);
  EXPECT_EQ(Page(2)->TabIndex(), 1);
  EXPECT_EQ(Page(1)->TabIndex(), -1);
  EXPECT_TRUE(pc->TabRectOfPage(1).IsEmpty());
  const TPoint c = Centre(pc->TabRectOfPage(2));
  EXPECT_EQ(pc->PageAtPoint(c.X, c.Y), 2);
  EXPECT_EQ(pc->PageAtPoint(c.X, 150), -1);
  Page(1)->SetTabVisible(true);
  EXPECT_EQ(Page(2)->TabIndex(), 2);
  // Hiding the active page's tab moves activation to the tab now at its place.
  pc->SetActivePageIndex(1);
  Page(1)->SetTabVisible(false);
  // Gamma takes over: its page index is 2, but tab index 1, and the row now holds two tabs.
  EXPECT_EQ(pc->ActivePageIndex(), 2);
  EXPECT_EQ(pc->TabIndex(), 1);
  EXPECT_EQ(pc->TabRow().Count(), 2);
}

// OnCanChange is asked with the from and to page indexes before a click activates anything, and ok
// set to false vetoes the change. Both clicks are asked, but OnChange fires only for the accepted
// one. The page that was left becomes hidden.
TEST_F(PageControlTest, ClickActivatesUnlessOnCanChangeDenies) {
  std::vector<std::pair<int, int>> asked;
  bool allow = false;
  int changes = 0;
  pc->OnCanChange = TCanChangeEvent::FromCallable([&](TObject*, int from, int to, bool& ok) {
    asked.emplace_back(from, to);
    ok = allow;
  });
  pc->OnChange = TNotifyEvent::FromCallable([&](TObject*) { ++changes; });
  ClickTab(2);
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  EXPECT_EQ(pc->TabIndex(), 0);
  EXPECT_EQ(changes, 0);
  allow = true;
  ClickTab(2);
  EXPECT_EQ(pc->ActivePageIndex(), 2);
  EXPECT_EQ(pc->TabIndex(), 2);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(Page(0)->isVisibleTo(pc.get()));
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 2}, {0, 2}}));
  // A disabled tab is not activated.
  Page(1)->SetTabEnable(false);
  ClickTab(1);
  EXPECT_EQ(pc->ActivePageIndex(), 2);
  EXPECT_EQ(pc->TabIndex(), 2);
}

// The exceptions stop inside the control: the click returns normally, and a throwing OnCanChange
// leaves the active page unchanged. Once the veto handler is removed, beta becomes active even
// though its OnShow throws.
TEST_F(PageControlTest, HandlerExceptionsStopAtTheEvent) {
  pc->OnCanChange = TCanChangeEvent::FromCallable(
      [](TObject*, int, int, bool&) { throw Exception("handler failed"); });
  Page(1)->OnShow = TNotifyEvent::FromCallable([](TObject*) { throw Exception("show failed"); });
  ClickTab(1);  // reported, not thrown
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  pc->OnCanChange = nullptr;
  ClickTab(1);
  EXPECT_EQ(pc->ActivePageIndex(), 1);
}

// Each round first activates beta, so every bad value starts from the same state. The values cover
// the negative end, one past the end and far past it. The active page and tab index are cleared,
// but beta's widget is left visible.
TEST_F(PageControlTest, ActivePageIndexOutOfRangeClearsWithoutHiding) {
  for (int bad : {-1, 3, 1000}) {
    SCOPED_TRACE(bad);
    pc->SetActivePageIndex(1);
    pc->SetActivePageIndex(bad);
    EXPECT_EQ(pc->ActivePage(), nullptr);
    EXPECT_EQ(pc->TabIndex(), -1);
    EXPECT_TRUE(Page(1)->isVisibleTo(pc.get()));
  }
}

// The PageIndex range in the message is 0 to PageCount-1, so 0 to 2 for three pages. The text
// contains two spaces after the first sentence. After each failed setter the property keeps its
// old value.
TEST_F(PageControlTest, ErrorsCarryTheirTexts) {
  for (int bad : {3, -1}) {
    SCOPED_TRACE(bad);
    try {
      Page(0)->SetPageIndex(bad);
      FAIL() << "no error";
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), (std::to_string(bad) +
                              " is an invalid PageIndex value.  PageIndex must be between 0 and 2")
                                 .c_str());
    }
  }
  try {
    Page(0)->SetTabEnable(false);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not disable active tab.");
  }
  EXPECT_TRUE(Page(0)->TabEnable());
  Page(1)->SetTabEnable(false);  // not active: fine
  EXPECT_FALSE(Page(1)->TabEnable());

  pc->SetTabStyle(tsDotNet);
  try {
    pc->SetTabSplitLine(true);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TabSplitLine must be false when TabStyle is tsDotNet");
  }
  EXPECT_FALSE(pc->TabSplitLine());
  // Index 3 is one past the last page, so Pages throws rather than returning null.
  EXPECT_THROW(pc->Pages(3), EListError);
}

// Moving gamma to the front reorders both the pages and the tab row. Alpha stays active, and its
// page index and tab index both shift to 1.
TEST_F(PageControlTest, PageIndexMovesPageAndTab) {
  TStyledTabSheet* gamma = Page(2);
  gamma->SetPageIndex(0);
  EXPECT_EQ(Page(0), gamma);
  EXPECT_EQ(gamma->TabIndex(), 0);
  EXPECT_EQ(pc->TabRow().Object(0), gamma);
  EXPECT_EQ(pc->ActivePageIndex(), 1);  // alpha, still active
  EXPECT_EQ(pc->TabIndex(), 1);
}

// The first Ctrl+Tab starts from an editor inside alpha, so the key reaches the control from a
// child. With gamma hidden, forward cycling from beta wraps to alpha, and backward cycling from
// alpha wraps to beta.
TEST_F(PageControlTest, CtrlTabCyclesVisibleTabsFromInsideAPage) {
  auto* edit = new QLineEdit(Page(0));
  Page(2)->SetTabVisible(false);
  CtrlTab(edit);
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  CtrlTab(pc.get());  // wraps past the hidden page to the first
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  CtrlTab(pc.get(), true);
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  // A disabled tab is stepped over rather than ending the cycle.
  Page(2)->SetTabVisible(true);
  Page(2)->SetTabEnable(false);
  CtrlTab(pc.get());
  // Forward from beta skips the disabled gamma and wraps to alpha; backward from alpha skips it
  // again and lands on beta.
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  CtrlTab(pc.get(), true);
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  int denied = 0;
  pc->OnChanging = TTabChangingEvent::FromCallable([&](TObject*, bool& ok) {
    ++denied;
    ok = false;
  });
  // OnChanging is asked once per attempt, and ok set to false keeps beta active.
  CtrlTab(pc.get());
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  EXPECT_EQ(denied, 1);
}

TEST_F(PageControlTest, CtrlTabTakesTheFocusIntoTheNewPage) {
  // A learner typing in one page's editor presses Ctrl+Tab: the keys go on to the next page's
  // first control, not to the tab row.
  auto* first = new QLineEdit(Page(0));
  auto* second = new QLineEdit(Page(1));
  auto* third = new QLineEdit(Page(2));
  // Focus can only be set once the control is shown and is the active window. The ASSERT stops the
  // test early on platforms where it is not.
  pc->show();
  QApplication::setActiveWindow(pc.get());
  first->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), first);
  CtrlTab(first);
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  EXPECT_EQ(QApplication::focusWidget(), second);
  CtrlTab(second);
  EXPECT_EQ(QApplication::focusWidget(), third);
  // Arrow keys now reach the editor, not the tab row.
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(QApplication::focusWidget(), &left);
  EXPECT_EQ(pc->ActivePageIndex(), 2);
  // A disabled page cannot take the focus: it stays with the control.
  Page(0)->setEnabled(false);
  CtrlTab(third);
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  EXPECT_EQ(QApplication::focusWidget(), pc.get());
}

TEST_F(PageControlTest, ClosingAndRemovingSkipDisabledPages) {
  // Pages alpha, beta, gamma, delta; beta (right of alpha) is disabled.
  Add("delta.kvr");
  Page(0)->SetShowClose(true);
  Page(1)->SetTabEnable(false);
  // The close box belongs to the active page, alpha. Closing it skips the disabled beta and
  // activates gamma. The pages are then beta, gamma and delta, so gamma's tab index is 1.
  Click(pc.get(), Centre(pc->CloseButtonRect()).X, Centre(pc->CloseButtonRect()).Y);
  ASSERT_EQ(pc->PageCount(), 3);
  EXPECT_EQ(pc->ActivePage()->Caption(), "gamma.kvr");
  EXPECT_EQ(pc->TabIndex(), 1);
  // Removing the active gamma, whose neighbour delta is disabled too: epsilon follows.
  Page(2)->SetTabEnable(false);  // delta
  Add("epsilon.kvr");
  Page(1)->SetStyledPageControl(nullptr);  // gamma, the active page
  ASSERT_EQ(pc->PageCount(), 3);
  EXPECT_EQ(pc->ActivePage()->Caption(), "epsilon.kvr");
  EXPECT_EQ(pc->TabIndex(), 2);
  // Only disabled pages left: none is active.
  pc->ActivePage()->SetStyledPageControl(nullptr);
  EXPECT_EQ(pc->ActivePage(), nullptr);
  EXPECT_EQ(pc->TabIndex(), -1);
}

// A plain Right arrow sent to the control moves to the next tab. Left on the first tab does not
// wrap, unlike Ctrl+Tab. ShowControl activates the page that contains the given widget.
TEST_F(PageControlTest, ArrowKeysAndShowControlActivate) {
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(pc.get(), &right);
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(pc.get(), &left);
  QApplication::sendEvent(pc.get(), &left);  // stays on the first tab
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  auto* edit = new QLineEdit(Page(2));
  pc->ShowControl(edit);
  EXPECT_EQ(pc->ActivePageIndex(), 2);
}

// OnCanClose receives can as true and may veto, and OnClose runs only when closing is allowed. The
// log shows two asks and one close.
TEST_F(PageControlTest, CloseButtonClosesActivePage) {
  for (int i = 0; i < 3; ++i) Page(i)->SetShowClose(true);
  pc->SetActivePageIndex(1);
  TStyledTabSheet* beta = Page(1);
  std::vector<std::string> log;
  bool allow = false;
  beta->OnCanClose = TCanCloseEvent::FromCallable([&](TObject*, bool& can) {
    EXPECT_TRUE(can);
    log.push_back("can");
    can = allow;
  });
  beta->OnClose = TNotifyEvent::FromCallable([&](TObject*) { log.push_back("close"); });
  // Reused for the second click because a vetoed close leaves the layout unchanged.
  TPoint c = Centre(pc->CloseButtonRect());
  Click(pc.get(), c.X, c.Y);
  EXPECT_EQ(pc->PageCount(), 3);
  allow = true;
  Click(pc.get(), c.X, c.Y);
  EXPECT_EQ(log, (std::vector<std::string>{"can", "can", "close"}));
  EXPECT_EQ(pc->PageCount(), 2);
  // Beta is detached and hidden but not deleted, since FreeOnClose is still off. Its pointer stays
  // valid, and ClosedPages records its object name. Gamma, to its right, becomes active.
  EXPECT_EQ(pc->ActivePage()->Caption(), "gamma.kvr");
  ASSERT_EQ(pc->ClosedPages().size(), 1u);
  EXPECT_EQ(pc->ClosedPages()[0].first, "Sheet1");
  EXPECT_EQ(beta->StyledPageControl(), nullptr);
  EXPECT_FALSE(beta->isVisibleTo(pc.get()));

  // Freed on close, down to the last page.
  pc->SetFreeOnClose(true);
  // QPointer becomes null when the page is deleted, which shows that FreeOnClose deleted gamma.
  QPointer<TStyledTabSheet> gamma = pc->ActivePage();
  c = Centre(pc->CloseButtonRect());
  Click(pc.get(), c.X, c.Y);
  EXPECT_TRUE(gamma.isNull());
  ASSERT_EQ(pc->PageCount(), 1);
  c = Centre(pc->CloseButtonRect());
  Click(pc.get(), c.X, c.Y);
  EXPECT_EQ(pc->PageCount(), 0);
  EXPECT_EQ(pc->ActivePage(), nullptr);
  EXPECT_EQ(pc->TabIndex(), -1);
}

// For every tab position the live box starts at x, the tab's left edge plus the 3-pixel left
// margin, and spans x+2 to x+14. Vertically it spans top+1+2 to top+1+13, measured from the bottom
// instead for tpLeft. LowerActive of 5 never moves it.
TEST_F(PageControlTest, CloseButtonIsHitAtTheTabsOwnCorner) {
  // The live box follows the tab's corner and the margins, never LowerActive.
  pc->resize(500, 400);
  pc->SetLowerActive(5);
  pc->TabMargin().SetLeftMargin(3);
  pc->TabMargin().SetTopMargin(1);
  Page(0)->SetShowClose(true);
  for (TTabPosition pos : {tpTop, tpBottom, tpLeft, tpRight}) {
    SCOPED_TRACE(int(pos));
    pc->SetTabPosition(pos);
    const TRect r = pc->TabRectOfPage(0);
    const int x = r.Left + 3;
    const TRect expected = pos == tpLeft ? Rect(x + 2, r.Bottom - 1 - 13, x + 14, r.Bottom - 1 - 2)
                                         : Rect(x + 2, r.Top + 1 + 2, x + 14, r.Top + 1 + 13);
    EXPECT_EQ(pc->CloseButtonRect(), expected);
  }
  // A press in the drawn box but below the live one (tabs on top) leaves the page open.
  pc->SetTabPosition(tpTop);
  const TRect hit = pc->CloseButtonRect();
  // The drawn box for the active tab sits 5 pixels lower, matching LowerActive. A press at
  // hit.Bottom+1 is therefore inside the drawn box but outside the live one.
  const TRect drawn = pc->CloseBoxFor(pc->TabRectOfPage(0), true);
  ASSERT_EQ(drawn.Top, hit.Top + 5);
  Click(pc.get(), hit.Left + 3, hit.Bottom + 1);
  EXPECT_EQ(pc->PageCount(), 3);
  Click(pc.get(), hit.Left + 3, hit.Top);
  EXPECT_EQ(pc->PageCount(), 2);
}

// For keyboard changes, the second argument OnCanChange receives is the page under the pointer, or
// -1 when the pointer is off the tabs, not the page being activated. Ctrl+Tab to beta reports 2,
// and Right to gamma with the pointer below the row reports -1. The handler leaves ok alone, so
// both changes go ahead.
TEST_F(PageControlTest, KeyboardChangesAskWithThePageUnderThePointer) {
  std::vector<std::pair<int, int>> asked;
  pc->OnCanChange = TCanChangeEvent::FromCallable(
      [&](TObject*, int from, int to, bool&) { asked.emplace_back(from, to); });
  pc->show();
  const TPoint c = Centre(pc->TabRectOfPage(2));
  QCursor::setPos(pc->mapToGlobal(QPoint(c.X, c.Y)));
  const QPoint at = pc->mapFromGlobal(QCursor::pos());
  // Platforms that cannot move the pointer leave it elsewhere, so the test is skipped instead of
  // failing.
  if (pc->PageAtPoint(at.x(), at.y()) != 2) GTEST_SKIP() << "the platform keeps no cursor";
  CtrlTab(pc.get());  // to page 1, while the pointer rests on page 2's tab
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  QCursor::setPos(pc->mapToGlobal(QPoint(c.X, 150)));
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(pc.get(), &right);
  EXPECT_EQ(pc->ActivePageIndex(), 2);
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 2}, {1, -1}}));
}

// With tabs on top the spacer is left plus right, and the top margin is ignored. Tracing the
// steps: left 5 gives 5, top 3 leaves 5, right 4 gives 9, and left 2 gives 6.
TEST_F(PageControlTest, SpacerFollowsTheMarginsOfItsAxis) {
  struct Step {
    int margin;  // 0 left, 1 top, 2 right
    int value;
    int spacer;
  };
  const Step steps[] = {{0, 5, 5}, {1, 3, 5}, {2, 4, 9}, {0, 2, 6}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.margin);
    if (st.margin == 0) pc->TabMargin().SetLeftMargin(st.value);
    if (st.margin == 1) pc->TabMargin().SetTopMargin(st.value);
    if (st.margin == 2) pc->TabMargin().SetRightMargin(st.value);
    EXPECT_EQ(pc->SpacerSize(), st.spacer);
  }
  pc->SetTabPosition(tpLeft);  // right + top margins at the sides
  // With tabs on the left, top 3 plus right 4 gives 7, and the left margin no longer counts.
  EXPECT_EQ(pc->SpacerSize(), 7);
  pc->TabMargin().SetLeftMargin(9);
  EXPECT_EQ(pc->SpacerSize(), 7);
}

// The values are INT_MAX and its negation, which stays representable. Adding two margins saturates
// at these bounds instead of wrapping. grab() forces a full paint into a pixmap without showing
// the widget.
TEST_F(PageControlTest, ExtremeMarginsAndSizesPaintWithoutOverflow) {
  Page(0)->SetShowClose(true);
  for (TTabPosition pos : {tpTop, tpLeft}) {
    pc->SetTabPosition(pos);
    for (int v : {2147483647, -2147483647}) {
      SCOPED_TRACE(v);
      pc->TabMargin().SetLeftMargin(v);
      pc->TabMargin().SetTopMargin(v);
      pc->TabMargin().SetRightMargin(v);
      pc->SetLowerActive(v);
      pc->SetTabHeight(v);
      pc->SetTabWidth(v);
      pc->grab();
      (void)pc->CloseButtonRect();
      EXPECT_EQ(pc->SpacerSize(), v > 0 ? 2147483647 : -2147483647);
    }
  }
}

// Owner drawing offers each visible tab once per paint, with its tab index, its row rect and
// whether it is active. Canvas is only non-null during the paint.
TEST_F(PageControlTest, OwnerDrawnTabsAreOfferedToOnDrawTab) {
  std::vector<std::pair<int, bool>> drawn;
  pc->OnDrawTab = TDrawTabEvent::FromCallable([&](TObject*, int tab, const TRect& r, bool active) {
    EXPECT_EQ(r, pc->TabRow().ItemRect(tab));
    EXPECT_NE(pc->Canvas(), nullptr);
    drawn.emplace_back(tab, active);
  });
  pc->SetActivePageIndex(1);
  pc->grab();
  EXPECT_EQ(drawn, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, false}}));
  EXPECT_EQ(pc->Canvas(), nullptr);
  drawn.clear();
  pc->SetTabBorder3D(true);  // the platform draws its own tabs
  pc->grab();
  EXPECT_TRUE(drawn.empty());
}

// Nine extra pages on a 500-wide control need more than one row. Rows are keyed by their top edge.
// Without ragged right, every row's last tab ends at width-2; with it, at least one row stops
// short.
TEST_F(PageControlTest, SeveralRowsFillTheRowUnlessRagged) {
  for (int i = 0; i < 6; ++i) Add("module" + std::to_string(i) + ".kvr");
  pc->SetMultiLine(true);
  auto rowEnds = [&] {
    std::map<int, int> ends;  // row top -> right end of its last tab
    for (int i = 0; i < pc->PageCount(); ++i) {
      const TRect r = pc->TabRectOfPage(i);
      ends[r.Top] = std::max(ends[r.Top], r.Right);
    }
    return ends;
  };
  auto ends = rowEnds();
  ASSERT_GT(ends.size(), 1u);
  for (const auto& [top, end] : ends) EXPECT_EQ(end, pc->width() - 2) << top;
  pc->SetRaggedRight(true);
  ends = rowEnds();
  int shortRows = 0;
  for (const auto& [top, end] : ends) shortRows += end < pc->width() - 2;
  EXPECT_GT(shortRows, 0);
}

TEST_F(PageControlTest, DockedControlsGetPagesThatFollowThem) {
  auto form = std::make_unique<QWidget>();
  form->setWindowTitle(QStringLiteral("Output"));
  form->show();
  // Docking is refused before SetDockSite. OnGetSiteInfo then receives canDock as true and may
  // veto, which adds no page.
  EXPECT_FALSE(pc->DockControl(form.get()));  // not a dock site
  pc->SetDockSite(true);
  bool allow = false;
  pc->OnGetSiteInfo = TGetSiteInfoEvent::FromCallable(
      [&](TObject*, QWidget* client, TRect&, TPoint, bool& canDock) {
        EXPECT_EQ(client, form.get());
        EXPECT_TRUE(canDock);
        canDock = allow;
      });
  EXPECT_FALSE(pc->DockControl(form.get()));
  EXPECT_EQ(pc->PageCount(), 3);
  allow = true;
  // An accepted dock adds a fourth page that holds the form, takes the window title as its caption
  // and becomes active.
  ASSERT_TRUE(pc->DockControl(form.get()));
  ASSERT_EQ(pc->PageCount(), 4);
  TStyledTabSheet* sheet = Page(3);
  EXPECT_EQ(sheet->DockedControl(), form.get());
  EXPECT_EQ(sheet->Caption(), "Output");
  EXPECT_EQ(pc->ActivePage(), sheet);
  // Title changes are followed, keeping only the text before the first line break.
  form->setWindowTitle(QStringLiteral("Errors\r\nsecond line"));
  EXPECT_EQ(sheet->Caption(), "Errors");
  form->hide();
  // Hiding and showing the docked form toggles its tab's visibility.
  EXPECT_FALSE(sheet->TabVisible());
  form->show();
  EXPECT_TRUE(sheet->TabVisible());
  // A double click on its tab floats the control again and frees the emptied page.
  QPointer<TStyledTabSheet> guard(sheet);
  const TPoint c = Centre(pc->TabRectOfPage(3));
  // Floating the form deletes its page, makes the form a parentless top-level window and leaves
  // alpha active.
  Click(pc.get(), c.X, c.Y, QEvent::MouseButtonDblClick);
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(pc->PageCount(), 3);
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  EXPECT_EQ(form->parentWidget(), nullptr);
  EXPECT_TRUE(form->isWindow());
}

TEST_F(PageControlTest, RemovingPagesMovesActivationOn) {
  pc->SetActivePageIndex(2);
  // Detaching gamma, the last and active page, wraps activation to alpha.
  Page(2)->SetStyledPageControl(nullptr);  // the active one: the next page (wrapping) follows
  EXPECT_EQ(pc->ActivePageIndex(), 0);
  // Deleting a page widget directly also removes it from the control. Deleting the last pages
  // leaves nothing active.
  delete Page(1);
  delete Page(0);
  EXPECT_EQ(pc->PageCount(), 0);
  EXPECT_EQ(pc->ActivePage(), nullptr);
  EXPECT_EQ(pc->TabIndex(), -1);
}

TEST_F(PageControlTest, RowsWrapOrScroll) {
  // Fifteen pages cannot fit in one 500-wide row, so the row overflows. Activating page 14 scrolls
  // the row so that its tab lies between 0 and the scroll arrows.
  for (int i = 0; i < 12; ++i) Add("module" + std::to_string(i) + ".kvr");
  // One row: the tabs overflow and scroll to keep the active tab in view.
  EXPECT_TRUE(pc->TabRow().Overflows());
  pc->SetActivePageIndex(14);
  const TRect last = pc->TabRectOfPage(14);
  EXPECT_LE(last.Right, pc->width() - TTabRow::kArrowsWidth);
  EXPECT_GE(last.Left, 0);
  // Widening keeps the row from scrolling past its end.
  const int first = pc->TabRow().FirstVisible();
  pc->show();  // a hidden widget gets its resize event only when shown
  // Widening lowers FirstVisible, so the row scrolls back rather than leaving empty space past the
  // last tab.
  pc->resize(pc->width() + 150, pc->height());
  EXPECT_LT(pc->TabRow().FirstVisible(), first);
  EXPECT_LE(pc->TabRectOfPage(14).Right, pc->width() - TTabRow::kArrowsWidth);
  // Several rows: the active tab's row lies next to the page.
  pc->SetMultiLine(true);
  EXPECT_FALSE(pc->TabRow().Overflows());
  int lowest = 0;
  for (int i = 0; i < pc->PageCount(); ++i) lowest = std::max(lowest, pc->TabRectOfPage(i).Bottom);
  EXPECT_EQ(pc->TabRectOfPage(14).Bottom, lowest);
  EXPECT_GT(lowest, pc->TabRectOfPage(0).Bottom - pc->TabRectOfPage(0).Top + 2);
  EXPECT_EQ(pc->DisplayRect().Top, lowest + 4);
  pc->SetActivePageIndex(0);
  EXPECT_EQ(pc->TabRectOfPage(0).Bottom, lowest);
}

// Only the active tab is measured with the bold font, so its width grows and then returns to the
// plain width once another page is active.
TEST_F(PageControlTest, BoldActiveFontWidensTheActiveTab) {
  const int before = pc->TabRow().ItemRect(0).Width();
  TFont bold = pc->ActiveFont();
  bold.Style = fsBold;
  pc->SetActiveFont(bold);
  EXPECT_GT(pc->TabRow().ItemRect(0).Width(), before);
  pc->SetActivePageIndex(1);  // the old active tab returns to its plain width
  EXPECT_EQ(pc->TabRow().ItemRect(0).Width(), before);
}

}  // namespace
}  // namespace kv::widgets

namespace kv::widgets {
namespace {

// Random page operations keep the tab row in step with the page list.
TEST(PageControlInvariantTest, RandomOperationsKeepRowAndPagesInStep) {
  // A linear congruential generator with a fixed seed makes the 600 random steps reproducible.
  // next(n) takes the higher bits modulo n, so it returns 0 to n-1. Every step is followed by a
  // full consistency check.
  TStyledPageControl pc;
  pc.resize(300, 150);
  unsigned seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % unsigned(n));
  };
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    const int n = pc.PageCount();
    // Cases 0 and 1 both add a page, making adds twice as likely, so the list rarely stays empty.
    // The n>0 guards keep next from taking a modulo by zero.
    switch (next(7)) {
      case 0:
      case 1: {
        auto* s = new TStyledTabSheet(&pc);
        s->SetCaption("page" + std::to_string(step) + ".kvr");
        s->SetStyledPageControl(&pc);
        break;
      }
      case 2:
        if (n > 0) delete pc.Pages(next(n));
        break;
      case 3:
        if (n > 0) pc.Pages(next(n))->SetTabVisible(next(2) == 0);
        break;
      case 4:
        // next(n+2)-1 ranges from -1 to n, so both out-of-range ends are exercised. SelectNextPage
        // also runs when there are no pages.
        pc.SetActivePageIndex(next(n + 2) - 1);
        break;
      case 5:
        if (n > 0) pc.Pages(next(n))->SetPageIndex(next(n));
        break;
      case 6:
        pc.SelectNextPage(next(2) == 0);
        break;
    }
    // The check requires that page indexes match positions, hidden tabs have -1, visible tabs are
    // numbered consecutively in page order, and the row holds the same pages in the same order.
    int showing = 0;
    for (int i = 0; i < pc.PageCount(); ++i) {
      TStyledTabSheet* p = pc.Pages(i);
      ASSERT_EQ(p->PageIndex(), i);
      if (!p->TabVisible()) {
        ASSERT_EQ(p->TabIndex(), -1);
        continue;
      }
      ASSERT_EQ(p->TabIndex(), showing);
      ASSERT_EQ(pc.TabRow().Object(showing), p);
      ++showing;
    }
    ASSERT_EQ(pc.TabRow().Count(), showing);
    // An active page must belong to this control, be visible and share the control's tab index.
    // With no active page the tab index must be -1.
    if (TStyledTabSheet* a = pc.ActivePage()) {
      ASSERT_EQ(a->StyledPageControl(), &pc);
      ASSERT_TRUE(a->isVisibleTo(&pc));
      ASSERT_EQ(pc.TabIndex(), a->TabIndex());
    } else {
      ASSERT_EQ(pc.TabIndex(), -1);
    }
    pc.grab();  // painting copes with every state
  }
}

}  // namespace
}  // namespace kv::widgets
