// One running instance per user: a lock file held with flock for the life of the process (the
// kernel frees it even when the process dies), and a user-only local socket beside it on which
// the lock holder receives the files a later start hands over. Plain POSIX, no display needed,
// so a second start decides before any window system is touched.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"

namespace kv {

// The name of the instance lock and of the socket beside it.
inline constexpr const char* kInstanceMutexName = "ZidudUdavizoz";
// The one message a hand-over carries: "the files below are to be opened".
inline constexpr int kHandOverMessage = 1025;
// The most a hand-over frame may hold; anything longer is dropped unread.
inline constexpr std::size_t kMaxHandOverBytes = std::size_t(1) << 20;
inline constexpr std::size_t kMaxHandOverLines = 4096;
// The running instance's answer once it has taken a frame's files: it opens them from then on.
// A connection it ends without this answer (it is ending, or the frame was not read whole) has
// handed nothing over, and the later start knows it.
inline constexpr std::string_view kHandOverTaken = "taken\n";
// How long a later start waits for that answer. The running instance answers from its event
// loop as soon as the frame is read, also while one of its dialogs is open; only an instance
// that no longer serves its loop keeps a later start waiting this long.
inline constexpr std::chrono::milliseconds kHandOverAnswerTimeout{20000};

class EInstanceError : public Exception {
 public:
  using Exception::Exception;
};

// The folder of the lock and the socket: $XDG_RUNTIME_DIR, or (unset or empty) a folder
// "kinovar-<uid>" of the system's temporary folder, made user-only on first use. Raises
// EInstanceError when that folder cannot be made or belongs to someone else.
std::string InstanceRuntimeDir();

// The lock file "<dir>/ZidudUdavizoz.lock", opened close-on-exec and locked without waiting.
// Whoever holds a TInstanceLock that is not AlreadyRunning() is the first instance until the
// object (or the process) goes.
class TInstanceLock {
 public:
  // Raises EInstanceError when the lock file cannot be opened or locked for another reason
  // than another holder.
  explicit TInstanceLock(const std::string& dir);
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Another process holds the lock.
  bool AlreadyRunning() const { return !held_; }
  // Tries once more to take the lock, without waiting (the holder may have ended meanwhile).
  // True when this object holds it now. Raises EInstanceError as the constructor does.
  bool TryLock();
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
  int fd_ = -1;
  bool held_ = false;
};

// "<dir>/ZidudUdavizoz.sock".
std::string HandOverSocketPath(const std::string& dir);

// For the lock holder only: removes whatever a dead holder left at Path and listens there on a
// new stream socket that only the user may connect to. Returns the listening descriptor
// (close-on-exec, non-blocking, owned by the caller); connections wait in the kernel until it is
// served. Raises EInstanceError naming the path when it cannot listen.
int ListenHandOver(const std::string& path);

// The frame of one hand-over, UTF-8: the line "1025", then one line per file name.
std::string EncodeHandOverFrame(const std::vector<std::string>& files);
// The file names of a frame; nothing when the frame is too long (more than kMaxHandOverBytes
// or kMaxHandOverLines names) or does not start with the line "1025". A final line without
// its line break counts; empty lines and a CR before a line break are dropped. Never reads
// outside Bytes.
std::optional<std::vector<std::string>> DecodeHandOverFrame(std::string_view bytes);

// What became of a hand-over.
enum class THandOverResult {
  Taken,       // the running instance answered that it has the files: it opens them
  NotTaken,    // the connection ended without that answer: the running instance is ending
  Unsendable,  // a name holds a line break or a NUL, or the frame would be too long
  NoAnswer,    // no answer within the time given (the files may still be opened)
};

// The second start's side: a connection to the running instance.
class THandOverClient {
 public:
  THandOverClient() = default;
  ~THandOverClient();
  THandOverClient(const THandOverClient&) = delete;
  THandOverClient& operator=(const THandOverClient&) = delete;

  // Connects to the socket at Path. False when nothing listens there (no running instance).
  bool Connect(const std::string& path);
  // Sends the frame of Files, ends its side of the connection and waits up to Timeout for the
  // running instance's answer; the connection is closed afterwards. NotTaken also when it is
  // not connected or the connection broke.
  THandOverResult Send(const std::vector<std::string>& files,
                       std::chrono::milliseconds timeout = kHandOverAnswerTimeout);

 private:
  int fd_ = -1;
};

// Each argument as an absolute, lexically normal path resolved against Cwd (the arguments of a
// second start name files relative to where it started, not to the running instance).
std::vector<std::string> AbsoluteArguments(const std::vector<std::string>& args,
                                           const std::string& cwd);

}  // namespace kv
