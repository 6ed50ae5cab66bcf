// The program's start: the later start's hand-over and the running instance's queue of them.
#include "ide/StartupU.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/qt/EventGuard.h"

namespace kv::ide {

QTranslator* PrepareApplication(QApplication& app) {
  app.setApplicationName(QStringLiteral("kinovar"));
  app.setLayoutDirection(Qt::RightToLeft);
  app.setQuitOnLastWindowClosed(false);
  // The program speaks Arabic whatever the system's language, so Qt's own dialogs do too.
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_ar"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

void WriteDump(RegistryStore& store, const std::vector<std::string>& files) {
  TRegistry reg(HKEY_LOCAL_MACHINE, store);
  if (!reg.OpenKey(kHandOverKey, true))
    throw ERegistryException(std::string("Failed to create key ") + kHandOverKey);
  std::string text;
  for (const std::string& file : files) text += file + "\r\n";
  reg.WriteString(kDumpValue, text);
}

int HandOverToRunningInstance(const std::vector<std::string>& args, const std::string& cwd,
                              const std::string& runtimeDir, RegistryStore& store,
                              std::ostream& err) {
  if (args.empty()) return 0;
  THandOverClient client;
  if (!client.Connect(HandOverSocketPath(runtimeDir))) return 0;
  const std::vector<std::string> files = AbsoluteArguments(args, cwd);
  try {
    WriteDump(store, files);
  } catch (const Exception& e) {
    err << "kinovar: the files could not be handed over: " << e.what() << "\n";
    return 1;
  }
  if (!client.Send(files)) {
    err << "kinovar: the running instance did not take the files\n";
    return 1;
  }
  return 0;
}

namespace {

// A dialog, a message box or a popup menu is open: each runs an event loop of its own, from
// which the socket handler is called.
bool DialogOpen() {
  return qApp && (QApplication::activeModalWidget() || QApplication::activePopupWidget());
}

}  // namespace

// Looks out, while a delivery waits, for the moments a dialog may have closed: the windows it
// blocked are unblocked, or a window (a popup menu) is hidden. The next try comes once the
// event that closed it has been handled, from the event loop that opened the dialog.
class THandOverQueue::TDialogWatch : public QObject {
 public:
  explicit TDialogWatch(THandOverQueue& queue) : queue_(queue) {}
  ~TDialogWatch() override { SetWatching(false); }

  void SetWatching(bool on) {
    if (on == watching_ || !qApp) return;
    watching_ = on;
    if (on)
      qApp->installEventFilter(this);
    else
      qApp->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool closed = event->type() == QEvent::WindowUnblocked ||
                        (event->type() == QEvent::Hide && watched->isWidgetType() &&
                         static_cast<QWidget*>(watched)->isWindow());
    if (closed && !tryPosted_) {
      tryPosted_ = true;
      QTimer::singleShot(0, this, [this] {
        tryPosted_ = false;
        queue_.Drain();
      });
    }
    return false;
  }

 private:
  THandOverQueue& queue_;
  bool watching_ = false;
  bool tryPosted_ = false;
};

THandOverQueue::THandOverQueue() = default;
THandOverQueue::~THandOverQueue() = default;

void THandOverQueue::Push(std::vector<std::string> files) {
  pending_.push_back(std::move(files));
  Drain();
}

void THandOverQueue::SetReceiver(TReceiver receiver) {
  receiver_ = std::move(receiver);
  Drain();
}

void THandOverQueue::Drain() {
  // A receiver may open dialogs, whose event loop may deliver another hand-over: it waits
  // behind the ones before it instead of overtaking them.
  if (!receiver_ || draining_) return;
  if (!pending_.empty() && DialogOpen()) {
    if (!watch_) watch_ = std::make_unique<TDialogWatch>(*this);
    watch_->SetWatching(true);
    return;
  }
  draining_ = true;
  while (!pending_.empty()) {
    std::vector<std::string> files = std::move(pending_.front());
    pending_.erase(pending_.begin());
    // The queue is fed from the hand-over server's socket handler: a failed delivery stops
    // there, and the later ones still go out.
    GuardEvent([&] { receiver_(files); });
  }
  draining_ = false;
  if (watch_) watch_->SetWatching(false);
}

}  // namespace kv::ide
