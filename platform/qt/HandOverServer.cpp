// The running instance's end of the hand-over socket.
#include "platform/qt/HandOverServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/SingleInstance.h"
#include "platform/qt/EventGuard.h"

namespace kv {

THandOverServer::THandOverServer(int listenFd, TFrameEvent onFrame,
                                 std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), listenFd_(listenFd), onFrame_(std::move(onFrame)), timeout_(timeout) {
  expiry_.setSingleShot(true);
  expiry_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&expiry_, &QTimer::timeout, this, [this] { GuardEvent([&] { Expire(); }); });
  listenNotifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
  QObject::connect(listenNotifier_.get(), &QSocketNotifier::activated, this,
                   [this] { GuardEvent([&] { Accept(); }); });
}

THandOverServer::~THandOverServer() { Stop(); }

void THandOverServer::Stop() {
  expiry_.stop();
  for (auto& [fd, connection] : connections_) {
    connection.notifier.reset();
    ::close(fd);
  }
  connections_.clear();
  listenNotifier_.reset();
  if (listenFd_ >= 0) ::close(std::exchange(listenFd_, -1));
}

void THandOverServer::Accept() {
  for (;;) {
    if (listenFd_ < 0) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      break;  // EAGAIN: nothing more waits; anything else: try again on the next signal
    }
    if (int(connections_.size()) >= kMaxConnections) {
      auto oldest = std::min_element(
          connections_.begin(), connections_.end(),
          [](const auto& a, const auto& b) { return a.second.serial < b.second.serial; });
      Drop(oldest->first);
    }
    QSocketNotifier* notifier = nullptr;
    try {
      TConnection& connection = connections_[fd];
      connection.deadline = TClock::now() + timeout_;
      connection.serial = nextSerial_++;
      connection.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
      notifier = connection.notifier.get();
    } catch (...) {
      // A connection that cannot be kept is closed at once rather than left open unread.
      connections_.erase(fd);
      ::close(fd);
      throw;
    }
    // A failure while reading or handing over one connection ends only that delivery.
    QObject::connect(notifier, &QSocketNotifier::activated, this,
                     [this, fd] { GuardEvent([&] { Read(fd); }); });
    // Data sent before the notifier existed is read at once.
    Read(fd);
  }
  ArmTimer();
}

void THandOverServer::Read(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  std::string& bytes = it->second.bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, std::size_t(n));
      if (bytes.size() > kMaxHandOverBytes) return Drop(fd);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more to come
    if (n < 0) return Drop(fd);  // a broken connection hands nothing over
    break;                       // the sender finished
  }
  std::optional<std::vector<std::string>> files = DecodeHandOverFrame(bytes);
  // The connection leaves the list before the files are passed on, so that whatever OnFrame
  // does (Stop included) leaves it to be answered here.
  it->second.notifier.reset();
  connections_.erase(it);
  struct TClose {
    int fd;
    ~TClose() { ::close(fd); }
  } close{fd};
  if (!files || !onFrame_) return;
  onFrame_(std::move(*files));
  // One short answer into an empty socket buffer: it never has to wait. A sender that has gone
  // meanwhile only misses it.
  (void)::send(fd, kHandOverTaken.data(), kHandOverTaken.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void THandOverServer::Drop(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  it->second.notifier.reset();
  connections_.erase(it);
  ::close(fd);
}

void THandOverServer::Expire() {
  const TClock::time_point now = TClock::now();
  std::vector<int> late;
  for (const auto& [fd, connection] : connections_)
    if (connection.deadline <= now) late.push_back(fd);
  for (int fd : late) Drop(fd);
  ArmTimer();
}

void THandOverServer::ArmTimer() {
  if (connections_.empty()) {
    expiry_.stop();
    return;
  }
  TClock::time_point first = TClock::time_point::max();
  for (const auto& [fd, connection] : connections_) first = std::min(first, connection.deadline);
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first - TClock::now());
  expiry_.start(std::max(wait, std::chrono::milliseconds(0)));
}

}  // namespace kv
