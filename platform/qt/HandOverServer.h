// The running instance's end of the hand-over socket: accepts connections on the UI thread's
// event loop, reads each one's frame to its end, passes the decoded file names on and answers
// that it has taken them.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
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

  // The time a connection has to send its whole frame. A later start sends at once, so only a
  // connection that stays idle or stops half-way (a stray or hostile local process) meets it.
  static constexpr std::chrono::milliseconds kFrameTimeout{5000};
  // The most connections read at once. A new connection beyond them takes the place of the
  // oldest one, which has had the longest time to send, so that connections held open by
  // someone else can never keep a later start out.
  static constexpr int kMaxConnections = 64;

  // Serves the listening socket ListenFd (from ListenHandOver; owned from now on). OnFrame runs
  // on this thread once per well-formed frame, in the order the frames end; once it has
  // returned, the sender is answered kHandOverTaken. A frame that is too long or not a
  // hand-over, a connection that has not ended its frame within Timeout, and a frame whose
  // OnFrame raised, are dropped without that answer. Made on a thread with an event loop.
  THandOverServer(int listenFd, TFrameEvent onFrame,
                  std::chrono::milliseconds timeout = kFrameTimeout, QObject* parent = nullptr);
  ~THandOverServer() override;
  THandOverServer(const THandOverServer&) = delete;
  THandOverServer& operator=(const THandOverServer&) = delete;

  // Takes no hand-over from now on: the listening socket is closed, so that a later start can
  // no longer connect, and the connections open now (also those the kernel holds unaccepted)
  // end without an answer: their senders learn that nothing was taken. For a program that has
  // decided to end. Safe from within OnFrame.
  void Stop();
  bool Stopped() const { return listenFd_ < 0; }

  // Connections open now (for tests).
  int ConnectionCount() const { return int(connections_.size()); }

 private:
  using TClock = std::chrono::steady_clock;
  struct TConnection {
    std::unique_ptr<QSocketNotifier> notifier;
    std::string bytes;
    TClock::time_point deadline;
    std::uint64_t serial = 0;  // order of acceptance
  };
  void Accept();
  void Read(int fd);
  void Drop(int fd);
  // Drops the connections past their deadline and sets the timer for the next deadline.
  void Expire();
  void ArmTimer();

  int listenFd_;
  std::unique_ptr<QSocketNotifier> listenNotifier_;
  TFrameEvent onFrame_;
  std::chrono::milliseconds timeout_;
  QTimer expiry_;  // single shot, at the earliest deadline of the open connections
  std::uint64_t nextSerial_ = 0;
  std::map<int, TConnection> connections_;
};

}  // namespace kv
