// The code window's look on the real window: the module tabs' colours, the five gradient labels
// (pane titles and strips), and the pictures of the menus, the tool bar and the tree.
#include <QAction>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>
#include <cmath>

#include "ide/tests/IdeTestSupport.h"
#include "lang/Interpreter.h"
#include "platform/Cp1256.h"
#include "widgets/GradLabel.h"
#include "widgets/ImageList.h"

namespace kv::ide::test {
using namespace kv::lang;
using namespace kv::widgets;

namespace {

TColor At(const QImage& image, int x, int y) { return FromQColor(image.pixelColor(x, y)); }

// Band i of the tab painter's 16-band gradient.
TColor Band(TColor from, TColor to, int i) {
  auto ch = [&](int f, int t) { return f + int(std::nearbyint(i * double(t - f) / 16)); };
  return RGB(ch(GetRValue(from), GetRValue(to)), ch(GetGValue(from), GetGValue(to)),
             ch(GetBValue(from), GetBValue(to)));
}

QImage Argb(const QImage& image) {
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

using MainLookTest = IdeWindowTest;

TEST_F(MainLookTest, TheModuleTabsShowTheWindowsColours) {
  TStyledPageControl& tabs = *window_->PageControl1();
  EXPECT_EQ(tabs.DefaultTabColor(), 0xEDD8C7u);
  EXPECT_EQ(tabs.DefaultTabColorTo(), 0xFAF2EDu);
  EXPECT_EQ(tabs.ActiveColor(), 0x0080FFu);
  EXPECT_EQ(tabs.ActiveColorTo(), 0xFAF2EDu);
  EXPECT_EQ(tabs.TabHoverColor(), 0xFAF2EDu);
  EXPECT_EQ(tabs.TabHoverColorTo(), 0xEDD8C7u);
  EXPECT_EQ(tabs.TabHoverBorder(), clGray);
  EXPECT_EQ(tabs.TabBackGroundColor(), 0xFAF2EDu);
  EXPECT_TRUE(tabs.RoundEdges());
  EXPECT_EQ(tabs.ActiveFont().Name, "Tahoma");
  EXPECT_EQ(tabs.ActiveFont().Height, -11);
  EXPECT_EQ(tabs.Font().Name, "Tahoma");
  EXPECT_EQ(tabs.BiDiMode(), bdLeftToRight);

  window_->resize(900, 700);
  window_->show();
  window_->NewMenu();
  window_->NewMenu();
  QApplication::processEvents();
  const QImage image = tabs.grab().toImage();
  // The active tab (the second): the orange-to-pale gradient; the first: pale blue.
  const TRect a = tabs.TabRectOfPage(1);
  const int top = a.Top - 1;
  const double band = ((a.Bottom - 1) - top) / 16.0;
  for (int i = 1; i < 16; ++i) {
    const int o = int(std::nearbyint(i * band)), next = int(std::nearbyint((i + 1) * band));
    if (next <= o) continue;
    EXPECT_EQ(At(image, a.Left + 1, top + o), Band(0x0080FF, 0xFAF2ED, i)) << "band " << i;
  }
  const TRect b = tabs.TabRectOfPage(0);
  EXPECT_EQ(At(image, b.Left + 1, b.Top), Band(0xEDD8C7, 0xFAF2ED, 1));
  EXPECT_EQ(At(image, tabs.width() - 40, 1), 0xFAF2EDu);  // the strip behind the tabs
}

TEST_F(MainLookTest, GradientLabelsTitleThePanesAndStripTheWindow) {
  window_->resize(900, 700);
  window_->show();
  QApplication::processEvents();
  for (const char* name : {"GradLabel1", "GradLabel2"}) {
    SCOPED_TRACE(name);
    auto* title = Child<TGradLabel>(name);
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->UseGradient());
    EXPECT_EQ(title->TextStyle(), rmtsShadow);
    EXPECT_EQ(title->shadowdepth(), 1);
    // The caption is drawn over its shadow.
    const QImage shadowed = title->grab().toImage();
    title->SetTextStyle(rmtsNormal);
    EXPECT_NE(title->grab().toImage(), shadowed);
    title->SetTextStyle(rmtsShadow);
  }
  auto* strip = Child<TGradLabel>("GradLabel3");
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->GradientDirection(), rmglTopDown);
  // Of the 63 bands (most empty in so thin a strip), the last one to cover a row shows.
  const QImage bands = strip->grab().toImage();
  const int h = bands.height();
  const auto rowColour = [&](int y) {
    int shown = 0;
    for (int i = 0; i < 63; ++i)
      if (i * h / 63 <= y && y < (i + 1) * h / 63) shown = i;
    auto ch = [&](int a, int b) { return a + shown * (b - a) / 62; };
    return RGB(ch(0x83, 0x56), ch(0xA5, 0x7D), ch(0xD2, 0xB0));
  };
  EXPECT_EQ(At(bands, bands.width() / 2, 0), rowColour(0));
  EXPECT_EQ(At(bands, bands.width() / 2, h - 1), 0xB07D56u);
  EXPECT_GT(h, 1);
  EXPECT_EQ(strip->geometry().top(), Child<QWidget>("Panel4")->geometry().bottom() + 1);

