// The code window's look: the module tabs' colours and font, the five gradient labels (pane
// titles and background strips), and the image lists of the menus, the tool bar and the tree.
#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QToolBar>
#include <QTreeWidget>

#include "ide/MainU.h"
#include "platform/Paths.h"
#include "platform/qt/Bitmap.h"
#include "widgets/GradLabel.h"
#include "widgets/ImageList.h"
#include "widgets/Menus.h"
#include "widgets/StyledPageControl.h"

namespace kv::ide {
using namespace kv::widgets;

namespace {

// The window's two blues (the style of its menus and tabs).
constexpr TColor kPaleBlue = 15587527;   // 0xEDD8C7
constexpr TColor kPalerBlue = 16446189;  // 0xFAF2ED
constexpr TColor kOrange = 33023;        // 0x0080FF
// The strip under the button row.
constexpr TColor kStripTop = 0xD2A583;
constexpr TColor kStripBottom = 0xB07D56;
constexpr int kStripHeight = 6;
constexpr int kImageSize = 16;

// The pictures of "Code/MenuImages.bmp", in the order tools/make_code_window_pictures.py draws
// them (keep the two in step): the 13 picture buttons' pictures first, then the menus' own.
enum TMenuImage {
  miNew,
  miOpen,
  miSaveAll,
  miSave,
  miPrint,
  miPrintPreview,
  miCopy,
  miCut,
  miPaste,
  miIndent,
  miUnindent,
  miRun,
  miRobot,
  miUndo,
  miRedo,
  miDelete,
  miSelectAll,
  miFind,
  miReplace,
  miFindAgain,
  miClose,
  miCloseAll,
  miExit,
  miHelp,
  miAbout,
};

// Menu items (by name, in every menu of the window) and their pictures.
constexpr std::pair<const char*, TMenuImage> kItemImages[] = {
    {"NewMenu", miNew},
    {"OpenMenu", miOpen},
    {"SaveMenu", miSave},
    {"SaveAllMenu", miSaveAll},
    {"PrintPreviewMenu", miPrintPreview},
    {"PrintMenu", miPrint},
    {"CloseMenu", miClose},
    {"CloseAllMenu", miCloseAll},
    {"ExitMenu", miExit},
    {"UndoMenu", miUndo},
    {"RedoMenu", miRedo},
    {"CopyMenu", miCopy},
    {"CutMenu", miCut},
    {"PasteMenu", miPaste},
    {"DelMenu", miDelete},
    {"SelAllMenu", miSelectAll},
    {"SearchMenu", miFind},
    {"ReplaceMenu", miReplace},
    {"SearchAgainMenu", miFindAgain},
    {"CompileAndRunMenu", miRun},
    {"N10", miHelp},
    {"N12", miAbout},
    {"N31", miClose},
    {"Copy1", miCopy},
    {"Paste1", miPaste},
    {"Cut1", miCut},
    {"Search1", miFind},
    {"Replace1", miReplace},
    {"CloseUnit1", miClose},
    {"CloseAll1", miCloseAll},
};

// The hidden tool bar's buttons and their pictures.
constexpr std::pair<const char*, TMenuImage> kToolImages[] = {{"ToolButton3", miSave},
                                                              {"ToolButton4", miSaveAll}};

// A strip of 16 x 16 pictures beside the program as an image list, read through the picture
// formats like every other picture of the program; empty when the file is missing or damaged
// (the items then show no picture).
std::unique_ptr<TImageList> LoadImageStrip(const std::string& name) {
  auto list = std::make_unique<TImageList>(kImageSize, kImageSize);
  TBitmap strip;
  try {
    strip.LoadFromFile(BesideProgram(name));
  } catch (const std::exception&) {
    return list;
  }
  if (strip.Height() != kImageSize) return list;
  const QImage& image = strip.Image();
  for (int x = 0; x + kImageSize <= image.width(); x += kImageSize)
    list->Add(image.copy(x, 0, kImageSize, kImageSize));
  return list;
}

// A pane title: a pale gradient with the text shadowed by one pixel, bold.
void PaneTitle(TGradLabel* label) {
  label->SetAlign(alTop);
  label->SetUseGradient(true);
  label->SetGradientDirection(rmglLeftRight);
  label->SetGradientTLColor(kPalerBlue);
  label->SetGradientBRColor(kPaleBlue);
  label->SetTextStyle(rmtsShadow);
  label->Setshadowdepth(1);
  TFont font = label->Font();
  font.Name = "Tahoma";
  font.Height = -11;
  font.Style = fsBold;
  font.Color = clWindowText;
  label->SetFont(font);
}

// A background strip: a gradient without text, sized by its place.
void Strip(TGradLabel* label, TAlign align, TColor top, TColor bottom) {
  label->SetAutoSize(false);
  label->SetAlign(align);
  label->SetUseGradient(true);
  label->SetGradientDirection(rmglTopDown);
  label->SetGradientTLColor(top);
  label->SetGradientBRColor(bottom);
}

}  // namespace

void TMainForm::ApplyLook() {
  // The module tabs: orange for the active one, pale blue gradients for the others.
  TStyledPageControl& tabs = *pageControl1_;
  TFont font = tabs.Font();
  font.Name = "Tahoma";
  font.Height = -11;
  font.Color = clWindowText;
  tabs.SetFont(font);
  tabs.SetActiveFont(font);
  tabs.SetBiDiMode(bdLeftToRight);
  tabs.SetParentBiDiMode(false);
  tabs.setLayoutDirection(Qt::LeftToRight);
  tabs.SetDefaultTabColor(kPaleBlue);
  tabs.SetDefaultTabColorTo(kPalerBlue);
  tabs.SetActiveColor(kOrange);
  tabs.SetActiveColorTo(kPalerBlue);
  tabs.SetTabHoverColor(kPalerBlue);
  tabs.SetTabHoverColorTo(kPaleBlue);
  tabs.SetTabHoverBorder(clGray);
  tabs.SetTabBackGroundColor(kPalerBlue);
  tabs.TabMargin().SetRightMargin(0);
  tabs.SetTabOverlap(0);
  tabs.SetRoundEdges(true);

  PaneTitle(gradLabel1_);
  PaneTitle(gradLabel2_);
  Strip(gradLabel3_, alTop, kStripTop, kStripBottom);
  gradLabel3_->setFixedHeight(kStripHeight);
  Strip(gradLabel4_, alBottom, kPalerBlue, kPaleBlue);
  Strip(gradLabel7_, alClient, kPalerBlue, kPaleBlue);

  imageList1_ = LoadImageStrip("Code\\MenuImages.bmp");
  imageList2_ = LoadImageStrip("Code\\TreeImages.bmp");
  for (TMenu* menu : {static_cast<TMenu*>(mainMenu1_), static_cast<TMenu*>(popupMenu1_),
                      static_cast<TMenu*>(popupMenu3_)})
    menu->SetImages(imageList1_.get());
  for (const auto& [name, image] : kItemImages)
    if (TMenuItem* item = MenuItem(name); item && image < imageList1_->Count())
      item->SetImageIndex(image);
  for (const auto& [name, image] : kToolImages)
    if (auto* action = toolBar_->findChild<QAction*>(name); action && image < imageList1_->Count())
      action->setIcon(QIcon(QPixmap::fromImage(imageList1_->Image(image))));
  varRoot_->setIcon(0, TreeIcon(kTreeVariables));
  procRoot_->setIcon(0, TreeIcon(kTreeProcedures));
  treeView1_->setIconSize(QSize(kImageSize, kImageSize));
}

QIcon TMainForm::TreeIcon(int index) const {
  const QImage image = imageList2_ ? imageList2_->Image(index) : QImage();
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace kv::ide
