// The system's own file calls.
#include "platform/FileCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace kv {

// Each call passes its arguments to the system call of its name unchanged and returns its result,
// with errno left as that call set it.
int TFileCalls::Open(const char* path, int flags, mode_t mode) const {
  return ::open(path, flags, mode);
}

ssize_t TFileCalls::Write(int fd, const void* buffer, size_t count) const {
  return ::write(fd, buffer, count);
}

ssize_t TFileCalls::PWrite(int fd, const void* buffer, size_t count, off_t offset) const {
  return ::pwrite(fd, buffer, count, offset);
}

ssize_t TFileCalls::PRead(int fd, void* buffer, size_t count, off_t offset) const {
  return ::pread(fd, buffer, count, offset);
}

int TFileCalls::FSync(int fd) const { return ::fsync(fd); }

int TFileCalls::FAllocate(int fd, int mode, off_t offset, off_t length) const {
  // A subclass can fail this to act like a full disk before any bytes are written.
  return ::fallocate(fd, mode, offset, length);
}

int TFileCalls::FTruncate(int fd, off_t length) const { return ::ftruncate(fd, length); }

int TFileCalls::LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) const {
  return ::linkat(fromDir, from, toDir, to, flags);
}

// Within one file system, rename replaces an existing target in one step.
int TFileCalls::Rename(const char* from, const char* to) const { return ::rename(from, to); }

int TFileCalls::Close(int fd) const { return ::close(fd); }

// The function-local static is built once, on the first call, even when threads race; it holds no
// state, so every caller shares it.
const TFileCalls& SystemFileCalls() {
  static const TFileCalls calls;
  return calls;
}

}  // namespace kv
