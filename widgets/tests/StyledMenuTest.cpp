// The menu painter and its border painter: colours, styling and unstyling of the menu model,
// measuring, item drawing probed by pixels (left to right and right to left), and the flat
// frame of the output memo driven by real events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/Cp1256.h"
#include "widgets/ImageList.h"
#include "widgets/StyledMenu.h"

namespace kv::widgets {
namespace {

TColor At(const QImage& image, int x, int y) { return FromQColor(image.pixelColor(x, y)); }

// The code window's settings of its menu painter.
void CodeWindowSettings(TStyledMenu& m) {
  TFont f;
  f.Name = "Tahoma";
  f.Height = -11;
  f.Color = clMenuText;
  m.SetFont(f);
  m.SetColor(16446189);
  m.SetIconBackColor(15587527);
  m.SetMenuBarColor(15587527);
  m.SetSelectColor(15587527);
  m.SetSelectBorderColor(clHighlight);
  m.SetSelectFontColor(clMenuText);
  m.SetDisabledColor(clGray);
  m.SetSeparatorColor(15587527);
  m.SetCheckedColor(clHighlight);
  m.SetUseSystemColors(false);
  m.SetGradient(true);
  m.SetXPControls(XPBit(xcMainMenu) | XPBit(xcPopupMenu) | XPBit(xcMemo));
}

std::unique_ptr<TMenuItem> Item(const char* caption, TShortCut shortCut = scNone) {
  auto item = std::make_unique<TMenuItem>();
  item->SetCaption(Utf8ToCp1256(caption));
  item->SetShortCut(shortCut);
  return item;
}

TEST(StyledMenuColorsTest, LightenAndDarkenAtTheirEdges) {
  struct Case {
    const char* name;
    TColor got, expected;
  };
  const Case cases[] = {
      {"black lightened 30", Lighten(clBlack, 30), RGB(76, 76, 76)},
      {"over 100 is white", Lighten(RGB(10, 20, 30), 150), clWhite},
      {"0 keeps", Lighten(RGB(10, 20, 30), 0), RGB(10, 20, 30)},
      {"system colour resolved", Lighten(clHighlight, 0), ColorToRGB(clHighlight)},
      {"darken clamps", Darken(RGB(10, 100, 255), 60), RGB(0, 40, 195)},
      {"darken negative clamps", Darken(RGB(250, 0, 0), -10), RGB(255, 10, 10)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(StyledMenuColorsTest, EffectiveColoursByFlagsAndDevice) {
  QWidget window;
  TStyledMenu m(&window);
  EXPECT_EQ(m.DimLevel(), 30);
  EXPECT_EQ(m.IconWidth(), 24);
  EXPECT_TRUE(m.UseSystemColors());
  EXPECT_EQ(m.XPControls(), kAllXPControls);
  EXPECT_EQ(m.Font().Color, clMenuText);
  CodeWindowSettings(m);
  m.SetScreenDepth(24);
  struct Case {
    const char* name;
    std::function<void()> set;
    TStyledMenuColors expected;
  };
  TStyledMenuColors code;
  code.background = 16446189;
  code.iconBackground = 15587527;
  code.selectFill = code.checkedFill = code.checkedSelectedFill = 15587527;
  code.shadow1 = Darken(clBtnFace, 90);
  code.shadow2 = Darken(clBtnFace, 76);
  code.selectBorder = clHighlight;
  code.selectedText = clMenuText;
  code.menuBar = 15587527;
  code.disabled = clGray;
  code.checkOutline = clHighlight;
  code.separator = 15587527;
  TStyledMenuColors dim = code;
  dim.selectFill = Lighten(15587527, 68);
  dim.checkedFill = Lighten(15587527, 80);
  dim.checkedSelectedFill = Lighten(15587527, 50);
  TStyledMenuColors system = code;
  system.background = Lighten(clBtnFace, 86);
  system.iconBackground = Lighten(clBtnFace, 16);
  system.selectFill = Lighten(clHighlight, 68);
  system.menuBar = clBtnFace;
  system.disabled = Lighten(clBtnShadow, 10);
  system.separator = Lighten(clBtnShadow, 25);
  system.checkedFill = Lighten(clHighlight, 80);
  system.checkedSelectedFill = Lighten(clHighlight, 50);
  TStyledMenuColors low = code;
  low.highColor = false;
  low.checkedFill = clWhite;
  low.checkedSelectedFill = clSilver;
  low.shadow1 = low.shadow2 = clBtnShadow;
  TStyledMenuColors lowSystem = low;
  lowSystem.background = clWhite;
  lowSystem.iconBackground = clBtnFace;
  lowSystem.selectFill = clWhite;
  lowSystem.menuBar = clBtnFace;
  lowSystem.disabled = clBtnShadow;
  lowSystem.separator = clBtnShadow;
  lowSystem.checkedSelectedFill = clWhite;
  const Case cases[] = {
      {"code window", [] {}, code},
      {"dim colours", [&] { m.SetUseDimColor(true); }, dim},
      {"system colours", [&] { m.SetUseDimColor(false), m.SetUseSystemColors(true); }, system},
      {"low colour, system", [&] { m.SetScreenDepth(8); }, lowSystem},
      {"low colour", [&] { m.SetUseSystemColors(false); }, low},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    const TStyledMenuColors k = m.Colors();
    const TStyledMenuColors& e = c.expected;
    EXPECT_EQ(k.highColor, e.highColor);
    EXPECT_EQ(k.background, e.background);
    EXPECT_EQ(k.iconBackground, e.iconBackground);
    EXPECT_EQ(k.selectFill, e.selectFill);
    EXPECT_EQ(k.checkedFill, e.checkedFill);
    EXPECT_EQ(k.checkedSelectedFill, e.checkedSelectedFill);
    EXPECT_EQ(k.shadow1, e.shadow1);
    EXPECT_EQ(k.selectBorder, e.selectBorder);
    EXPECT_EQ(k.selectedText, e.selectedText);
    EXPECT_EQ(k.menuBar, e.menuBar);
    EXPECT_EQ(k.disabled, e.disabled);
    EXPECT_EQ(k.separator, e.separator);
  }
}

// The settings both of the program's windows give their menu painter.
TEST(StyledMenuColorsTest, TheProgramsSettingsAreTheCodeWindows) {
  QWidget window;
  auto* memo = new QPlainTextEdit(&window);
  auto* box = new QCheckBox(&window);
  TStyledMenu m(&window);
  ApplyProgramMenuSettings(m);
  EXPECT_EQ(m.DimLevel(), 30);
  EXPECT_EQ(m.GrayLevel(), 10);
  EXPECT_EQ(m.Font().Name, "Tahoma");
  EXPECT_EQ(m.Font().Height, -11);
  EXPECT_EQ(m.Font().Color, clMenuText);
  EXPECT_EQ(m.Color(), TColor(16446189));
  EXPECT_FALSE(m.DrawMenuBar());
  EXPECT_EQ(m.IconBackColor(), TColor(15587527));
  EXPECT_EQ(m.MenuBarColor(), TColor(15587527));
  EXPECT_EQ(m.SelectColor(), TColor(15587527));
  EXPECT_EQ(m.SelectBorderColor(), clHighlight);
  EXPECT_EQ(m.SelectFontColor(), clMenuText);
  EXPECT_EQ(m.DisabledColor(), clGray);
  EXPECT_EQ(m.SeparatorColor(), TColor(15587527));
  EXPECT_EQ(m.CheckedColor(), clHighlight);
  EXPECT_EQ(m.IconWidth(), 24);
  EXPECT_TRUE(m.DrawSelect());
  EXPECT_FALSE(m.UseSystemColors());
  EXPECT_FALSE(m.UseDimColor());
  EXPECT_FALSE(m.OverrideOwnerDraw());
  EXPECT_TRUE(m.Gradient());
  EXPECT_FALSE(m.FlatMenu());
  EXPECT_FALSE(m.AutoDetect());
  EXPECT_EQ(m.XPContainers(), kAllXPContainers);
  EXPECT_EQ(m.XPControls(), XPBit(xcMainMenu) | XPBit(xcPopupMenu) | XPBit(xcMemo));
  EXPECT_TRUE(m.Active());
  // Active, it has styled the window: the memo gets its frame, the check box keeps its look.
  EXPECT_NE(m.SubClassOf(memo), nullptr);
  EXPECT_EQ(m.SubClassOf(box), nullptr);
}

class StyledMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    main = new TMainMenu(window.get());
    popup = new TPopupMenu(window.get());
    TMenuItem* file = main->Items()->Add(Item("&File"));
    file->Add(Item("&Save", ShortCut('S', ssCtrl)));
    file->Add(Item("-"));
    file->Add(Item("E&xit"));
    popup->Items()->Add(Item("Copy", ShortCut('C', ssCtrl)));
    styled = new TStyledMenu(window.get());
    CodeWindowSettings(*styled);
    styled->SetScreenDepth(24);
  }
  TMenuItem* File() { return main->Items()->Items(0); }
  std::unique_ptr<QWidget> window;
  TMainMenu* main = nullptr;
  TPopupMenu* popup = nullptr;
  TStyledMenu* styled = nullptr;
};

TEST_F(StyledMenuTest, StylingSetsAndRemovesOnlyItsOwnHandlers) {
  TMenuItem* own = File()->Items(2);
  const TMenuDrawItemEvent ownDraw =
      TMenuDrawItemEvent::FromCallable([](TObject*, TCanvas&, const TRect&, bool) {});
  own->OnDrawItem = ownDraw;
  File()->Items(0)->SetTag(kNoStyleTag);
  styled->SetActive(true);
  EXPECT_TRUE(main->OwnerDraw());
  EXPECT_TRUE(popup->OwnerDraw());
  EXPECT_TRUE(File()->OnDrawItem == styled->DrawHandler());
  EXPECT_TRUE(File()->Items(1)->OnMeasureItem == styled->MeasureHandler());
  EXPECT_FALSE(File()->Items(0)->OnDrawItem);  // Tag 999
  EXPECT_TRUE(own->OnDrawItem == ownDraw);     // its own handler stays
  EXPECT_TRUE(own->OnMeasureItem == styled->MeasureHandler());
  EXPECT_TRUE(popup->Items()->Items(0)->OnDrawItem == styled->DrawHandler());

  styled->SetActive(false);
  EXPECT_FALSE(main->OwnerDraw());
  EXPECT_FALSE(File()->OnDrawItem);
  EXPECT_FALSE(own->OnMeasureItem);
  EXPECT_TRUE(own->OnDrawItem == ownDraw);  // not this painter's: left in place

  styled->SetOverrideOwnerDraw(true);
  styled->SetActive(true);
  EXPECT_TRUE(own->OnDrawItem == styled->DrawHandler());

  // A popup with Tag 999 and one outside the XP set are left alone.
  styled->SetActive(false);
  popup->SetTag(kNoStyleTag);
  styled->SetXPControls(XPBit(xcPopupMenu));
  styled->SetActive(true);
  EXPECT_FALSE(main->OwnerDraw());
  EXPECT_FALSE(popup->OwnerDraw());
}

TEST_F(StyledMenuTest, ALaterItemIsStyledWhenItsParentIsDrawn) {
  styled->SetActive(true);
  TMenuItem* late = File()->Add(Item("Later"));
  EXPECT_FALSE(late->OnDrawItem);
  QImage image(120, 20, QImage::Format_RGB32);
  TCanvas canvas(image);
  File()->OnDrawItem(File(), canvas, Rect(0, 0, 120, 20), false);
  EXPECT_TRUE(late->OnDrawItem == styled->DrawHandler());
  EXPECT_TRUE(late->OnMeasureItem == styled->MeasureHandler());
}

TEST_F(StyledMenuTest, MeasuringFollowsTheCaptionShortcutAndImage) {
  styled->SetActive(true);
  QImage scratch(1, 1, QImage::Format_RGB32);
  TCanvas canvas(scratch);
  canvas.Font = styled->Font();
  auto measure = [&](TMenuItem* item) {
    int w = 0, h = 0;
    styled->MeasureItem(item, canvas, w, h);
    return std::pair(w, h);
  };
  const int th = canvas.TextHeight("W");
  const int iconWidth = styled->IconWidth();
  // "-": 4 high whatever the font; the width is the icon column's and 5.
  EXPECT_EQ(measure(File()->Items(1)), std::pair(5 + iconWidth, 4));
  // "&" is not counted; the shortcut adds its text and a gap of "WWW".
  TMenuItem* save = File()->Items(0);
  EXPECT_EQ(measure(save).first,
            canvas.TextWidth("&SaveCtrl+SWWW") + 5 - canvas.TextWidth("&") + iconWidth);
  EXPECT_EQ(measure(save).second, th + int(std::nearbyint(0.75 * th)));
  // Items of the main menu bar: the image's own width and 8 more.
  EXPECT_EQ(measure(File()).first, canvas.TextWidth("&File") + 5 - canvas.TextWidth("&") + 8);
  // A wide image widens the item; a tall one raises it.
  TImageList images(40, 30);
  QImage red(40, 30, QImage::Format_ARGB32);
  red.fill(Qt::red);
  images.Add(red);
  main->SetImages(&images);
  File()->Items(2)->SetImageIndex(0);
  EXPECT_EQ(measure(File()->Items(2)),
            std::pair(canvas.TextWidth("E&xit") + 5 - canvas.TextWidth("&") + 40,
                      std::max(th + int(std::nearbyint(0.75 * th)), 36)));
  // An index outside the list: no image.
  File()->Items(2)->SetImageIndex(5);
  EXPECT_EQ(measure(File()->Items(2)).first,
            canvas.TextWidth("E&xit") + 5 - canvas.TextWidth("&") + iconWidth);
  main->SetImages(nullptr);
  // The offered size is only ever enlarged.
  int w = 1000, h = 100;
  styled->MeasureItem(save, canvas, w, h);
  EXPECT_EQ(std::pair(w, h), std::pair(1000, 100));
  // Odd captions measure without error.
  for (const std::string& caption :
       {std::string("&"), std::string(), std::string(5000, 'x'), std::string("a&")}) {
    save->SetCaption(caption);
    EXPECT_GT(measure(save).first, 0);
  }
}

TEST_F(StyledMenuTest, ARealMenuTakesTheMeasuredHeight) {
  TFont big = styled->Font();
  big.Height = -30;
  styled->SetFont(big);
  styled->SetActive(true);
  QMenu* menu = File()->SubMenu();
  ASSERT_NE(menu, nullptr);
  menu->adjustSize();
  QImage scratch(1, 1, QImage::Format_RGB32);
  TCanvas canvas(scratch);
  canvas.Font = big;
  const int th = canvas.TextHeight("&Save");
  EXPECT_EQ(menu->actionGeometry(File()->Items(0)->Action()).height(),
            th + int(std::nearbyint(0.75 * th)));
  EXPECT_GE(menu->actionGeometry(File()->Items(1)->Action()).height(), 4);
  // Hundreds of items measure and draw.
  for (int i = 0; i < 300; ++i) File()->Add(Item(i % 7 == 0 ? "-" : "Item &x"));
  menu->adjustSize();
  const QImage image = menu->grab().toImage();
  EXPECT_FALSE(image.isNull());
}

// Draws item into an image of the given size.
QImage DrawOne(TStyledMenu& styled, TMenuItem* item, bool selected, int w = 200, int h = 24) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  TCanvas canvas(image);
  styled.DrawItem(item, canvas, Rect(0, 0, w, h), selected);
  return image;
}

// Columns that hold caption ink (dark pixels).
QRect DarkBox(const QImage& image, const QRect& area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const TColor c = At(image, x, y);
      if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) box |= QRect(x, y, 1, 1);
    }
  return box;
}

