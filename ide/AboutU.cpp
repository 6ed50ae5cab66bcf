// TfrmAbout: the translucent about window.
#include "ide/AboutU.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

#include "ide/SplashU.h"
#include "platform/qt/EventGuard.h"

namespace kv::ide {
using namespace kv::widgets;

namespace {
// Where the picture shows the link texts (tools/make_form_pictures.py draws them there).
const QRect kWebsiteBounds(64, 238, 420, 28);
// Same column and width as the website link, 38 pixels lower: a 10-pixel gap below that link's
// 28-pixel row.
const QRect kEmailBounds(64, 276, 420, 28);
// Below the picture's panel, where the picture itself is clear: the text alone is the shape.
const QRect kCloseBounds(536, 354, 84, 36);
const TColor kCloseOutline = RGB(15, 30, 58);
}  // namespace

// Hands the address to the desktop's default handler through Qt, converting the string from UTF-8.
void OpenLinkWithDesktop(const std::string& url) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

// Builds the hidden background image, the two link labels, the close label and the Escape action,
// then shapes the window from the picture. An empty openLink is allowed; the link clicks then do
// nothing.
TfrmAbout::TfrmAbout(const std::string& programDir, TOpenLink openLink, QWidget* parent)
    : TLayeredForm(parent), openLink_(std::move(openLink)) {
  setObjectName("frmAbout");
  setLayoutDirection(Qt::RightToLeft);
  resize(kSplashWidth, kSplashHeight);
  imgBack_ = new TImage(this);
  imgBack_->setObjectName("imgBack");
  imgBack_->setGeometry(0, 0, kSplashWidth, kSplashHeight);
  imgBack_->hide();  // only the source of the window's picture
  // This must come before FormCreate, which takes this picture's graphic as the window's image.
  LoadPictureIfPresent(imgBack_->Picture, programDir + "/Forms/about.png");

  lblWebsite_ = MakeLink("lblWebsite", kWebsiteBounds, kMakerWebsite, "PopupMenu1");
  lblWebsite_->OnClick = [this] { lblWebsiteClick(); };
  lblEmail_ = MakeLink("lblEmail", kEmailBounds, kMakerEmail, "PopupMenu2");
  lblEmail_->OnClick = [this] { lblEmailClick(); };

  lblClose_ = new TLabel(this);
  lblClose_->setObjectName("lblClose");
  lblClose_->setGeometry(kCloseBounds);
  lblClose_->Caption = kArClose;
  lblClose_->Font.Name = "Tahoma";
  lblClose_->Font.Height = -20;
  lblClose_->Font.Style = fsBold;
  lblClose_->Font.Color = clWhite;
  // The label lies where the picture is clear: the rim, in the picture's own dark blue, keeps
  // the white word legible over a light window behind the about window.
  lblClose_->Outline = kCloseOutline;
  lblClose_->Alignment = taCenter;
  lblClose_->Layout = tlCenter;
  lblClose_->setCursor(Qt::PointingHandCursor);
  lblClose_->OnClick = [this] { close(); };

  actnClose_ = new QAction(this);
  actnClose_->setObjectName("actnClose");
  actnClose_->setShortcut(QKeySequence(Qt::Key_Escape));
  actnClose_->setShortcutContext(Qt::WindowShortcut);
  // With WindowShortcut, Escape closes the window whenever any widget inside it has focus.
  QObject::connect(actnClose_, &QAction::triggered, this, [this] { GuardEvent([&] { close(); }); });
  addAction(actnClose_);

  FormCreate();
  CentreOnScreen(this);
}

// Each link label gets a tooltip and its own popup menu with a single copy action. The menu pops
// up at the right-click point, mapped from label to screen coordinates.
TLabel* TfrmAbout::MakeLink(const char* name, const QRect& bounds, const char* hint,
                            const char* menuName) {
  auto* label = new TLabel(this);
  label->setObjectName(name);
  label->setGeometry(bounds);
  label->setCursor(Qt::PointingHandCursor);
  label->setToolTip(QString::fromUtf8(hint));
  // The menu is parented to its label, so it goes with the label and PopupMenuOf finds it as a
  // direct child.
  auto* menu = new QMenu(label);
  menu->setObjectName(menuName);
  menu->setLayoutDirection(Qt::RightToLeft);
  QAction* copy = menu->addAction(QString::fromUtf8(kArCopyToClipboard));
  copy->setObjectName("N1");
  QObject::connect(copy, &QAction::triggered, this,
                   [this, label] { GuardEvent([&] { CopyAddress(label); }); });
  label->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(label, &QWidget::customContextMenuRequested, menu,
                   [label, menu](const QPoint& pos) {
                     GuardEvent([&] { menu->popup(label->mapToGlobal(pos)); });
                   });
  return label;
}

QMenu* TfrmAbout::PopupMenuOf(TLabel* label) const {
  // A null label gives null. Otherwise the label's first direct QMenu child is returned.
  return label ? label->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void TfrmAbout::FormCreate() { MakeLayered(this, imgBack_->Picture.Graphic(), true, 255); }

void TfrmAbout::lblWebsiteClick() {
  if (openLink_) openLink_(kMakerWebsite);
}

void TfrmAbout::lblEmailClick() {
  // The email address is opened as a mailto: URL, while the website address goes through as it
  // stands.
  if (openLink_) openLink_(std::string("mailto:") + kMakerEmail);
}

void TfrmAbout::CopyAddress(TLabel* label) {
  // Any label other than lblEmail_, null included, copies the website address.
  const char* address = label == lblEmail_ ? kMakerEmail : kMakerWebsite;
  QGuiApplication::clipboard()->setText(QString::fromUtf8(address));
}

// A left press starts dragging the frameless window from the global pointer position. It is
// accepted there, so it does not propagate further; other buttons go to the base form.
void TfrmAbout::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    GuardEvent([&] { BeginDrag(event->globalPosition().toPoint()); });
    event->accept();
    return;
  }
  TLayeredForm::mousePressEvent(event);
}

}  // namespace kv::ide
