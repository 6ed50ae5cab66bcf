// The code window's row of picture buttons: their pictures, places and the commands they run.
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <functional>

#include "ide/MainU.h"
#include "platform/Paths.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/Colors.h"
#include "platform/qt/QtText.h"
#include "widgets/PicButton.h"

namespace kv::ide {
using namespace kv::widgets;

namespace {

// The button pictures: the style's standard icon on the button face, lighter when the pointer
// is over it and darker, shifted by a pixel, when pressed.
void SetButtonPictures(TPicButton* button, const std::string& name, QStyle::StandardPixmap icon) {
  // Pictures loaded from files named after the button take precedence; the drawn pictures below
  // are made only when none load.
  if (LoadButtonPictures(button, "Buttons\\" + name)) return;
  constexpr int kSize = 30;
  constexpr int kIcon = 22;
  const QPixmap pixmap = button->style()->standardIcon(icon).pixmap(kIcon, kIcon);
  // Draws one state's picture and hands it to Set, the setter of that state.
  auto make = [&](QColor face, int shift, auto set) {
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(face);
    QPainter painter(&image);
    // Centres the icon: (30 - 22) / 2 = 4, so it sits at (4, 4), and at (5, 5) when pressed.
    const int at = (kSize - kIcon) / 2 + shift;
    painter.drawPixmap(at, at, pixmap);
    painter.end();
    TBitmap bitmap;
    bitmap.SetImage(image);
    set(bitmap);
  };
  const QColor face = ToQColor(clBtnFace);
  make(face, 0, [&](const TBitmap& b) { button->SetPictureRest(b); });
  // lighter(112) raises the face's brightness by 12%, and darker(115) divides it by 1.15.
  make(face.lighter(112), 0, [&](const TBitmap& b) { button->SetPictureOver(b); });
  make(face.darker(115), 1, [&](const TBitmap& b) { button->SetPictureDown(b); });
}

}  // namespace

void TMainForm::BuildButtons() {
  struct Button {
    const char* hint;
    const char* picture;
    QStyle::StandardPixmap icon;
    std::function<void()> action;
    bool enabled;
  };
  // Names follow table order: the thirteenth entry becomes PicButton13, the robot button, whose
  // click runs PicButton13Click. An entry with an empty action gets no click handler, whether or
  // not it is enabled.
  const Button buttons[] = {
      {"إنشاء وحدة برمجية جديدة", "New", QStyle::SP_FileIcon, [this] { NewMenu(); }, true},
      {"فتح وحدة برمجية", "Open", QStyle::SP_DialogOpenButton, [this] { OpenMenu(); }, true},
      {"", "SaveAll", QStyle::SP_DriveFDIcon, [this] { SaveAll(); }, true},
      {"حفظ الوحدة الحالية", "Save", QStyle::SP_DialogSaveButton, [this] { Save(); }, true},
      {"طباعة", "Print", QStyle::SP_FileDialogDetailedView, {}, true},
      {"معاينة قبل الطباعة", "PrintPreview", QStyle::SP_FileDialogContentsView, {}, false},
      {"نسخ", "Copy", QStyle::SP_FileLinkIcon, [this] { CopyMenu(); }, true},
      {"قص", "Cut", QStyle::SP_TrashIcon, [this] { CutMenu(); }, true},
      {"لصق", "Paste", QStyle::SP_DialogApplyButton, [this] { PasteMenu(); }, true},
      {"زيادة المسافة البادئة, مفتاح الإختصار Ctrl+Shift+I", "Indent", QStyle::SP_ArrowRight,
       [this] { IndentInc(); }, true},
      {"انقاص المسافة البادئة, مفتاح الإختصار Ctrl+Shift+U", "Unindent", QStyle::SP_ArrowLeft,
       [this] { IndentDec(); }, true},
      {"", "Run", QStyle::SP_MediaPlay, [this] { CompileAndRun(); }, true},
      // Enabled once the robot window is handed over (SetRobot).
      {"", "Robot", QStyle::SP_ComputerIcon, [this] { PicButton13Click(); }, false},
  };
  auto* layout = new QHBoxLayout(panel4_);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);
  int n = 0;
  for (const Button& b : buttons) {
    ++n;
    auto* button = new TPicButton(panel4_);
    const std::string name = "PicButton" + std::to_string(n);
    button->setObjectName(QString::fromStdString(name));
    // An empty hint gives the button no tooltip.
    button->setToolTip(Utf8(b.hint));
    button->setEnabled(b.enabled);
    button->SetMorphType(TMorphType::Cycle);
    button->SetInterval(2.0);
    // Must come before setFixedSize, whose size it sets.
    SetButtonPictures(button, b.picture, b.icon);
    // The button sizes itself to its pictures; the row's layout must keep that size.
    button->setFixedSize(button->size());
    if (b.action)
      button->OnClick = TNotifyEvent::FromCallable([action = b.action](TObject*) { action(); });
    layout->addWidget(button);
    // Kept in table order, so PicButtonN is at index N - 1.
    picButtons_.push_back(button);
  }
  // The stretch after the last button holds the row against its leading edge.
  layout->addStretch(1);
}

}  // namespace kv::ide
