// The program's start: the later start's hand-over and the running instance's queue of them.
#include "ide/StartupU.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <thread>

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

std::optional<int> HandOverToRunningInstance(const std::vector<std::string>& args,
                                             const std::string& cwd, TInstanceLock& lock,
                                             RegistryStore& store, std::ostream& err,
                                             std::chrono::milliseconds patience) {
  if (args.empty()) return 0;
  const std::vector<std::string> files = AbsoluteArguments(args, cwd);
  const std::string socket = HandOverSocketPath(lock.Dir());
  const auto deadline = std::chrono::steady_clock::now() + patience;
  bool dumped = false;
  for (;;) {
    THandOverClient client;
    if (client.Connect(socket)) {
      if (!dumped) {
        try {
          WriteDump(store, files);
        } catch (const Exception& e) {
          err << "kinovar: the files could not be handed over: " << e.what() << "\n";
          return 1;
        }
        dumped = true;
      }
      switch (client.Send(files)) {
        case THandOverResult::Taken:
          return 0;
        case THandOverResult::Unsendable:
          err << "kinovar: the file names cannot be handed over (a name holds a line break, or "
                 "there are too many)\n";
          return 1;
        case THandOverResult::NoAnswer:
          err << "kinovar: the running instance did not answer; it may still open the files\n";
          return 1;
        case THandOverResult::NotTaken:
          break;
      }
    }
    // Nobody listens, or the holder ended the connection without taking the files: it is ending
    // (or refused this connection among too many). Whoever holds the lock next opens them.
    try {
      if (lock.TryLock()) return std::nullopt;
    } catch (const Exception& e) {
      err << "kinovar: " << e.what() << "\n";
      return 1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      err << "kinovar: the running instance neither took the files nor ended\n";
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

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
  draining_ = true;
  while (!pending_.empty()) {
    std::vector<std::string> files = std::move(pending_.front());
    pending_.erase(pending_.begin());
    // The queue is fed from the hand-over server's socket handler: a failed delivery stops
    // there, and the later ones still go out.
    GuardEvent([&] { receiver_(files); });
  }
  draining_ = false;
}

}  // namespace kv::ide