  // The left pane's title names what the pane shows.
  auto* left = Child<TGradLabel>("GradLabel2");
  auto* tabSet2 = Child<QTabBar>("TabSet2");
  EXPECT_EQ(left->Caption(), Utf8ToCp1256("المتحولات و التوابع"));
  tabSet2->setCurrentIndex(1);
  EXPECT_EQ(left->Caption(), Utf8ToCp1256("الملفات"));

  // The status texts lie on GradLabel4; GradLabel7 fills the place of the modules while none is
  // open, and a double click on it makes one.
  EXPECT_EQ(Child<QLabel>("Label7")->parentWidget(), Child<TGradLabel>("GradLabel4"));
  auto* empty = Child<TGradLabel>("GradLabel7");
  ASSERT_TRUE(empty->isVisible());
  EXPECT_EQ(empty->size(), Child<QWidget>("Panel3")->contentsRect().size());
  QTest::mouseDClick(empty, Qt::LeftButton);
  EXPECT_EQ(window_->PageCount(), 1);
}

// The output pane's title in the right-to-left window: it reads from the right edge and keeps
// the pane's width when an input request changes it.
TEST_F(MainLookTest, TheOutputTitleStaysAcrossThePane) {
  window_->resize(900, 700);
  window_->show();
  QApplication::processEvents();
  auto* title = Child<TGradLabel>("GradLabel1");
  QWidget* pane = title->parentWidget();
  const auto check = [&] {
    QApplication::processEvents();
    EXPECT_EQ(title->geometry(), QRect(0, 0, pane->width(), title->height()));
    QRect ink;
    const QImage image = title->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (At(image, x, y) == clBlack) ink |= QRect(x, y, 1, 1);
    EXPECT_GT(ink.right(), title->width() - 12);
    EXPECT_GT(ink.left(), title->width() / 2);
  };
  check();
  window_->RequestInput("");
  EXPECT_EQ(title->Caption(), Utf8ToCp1256("الخرج و الأخطاء - انتظار الإدخال"));
  check();
  window_->InputEntered();
  check();
}

TEST_F(MainLookTest, MenusToolBarAndTreeShowTheirPictures) {
  TImageList* menus = window_->ImageList1();
  TImageList* tree = window_->ImageList2();
  ASSERT_EQ(menus->Count(), 25);
  ASSERT_EQ(tree->Count(), 3);
  EXPECT_TRUE(menus->Image(0).hasAlphaChannel());
  EXPECT_EQ(window_->MainMenu1()->Images(), menus);
  EXPECT_EQ(window_->PopupMenu1()->Images(), menus);
  EXPECT_EQ(window_->PopupMenu3()->Images(), menus);
  const std::pair<const char*, int> items[] = {
      {"NewMenu", 0},     {"SaveMenu", 3}, {"CompileAndRunMenu", 11},
      {"UndoMenu", 13},   {"N12", 24},     {"Copy1", 6},
      {"CloseUnit1", 20}, {"N42", -1},     {"AddBookMark0", -1}};
  for (const auto& [name, image] : items) {
    SCOPED_TRACE(name);
    ASSERT_NE(window_->MenuItem(name), nullptr);
    EXPECT_EQ(window_->MenuItem(name)->ImageIndex(), image);
  }
  auto* save = Child<QToolBar>("ToolBar")->findChild<QAction*>("ToolButton3");
  EXPECT_EQ(Argb(save->icon().pixmap(16, 16).toImage()), Argb(menus->Image(3)));

  // Roots: variables image 1, procedures and functions image 0; every name image 2.
  auto* view = Child<QTreeWidget>("TreeView1");
  const auto icon = [](QTreeWidgetItem* item) { return Argb(item->icon(0).pixmap(16).toImage()); };
  EXPECT_EQ(icon(view->topLevelItem(0)), Argb(tree->Image(1)));
  EXPECT_EQ(icon(view->topLevelItem(1)), Argb(tree->Image(0)));
  window_->AddVarNode("x", nkVariable);
  window_->AddProcNode("P", nkProcedure);
  EXPECT_EQ(icon(view->topLevelItem(0)->child(0)), Argb(tree->Image(2)));
  EXPECT_EQ(icon(view->topLevelItem(1)->child(0)), Argb(tree->Image(2)));
}

}  // namespace
}  // namespace kv::ide::test
