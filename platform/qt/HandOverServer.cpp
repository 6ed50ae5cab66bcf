// The running instance's end of the hand-over socket.
#include "platform/qt/HandOverServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "platform/SingleInstance.h"

namespace kv {

THandOverServer::THandOverServer(int listenFd, TFrameEvent onFrame, QObject* parent)
    : QObject(parent), listenFd_(listenFd), onFrame_(std::move(onFrame)) {
  listenNotifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
  QObject::connect(listenNotifier_.get(), &QSocketNotifier::activated, this, [this] { Accept(); });
}

THandOverServer::~THandOverServer() {
  for (auto& [fd, connection] : connections_) {
    connection.notifier.reset();
    ::close(fd);
  }
  listenNotifier_.reset();
  ::close(listenFd_);
}

void THandOverServer::Accept() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: nothing more waits; anything else: try again on the next signal
    }
    if (int(connections_.size()) >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    TConnection& connection = connections_[fd];
    connection.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(connection.notifier.get(), &QSocketNotifier::activated, this,
                     [this, fd] { Read(fd); });
    // Data sent before the notifier existed is read at once.
    Read(fd);
  }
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
  Drop(fd);
  if (files && onFrame_) onFrame_(std::move(*files));
}

void THandOverServer::Drop(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  it->second.notifier.reset();
  connections_.erase(it);
  ::close(fd);
}

}  // namespace kv
