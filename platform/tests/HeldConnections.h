// Tests of the hand-over socket: connections that a stray or hostile local process opens and
// holds, made from a thread of their own so that the thread serving the socket goes on.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

// Count connections to the socket at Path, opened from a thread of their own and held there
// until the object goes: idle ones, or ones that send Bytes and then stop. Ready() turns true
// once all are connected (connecting waits while the server's queue is full, so the thread
// that serves the socket must go on meanwhile).
class THeldConnections {
 public:
  THeldConnections(const std::string& path, int count, std::string bytes = {})
      : thread_([this, path, count, bytes] {
          for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.c_str(), path.size());
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
              break;
            if (!bytes.empty()) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            fds_.push_back(fd);
          }
          ready_ = true;
          std::unique_lock lock(mutex_);
          released_.wait(lock, [this] { return release_; });
        }) {}
  ~THeldConnections() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_one();
    thread_.join();
    for (int fd : fds_) ::close(fd);
  }
  bool Ready() const { return ready_; }
  int Count() const { return int(fds_.size()); }
  // How many of them the server has closed (each reads the end of its connection).
  int ClosedByServer() const {
    int closed = 0;
    for (int fd : fds_) {
      char byte;
      if (::recv(fd, &byte, 1, MSG_DONTWAIT) == 0) ++closed;
    }
    return closed;
  }

 private:
  std::vector<int> fds_;
  std::atomic<bool> ready_ = false;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::thread thread_;
};

}  // namespace kv::test
