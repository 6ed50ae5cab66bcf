// The running instance's hand-over server on real sockets, as local processes of the user may
// use it: several connections at once, each sending some bytes and then either ending or
// staying open (idle, or stopped in the middle of a frame). Every connection that ends with a
// well-formed frame hands over exactly its names; one that stays open hands nothing over and
// is closed when its time is up; only the connections whose names were taken are answered so;
// nothing stays open afterwards and nothing hangs.
// Input: per connection one byte of flags (bit 0: it ends; bit 1: "1025\n" goes first; bits
// 2-7: how many of the following bytes it sends), then those bytes; at most 8 connections.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFiles.h"
#include "platform/SingleInstance.h"
#include "platform/qt/HandOverServer.h"

namespace {

constexpr int kMaxClients = 8;
constexpr std::chrono::milliseconds kTimeout{3};

struct TClient {
  int fd = -1;
  bool ends = false;
  std::string bytes;
  bool handsOver = false;  // it ends with a well-formed frame
  std::string answer;      // what the server said before closing
};

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "platform_qt_handover_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

int Connect(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  KV_FUZZ_CHECK(fd >= 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  KV_FUZZ_CHECK(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
  return fd;
}

// The server has closed its end: the client has read all it answered and then the end of the
// stream (or a reset).
bool ClosedByServer(TClient& client) {
  for (;;) {
    char buffer[64];
    const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      client.answer.append(buffer, std::size_t(n));
      continue;
    }
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  App();
  std::vector<TClient> clients;
  for (size_t at = 0; at < size && int(clients.size()) < kMaxClients;) {
    const uint8_t flags = data[at++];
    const size_t count = std::min<size_t>(flags >> 2, size - at);
    TClient client;
    client.ends = (flags & 1) != 0;
    if (flags & 2) client.bytes = "1025\n";
    client.bytes.append(reinterpret_cast<const char*>(data) + at, count);
    at += count;
    clients.push_back(std::move(client));
  }

  const std::string path = kv::HandOverSocketPath(kv::fuzz::FuzzFolder());
  std::vector<std::vector<std::string>> received;
  kv::THandOverServer server(
      kv::ListenHandOver(path),
      [&](std::vector<std::string> files) { received.push_back(std::move(files)); }, kTimeout);
  std::vector<std::vector<std::string>> expected;
  for (TClient& client : clients) {
    client.fd = Connect(path);  // the queue holds more than kMaxClients: no wait
    if (!client.bytes.empty())
      KV_FUZZ_CHECK(::send(client.fd, client.bytes.data(), client.bytes.size(), MSG_NOSIGNAL) ==
                    ssize_t(client.bytes.size()));
    if (client.ends) {
      ::shutdown(client.fd, SHUT_WR);
      if (auto files = kv::DecodeHandOverFrame(client.bytes)) {
        expected.push_back(*files);
        client.handsOver = true;
      }
    }
  }

  QElapsedTimer clock;
  clock.start();
  auto allClosed = [&] {
    return std::all_of(clients.begin(), clients.end(),
                       [](TClient& c) { return ClosedByServer(c); });
  };
  while (!(allClosed() && received.size() == expected.size())) {
    KV_FUZZ_CHECK(clock.elapsed() < 5000);  // every connection is served or timed out by then
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  KV_FUZZ_CHECK(server.ConnectionCount() == 0);
  std::sort(received.begin(), received.end());
  std::sort(expected.begin(), expected.end());
  KV_FUZZ_CHECK(received == expected);
  // Exactly those whose files were taken are told so.
  for (const TClient& client : clients)
    KV_FUZZ_CHECK(client.answer == (client.handsOver ? kv::kHandOverTaken : std::string_view()));
  for (const TClient& client : clients) ::close(client.fd);
  return 0;
}