TEST_F(StyledMenuTest, DrawingLeftToRightAndRightToLeft) {
  styled->SetActive(true);
  TMenuItem* save = File()->Items(0);
  const TColor icon = 15587527;
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    main->SetRightToLeft(rtl);
    const QImage image = DrawOne(*styled, save, false);
    const int edge = rtl ? 199 : 0, far = rtl ? 0 : 199;
    // The gradient starts at the icon background on the icon column's side and pales away.
    EXPECT_EQ(At(image, rtl ? edge - 2 : edge + 2, 20), Lighten(icon, 3 * 4)) << "column 4";
    EXPECT_EQ(At(image, far, 20), Lighten(icon, 96));
    // The caption sits beside the icon column, the shortcut at the far side.
    const QRect caption = DarkBox(image, QRect(0, 0, 200, 24));
    ASSERT_FALSE(caption.isEmpty());
    if (!rtl) {
      EXPECT_GE(caption.left(), styled->IconWidth() + 3);
      EXPECT_LE(caption.right(), 199 - 10);
    } else {
      EXPECT_LE(caption.right(), 199 - styled->IconWidth() - 8 - 3);
      EXPECT_GE(caption.left(), 10);
    }
    // Selected: the box in the selection fill outlined in the selection border.
    const QImage selected = DrawOne(*styled, save, true);
    EXPECT_EQ(At(selected, 0, 1), ColorToRGB(clHighlight));
    EXPECT_EQ(At(selected, 100, 1), ColorToRGB(clHighlight));
    EXPECT_EQ(At(selected, 100, 22), ColorToRGB(clHighlight));
    EXPECT_EQ(At(selected, 100, 0), Lighten(icon, 96));
    // The separator: half height, 7 pixels in from the text area's side.
    const QImage line = DrawOne(*styled, File()->Items(1), false, 200, 4);
    const int textSide = rtl ? 199 - styled->IconWidth() - 8 - 7 : styled->IconWidth() + 7;
    EXPECT_EQ(At(line, textSide, 2), TColor(15587527));
    EXPECT_NE(At(line, rtl ? textSide + 1 : textSide - 1, 2), TColor(15587527));
  }
}

