// Loses memory on purpose inside a call that a worker thread queues to the UI thread through
// the Qt invoker, so that the allocation's stack passes through Qt's event dispatch. Run under
// LeakSanitizer with the project's suppressions, the leak must be reported: a suppression that
// matched any stack through Qt would hide it, and with it every leak of code run from the
// event loop.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <thread>

#include "platform/RunControl.h"
#include "platform/qt/QtUiInvoker.h"

namespace {

// Not inlined, so that the leak report names it.
[[gnu::noinline]] void LoseMemoryOnTheUiThread() {
  // Many blocks, each pointer overwritten by the next, so that no stale register or stack slot
  // can keep them all reachable.
  volatile char* block = nullptr;
  for (int i = 0; i < 64; ++i) {
    block = new char[100];
    block[0] = static_cast<char>(i);
  }
  block = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  kv::QtUiInvoker invoker;
  kv::RunControl control;
  kv::InvokeResult result = kv::InvokeResult::Stopped;
  std::thread worker([&] {
    result = invoker.InvokeAndWait(LoseMemoryOnTheUiThread, control);
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app.exec();
  worker.join();
  if (result != kv::InvokeResult::Done) {
    std::fprintf(stderr, "leakcheck: the queued call did not run\n");
    return 2;
  }
  std::fprintf(stderr, "leakcheck: the queued call ran\n");
  return 0;
}
