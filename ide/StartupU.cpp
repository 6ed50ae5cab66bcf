// The program's start: the later start's hand-over and the running instance's queue of them.
#include "ide/StartupU.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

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
