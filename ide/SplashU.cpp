// TfrmSplash: the translucent start-up window and its check of the support files.
#include "ide/SplashU.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/Paths.h"
#include "platform/qt/DialogStacking.h"
#include "platform/qt/EventGuard.h"

namespace kv::ide {

// The box starts with no buttons, so this single accept-role button is the only one it shows.
void ShowStandardError(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString(), QString::fromStdString(text),
                  QMessageBox::NoButton, parent);
  box.setLayoutDirection(Qt::RightToLeft);
  box.addButton(QString::fromUtf8("موافق"), QMessageBox::AcceptRole);
  ExecAbove(box);
}

void CentreOnScreen(QWidget* window) {
  // A window not yet shown may have no screen; the primary screen stands in, and with no screen at
  // all the window stays where it is.
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Example: an available area of 1920x1040 at the origin has centre (960,520); a 636x397 window
  // moves to (642,322).
  window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

TfrmSplash::TfrmSplash(TSplashServices services, QWidget* parent)
    : TLayeredForm(parent), services_(std::move(services)) {
  setObjectName("frmSplash");
  resize(kSplashWidth, kSplashHeight);
  imgBack_ = new TImage(this);
  imgBack_->setObjectName("imgBack");
  imgBack_->setGeometry(0, 0, kSplashWidth, kSplashHeight);
  LoadPictureIfPresent(imgBack_->Picture, services_.ProgramDir + "/Forms/splash.png");
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(services_.IntervalMs);
  timer1_->setSingleShot(true);
  timer1_->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5% early
  QObject::connect(timer1_, &QTimer::timeout, this, [this] { GuardEvent([&] { Timer1Timer(); }); });
  // An empty ShowError falls back to the standard box, parented to the splash.
  if (!services_.ShowError)
    services_.ShowError = [this](const std::string& text) { ShowStandardError(this, text); };
  // The layered shape comes from imgBack_'s picture, so it must follow the load above; centring
  // follows the resize so the final size is used.
  FormCreate();
  CentreOnScreen(this);
}

void TfrmSplash::FormCreate() { MakeLayered(this, imgBack_->Picture.Graphic(), false, 255); }

void TfrmSplash::showEvent(QShowEvent* event) {
  TLayeredForm::showEvent(event);
  GuardEvent([&] {
    // Once checked_ is set, showing again starts nothing, so the check runs at most once.
    if (!timer1_->isActive() && !checked_) timer1_->start();
  });
}

void TfrmSplash::reject() {
  // Before the check, closing runs it at once; Timer1Timer then ends the dialog itself through
  // done().
  if (checked_) return QDialog::reject();
  Timer1Timer();
}

void TfrmSplash::Timer1Timer() {
  // Reached through reject(), a pending timeout is cancelled here.
  timer1_->stop();
  if (checked_) return;
  checked_ = true;
  // Only the first missing file is named: the start ends there.
  const char* missing = nullptr;
  if (!FileExists(services_.ProgramDir + "/Key.bin"))
    missing = kArKeyBinMissing;
  else if (!FileExists(services_.ProgramDir + "/Code Templates"))
    missing = kArTemplatesMissing;
  // Example: Key.bin present and "Code Templates" absent gives kArTemplatesMissing, failed_ true
  // and a Rejected result.
  failed_ = missing != nullptr;
  // The splash closes whatever becomes of the message.
  if (missing) GuardEvent([&] { services_.ShowError(missing); });
  done(failed_ ? QDialog::Rejected : QDialog::Accepted);
}

}  // namespace kv::ide
