// The system calls with which a file is saved, behind one interface, so that a test can make any
// one of them fail as a failing or full disk would, and see that the save reports it and keeps
// the old file.
#pragma once

#include <sys/types.h>

namespace kv {

// Each call behaves as the system call of its name: -1 (or a short count) with errno set on
// failure. The base class makes the system's own calls; it holds no state, so one instance may
// serve any number of streams on any thread. A subclass that fails Close must still release
// the descriptor, as the system does.
class TFileCalls {
 public:
  virtual ~TFileCalls() = default;

  virtual int Open(const char* path, int flags, mode_t mode) const;
  virtual ssize_t Write(int fd, const void* buffer, size_t count) const;
  virtual ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) const;
  virtual ssize_t PRead(int fd, void* buffer, size_t count, off_t offset) const;
  virtual int FSync(int fd) const;
  virtual int FAllocate(int fd, int mode, off_t offset, off_t length) const;
  virtual int FTruncate(int fd, off_t length) const;
  virtual int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) const;
  virtual int Rename(const char* from, const char* to) const;
  virtual int Close(int fd) const;
};

// The system's own calls.
const TFileCalls& SystemFileCalls();

}  // namespace kv