// The dark pixels of each column of the strip at the item's far side, from the far edge
// inwards.
std::vector<int> FarSideInk(const QImage& image, const QRect& item, bool rtl) {
  std::vector<int> columns;
  for (int i = 0; i < 14; ++i) {
    const int x = rtl ? item.left() + i : item.right() - i;
    int ink = 0;
    for (int y = item.top(); y <= item.bottom(); ++y) {
      const TColor c = At(image, x, y);
      if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) ++ink;
    }
    columns.push_back(ink);
  }
  return columns;
}

// An item that opens a submenu shows the arrow beside its own drawing, at the far side and
// pointing the way the submenu opens; an item without one shows nothing there.
TEST_F(StyledMenuTest, ASubmenuItemShowsItsArrowPointingWhereItOpens) {
  popup->Items()->Add(Item("Paste"));
  TMenuItem* go = popup->Items()->Add(Item("Go to"));
  for (const char* n : {"0", "1"}) go->Add(Item(n));
  styled->SetActive(true);
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    popup->SetRightToLeft(rtl);
    QMenu* menu = popup->Menu();
    menu->adjustSize();
    const QImage image = menu->grab().toImage();
    const std::vector<int> plain =
        FarSideInk(image, menu->actionGeometry(popup->Items()->Items(1)->Action()), rtl);
    EXPECT_EQ(*std::max_element(plain.begin(), plain.end()), 0);
    // From the far edge inwards: nothing, then a tip that widens to its base.
    const std::vector<int> arrow = FarSideInk(image, menu->actionGeometry(go->Action()), rtl);
    std::vector<int> drawn;
    for (int ink : arrow)
      if (ink > 0) drawn.push_back(ink);
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(arrow.front(), 0);
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end(), std::less_equal<int>()));
    EXPECT_GT(drawn.back(), drawn.front());
  }
}

