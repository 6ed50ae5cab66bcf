// kinovar: the program. Readies its modules (processor routines, highlighters, picture and mesh
// formats, physics classes); then either hands its files to the instance already running and ends,
// or becomes the running instance: the splash checks the support files, and the code window (with
// the help window docked in it) opens the files named on the command line and those handed
// over later.
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ide/HelpU.h"
#include "ide/MainU.h"
#include "ide/SplashU.h"
#include "ide/StartupU.h"
#include "ide/app/KvrFileType.h"
#include "ide/app/ProgramUnits.h"
#include "platform/Beep.h"
#include "platform/FileType.h"
#include "platform/Paths.h"
#include "platform/PortIO.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/SingleInstance.h"
#include "platform/qt/DialogStacking.h"
#include "platform/qt/HandOverServer.h"
#include "robot/qt/RoboU.h"
#include "scene/qt/GLQtContext.h"

namespace {

std::string CurrentDir() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::string("/") : cwd.string();
}

// What the start has to say about the settings file (damaged, not a file): one line each.
void SayAboutSettings(const std::string& message) { std::cerr << "kinovar: " << message << "\n"; }

std::string ProgramPath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? kv::ProgramDir() + "/kinovar" : exe.string();
}

}  // namespace

int main(int argc, char** argv) {
  // The modules stay registered until main() returns, after the last window has gone.
  const kv::ide::TProgramUnits units;

  const std::vector<std::string> args(argv + 1, argv + argc);

  // The lock comes before any window system, so that a later start needs no display. A lock
  // that cannot be had at all still lets the program run, without hand-overs.
  std::string runtimeDir;
  std::unique_ptr<kv::TInstanceLock> lock;
  try {
    runtimeDir = kv::InstanceRuntimeDir();
    lock = std::make_unique<kv::TInstanceLock>(runtimeDir);
  } catch (const kv::Exception& e) {
    std::cerr << "kinovar: " << e.what() << "\n";
  }
  if (lock && lock->AlreadyRunning()) {
    if (args.empty()) return 0;
    const std::unique_ptr<kv::RegistryStore> store =
        kv::RegistryStore::OpenUserStore(kv::RegistryStore::UserFile(), SayAboutSettings);
    // Nothing back: the running instance was ending without taking the files, and this start
    // holds the lock now and opens them itself.
    if (const std::optional<int> status =
            kv::ide::HandOverToRunningInstance(args, CurrentDir(), *lock, *store, std::cerr))
      return *status;
  }
  // Listening starts now: a hand-over made while the splash shows waits in the socket, and is
  // answered once the splash has passed (a start that fails there ends its connections
  // unanswered, and their later starts open the files themselves).
  int listenFd = -1;
  if (lock) {
    try {
      listenFd = kv::ListenHandOver(kv::HandOverSocketPath(runtimeDir));
    } catch (const kv::Exception& e) {
      std::cerr << "kinovar: " << e.what() << "\n";
    }
  }

  // The robot window's five views share one GL share group and the compatibility profile.
  kv::scene::PrepareGLApplication();
  QApplication app(argc, argv);
  // The live GL contexts of the program's viewers, and the class they are made of; it outlives
  // the robot window.
  kv::scene::TGLQtContextManager contexts;
  if (!kv::ide::PrepareApplication(app))
    std::cerr << "kinovar: Qt's Arabic translation (qtbase_ar) is not installed; the standard "
                 "dialogs keep the system's language\n";

  {
    kv::ide::TfrmSplash splash({kv::SupportDir(), {}});
    splash.exec();
    // A start that cannot work fails, so that whoever started it (a script, the desktop) can tell.
    // Only a check that found both files lets it go on, whatever closed the splash.
    if (!splash.Passed()) {
      if (listenFd >= 0) ::close(listenFd);
      return 1;
    }
  }

  // Each hand-over taken from here on is opened: the code window closes only once none waits.
  kv::ide::THandOverQueue handOvers;
  std::unique_ptr<kv::THandOverServer> server;
  if (listenFd >= 0)
    server = std::make_unique<kv::THandOverServer>(
        listenFd, [&handOvers](std::vector<std::string> files) { handOvers.Push(files); });

  const std::unique_ptr<kv::RegistryStore> store =
      kv::RegistryStore::OpenUserStore(kv::RegistryStore::UserFile(), SayAboutSettings);

  kv::ide::TMainFormServices services;
  services.CommandLine = args;
  services.Terminate = [] { QCoreApplication::quit(); };
  // From the moment the window has decided to close, a later start is refused and opens its
  // files itself.
  services.EndHandOvers = [&server] {
    if (server) server->Stop();
  };
  services.RegisterFileType = [exe = ProgramPath()] {
    kv::RegisterFileType(kv::ide::kKvrExtension, kv::ide::kKvrDescription, kv::ide::kKvrOpenVerb,
                         kv::ide::kKvrIconIndex, kv::ide::kKvrParam, exe);
  };
  // The robot window is made first and stays hidden until a program's Reset shows it.
  kv::robot::TRoboFormServices roboServices;
  roboServices.Contexts = &contexts;
  roboServices.Arm.ProgramDir = kv::SupportDir() + "/";
  // The link meshes are compiled into the program; nothing is read from or written to disk.
  roboServices.Arm.OpenResource = [](const std::string& name) -> std::unique_ptr<kv::TStream> {
    return std::make_unique<kv::TResourceStream>(name);
  };
  roboServices.Beep = [](int frequency, int durationMs) {
    kv::AlsaBeepSink sink;
    (void)sink.Beep(frequency, durationMs, nullptr);
  };
  // A link mesh that cannot be loaded is said once, in a box that does not hold up the start.
  roboServices.ShowMessage = [](const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setLayoutDirection(Qt::RightToLeft);
    // The text starts with Latin letters; it still reads right to left.
    box->setText(QChar(0x200F) + QString::fromStdString(text));
    kv::ShowAbove(*box);
  };
  // The parallel port: the in-memory fake unless KINOVAR_PORT names "ppdev" or "ppdev:PATH";
  // the device is opened on first use, so a missing one never stops the start.
  if (const char* port = std::getenv("KINOVAR_PORT")) {
    try {
      roboServices.Port = kv::CreatePortIO(port);
    } catch (const kv::Exception& e) {
      std::cerr << "kinovar: " << e.what() << "\n";
    }
  }
  auto robot = std::make_unique<kv::robot::TRoboForm>(std::move(roboServices));
  auto window = std::make_unique<kv::ide::TMainForm>(*store, std::move(services));
  window->SetRobot(robot.get(), robot.get());
  window->SetHelpForm(new kv::ide::TfrmHelp(kv::SupportDir()));
  window->show();
  handOvers.SetReceiver(
      [&window](const std::vector<std::string>& files) { window->AppMSG(files); });
  const int status = app.exec();
  handOvers.SetReceiver({});
  server.reset();
  return status;
}
