// The hand-over socket served on Qt's event loop: what later starts send arrives whole, and
// connections that a stray process opens and holds never keep a later start out.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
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

  // Two senders at the same time: both lists arrive whole, and each sender hears that its
  // files were taken (it waits for that while this thread serves the socket).
  std::atomic<int> taken = 0;
  std::thread a([&] {
    THandOverClient client;
    ASSERT_TRUE(client.Connect(path));
    if (client.Send({"/a.kvr", "/b.kvr"}) == THandOverResult::Taken) ++taken;
  });
  std::thread b([&] {
    THandOverClient client;
    ASSERT_TRUE(client.Connect(path));
    if (client.Send({"/c.kvr"}) == THandOverResult::Taken) ++taken;
  });
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 2 && taken == 2; }));
  a.join();
  b.join();
  std::sort(received.begin(), received.end());
  EXPECT_EQ(received[0], (std::vector<std::string>{"/a.kvr", "/b.kvr"}));
  EXPECT_EQ(received[1], (std::vector<std::string>{"/c.kvr"}));
  EXPECT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 0; }));

  // A frame that is no hand-over, or a name that cannot be a line, is not delivered.
  THandOverClient bad;
  EXPECT_EQ(bad.Send({"/x"}), THandOverResult::NotTaken);  // not connected
  ASSERT_TRUE(bad.Connect(path));
  EXPECT_EQ(bad.Send({"/x\n1025"}), THandOverResult::Unsendable);
  std::optional<THandOverResult> good;
  std::thread d([&] {
    THandOverClient client;
    ASSERT_TRUE(client.Connect(path));
    good = client.Send({"/d.kvr"});
  });
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 3; }));
  d.join();
  EXPECT_EQ(good, THandOverResult::Taken);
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

  std::atomic<bool> sent = false;
  std::thread later([&] {
    THandOverClient client;
    sent = client.Connect(path) && client.Send({"/later.kvr"}) == THandOverResult::Taken;
  });
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 1 && sent; }));
  later.join();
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

  std::atomic<bool> sent = false;
  std::thread later([&] {
    THandOverClient client;
    sent = client.Connect(path) && client.Send({"/whole.kvr"}) == THandOverResult::Taken;
  });
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 1 && sent; }));
  later.join();
  EXPECT_EQ(received[0], std::vector<std::string>{"/whole.kvr"});
}

// The receiver failing on one hand-over stops at the event boundary: the server drops that
// connection without saying it took the files, goes on serving, and the next start's files
// arrive and are answered.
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
  const THandOverResult expected[] = {THandOverResult::NotTaken, THandOverResult::Taken};
  for (int i = 0; i < 2; ++i) {
    std::atomic<bool> done = false;
    std::optional<THandOverResult> result;
    std::thread start([&] {
      THandOverClient client;
      if (client.Connect(path)) result = client.Send({files[i]});
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return calls == i + 1 && done; }));
    start.join();
    EXPECT_EQ(result, expected[i]);
  }
  EXPECT_EQ(received, std::vector<std::vector<std::string>>{{"/second.kvr"}});
  EXPECT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 0; }));
}

// Once the server is stopped (its program has decided to end), no sender is told its files were
// taken: not one whose frame is half read, not one the kernel holds unaccepted, and not one that
// comes afterwards, which cannot connect at all. A stop from within the delivery still answers
// the files being delivered, which were taken.
TEST(SingleInstanceTest, AStoppedServerTakesNothingAndEverySenderLearnsIt) {
  TempDir dir;
  const std::string path = HandOverSocketPath(dir.Path());
  std::vector<std::vector<std::string>> received;
  const int listening = ListenHandOver(path);
  auto server = std::make_unique<THandOverServer>(
      listening, [&](std::vector<std::string> files) { received.push_back(files); });
  // Half a frame, read by the server, which waits for the rest.
  const int half = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(::connect(half, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string start = "1025\n/half";
  ASSERT_EQ(::send(half, start.data(), start.size(), MSG_NOSIGNAL), ssize_t(start.size()));
  ASSERT_TRUE(PumpUntil([&] { return server->ConnectionCount() == 1; }));
  // A whole frame the server has not accepted yet: no event is served while it is sent.
  std::optional<THandOverResult> queued;
  std::thread sender([&] {
    THandOverClient client;
    if (client.Connect(path)) queued = client.Send({"/queued.kvr"});
  });
  // The listening socket reads ready once the kernel holds the connection.
  pollfd pending{listening, POLLIN, 0};
  ASSERT_EQ(::poll(&pending, 1, 10000), 1);
  server->Stop();
  EXPECT_TRUE(server->Stopped());
  sender.join();
  EXPECT_EQ(queued, THandOverResult::NotTaken);
  const std::string rest = ".kvr\n";
  (void)::send(half, rest.data(), rest.size(), MSG_NOSIGNAL);
  ::shutdown(half, SHUT_WR);
  char byte;
  EXPECT_LE(::recv(half, &byte, 1, 0), 0);  // the end, or a reset: no answer
  ::close(half);
  THandOverClient after;
  EXPECT_FALSE(after.Connect(path));
  QCoreApplication::processEvents();
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(server->ConnectionCount(), 0);

  // A server that stops while it delivers: what it delivers was taken and is answered so.
  TempDir other;
  const std::string otherPath = HandOverSocketPath(other.Path());
  server = std::make_unique<THandOverServer>(ListenHandOver(otherPath),
                                             [&](std::vector<std::string> files) {
                                               received.push_back(files);
                                               server->Stop();
                                             });
  std::atomic<bool> done = false;
  std::optional<THandOverResult> last;
  std::thread lastSender([&] {
    THandOverClient client;
    if (client.Connect(otherPath)) last = client.Send({"/last.kvr"});
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return bool(done); }));
  lastSender.join();
  EXPECT_EQ(last, THandOverResult::Taken);
  EXPECT_EQ(received, std::vector<std::vector<std::string>>{{"/last.kvr"}});
  EXPECT_TRUE(server->Stopped());
}

}  // namespace
}  // namespace kv
