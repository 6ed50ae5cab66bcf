// Menu painting, tab painting and button fading on Qt's offscreen platform: a 30-item
// right-to-left popup painted by the menu painter beside the same QMenu painted by the Fusion
// style; the code window's tab strip of 12 files with its frame painted by the page control
// beside a QTabWidget of the same tabs painted by the Fusion style; and one fade step of 13
// picture buttons beside QPainter drawing the same two pictures with an opacity.
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Cp1256.h"
#include "platform/qt/Bitmap.h"
#include "widgets/ImageList.h"
#include "widgets/PicButton.h"
#include "widgets/StyledMenu.h"
#include "widgets/StyledPageControl.h"

using namespace kv;
using namespace kv::widgets;

namespace {

// Returns the shortest of the passes in milliseconds, so a slow first pass that includes warm-up
// does not count.
double BestMs(const std::function<void()>& f, int passes = 30) {
  double best = 1e30;
  for (int i = 0; i < passes; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

// Fills the square with c and draws a diagonal whose red is 255 minus c's red, so the two pictures
// of a button differ in more than one flat colour.
QImage Solid(QColor c, int side) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(c);
  for (int i = 0; i < side; ++i) image.setPixelColor(i, i, QColor(255 - c.red(), 30, 90));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform unless the caller has already chosen one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // (a) The popup: images, shortcuts, separators, a checked and a disabled item.
  QWidget window;
  // Three 16 x 16 squares in red, green and blue, chosen per item by i % 3.
  TImageList images(16, 16);
  for (QColor c : {QColor(200, 40, 40), QColor(40, 160, 40), QColor(40, 40, 200)}) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(2, 2, 12, 12, c);
    images.Add(image);
  }
  auto* popup = new TPopupMenu(&window);
  popup->SetImages(&images);
  popup->SetRightToLeft(true);
  // The style outlives the menu that uses it.
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  QMenu fusionMenu;
  fusionMenu.setStyle(fusion.get());
  fusionMenu.setLayoutDirection(Qt::RightToLeft);
  const char* caption = "\xd8\xad\xd9\x81\xd8\xb8 \xd8\xa7\xd9\x84\xd9\x85\xd9\x84\xd9\x81";
  for (int i = 0; i < 30; ++i) {
    auto item = std::make_unique<TMenuItem>();
    // Every eighth item is a separator: i = 7, 15 and 23, which leaves 27 real items.
    const bool separator = i % 8 == 7;
    // A caption of "-" makes a separator. The others end in "&" plus the index, which marks an
    // accelerator.
    item->SetCaption(separator ? "-" : Utf8ToCp1256(caption) + " &" + std::to_string(i));
    if (!separator) {
      item->SetImageIndex(i % 3);
      // Ctrl plus a letter that wraps after Z: i = 27 gives Ctrl+B.
      item->SetShortCut(ShortCut(TVirtualKey('A' + i % 26), ssCtrl));
    }
    item->SetChecked(i == 3);
    item->SetEnabled(i != 5);
    // The raw pointer stays valid after ownership moves into Items. It is used to copy the item's
    // text and shortcut to the Fusion action so both menus show the same entries.
    TMenuItem* raw = popup->Items()->Add(std::move(item));
    if (separator) {
      fusionMenu.addSeparator();
    } else {
      // Every Fusion entry uses the same red icon.
      QAction* a = fusionMenu.addAction(QIcon(QPixmap::fromImage(Solid(Qt::red, 16))),
                                        raw->Action()->text());
      a->setShortcut(raw->Action()->shortcut());
      a->setCheckable(i == 3);
      a->setChecked(i == 3);
      a->setEnabled(i != 5);
    }
  }
  // The code window's settings.
  TStyledMenu styled(&window);
  TFont font;
  font.Name = "Tahoma";
  font.Height = -11;
  font.Color = clMenuText;
  styled.SetFont(font);
  styled.SetColor(16446189);
  styled.SetIconBackColor(15587527);
  styled.SetMenuBarColor(15587527);
  styled.SetSelectColor(15587527);
  styled.SetDisabledColor(clGray);
  styled.SetSeparatorColor(15587527);
  styled.SetGradient(true);
  styled.SetUseSystemColors(false);
  styled.SetActive(true);
  QMenu* ours = popup->Menu();
  // The size is fixed before the images are made, so each image matches the size of its own menu.
  ours->adjustSize();
  fusionMenu.adjustSize();
  QImage oursImage(ours->size(), QImage::Format_RGB32),
      fusionImage(fusionMenu.size(), QImage::Format_RGB32);
  const double menuMs = BestMs([&] { ours->render(&oursImage); });
  const double fusionMs = BestMs([&] { fusionMenu.render(&fusionImage); });

  // (b) The code window's tab strip: 12 files, one active and one under the pointer, each with
  // a close button, in the code window's colours and rounded frame.
  TStyledPageControl tabs;
  // The QTabWidget is given the same 900 x 120 size.
  tabs.resize(900, 120);
  TFont tabFont = tabs.Font();
  tabFont.Name = "Tahoma";
  tabFont.Height = -11;
  tabFont.Color = clWindowText;
  tabs.SetFont(tabFont);
  tabs.SetActiveFont(tabFont);
  tabs.SetDefaultTabColor(15587527);
  tabs.SetDefaultTabColorTo(16446189);
  tabs.SetActiveColor(33023);
  tabs.SetActiveColorTo(16446189);
  tabs.SetTabHoverColor(16446189);
  tabs.SetTabHoverColorTo(15587527);
  tabs.SetTabHoverBorder(clGray);
  tabs.SetTabBackGroundColor(16446189);
  tabs.SetRoundEdges(true);
  QTabWidget fusionTabs;
  fusionTabs.setStyle(fusion.get());
  fusionTabs.resize(tabs.size());
  for (int i = 0; i < 12; ++i) {
    const std::string name = "Module" + std::to_string(i) + ".kvr";
    auto* sheet = new TStyledTabSheet(&tabs);
    sheet->SetCaption(name);
    sheet->SetShowClose(true);
    sheet->SetStyledPageControl(&tabs);
    fusionTabs.addTab(new QWidget, QString::fromStdString(name));
  }
  fusionTabs.setTabsClosable(true);
  tabs.SetActivePageIndex(3);
  fusionTabs.setCurrentIndex(3);
  // A mouse move 5 pixels inside tab 5 puts that tab in its hover state before painting.
  const TRect hover = tabs.TabRectOfPage(5);
  QMouseEvent move(QEvent::MouseMove, QPointF(hover.Left + 5, hover.Top + 5),
                   tabs.mapToGlobal(QPointF(hover.Left + 5, hover.Top + 5)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&tabs, &move);
  QImage tabsImage(tabs.size(), QImage::Format_RGB32),
      fusionTabsImage(fusionTabs.size(), QImage::Format_RGB32);
  // 400 passes per side.
  const double tabsMs = BestMs([&] { tabs.render(&tabsImage); }, 400);
  const double fusionTabsMs = BestMs([&] { fusionTabs.render(&fusionTabsImage); }, 400);

  // (c) One fade step of 13 buttons of 48 x 48.
  constexpr int kButtons = 13, kSide = 48;
  std::vector<std::unique_ptr<TPicButton>> buttons;
  // A clock the buttons read through the lambda. Because it is captured by reference, setting it
  // later moves the time every button sees.
  double now = 0;
  for (int i = 0; i < kButtons; ++i) {
    auto b = std::make_unique<TPicButton>();
    TBitmap rest, over, down;
    rest.SetImage(Solid(QColor(20 * i, 100, 200), kSide));
    over.SetImage(Solid(QColor(255, 255 - 10 * i, 40), kSide));
    down.SetImage(Solid(QColor(0, 0, 0), kSide));
    b->SetPictureRest(rest);
    b->SetPictureOver(over);
    b->SetPictureDown(down);
    b->SetClock([&now] { return now; });
    // The hover starts at time 0. With the clock then held at 0.3, every timed TimerTick sees the
    // same moment, so each pass repeats the same fade step.
    b->MouseEnter();
    buttons.push_back(std::move(b));
  }
  now = 0.3;
  const double fadeMs = BestMs(
      [&] {
        for (auto& b : buttons) b->TimerTick();
      },
      200);
  // Times the blend on its own; it is printed but kept out of the RESULT lines.
  const double blendMs = BestMs(
      [&] {
        for (auto& b : buttons)
          (void)BlendPictures(b->PictureRest().Image(), b->PictureOver().Image(), 0.45);
      },
      200);
  std::printf("blend alone: %.4f ms\n", blendMs);
  std::vector<QImage> targets(kButtons, QImage(kSide, kSide, QImage::Format_RGB32));
  const double opacityMs = BestMs(
      [&] {
        for (int i = 0; i < kButtons; ++i) {
          // A painter is made and ended for each image on every pass, so its set-up cost is part
          // of the time.
          QPainter p(&targets[std::size_t(i)]);
          p.drawImage(0, 0, buttons[std::size_t(i)]->PictureRest().Image());
          p.setOpacity(0.45);
          p.drawImage(0, 0, buttons[std::size_t(i)]->PictureOver().Image());
        }
      },
      200);

  std::printf("popup 30 items: menu painter %.3f ms, Fusion %.3f ms\n", menuMs, fusionMs);
  std::printf("tab strip of 12 files: page control %.3f ms, Fusion QTabWidget %.3f ms\n", tabsMs,
              fusionTabsMs);
  std::printf("fade step of %d buttons: %.4f ms, QPainter with opacity %.4f ms\n", kButtons, fadeMs,
              opacityMs);
  // A ratio above 1 means our painter took longer than Fusion.
  std::printf("RESULT widgets_menu_paint: ours %.3f ms; Fusion QMenu %.3f ms; ratio %.2f\n", menuMs,
              fusionMs, menuMs / fusionMs);
  std::printf("RESULT widgets_tabs_paint: ours %.3f ms; Fusion QTabWidget %.3f ms; ratio %.2f\n",
              tabsMs, fusionTabsMs, tabsMs / fusionTabsMs);
  std::printf("RESULT widgets_button_fade: ours %.4f ms; QPainter opacity %.4f ms; ratio %.2f\n",
              fadeMs, opacityMs, fadeMs / opacityMs);
  return 0;
}