TEST_F(StyledMenuTest, CheckedItemsShowABoxAndTick) {
  styled->SetActive(true);
  TMenuItem* exit = File()->Items(2);
  exit->SetChecked(true);
  const QImage image = DrawOne(*styled, exit, false);
  // The 10 x 10 box centred in the icon column, in the check outline colour, with a black tick.
  const int cx = styled->IconWidth() / 2, cy = 12;
  EXPECT_EQ(At(image, cx - 5, cy - 5), ColorToRGB(clHighlight));
  EXPECT_EQ(At(image, cx + 4, cy + 4), ColorToRGB(clHighlight));
  EXPECT_EQ(At(image, cx - 5 + 4, cy - 5 + 6), clBlack);
  exit->SetEnabled(false);
  const QImage disabled = DrawOne(*styled, exit, false);
  EXPECT_EQ(At(disabled, cx - 5 + 4, cy - 5 + 6), clGray);
  // A radio item: a filled circle in the checked fill.
  exit->SetEnabled(true);
  exit->SetRadioItem(true);
  EXPECT_EQ(At(DrawOne(*styled, exit, false), cx, cy), TColor(15587527));
}

TEST_F(StyledMenuTest, ImagesAreDimmedShadowedAndGreyed) {
  styled->SetActive(true);
  TImageList images(16, 16);
  QImage blue(16, 16, QImage::Format_ARGB32);
  blue.fill(QColor(0, 0, 200));
  images.Add(blue);
  main->SetImages(&images);
  TMenuItem* exit = File()->Items(2);
  exit->SetImageIndex(0);
  const int x = (styled->IconWidth() - 16) / 2 - 1, y = 3;
  // Unselected: lightened by DimLevel.
  EXPECT_EQ(At(DrawOne(*styled, exit, false), x + 8, y + 8), Lighten(RGB(0, 0, 200), 30));
  // Selected: moved up and left with a shadow 2 right and 2 down in Darken(selection fill, 50).
  const QImage selected = DrawOne(*styled, exit, true);
  EXPECT_EQ(At(selected, x - 1, y - 1), RGB(0, 0, 200));
  EXPECT_EQ(At(selected, x + 15, y + 15), Darken(15587527, 50));
  // Disabled: grey (the average and GrayLevel), lightened by 40.
  exit->SetEnabled(false);
  const int g = (0 + 0 + 200) / 3 + 10;
  EXPECT_EQ(At(DrawOne(*styled, exit, false), x + 8, y + 8), Lighten(RGB(g, g, g), 40));
  main->SetImages(nullptr);
}

