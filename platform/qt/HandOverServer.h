// The running instance's end of the hand-over socket: accepts connections on the UI thread's
// event loop, reads each one's frame to its end and passes the decoded file names on.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace kv {

class THandOverServer : public QObject {
 public:
  using TFrameEvent = std::function<void(std::vector<std::string> files)>;

  // Serves the listening socket ListenFd (from ListenHandOver; owned from now on). OnFrame runs
  // on this thread once per well-formed frame, in the order the frames end; a frame that is too
  // long or not a hand-over is dropped without a word. Made on a thread with an event loop.
  THandOverServer(int listenFd, TFrameEvent onFrame, QObject* parent = nullptr);
  ~THandOverServer() override;
  THandOverServer(const THandOverServer&) = delete;
  THandOverServer& operator=(const THandOverServer&) = delete;

  // Connections open now (for tests).
  int ConnectionCount() const { return int(connections_.size()); }

  // The most connections read at once; more are closed at once.
  static constexpr int kMaxConnections = 64;

 private:
  struct TConnection {
    std::unique_ptr<QSocketNotifier> notifier;
    std::string bytes;
  };
  void Accept();
  void Read(int fd);
  void Drop(int fd);

  int listenFd_;
  std::unique_ptr<QSocketNotifier> listenNotifier_;
  TFrameEvent onFrame_;
  std::map<int, TConnection> connections_;
};

}  // namespace kv
