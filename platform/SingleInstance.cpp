// One running instance per user: the lock file, the hand-over socket and its frames.
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace kv {

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// Writes all of Bytes, going on after interrupted or partial writes.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

}  // namespace

std::string InstanceRuntimeDir() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  const std::string dir = (base / ("kinovar-" + std::to_string(::getuid()))).string();
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw EInstanceError("Cannot create the folder " + dir + ": " + ErrnoText(errno));
  // Someone else's folder of that name (made first in a shared temporary folder) is not used.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    throw EInstanceError("The folder " + dir + " does not belong to this user");
  if ((st.st_mode & 0077) != 0) ::chmod(dir.c_str(), 0700);
  return dir;
}

TInstanceLock::TInstanceLock(const std::string& dir) : dir_(dir) {
  const std::string file = dir + "/" + kInstanceMutexName + ".lock";
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw EInstanceError("Cannot open the lock file " + file + ": " + ErrnoText(errno));
  try {
    TryLock();
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

bool TInstanceLock::TryLock() {
  if (held_) return true;
  int result;
  do result = ::flock(fd_, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result == 0) {
    held_ = true;
  } else if (errno != EWOULDBLOCK) {
    throw EInstanceError("Cannot lock the file " + dir_ + "/" + kInstanceMutexName +
                         ".lock: " + ErrnoText(errno));
  }
  return held_;
}

TInstanceLock::~TInstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::string HandOverSocketPath(const std::string& dir) {
  return dir + "/" + kInstanceMutexName + ".sock";
}

int ListenHandOver(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) throw EInstanceError("The socket path " + path + " is too long");
  // Non-blocking, so that whoever serves it accepts until nothing more waits.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw EInstanceError("Cannot create a socket: " + ErrnoText(errno));
  // Only the lock holder gets here, so whatever is at the path was left by a holder that died.
  ::unlink(path.c_str());
  // The socket is made user-only from the start: no other user can connect in between.
  const mode_t oldMask = ::umask(0077);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bindError = errno;
  ::umask(oldMask);
  if (bound != 0 || ::listen(fd, 64) != 0) {
    const int error = bound != 0 ? bindError : errno;
    ::close(fd);
    throw EInstanceError("Cannot listen on " + path + ": " + ErrnoText(error));
  }
  return fd;
}

std::string EncodeHandOverFrame(const std::vector<std::string>& files) {
  std::string frame = std::to_string(kHandOverMessage) + "\n";
  for (const std::string& file : files) {
    frame += file;
    frame += '\n';
  }
  return frame;
}

std::optional<std::vector<std::string>> DecodeHandOverFrame(std::string_view bytes) {
  if (bytes.size() > kMaxHandOverBytes) return std::nullopt;
  std::vector<std::string> lines;
  bool first = true;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // A line may end in carriage returns (a sender from another system); none belongs to a name,
    // so that a name read here is sent again as the same name.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != std::to_string(kHandOverMessage)) return std::nullopt;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    if (lines.size() == kMaxHandOverLines) return std::nullopt;
    lines.emplace_back(line);
  }
  if (first) return std::nullopt;
  return lines;
}

THandOverClient::~THandOverClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool THandOverClient::Connect(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  int result;
  do result = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

THandOverResult THandOverClient::Send(const std::vector<std::string>& files,
                                      std::chrono::milliseconds timeout) {
  if (files.size() > kMaxHandOverLines) return THandOverResult::Unsendable;
  for (const std::string& file : files)
    if (file.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos)
      return THandOverResult::Unsendable;
  const std::string frame = EncodeHandOverFrame(files);
  if (frame.size() > kMaxHandOverBytes) return THandOverResult::Unsendable;
  if (fd_ < 0) return THandOverResult::NotTaken;
  const int fd = std::exchange(fd_, -1);
  if (!WriteAll(fd, frame)) {
    ::close(fd);
    return THandOverResult::NotTaken;
  }
  ::shutdown(fd, SHUT_WR);
  // The answer, read to the end of the connection: the running instance closes it after
  // answering, or without a word when it does not take the files.
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  THandOverResult result = THandOverResult::NoAnswer;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, int(std::min<long long>(left.count(), 1 << 30)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char buffer[64];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0 && answer.size() < kHandOverTaken.size() * 2) {
      answer.append(buffer, std::size_t(n));
      continue;
    }
    // The end of the connection (or a broken one): whatever came is the whole answer.
    result = answer == kHandOverTaken ? THandOverResult::Taken : THandOverResult::NotTaken;
    break;
  }
  ::close(fd);
  return result;
}

std::vector<std::string> AbsoluteArguments(const std::vector<std::string>& args,
                                           const std::string& cwd) {
  std::vector<std::string> result;
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    const std::filesystem::path path(arg);
    result.push_back((path.is_absolute() ? path : std::filesystem::path(cwd) / path)
                         .lexically_normal()
                         .string());
  }
  return result;
}

}  // namespace kv