TEST_F(StyledMenuTest, ArabicCaptionMatchesQtsShapedText) {
  styled->SetActive(true);
  main->SetRightToLeft(true);
  TMenuItem* item = File()->Items(2);
  const char* caption = "\xd8\xad\xd9\x81\xd8\xb8 \xd8\xa7\xd9\x84\xd9\x85\xd9\x84\xd9\x81";
  item->SetCaption(Utf8ToCp1256(caption));
  const QImage image = DrawOne(*styled, item, false, 240, 24);
  const QRect ours = DarkBox(image, QRect(0, 0, 240, 24));
  QImage reference(400, 60, QImage::Format_RGB32);
  reference.fill(Qt::white);
  {
    QPainter p(&reference);
    p.setFont(ToQFont(styled->Font()));
    p.setPen(Qt::black);
    p.setLayoutDirection(Qt::RightToLeft);
    p.drawText(QPoint(100, 30), QString::fromUtf8(caption));
  }
  const QRect theirs = DarkBox(reference, reference.rect());
  EXPECT_EQ(ours.width(), theirs.width());
  EXPECT_EQ(ours.height(), theirs.height());
  // Right-aligned 3 pixels in from the text area.
  EXPECT_LE(ours.right(), 239 - styled->IconWidth() - 8 - 3);
  EXPECT_GE(ours.right(), 239 - styled->IconWidth() - 8 - 3 - 2);
}

