// The program's start on Qt's offscreen platform, each figure beside a minimal Qt program
// started the same way in the same run (a process that shows one main window and ends once it
// is painted):
// - splash: a process from its start to the splash painted (units readied, lock and socket
//   taken, application object, splash);
// - window: from the splash's close to the code window painted (settings store, code window
//   with its help window), beside the minimal main window shown and painted in this process;
// - hand-over: the program started again with a file, from its start to the file's tab
//   painted in the running instance (this process).
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ide/HelpU.h"
#include "ide/MainU.h"
#include "ide/SplashU.h"
#include "ide/StartupU.h"
#include "imaging/qt/ImagingFormats.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/qt/HandOverServer.h"
#include "widgets/StrRoutines.h"
#include "widgets/StyledPageControl.h"

using namespace kv;
using namespace kv::widgets;
using namespace kv::ide;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Counts the paint events of one widget.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Sees the paint events of every widget, for Done to judge.
class TAnyPaintWatch : public QObject {
 public:
  explicit TAnyPaintWatch(std::function<bool(QWidget*)> painted) : painted_(std::move(painted)) {
    qApp->installEventFilter(this);
  }
  ~TAnyPaintWatch() override { qApp->removeEventFilter(this); }
  bool seen = false;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && o->isWidgetType() && painted_(static_cast<QWidget*>(o)))
      seen = true;
    return false;
  }

 private:
  std::function<bool(QWidget*)> painted_;
};

void PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 1);
}

// The children: "peer" shows a minimal main window; "splash" starts as the program does up to
// its splash. Both end once the window is painted.
int Child(int argc, char** argv, const char* what) {
  const bool splash = std::strcmp(what, "splash") == 0;
  std::unique_ptr<TInstanceLock> lock;
  int listenFd = -1;
  if (splash) {
    InitStrRoutines();
    imaging::RegisterImagingFormats();
    lock = std::make_unique<TInstanceLock>(InstanceRuntimeDir());
    listenFd = ListenHandOver(HandOverSocketPath(lock->Dir()));
  }
  QApplication app(argc, argv);
  std::unique_ptr<QWidget> window;
  std::unique_ptr<THandOverServer> server;
  if (splash) {
    server = std::make_unique<THandOverServer>(listenFd, [](std::vector<std::string>) {});
    window = std::make_unique<TfrmSplash>(TSplashServices{ProgramDir(), {}});
  } else {
    auto* main = new QMainWindow;
    main->setCentralWidget(new QLabel("Kinovar"));
    window.reset(main);
  }
  TPaintWatch watch(window.get());
  window->show();
  PumpUntil([&] { return watch.paints > 0; });
  return 0;
}

// The best time of Passes starts of this program as Child What (ms, start to end).
double ChildMs(const char* self, const char* what, const QProcessEnvironment& env, int passes) {
  double best = 1e30;
  for (int i = 0; i < passes; ++i) {
    QProcess p;
    p.setProcessEnvironment(env);
    const auto t0 = Clock::now();
    p.start(QString::fromLocal8Bit(self), {"--child", what});
    p.waitForFinished(60000);
    best = std::min(best, Ms(t0));
  }
  return best;
}

void Result(const char* name, double ours, const char* peer, double theirs) {
  std::printf("RESULT %s: ours %.1f ms; %s %.1f ms; ratio %.2f\n", name, ours, peer, theirs,
              ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return Child(argc, argv, argv[2]);

  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  std::filesystem::create_directories(root + "/rt");
  std::filesystem::permissions(root + "/rt", std::filesystem::perms::owner_all);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root + "/rt"));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "/config"));
  env.insert("XDG_DATA_HOME", QString::fromStdString(root + "/data"));
  if (qEnvironmentVariableIsEmpty("DISPLAY")) env.insert("QT_QPA_PLATFORM", "offscreen");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "/config"));

  const int passes = 5;
  const double splashMs = ChildMs(argv[0], "splash", env, passes);
  const double peerStartMs = ChildMs(argv[0], "peer", env, passes);

  InitStrRoutines();
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);

  // The code window, as the program makes it once the splash has closed.
  double windowMs = 1e30, peerWindowMs = 1e30;
  for (int i = 0; i < passes; ++i) {
    {
      const auto t0 = Clock::now();
      auto store = RegistryStore::OpenUserStore();
      TMainFormServices services;
      services.Terminate = [] {};
      TMainForm window(*store, std::move(services));
      window.SetHelpForm(new TfrmHelp(ProgramDir()));
      TPaintWatch watch(&window);
      window.show();
      PumpUntil([&] { return watch.paints > 0; });
      windowMs = std::min(windowMs, Ms(t0));
    }
    {
      const auto t0 = Clock::now();
      QMainWindow window;
      window.setCentralWidget(new QLabel("Kinovar"));
      TPaintWatch watch(&window);
      window.show();
      PumpUntil([&] { return watch.paints > 0; });
      peerWindowMs = std::min(peerWindowMs, Ms(t0));
    }
  }

  // The hand-over: this process is the running instance.
  double handOverMs = 1e30;
  {
    auto store = RegistryStore::OpenUserStore();
    TMainFormServices services;
    services.Terminate = [] {};
    services.Alert = [](QWidget*) {};
    TMainForm window(*store, std::move(services));
    TInstanceLock lock(root + "/rt");
    THandOverQueue queue;
    THandOverServer server(ListenHandOver(HandOverSocketPath(root + "/rt")),
                           [&](std::vector<std::string> files) { queue.Push(std::move(files)); });
    window.show();
    queue.SetReceiver([&](const std::vector<std::string>& files) { window.AppMSG(files); });
    for (int i = 0; i < passes; ++i) {
      const std::string file = root + "/p" + std::to_string(i) + ".kvr";
      std::ofstream(file) << "Main\r\n  PrintLN(1);\r\nEnd;\r\n";
      QProcess later;
      later.setProcessEnvironment(env);
      const int pages = window.PageCount();
      // The new tab's own page painted.
      TAnyPaintWatch watch([&](QWidget* w) {
        QWidget* sheet = window.PageCount() > pages ? (QWidget*)window.ActiveSheet() : nullptr;
        return sheet && (w == sheet || sheet->isAncestorOf(w));
      });
      const auto t0 = Clock::now();
      later.start(QString::fromStdString(ProgramDir() + "/kinovar"),
                  {QString::fromStdString(file)});
      PumpUntil([&] { return watch.seen; });
      handOverMs = std::min(handOverMs, Ms(t0));
      later.waitForFinished(10000);
    }
  }

  Result("ide_startup_splash", splashMs, "minimal Qt program", peerStartMs);
  Result("ide_startup_window", windowMs, "minimal Qt main window", peerWindowMs);
  Result("ide_handover", handOverMs, "minimal Qt program start", peerStartMs);
  return 0;
}
