// The invoker that carries a worker's calls to the UI thread of a real Qt event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/UiInvoker.h"
#include "platform/qt/QtUiInvoker.h"
#include "platform/tests/HeldWorker.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::WaitUntilHeld;

// Runs the UI thread's event loop until done() holds (or 10 s pass).
void PumpUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(done()) << "timed out";
}

// Delivers every event posted so far: after it, a posted call has run or never will.
void DeliverPosted() { QCoreApplication::sendPostedEvents(); }

TEST(UiInvokerTest, CallsRunOnTheUiThreadInOrder) {
  QtUiInvoker invoker;
  RunControl control;
  std::vector<int> order;  // touched only on the UI thread
  std::atomic<bool> allOnUi{true}, finished{false};
  QThread* ui = QThread::currentThread();
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      InvokeResult r = invoker.InvokeAndWait(
          [&, i] {
            if (QThread::currentThread() != ui) allOnUi = false;
            order.push_back(i);
          },
          control);
      EXPECT_EQ(r, InvokeResult::Done);
    }
    finished = true;
  });
  PumpUntil([&] { return finished.load(); });
  worker.join();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[size_t(i)], i);
  EXPECT_TRUE(allOnUi);
}

TEST(UiInvokerTest, ExceptionsReachTheWorkerAndUiThreadCallsRunDirectly) {
  QtUiInvoker invoker;
  RunControl control;
  std::atomic<bool> finished{false};
  std::string caught;
  std::thread worker([&] {
    try {
      (void)invoker.InvokeAndWait([] { throw std::runtime_error("robot failed"); }, control);
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    finished = true;
  });
  PumpUntil([&] { return finished.load(); });
  worker.join();
  EXPECT_EQ(caught, "robot failed");

  bool ran = false;
  EXPECT_EQ(invoker.InvokeAndWait([&] { ran = true; }, control), InvokeResult::Done);
  EXPECT_TRUE(ran);
  control.RequestStop();
  ran = false;
  EXPECT_EQ(invoker.InvokeAndWait([&] { ran = true; }, control), InvokeResult::Stopped);
  EXPECT_FALSE(ran);
}

// The UI thread stops the run and then blocks until the worker has ended, while the worker is
// waiting for a call that the UI thread will never get to: the worker must come back with
// Stopped, and the call must not run later on what the worker has freed.
TEST(UiInvokerTest, StopWakesAWorkerWaitingOnABlockedUiThread) {
  QtUiInvoker invoker;
  RunControl control;
  std::atomic<int> ranCount{0};
  InvokeResult result = InvokeResult::Done;
  std::thread worker([&] {
    auto owned = std::make_unique<int>(42);  // what the call uses; freed when the worker ends
    int* value = owned.get();
    result = invoker.InvokeAndWait([&ranCount, value] { ranCount += *value; }, control);
    // Nothing more runs after a stop.
    InvokeResult again = invoker.InvokeAndWait([&ranCount] { ++ranCount; }, control);
    EXPECT_EQ(again, InvokeResult::Stopped);
  });
  while (invoker.QueuedCount() == 0) std::this_thread::yield();  // posted, now waiting
  control.RequestStop();
  worker.join();  // the UI thread blocks here without running its event loop
  EXPECT_EQ(result, InvokeResult::Stopped);
  DeliverPosted();  // the posted event is delivered now and must do nothing
  EXPECT_EQ(ranCount, 0);
}

// A host that stops a run and goes on running its event loop must not be called again, even
// when the UI thread gets to the posted call before the worker has woken to cancel it.
TEST(UiInvokerTest, AStopBeforeTheCallStartsCancelsItOnTheUiThread) {
  {
    RunControl control;
    bool ran = false;
    QueuedCall call([&] { ran = true; }, control);
    control.RequestStop();
    call.RunOnUiThread();
    EXPECT_FALSE(ran);
    EXPECT_EQ(call.Wait(), InvokeResult::Stopped);
  }
  QtUiInvoker invoker;
  for (int cycle = 0; cycle < 200; ++cycle) {
    RunControl control;
    auto pane = std::make_unique<std::string>();  // the output pane, freed right after Stop
    std::string* out = pane.get();
    std::atomic<bool> ran{false};
    std::thread worker([&] {
      EXPECT_EQ(invoker.InvokeAndWait(
                    [&] {
                      ran = true;
                      out->append("late");
                    },
                    control),
                InvokeResult::Stopped);
    });
    while (invoker.QueuedCount() == 0) std::this_thread::yield();
    control.RequestStop();
    pane.reset();
    DeliverPosted();  // races with the worker waking up: either way the call must not run
    worker.join();
    ASSERT_FALSE(ran) << "cycle " << cycle;
  }
}

TEST(UiInvokerTest, NothingIsPostedWhilePausedAndResumeLetsItRun) {
  QtUiInvoker invoker;
  RunControl control;
  control.Pause();
  std::atomic<bool> ran{false}, finished{false};
  std::thread worker([&] {
    EXPECT_EQ(invoker.InvokeAndWait([&] { ran = true; }, control), InvokeResult::Done);
    finished = true;
  });
  WaitUntilHeld(control);
  DeliverPosted();
  EXPECT_EQ(invoker.QueuedCount(), 0);  // held before posting anything
  EXPECT_FALSE(ran);
  control.Resume();
  PumpUntil([&] { return finished.load(); });
  worker.join();
  EXPECT_TRUE(ran);
}

TEST(UiInvokerTest, APausingHostRunsWhatWasPostedAndNothingMoreComes) {
  QtUiInvoker invoker;
  RunControl control;
  std::atomic<int> ran{0};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(invoker.InvokeAndWait([&] { ++ran; }, control), InvokeResult::Done);
    finished = true;
  });
  while (invoker.QueuedCount() == 0) std::this_thread::yield();
  control.Pause();
  invoker.RunQueued();  // the call posted before the pause, at once
  EXPECT_EQ(ran, 1);
  // The worker goes on to its second call and is held before posting it.
  while (control.HeldCount() == 0) std::this_thread::yield();
  DeliverPosted();
  EXPECT_EQ(invoker.QueuedCount(), 0);
  EXPECT_EQ(ran, 1);  // the first call's own event did not run it again
  control.Resume();
  PumpUntil([&] { return finished.load(); });
  worker.join();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(control.HeldCount(), 0);
}

TEST(UiInvokerTest, StopDuringPauseEndsTheWait) {
  QtUiInvoker invoker;
  RunControl control;
  control.Pause();
  std::atomic<bool> ran{false};
  InvokeResult result = InvokeResult::Done;
  std::thread worker([&] { result = invoker.InvokeAndWait([&] { ran = true; }, control); });
  WaitUntilHeld(control);
  control.RequestStop();
  worker.join();
  DeliverPosted();
  EXPECT_EQ(result, InvokeResult::Stopped);
  EXPECT_FALSE(ran);
}

TEST(UiInvokerTest, DestroyingTheInvokerReleasesQueuedCalls) {
  auto invoker = std::make_unique<QtUiInvoker>();
  RunControl control;
  std::atomic<bool> ran{false};
  InvokeResult result = InvokeResult::Done;
  std::thread worker([&] { result = invoker->InvokeAndWait([&] { ran = true; }, control); });
  while (invoker->QueuedCount() == 0) std::this_thread::yield();
  invoker.reset();
  worker.join();
  DeliverPosted();
  EXPECT_EQ(result, InvokeResult::Stopped);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kv
