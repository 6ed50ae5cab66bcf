// The robot window's top bar: its stretched picture and the five picture buttons.
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include "platform/Paths.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtText.h"
#include "robot/qt/RoboU.h"
#include "widgets/PicButton.h"

namespace kv::robot {
using namespace kv::widgets;

namespace {

// Three states of a picture button: the pictures beside the program, or else a small drawn sign
// on the window's colour.
void SetButtonPictures(TPicButton* button, int sign) {
  if (LoadButtonPictures(button, "Robot\\PicButton" + std::to_string(sign))) return;
  constexpr int kSize = 28;
  auto make = [&](QColor face, int shift, auto set) {
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(face);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 70, 120), 2));
    painter.translate(shift, shift);
    switch (sign) {
      case 1:  // the views menu: a small window
        painter.drawRect(6, 7, 16, 13);
        painter.drawLine(6, 11, 22, 11);
        break;
      case 2:  // the side panel: a column on the right
        painter.drawRect(5, 6, 18, 16);
        painter.drawLine(17, 6, 17, 22);
        break;
      case 3:  // the top view: a circle seen from above
        painter.drawEllipse(7, 7, 14, 14);
        break;
      case 4:  // free and top views: two panes
        painter.drawRect(4, 8, 9, 12);
        painter.drawRect(15, 8, 9, 12);
        break;
      default:  // three views
        painter.drawRect(3, 8, 6, 12);
        painter.drawRect(11, 8, 6, 12);
        painter.drawRect(19, 8, 6, 12);
        break;
    }
    painter.end();
    TBitmap bitmap;
    bitmap.SetImage(image);
    set(bitmap);
  };
  const QColor face(199, 216, 237);
  make(face, 0, [&](const TBitmap& b) { button->SetPictureRest(b); });
  make(face.lighter(110), 0, [&](const TBitmap& b) { button->SetPictureOver(b); });
  make(face.darker(115), 1, [&](const TBitmap& b) { button->SetPictureDown(b); });
}

}  // namespace

void TRoboForm::BuildTopPanel() {
  // Image21: a picture stretched over the whole bar, behind the buttons.
  image21_ = new QLabel(panel2_);
  image21_->setObjectName("Image21");
  image21_->setScaledContents(true);
  const QImage picture = PictureBesideProgram("Robot\\Image21.bmp");
  if (!picture.isNull()) image21_->setPixmap(QPixmap::fromImage(picture));
  image21_->lower();
  panel2_->installEventFilter(this);
  auto* layout = new QHBoxLayout(panel2_);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);
  for (int n = 1; n <= 5; ++n) {
    auto* b = new TPicButton(panel2_);
    b->setObjectName(QString("PicButton%1").arg(n));
    // The five buttons share one hint.
    b->setToolTip(Utf8(kArNewUnitButtonHint));
    SetButtonPictures(b, n);
    b->setFixedSize(b->size());
    picButtons_[n] = b;
    layout->addWidget(b);
  }
  picButtons_[1]->OnClick = TNotifyEvent::FromCallable([this](TObject*) { PicButton1Click(); });
  picButtons_[2]->OnClick = TNotifyEvent::FromCallable([this](TObject*) { PicButton2Click(); });
  picButtons_[3]->OnClick = TNotifyEvent::FromCallable([this](TObject*) { PicButton3Click(); });
  picButtons_[4]->OnClick = TNotifyEvent::FromCallable([this](TObject*) { PicButton4Click(); });
  picButtons_[5]->OnClick = TNotifyEvent::FromCallable([this](TObject*) { PicButton5Click(); });
  layout->addStretch(1);
}

QWidget* TRoboForm::PicButton1Widget() const { return picButtons_[1]; }

bool TRoboForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel2_ && event->type() == QEvent::Resize)
    GuardEvent([this] { image21_->setGeometry(panel2_->rect()); });
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace kv::robot
