// The hand-over socket served on Qt's event loop: what later starts send arrives whole, and
// connections that a stray process opens and holds never keep a later start out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/SingleInstance.h"
#include "platform/qt/HandOverServer.h"
#include "platform/tests/HeldConnections.h"
#include "platform/tests/InstanceDir.h"

namespace kv {
namespace {

using test::TempDir;

// Runs the event loop until Done holds or ten seconds pass.
template <typename F>
bool PumpUntil(F done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(SingleInstanceTest, HandOversArriveOverAUserOnlySocketReplacingAStaleOne) {
  TempDir dir;
  const std::string path = HandOverSocketPath(dir.Path());
  std::ofstream(path) << "left by a dead holder";
  std::vector<std::vector<std::string>> received;
  THandOverServer server(ListenHandOver(path),
                         [&](std::vector<std::string> files) { received.push_back(files); });
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0077, 0u);

  // Two senders at the same time: both lists arrive whole.
  std::thread a([&] {
    THandOverClient client;
    ASSERT_TRUE(client.Connect(path));
    EXPECT_TRUE(client.Send({"/a.kvr", "/b.kvr"}));
  });
  std::thread b([&] {
    THandOverClient client;
    ASSERT_TRUE(client.Connect(path));
    EXPECT_TRUE(client.Send({"/c.kvr"}));
  });
  a.join();
  b.join();
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 2; }));
  std::sort(received.begin(), received.end());
  EXPECT_EQ(received[0], (std::vector<std::string>{"/a.kvr", "/b.kvr"}));
  EXPECT_EQ(received[1], (std::vector<std::string>{"/c.kvr"}));
  EXPECT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 0; }));

  // A frame that is no hand-over, or a name that cannot be a line, is not delivered.
  THandOverClient bad;
  EXPECT_FALSE(bad.Send({"/x"}));  // not connected
  ASSERT_TRUE(bad.Connect(path));
  EXPECT_FALSE(bad.Send({"/x\n1025"}));
  THandOverClient good;
  ASSERT_TRUE(good.Connect(path));
  EXPECT_TRUE(good.Send({"/d.kvr"}));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 3; }));
  EXPECT_EQ(received[2], (std::vector<std::string>{"/d.kvr"}));
}

// Someone holds more idle connections than the server keeps: a later start still hands over.
TEST(SingleInstanceTest, HeldConnectionsNeverKeepALaterStartOut) {
  TempDir dir;
  const std::string path = HandOverSocketPath(dir.Path());
  std::vector<std::vector<std::string>> received;
  THandOverServer server(
      ListenHandOver(path), [&](std::vector<std::string> files) { received.push_back(files); },
      std::chrono::hours(1));  // no timeouts here: only the bound acts
  const int held = THandOverServer::kMaxConnections + 6;
  test::THeldConnections idle(path, held);
  ASSERT_TRUE(PumpUntil([&] { return idle.Ready(); }));
  ASSERT_EQ(idle.Count(), held);
  ASSERT_TRUE(
      PumpUntil([&] { return idle.ClosedByServer() == held - THandOverServer::kMaxConnections; }));
  EXPECT_EQ(server.ConnectionCount(), THandOverServer::kMaxConnections);

  bool sent = false;
  std::thread later([&] {
    THandOverClient client;
    sent = client.Connect(path) && client.Send({"/later.kvr"});
  });
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));
  later.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(received[0], std::vector<std::string>{"/later.kvr"});
  EXPECT_LE(server.ConnectionCount(), THandOverServer::kMaxConnections);
}

// A connection that sends nothing, or stops in the middle of its frame, is closed when its time
// is up and hands nothing over; the server is then free again.
TEST(SingleInstanceTest, IdleAndUnfinishedConnectionsTimeOut) {
  TempDir dir;
  const std::string path = HandOverSocketPath(dir.Path());
  std::vector<std::vector<std::string>> received;
  THandOverServer server(
      ListenHandOver(path), [&](std::vector<std::string> files) { received.push_back(files); },
      std::chrono::milliseconds(50));
  test::THeldConnections idle(path, 3);
  test::THeldConnections partial(path, 2, "1025\n/half.kvr");
  ASSERT_TRUE(PumpUntil([&] { return idle.Ready() && partial.Ready(); }));
  ASSERT_EQ(idle.Count() + partial.Count(), 5);
  ASSERT_TRUE(
      PumpUntil([&] { return idle.ClosedByServer() == 3 && partial.ClosedByServer() == 2; }));
  EXPECT_EQ(server.ConnectionCount(), 0);
  EXPECT_TRUE(received.empty());

  bool sent = false;
  std::thread later([&] {
    THandOverClient client;
    sent = client.Connect(path) && client.Send({"/whole.kvr"});
  });
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));
  later.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(received[0], std::vector<std::string>{"/whole.kvr"});
}

// The receiver failing on one hand-over stops at the event boundary: the server drops that
// connection, goes on serving, and the next start's files arrive.
TEST(SingleInstanceTest, AFailingDeliveryEndsOnlyItself) {
  TempDir dir;
  const std::string path = HandOverSocketPath(dir.Path());
  std::vector<std::vector<std::string>> received;
  int calls = 0;
  THandOverServer server(ListenHandOver(path), [&](std::vector<std::string> files) {
    if (++calls == 1) throw std::runtime_error("the receiver failed");
    received.push_back(files);
  });
  const char* const files[] = {"/first.kvr", "/second.kvr"};
  for (int i = 0; i < 2; ++i) {
    bool sent = false;
    std::thread start([&] {
      THandOverClient client;
      sent = client.Connect(path) && client.Send({files[i]});
    });
    ASSERT_TRUE(PumpUntil([&] { return calls == i + 1; }));
    start.join();
    EXPECT_TRUE(sent);
  }
  EXPECT_EQ(received, std::vector<std::vector<std::string>>{{"/second.kvr"}});
  EXPECT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 0; }));
}

}  // namespace
}  // namespace kv
