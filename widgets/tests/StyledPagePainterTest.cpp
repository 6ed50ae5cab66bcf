// The page control's painting, probed on images it painted: gradient bands, the code window's
// tab look, close button looks, hover outline, and every tab side.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Cp1256.h"
#include "widgets/GradientDraw.h"
#include "widgets/ImageList.h"
#include "widgets/StyledPageControl.h"
#include "widgets/tests/FailureShot.h"

namespace kv::widgets {
namespace {

TColor At(const QImage& image, int x, int y) { return FromQColor(image.pixelColor(x, y)); }

void Mouse(QWidget* w, QEvent::Type type, int x, int y) {
  const QPointF p(x, y);
  QMouseEvent e(type, p, w->mapToGlobal(p),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Colour of band i of a gradient, as the band arithmetic gives it.
TColor Band(TColor from, TColor to, int steps, int i) {
  auto ch = [&](int f, int t) { return f + int(std::nearbyint(i * double(t - f) / steps)); };
  return RGB(ch(GetRValue(from), GetRValue(to)), ch(GetGValue(from), GetGValue(to)),
             ch(GetBValue(from), GetBValue(to)));
}

TEST(DrawGradientTest, BandsFollowTheArithmetic) {
  QImage image(40, 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  const TColor from = RGB(0, 0, 0), to = RGB(160, 80, 16);
  {
    TCanvas c(image);
    DrawGradient(c, from, to, true, Rect(0, 0, 40, 4), 16);
  }
  // Band length 2.5: width rounds to 2 (ties to even), offsets round(i * 2.5); each band is one
  // pixel longer than its width, so the last one reaches the right edge.
  for (int i = 0; i < 16; ++i) {
    const int o = int(std::nearbyint(i * 2.5));
    EXPECT_EQ(At(image, o, 2), Band(from, to, 16, i)) << "band " << i;
  }
  EXPECT_EQ(At(image, 39, 0), RGB(150, 75, 15));
  // Steps of 0 count as one band of the first colour.
  {
    TCanvas c(image);
    DrawGradient(c, clRed, clBlue, false, Rect(0, 0, 40, 4), 0);
  }
  EXPECT_EQ(At(image, 20, 3), clRed);
}

// The code window's settings of its page control.
void CodeWindowLook(TStyledPageControl& pc) {
  TFont f = pc.Font();
  f.Name = "Tahoma";
  f.Height = -11;
  f.Color = clWindowText;
  pc.SetFont(f);
  pc.SetActiveFont(f);
  pc.SetDefaultTabColor(15587527);
  pc.SetDefaultTabColorTo(16446189);
  pc.SetActiveColor(33023);
  pc.SetActiveColorTo(16446189);
  pc.SetTabHoverColor(16446189);
  pc.SetTabHoverColorTo(15587527);
  pc.SetTabHoverBorder(clGray);
  pc.SetTabBackGroundColor(16446189);
  pc.SetRoundEdges(true);
}

class PainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc = std::make_unique<TStyledPageControl>();
    pc->resize(480, 160);
    CodeWindowLook(*pc);
    for (const char* name : {"Main.kvr", "Robot.kvr", "Library.kvr", "برنامج.kvr"}) {
      auto* s = new TStyledTabSheet(pc.get());
      s->SetCaption(Utf8ToCp1256(name));
      s->SetStyledPageControl(pc.get());
    }
    pc->SetActivePageIndex(1);
  }
  QImage Paint() { return pc->grab().toImage(); }
  std::unique_ptr<TStyledPageControl> pc;
};

TEST_F(PainterTest, CodeWindowTabsShowTheirColours) {
  const QImage image = Paint();
  const test::TFailureShot shot(image, "widgets_code_window_tabs.png");
  const test::TFailureShot shotX3(image.scaled(image.size() * 3),
                                  "widgets_code_window_tabs_x3.png");

  // The active tab: the orange-to-pale vertical gradient over (L, T-1, Rt, B-1) in 16 bands.
  const TRect a = pc->TabRectOfPage(1);
  const int top = a.Top - 1, extent = (a.Bottom - 1) - top;
  const double band = extent / 16.0;
  for (int i = 1; i < 16; ++i) {
    const int o = int(std::nearbyint(i * band)), next = int(std::nearbyint((i + 1) * band));
    if (next <= o) continue;  // a band wholly covered by the next one
    EXPECT_EQ(At(image, a.Left + 1, top + o), Band(33023, 16446189, 16, i)) << "band " << i;
  }
  EXPECT_EQ(At(image, a.Left, top + 3), clGray);  // outline, open towards the page
  EXPECT_EQ(At(image, a.Left + 1, a.Bottom), clBtnFace == 0 ? 0 : ColorToRGB(clBtnFace));

  // An inactive tab: pale-blue gradient outlined in grey, closed at the page.
  const TRect b = pc->TabRectOfPage(0);
  EXPECT_EQ(At(image, b.Left + 3, b.Top - 1), clGray);
  EXPECT_EQ(At(image, b.Left + 1, b.Top), Band(15587527, 16446189, 16, 1));
  EXPECT_EQ(At(image, b.Left + 2, b.Bottom), clGray);

  // Strip background and the rounded lower corners of the frame.
  const int w = pc->width(), h = pc->height();
  EXPECT_EQ(At(image, w - 40, 1), RGB(0xED, 0xF2, 0xFA));
  EXPECT_EQ(At(image, 0, h - 1), ColorToRGB(clBtnFace));
  EXPECT_EQ(At(image, 1, h - 3), clGray);
  EXPECT_EQ(At(image, 3, h - 2), clGray);
  EXPECT_EQ(At(image, w - 1, h - 1), ColorToRGB(clBtnFace));
  EXPECT_EQ(At(image, 0, h / 2), clGray);
}

// A file's name keeps what the code page cannot write: its tab shows it as the file is named, not
// the code page's copy with a '?' for each such character. Both bordered and plain tabs.
TEST_F(PainterTest, ACaptionOutsideTheCodePageIsDrawnAsSet) {
  for (const bool bordered : {false, true}) {
    SCOPED_TRACE(bordered ? "bordered tabs" : "plain tabs");
    pc->SetTabBorder3D(bordered);
    auto tab = [&](const QString& caption) {
      pc->Pages(0)->SetCaptionText(caption);
      const TRect r = pc->TabRectOfPage(0);
      return Paint().copy(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
    };
    // Two names of the same letters in another order: the code page writes both "prog_????.kvr",
    // and the tabs are as wide.
    const QImage named = tab(QString::fromUtf8("prog_Тест.kvr"));
    EXPECT_EQ(pc->Pages(0)->Caption(), "prog_????.kvr");  // the code page's copy
    const QImage other = tab(QString::fromUtf8("prog_Тсет.kvr"));
    ASSERT_EQ(named.size(), other.size());
    EXPECT_NE(named, other);
    EXPECT_EQ(named, tab(QString::fromUtf8("prog_Тест.kvr")));
  }
}

TEST_F(PainterTest, CloseButtonLooks) {
  pc->ActivePage()->SetShowClose(true);
  // Drawn with the active tab's contents, LowerActive lower than where it is hit.
  const TRect hit = pc->CloseButtonRect();
  const TRect box = pc->CloseBoxFor(pc->TabRectOfPage(1), true);
  ASSERT_FALSE(box.IsEmpty());
  EXPECT_EQ(box, Rect(hit.Left, hit.Top + 2, hit.Right, hit.Bottom + 2));
  const int x = box.Left - 2, y = box.Top - 2;
  struct Look {
    const char* name;
    TColor fill, outline, cross;
  };
  auto check = [&](const Look& look) {
    SCOPED_TRACE(look.name);
    const QImage image = Paint();
    EXPECT_EQ(At(image, box.Left, box.Top), look.outline);
    EXPECT_EQ(At(image, box.Right - 1, box.Bottom - 1), look.outline);
    EXPECT_EQ(At(image, box.Left + 1, box.Bottom - 2), look.fill);
    EXPECT_EQ(At(image, x + 5, y + 5), look.cross);
    EXPECT_EQ(At(image, x + 5, y + 9), look.cross);
    EXPECT_EQ(At(image, x + 11, y + 10), look.fill);  // line ends are excluded
  };
  check({"normal", clWhite, clGray, clBlack});
  const test::TFailureShot shot(Paint().copy(0, 0, 260, 40).scaled(1040, 160),
                                "widgets_close_button_x4.png");
  Mouse(pc.get(), QEvent::MouseMove, box.Left + 5, box.Top + 5);
  check({"hot", clWhite, clBlack, clGray});
  Mouse(pc.get(), QEvent::MouseButtonRelease, box.Left + 5, box.Top + 5);
  check({"pressed", clSilver, clBlack, clBlack});
  Mouse(pc.get(), QEvent::MouseMove, 2, 150);
  check({"normal again", clWhite, clGray, clBlack});
}

TEST_F(PainterTest, HoverTabGetsHoverColoursAndOutline) {
  pc->SetTabHoverBorder(clRed);
  const TRect r = pc->TabRectOfPage(2);
  Mouse(pc.get(), QEvent::MouseMove, r.Left + 5, r.Top + 5);
  QImage image = Paint();
  const test::TFailureShot shot(image.copy(0, 0, 240, 40).scaled(960, 160), "widgets_hover_x4.png");
  EXPECT_EQ(At(image, r.Left + 1, r.Top), Band(16446189, 15587527, 16, 1));
  // The hover outline runs over the tab's own outline: its top at T - 1, its sides down to
  // B - 2 (left) and B - 1 (right).
  EXPECT_EQ(At(image, r.Left + 4, r.Top - 1), clRed);
  EXPECT_EQ(At(image, r.Left + 4, r.Top - 2), RGB(0xED, 0xF2, 0xFA));
  EXPECT_EQ(At(image, r.Left, r.Bottom - 3), clRed);
  EXPECT_EQ(At(image, r.Right, r.Bottom - 2), clRed);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(pc.get(), &leave);
  image = Paint();
  EXPECT_EQ(At(image, r.Left + 1, r.Top), Band(15587527, 16446189, 16, 1));
  EXPECT_EQ(At(image, r.Left + 4, r.Top - 1), clGray);
}

TEST_F(PainterTest, EverySideAndStylePaintsItsActiveTab) {
  for (TTabPosition pos : {tpTop, tpBottom, tpLeft, tpRight})
    for (TTabStyle style : {tsClassic, tsDotNet}) {
      SCOPED_TRACE(testing::Message() << "position " << pos << " style " << style);
      pc->SetTabPosition(pos);
      pc->SetTabStyle(style);
      pc->resize(480, 300);
      const QImage image = Paint();
      const test::TFailureShot shot(
          image, QString("widgets_tabs_side%1_style%2.png").arg(int(pos)).arg(int(style)));
      const TRect a = pc->TabRectOfPage(1);
      ASSERT_FALSE(a.IsEmpty());
      // The gradient runs from the active colour on the tab's outer side to the pale end at
      // the page side.
      TPoint outer, inner;
      switch (pos) {
        case tpTop:
          outer = {a.Left + 1, a.Top};
          inner = {a.Left + 1, a.Bottom - 3};
          break;
        case tpBottom:
          outer = {a.Left + 1, a.Bottom - 1};
          inner = {a.Left + 1, a.Top + 2};
          break;
        case tpLeft:
          outer = {a.Left, a.Bottom - 2};
          inner = {a.Right - 3, a.Bottom - 2};
          break;
        case tpRight:
          outer = {a.Right - 1, a.Top + 1};
          inner = {a.Left + 2, a.Top + 1};
          break;
      }
      EXPECT_LT(GetBValue(At(image, outer.X, outer.Y)), 0x40);
      EXPECT_GT(GetBValue(At(image, inner.X, inner.Y)), 0xA0);
      // The page frame lies on the far side of the strip.
      const TRect d = pc->DisplayRect();
      EXPECT_FALSE(d.IsEmpty());
      EXPECT_FALSE(d.Contains(outer.X, outer.Y));
    }
}

TEST_F(PainterTest, TurnedTabsLowerInactiveContentsTowardsThePage) {
  // As on top, where an inactive tab's contents move 2 pixels down and the active one's by
  // LowerActive (2): images of both sit at the same depth in their tabs on every side but the
  // bottom.
  TImageList images(8, 8);
  QImage red(8, 8, QImage::Format_ARGB32);
  red.fill(Qt::red);
  images.Add(red);
  pc->SetImages(&images);
  for (TTabPosition pos : {tpTop, tpLeft, tpRight}) {
    SCOPED_TRACE(int(pos));
    pc->SetTabPosition(pos);
    pc->resize(480, 300);
    const QImage image = Paint();
    // Depth of the image's first row or column from the tab's outer edge.
    auto depth = [&](int page) {
      const TRect r = pc->TabRectOfPage(page);
      int best = 1 << 20;
      for (int y = r.Top - 4; y < r.Bottom + 4; ++y)
        for (int x = r.Left - 4; x < r.Right + 4; ++x)
          if (x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
              At(image, x, y) == clRed)
            best = std::min(best, pos == tpTop    ? y - r.Top
                                  : pos == tpLeft ? x - r.Left
                                                  : r.Right - 1 - x);
      return best;
    };
    EXPECT_LT(depth(1), 1 << 20);
    EXPECT_EQ(depth(0), depth(1));  // inactive, active
    EXPECT_EQ(depth(2), depth(1));
  }
  pc->SetImages(nullptr);
}

TEST_F(PainterTest, RightTabsCloseThePageFrameAtTheLastRow) {
  pc->SetTabPosition(tpRight);
  pc->SetRoundEdges(false);
  pc->resize(480, 400);
  const QImage image = Paint();
  const int l = pc->TabRectOfPage(0).Left, h = pc->height();
  EXPECT_EQ(At(image, l / 2, h - 1), clGray);
  EXPECT_EQ(At(image, l / 2, h - 2), ColorToRGB(clBtnFace));  // the inner line
  EXPECT_EQ(At(image, 0, h / 2), clGray);
  EXPECT_EQ(At(image, l - 1, h - 5), clGray);
}

TEST_F(PainterTest, ActiveGradientStaysInsideItsOutline) {
  // The outline's outer edge is the tab's last pixel towards the strip; past it lies the strip.
  const TColor strip = RGB(0xED, 0xF2, 0xFA);
  for (TTabPosition pos : {tpTop, tpBottom, tpLeft, tpRight})
    for (TGradientDirection direction : {gdVertical, gdHorizontal}) {
      SCOPED_TRACE(testing::Message() << "position " << pos << " direction " << direction);
      pc->SetTabPosition(pos);
      pc->ActivePage()->SetTabGradientDirection(direction);
      pc->resize(480, 300);
      const QImage image = Paint();
      const TRect a = pc->TabRectOfPage(1);
      TPoint outline, beyond;
      switch (pos) {
        case tpTop:
          outline = {a.Left + 3, a.Top - 1};
          beyond = {a.Left + 3, a.Top - 2};
          break;
        case tpBottom:
          outline = {a.Left + 3, a.Bottom};
          beyond = {a.Left + 3, a.Bottom + 1};
          break;
        case tpLeft:
          outline = {a.Left - 1, a.Top + 3};
          beyond = {a.Left - 2, a.Top + 3};
          break;
        case tpRight:
          outline = {a.Right, a.Top + 3};
          beyond = {a.Right + 1, a.Top + 3};
          break;
      }
      EXPECT_EQ(At(image, outline.X, outline.Y), clGray);
      EXPECT_EQ(At(image, beyond.X, beyond.Y), strip);
    }
  pc->ActivePage()->SetTabGradientDirection(gdVertical);
}

TEST_F(PainterTest, ArrowRoomLineShowsOnlyWithoutTheFlatFrame) {
  // The white line under the scroll arrows' room lies on the frame's top line: the flat frame
  // covers it, the platform's 3D page frame leaves it.
  const int lb = pc->TabRectOfPage(0).Bottom, x = pc->width() - 10;
  EXPECT_EQ(At(Paint(), x, lb), clGray);
  pc->SetTabSheet3D(true);
  EXPECT_EQ(At(Paint(), x, lb), clWhite);
}

TEST_F(PainterTest, NoShowingTabPaintsFrameTwoPixelsFromEdge) {
  for (int i = 0; i < pc->PageCount(); ++i) pc->Pages(i)->SetTabVisible(false);
  const QImage image = Paint();
  EXPECT_EQ(At(image, 100, 2), clGray);  // frame top line at y = 2
  EXPECT_EQ(At(image, 100, 1), RGB(0xED, 0xF2, 0xFA));
}

TEST_F(PainterTest, HiddenFirstTabDoesNotSetTheStripExtent) {
  // Tabs at the bottom: the strip starts at the smallest top of the showing tabs, not at the
  // (empty) rectangle of a hidden first tab.
  pc->SetTabPosition(tpBottom);
  pc->Pages(0)->SetTabVisible(false);
  const QImage image = Paint();
  const TRect r = pc->TabRectOfPage(1);
  EXPECT_EQ(At(image, 100, 0), clGray);                                // the frame's top line
  EXPECT_EQ(At(image, r.Left + 5, r.Top - 1), ColorToRGB(clBtnFace));  // open under the active tab
  EXPECT_EQ(At(image, 100, 20), ColorToRGB(clBtnFace));                // page area, not strip
  EXPECT_EQ(At(image, pc->width() - 10, r.Bottom + 1), RGB(0xED, 0xF2, 0xFA));
}

TEST_F(PainterTest, RightTabsCloseButtonIsWhereItIsHit) {
  pc->SetTabPosition(tpRight);
  pc->resize(480, 300);
  pc->ActivePage()->SetShowClose(true);
  for (int lower : {0, 2, 5}) {
    SCOPED_TRACE(lower);
    pc->SetLowerActive(lower);
    const TRect box = pc->CloseButtonRect();
    const QImage image = Paint();
    EXPECT_EQ(At(image, box.Left, box.Top), clGray);
    EXPECT_EQ(At(image, box.Right - 1, box.Bottom - 1), clGray);
    Mouse(pc.get(), QEvent::MouseMove, box.Left + 1, box.Top + 1);
    const QImage hot = Paint();
    EXPECT_EQ(At(hot, box.Left, box.Top), clBlack);  // the hot look at the same place
    Mouse(pc.get(), QEvent::MouseMove, 1, 1);
  }
}

TEST_F(PainterTest, BorderedTabsUseThePlatformLook) {
  pc->SetTabBorder3D(true);
  pc->Pages(2)->SetHighlighted(true);
  const QImage image = Paint();
  const TRect a = pc->TabRectOfPage(1), c = pc->TabRectOfPage(2);
  EXPECT_EQ(At(image, a.Left - 2, a.Top + 5), clWhite);  // raised left edge of the wider tab
  EXPECT_EQ(At(image, c.Left + 3, c.Top + 1), ColorToRGB(clHighlight));
  EXPECT_EQ(At(image, 0, pc->height() - 1), ColorToRGB(cl3DDkShadow));
}

TEST_F(PainterTest, BorderedTabsAskForTheirImageAsTheyDrawThem) {
  // With the first page's tab hidden, pages 1..3 hold tabs 0..2. The platform's look draws the
  // others from the last and the active one on top, asking for each tab's image as it goes.
  pc->SetTabBorder3D(true);
  pc->Pages(0)->SetTabVisible(false);
  pc->Pages(3)->SetImageIndex(-1);  // starts from 0 all the same
  TImageList images(8, 8);
  QImage red(8, 8, QImage::Format_ARGB32);
  red.fill(Qt::red);
  images.Add(red);
  pc->SetImages(&images);
  std::vector<std::pair<int, int>> asked;  // (tab index, image index offered)
  pc->OnGetImageIndex = TTabGetImageEvent::FromCallable([&](TObject* sender, int tab, int& index) {
    EXPECT_EQ(sender, pc.get());
    asked.emplace_back(tab, index);
    index = tab == 2 ? 0 : -1;  // only the last tab shows the image
  });
  const QImage image = Paint();
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{2, 0}, {1, 0}, {0, 0}}));
  auto redPixels = [&](int page) {
    const TRect r = pc->TabRectOfPage(page);
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) n += At(image, x, y) == clRed;
    return n;
  };
  EXPECT_GT(redPixels(3), 0);
  EXPECT_EQ(redPixels(1), 0);
  EXPECT_EQ(redPixels(2), 0);
  pc->OnGetImageIndex = {};
  pc->SetImages(nullptr);
}