// The popup's flat frame: an outline in the selection border colour around the items'
// background, which runs on through the frame, and a two-pixel shadow at the right and bottom.
TEST_F(StyledMenuTest, FlatMenuFramesThePopupWithAnOutlineAndAShadow) {
  styled->SetActive(true);
  QMenu* menu = popup->Menu();
  menu->adjustSize();
  const QSize plain = menu->size();
  const TColor border = ColorToRGB(clHighlight);
  EXPECT_NE(At(menu->grab().toImage(), 0, plain.height() / 2), border);
  // Switched on while active: the next showing has the frame.
  styled->SetFlatMenu(true);
  menu->adjustSize();
  const int fw = menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu);
  EXPECT_GE(fw, 3);
  const TStyledMenuColors k = styled->Colors();
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    popup->SetRightToLeft(rtl);
    menu->adjustSize();
    const QImage image = menu->grab().toImage();
    const int w = image.width(), h = image.height();
    const QRect item = menu->actionGeometry(popup->Items()->Items(0)->Action());
    EXPECT_EQ(item.left(), fw);
    EXPECT_EQ(item.top(), fw);
    // The outline, inside the shadow.
    EXPECT_EQ(At(image, 0, h / 2), border);
    EXPECT_EQ(At(image, w - 3, h / 2), border);
    EXPECT_EQ(At(image, w / 2, 0), border);
    EXPECT_EQ(At(image, w / 2, h - 3), border);
    // The shadow, darker next to the window, and the corners it leaves.
    EXPECT_EQ(At(image, w - 2, h / 2), k.shadow1);
    EXPECT_EQ(At(image, w - 1, h / 2), k.shadow2);
    EXPECT_EQ(At(image, w / 2, h - 2), k.shadow1);
    EXPECT_EQ(At(image, w / 2, h - 1), k.shadow2);
    EXPECT_EQ(At(image, w - 1, 0), k.background);
    EXPECT_EQ(At(image, 0, h - 1), k.background);
    // Inside the outline the items' columns run on: above the first item each column has the
    // item's colour, and beside the items the icon column's edge colour.
    for (int x : {item.left() + 1, item.left() + 10, item.center().x(), item.right() - 1}) {
      SCOPED_TRACE(x);
      EXPECT_EQ(At(image, x, 1), At(image, x, item.top()));
      EXPECT_EQ(At(image, x, h - 4), At(image, x, item.top()));
    }
    // Beside the items: the icon column's edge on its side (the shadow's side has no room).
    EXPECT_EQ(At(image, 1, h / 2), rtl ? At(image, item.left(), item.top()) : k.iconBackground);
  }
  // Off again: the style's frame and size come back.
  styled->SetFlatMenu(false);
  popup->SetRightToLeft(false);
  menu->adjustSize();
  EXPECT_EQ(menu->size(), plain);
  EXPECT_NE(At(menu->grab().toImage(), 0, plain.height() / 2), border);
}

class BorderPainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(300, 200);
    panel = new QFrame(window.get());
    panel->setGeometry(10, 10, 280, 180);
    memo = new QPlainTextEdit(panel);
    memo->setGeometry(10, 10, 200, 120);
    memo->setFrameShape(QFrame::StyledPanel);
    memo->setFrameShadow(QFrame::Sunken);
    styled = new TStyledMenu(window.get());
    CodeWindowSettings(*styled);
    window->show();
  }
  TColor Frame() { return At(memo->grab().toImage(), 0, 60); }
  TColor PanelColor() { return FromQColor(panel->palette().color(panel->backgroundRole())); }
  std::unique_ptr<QWidget> window;
  QFrame* panel = nullptr;
  QPlainTextEdit* memo = nullptr;
  TStyledMenu* styled = nullptr;
};

TEST_F(BorderPainterTest, OutputMemoFrameLightsUpOnHoverAndFocus) {
  styled->SetActive(true);
  TControlSubClass* sub = styled->SubClassOf(memo);
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->Flattened());
  EXPECT_EQ(memo->frameShadow(), QFrame::Plain);
  const TColor rest = Darken(PanelColor(), 60), lit = Lighten(clHighlight, 60);
  EXPECT_EQ(Frame(), rest);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(memo, &enter);
  EXPECT_EQ(Frame(), lit);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(memo, &leave);
  EXPECT_EQ(Frame(), rest);
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(memo, &in);
  EXPECT_EQ(Frame(), lit);
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(memo, &out);
  EXPECT_EQ(Frame(), rest);
}

TEST_F(BorderPainterTest, SpaceHeldRedrawsOnceUntilReleased) {
  memo->setReadOnly(true);  // as the output memo: Space types nothing
  styled->SetActive(true);
  TControlSubClass* sub = styled->SubClassOf(memo);
  ASSERT_NE(sub, nullptr);
  const int before = sub->FramesDrawn();
  for (int i = 0; i < 5; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", i > 0);
    QApplication::sendEvent(memo, &press);
  }
  EXPECT_TRUE(sub->SpaceDown());
  EXPECT_EQ(sub->FramesDrawn(), before + 1);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(memo, &release);
  EXPECT_FALSE(sub->SpaceDown());
  EXPECT_EQ(sub->FramesDrawn(), before + 2);
}

TEST_F(BorderPainterTest, AttachesOnceAndNeverToTag999) {
  styled->SetActive(true);
  styled->Loaded();  // styles everything again
  styled->Loaded();
  EXPECT_NE(styled->SubClassOf(memo), nullptr);
  int painters = 0;
  for (QObject* o : styled->children()) painters += dynamic_cast<TControlSubClass*>(o) != nullptr;
  EXPECT_EQ(painters, 1);
  styled->SetActive(false);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* other = new QPlainTextEdit(panel);
  SetControlTag(other, kNoStyleTag);
  auto* onTagged = new QFrame(window.get());
  SetControlTag(onTagged, kNoStyleTag);
  auto* inside = new QPlainTextEdit(onTagged);
  styled->SetActive(true);
  EXPECT_EQ(styled->SubClassOf(other), nullptr);
  EXPECT_EQ(styled->SubClassOf(inside), nullptr);
  EXPECT_NE(styled->SubClassOf(memo), nullptr);
}

