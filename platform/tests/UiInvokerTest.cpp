// Calls carried to the UI thread and the run control: order, exceptions, stop and pause while a
// call waits, and the release of queued calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/UiInvoker.h"
#include "platform/tests/HeldWorker.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::WaitUntilHeld;

TEST(UiInvokerTest, DirectInvokerRunsInPlaceUntilStopped) {
  DirectUiInvoker invoker;
  RunControl control;
  std::thread::id where;
  EXPECT_EQ(invoker.InvokeAndWait([&] { where = std::this_thread::get_id(); }, control),
            InvokeResult::Done);
  EXPECT_EQ(where, std::this_thread::get_id());
  control.RequestStop();
  bool ran = false;
  EXPECT_EQ(invoker.InvokeAndWait([&] { ran = true; }, control), InvokeResult::Stopped);
  EXPECT_FALSE(ran);
}

TEST(RunControlTest, SleepAndCheckpointEndEarlyOnStop) {
  RunControl control;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(control.SleepFor(20ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
  EXPECT_TRUE(control.SleepFor(-5ms));  // negative: no wait
  EXPECT_TRUE(control.Checkpoint());

  control.Pause();
  std::atomic<int> phase{0};
  std::thread worker([&] {
    bool slept = control.SleepFor(10min);
    phase = slept ? 1 : 2;
    bool goOn = control.Checkpoint();
    phase = goOn ? 3 : 4;
  });
  WaitUntilHeld(control);
  EXPECT_EQ(phase, 0);  // held in the sleep
  start = std::chrono::steady_clock::now();
  control.RequestStop();
  worker.join();
  EXPECT_EQ(phase, 4);  // the sleep ended early and the paused checkpoint said stop
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_FALSE(control.WaitFor([] { return true; }));  // a stop wins over a met condition
}

TEST(RunControlTest, AttentionFlagIsUpExactlyWhileAPauseOrStopIsRequested) {
  RunControl control;
  const std::atomic<bool>& attention = RunControl(control).AttentionFlag();  // shared by copies
  EXPECT_FALSE(attention.load());
  control.Pause();
  EXPECT_TRUE(attention.load());
  control.Resume();
  EXPECT_FALSE(attention.load());
  EXPECT_TRUE(control.Checkpoint());
  control.Pause();
  control.RequestStop();
  control.Resume();  // a stop stays requested after the pause is lifted
  EXPECT_TRUE(attention.load());
  EXPECT_FALSE(control.Checkpoint());
}

TEST(RunControlTest, WaitForSeesUpdatesAndCopiesShareTheState) {
  RunControl control;
  RunControl copy = control;
  bool ready = false;  // guarded by the control's lock through Update
  std::thread worker([&] { EXPECT_TRUE(control.WaitFor([&] { return ready; })); });
  WaitUntilHeld(copy);
  EXPECT_EQ(control.WaitingCount(), 1);
  copy.Update([&] { ready = true; });
  worker.join();
  EXPECT_EQ(control.WaitingCount(), 0);
  copy.RequestStop();
  EXPECT_TRUE(control.StopRequested());
}

}  // namespace
}  // namespace kv