TEST_F(PainterTest, BorderedTabsHotTrackTheCaptionUnderThePointer) {
  pc->SetTabBorder3D(true);
  const TRect r = pc->TabRectOfPage(2);
  // Pixels of the caption in the hot-track colour (navy): blue well above red.
  auto navy = [&](const QImage& image) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        const TColor c = At(image, x, y);
        n += GetBValue(c) > GetRValue(c) + 60;
      }
    return n;
  };
  Mouse(pc.get(), QEvent::MouseMove, r.Left + 5, r.Top + 5);
  EXPECT_EQ(navy(Paint()), 0);  // HotTrack off
  pc->SetHotTrack(true);
  Mouse(pc.get(), QEvent::MouseMove, r.Left + 5, r.Top + 5);
  EXPECT_EQ(pc->HotTrackTab(), 2);
  EXPECT_GT(navy(Paint()), 0);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(pc.get(), &leave);
  EXPECT_EQ(pc->HotTrackTab(), -1);
  EXPECT_EQ(navy(Paint()), 0);
}

TEST_F(PainterTest, SkinsDrawThreeSlicesWithTheirTransparentColour) {
  // A 10 x 24 skin: magenta (its bottom-left pixel) is transparent, the rest green; the active
  // skin is blue.
  auto skin = [](QColor body) {
    QImage image(10, 24, QImage::Format_RGB32);
    image.fill(body);
    for (int y = 0; y < 24; ++y) image.setPixelColor(0, y, QColor(255, 0, 255));
    image.setPixelColor(0, 23, QColor(255, 0, 255));
    return image;
  };
  pc->SetTabBackGround(skin(QColor(0, 160, 0)));
  pc->SetTabBackGroundActive(skin(QColor(0, 0, 200)));
  const QImage image = Paint();
  const TRect inactive = pc->TabRectOfPage(0), active = pc->TabRectOfPage(1);
  EXPECT_EQ(At(image, (inactive.Left + inactive.Right) / 2, inactive.Top), RGB(0, 160, 0));
  EXPECT_EQ(At(image, active.Left + 3, active.Top + 1), RGB(0, 0, 200));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_NE(At(image, x, y), RGB(255, 0, 255)) << x << "," << y;
}

TEST_F(PainterTest, SheetPaintsItsOwnGradient) {
  TStyledTabSheet* page = pc->ActivePage();
  page->SetColor(clWhite);
  page->SetColorTo(clBlack);
  const QImage image = page->grab().toImage();
  EXPECT_EQ(At(image, 5, 0), clWhite);
  EXPECT_EQ(At(image, 5, image.height() - 1), Band(clWhite, clBlack, 64, 63));
}

}  // namespace
}  // namespace kv::widgets