TEST_F(BorderPainterTest, DeactivationRestoresTheLookAtTheNextEvent) {
  styled->SetActive(true);
  QPointer<TControlSubClass> sub = styled->SubClassOf(memo);
  ASSERT_TRUE(sub);
  styled->SetActive(false);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(memo, &leave);  // the next event
  EXPECT_EQ(memo->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(memo->frameShape(), QFrame::StyledPanel);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sub.isNull());
}

TEST_F(BorderPainterTest, DestroyingTheMemoFreesThePainter) {
  styled->SetActive(true);
  QPointer<TControlSubClass> sub = styled->SubClassOf(memo);
  ASSERT_TRUE(sub);
  delete memo;
  EXPECT_TRUE(sub.isNull());
  EXPECT_EQ(styled->SubClassOf(nullptr), nullptr);
  // Destroying the menu painter leaves no filter behind.
  auto* again = new QPlainTextEdit(panel);
  styled->SetActive(false);
  styled->SetActive(true);
  ASSERT_NE(styled->SubClassOf(again), nullptr);
  delete styled;
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(again, &leave);  // no painter to reach
  EXPECT_EQ(again->findChild<QWidget*>("kvFrameOverlay"), nullptr);
}

void Hover(QWidget* w, bool in) {
  if (in) {
    QEnterEvent e(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(w, &e);
  } else {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  }
}

void Press(QWidget* w, bool down) {
  QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, QPointF(3, 3),
                QPointF(3, 3), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Buttons and bit buttons: a flat face whose colours follow the state, the rounded outline
// leaving the parent's colour in the corners, and the caption (and picture) drawn again.
TEST_F(BorderPainterTest, ButtonsAndBitButtonsGetAFlatFaceByState) {
  auto* button = new QPushButton(QStringLiteral("&Run"), panel);
  button->setGeometry(10, 140, 90, 26);
  auto* bit = new QPushButton(QStringLiteral("Go"), panel);
  bit->setGeometry(110, 140, 90, 26);
  QPixmap green(16, 16);
  green.fill(QColor(0, 160, 0));
  bit->setIcon(QIcon(green));
  bit->setIconSize(QSize(16, 16));
  styled->SetXPControls(kAllXPControls);
  styled->SetActive(true);
  EXPECT_EQ(TControlSubClass::KindsOf(button), XPBit(xcButton));
  EXPECT_EQ(TControlSubClass::KindsOf(bit), XPBit(xcBitBtn));
  const TStyledMenuColors k = styled->Colors();
  for (QPushButton* b : {button, bit}) {
    SCOPED_TRACE(b->text().toStdString());
    ASSERT_NE(styled->SubClassOf(b), nullptr);
    auto face = [&] { return At(b->grab().toImage(), 4, 4); };
    EXPECT_EQ(At(b->grab().toImage(), 0, 0), PanelColor());
    EXPECT_EQ(At(b->grab().toImage(), 0, 13), ColorToRGB(Lighten(k.selectBorder, 60)));
    EXPECT_EQ(face(), Lighten(k.selectFill, 80));
    Hover(b, true);
    EXPECT_EQ(face(), Lighten(k.selectFill, 50));
    EXPECT_EQ(At(b->grab().toImage(), 0, 13), ColorToRGB(k.selectBorder));
    Press(b, true);
    EXPECT_EQ(face(), Lighten(k.selectFill, 20));
    Press(b, false);
    Hover(b, false);
    EXPECT_EQ(face(), Lighten(k.selectFill, 80));
    // The caption is drawn again: dark ink in the middle of the face.
    const QImage image = b->grab().toImage();
    EXPECT_FALSE(DarkBox(image, QRect(8, 4, b->width() - 16, b->height() - 8)).isEmpty());
  }
  // The bit button's picture sits left of its caption, the two centred together.
  const QImage image = bit->grab().toImage();
  QRect picture;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (At(image, x, y) == RGB(0, 160, 0)) picture |= QRect(x, y, 1, 1);
  ASSERT_EQ(picture.size(), QSize(16, 16));
  const QRect caption =
      DarkBox(image, QRect(picture.right() + 1, 0, image.width(), image.height()) & image.rect());
  ASSERT_FALSE(caption.isEmpty());
  EXPECT_NEAR(picture.left(), bit->width() - 1 - caption.right(), 3);
  // Deactivated, the buttons draw themselves again.
  styled->SetActive(false);
  Hover(button, true);
  EXPECT_NE(At(button->grab().toImage(), 4, 4), Lighten(k.selectFill, 50));
}

// A masked edit loses its own frame for the flat one; a plain edit is never styled.
TEST_F(BorderPainterTest, AMaskedEditGetsTheFlatFrameAndAPlainEditDoesNot) {
  auto* masked = new QLineEdit(panel);
  masked->setInputMask(QStringLiteral("99:99"));
  masked->setGeometry(10, 140, 90, 24);
  auto* plainEdit = new QLineEdit(panel);
  plainEdit->setGeometry(110, 140, 90, 24);
  styled->SetXPControls(kAllXPControls);
  styled->SetActive(true);
  EXPECT_EQ(styled->SubClassOf(plainEdit), nullptr);
  TControlSubClass* sub = styled->SubClassOf(masked);
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->Flattened());
  EXPECT_FALSE(masked->hasFrame());
  auto frame = [&] { return At(masked->grab().toImage(), 0, 12); };
  EXPECT_EQ(frame(), Darken(PanelColor(), 60));
  Hover(masked, true);
  EXPECT_EQ(frame(), Lighten(clHighlight, 60));
  Hover(masked, false);
  EXPECT_EQ(frame(), Darken(PanelColor(), 60));
  styled->SetActive(false);
  Hover(masked, true);  // the next event
  EXPECT_TRUE(masked->hasFrame());
}

// A rich edit's single border goes; its frame lies one pixel outside it, on the panel, and
// follows it when it moves.
TEST_F(BorderPainterTest, ARichEditIsFramedOnItsParentOnePixelOutside) {
  auto* rich = new QTextEdit(panel);
  rich->setGeometry(20, 135, 150, 30);
  rich->show();
  styled->SetActive(true);  // memos (rich edits with them), as the program styles
  TControlSubClass* sub = styled->SubClassOf(rich);
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->Flattened());
  EXPECT_EQ(rich->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(rich->viewport()->geometry(), rich->rect().adjusted(2, 2, -2, -2));
  auto ring = [&](const QPoint& at) {
    const QImage image = panel->grab().toImage();
    return At(image, at.x(), at.y());
  };
  const QPoint left(rich->x() - 1, rich->y() + 15);
  const TColor rest = Darken(PanelColor(), 60), lit = Lighten(clHighlight, 60);
  EXPECT_EQ(ring(left), rest);
  EXPECT_EQ(ring(QPoint(rich->x() + 75, rich->y() + rich->height())), rest);
  EXPECT_EQ(ring(QPoint(rich->x() - 2, rich->y() + 15)), PanelColor());
  Hover(rich, true);
  EXPECT_EQ(ring(left), lit);
  Hover(rich, false);
  rich->move(40, 135);
  EXPECT_EQ(ring(QPoint(39, 150)), rest);
  EXPECT_EQ(ring(left), PanelColor());
  styled->SetActive(false);
  Hover(rich, true);
  EXPECT_EQ(rich->frameShape(), QFrame::StyledPanel);
  EXPECT_EQ(ring(QPoint(39, 150)), PanelColor());
}

TEST(BorderPainterKindsTest, ComboCheckBoxAndPanelGetTheirFlatLooks) {
  QWidget window;
  window.resize(300, 200);
  auto* combo = new QComboBox(&window);
  combo->setGeometry(10, 10, 120, 24);
  auto* box = new QCheckBox(QStringLiteral("Check"), &window);
  box->setGeometry(10, 50, 120, 24);
  box->setChecked(true);
  auto* panel = new QFrame(&window);
  panel->setGeometry(10, 90, 120, 40);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  TStyledMenu styled(&window);  // every kind, system colours
  window.show();
  styled.SetActive(true);
  const TStyledMenuColors k = styled.Colors();
  auto hover = [](QWidget* w, bool in) {
    if (in) {
      QEnterEvent e(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
      QApplication::sendEvent(w, &e);
    } else {
      QEvent e(QEvent::Leave);
      QApplication::sendEvent(w, &e);
    }
  };
  // The combo's drop button: button face at rest, selection fill under the pointer.
  const int bw = combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo);
  const QPoint drop(combo->width() - 2 - bw + 2, 4);
  EXPECT_EQ(At(combo->grab().toImage(), drop.x(), drop.y()), ColorToRGB(clBtnFace));
  hover(combo, true);
  EXPECT_EQ(At(combo->grab().toImage(), drop.x(), drop.y()), k.selectFill);
  EXPECT_EQ(At(combo->grab().toImage(), 1, 12), ColorToRGB(k.selectBorder));
  hover(combo, false);
  // The check box: a window-coloured box with a tick in the highlight colour.
  QStyleOptionButton opt;
  opt.initFrom(box);
  opt.rect = box->rect();
  const QRect ind = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
  QImage image = box->grab().toImage();
  EXPECT_EQ(At(image, ind.left() + 1, ind.top() + 1), ColorToRGB(clWindow));
  int tick = 0;
  for (int y = ind.top(); y <= ind.bottom(); ++y)
    for (int x = ind.left(); x < ind.left() + ind.height(); ++x)
      tick += At(image, x, y) == ColorToRGB(clHighlight);
  EXPECT_GT(tick, 6);
  hover(box, true);
  EXPECT_EQ(At(box->grab().toImage(), ind.left() + 1, ind.top() + 1), k.selectFill);
  // The raised panel: its bevel in its own colour lightened and darkened by 60.
  const TColor own = FromQColor(panel->palette().color(panel->backgroundRole()));
  image = panel->grab().toImage();
  EXPECT_EQ(At(image, 0, 20), Lighten(own, 60));
  EXPECT_EQ(At(image, panel->width() - 1, 20), Darken(own, 60));
}

}  // namespace
}  // namespace kv::widgets
