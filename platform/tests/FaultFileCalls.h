// File calls that fail at their Nth call, as a full or failing disk does, so that a save can be
// run over every N: each failure must reach the caller as a clear error, leak no descriptor and
// leave the file it was to replace whole. Header only, for the tests of every folder.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/FileCalls.h"

namespace kv {

class TFaultFileCalls : public TFileCalls {
 public:
  enum TFault {
    fkOnce,        // the Nth call fails with ENOSPC; the calls after it succeed
    fkFromThenOn,  // the Nth call and every later one fail with EIO: the disk is gone
    fkShortWrite,  // a write that is the Nth call moves half its bytes and the call after it
                   // fails with ENOSPC: the disk fills up (any other Nth call fails as fkOnce)
  };

  // failAt: the number (from 1) of the call that fails; 0: none does, which counts the calls a
  // whole save makes (Calls).
  explicit TFaultFileCalls(std::int64_t failAt, TFault fault = fkOnce)
      : failAt_(failAt), fault_(fault) {}

  int Open(const char* path, int flags, mode_t mode) const override {
    if (int err = Fails()) return Refuse(err);
    return TFileCalls::Open(path, flags, mode);
  }
  ssize_t Write(int fd, const void* buffer, size_t count) const override {
    if (ShortNow()) return TFileCalls::Write(fd, buffer, Half(count));
    if (int err = Fails()) return Refuse(err);
    return TFileCalls::Write(fd, buffer, count);
  }
  ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) const override {
    if (ShortNow()) return TFileCalls::PWrite(fd, buffer, Half(count), offset);
    if (int err = Fails()) return Refuse(err);
    return TFileCalls::PWrite(fd, buffer, count, offset);
  }
  ssize_t PRead(int fd, void* buffer, size_t count, off_t offset) const override {
    if (int err = Fails()) return Refuse(err);
    return TFileCalls::PRead(fd, buffer, count, offset);
  }
  int FSync(int fd) const override {
    if (int err = Fails()) return Refuse(err);
    return TFileCalls::FSync(fd);
  }
  int FAllocate(int fd, int mode, off_t offset, off_t length) const override {
    if (int err = Fails()) return Refuse(err);
    return TFileCalls::FAllocate(fd, mode, offset, length);
  }
  int FTruncate(int fd, off_t length) const override {
    if (int err = Fails()) return Refuse(err);
    return TFileCalls::FTruncate(fd, length);
  }
  int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) const override {
    if (int err = Fails()) return Refuse(err);
    return TFileCalls::LinkAt(fromDir, from, toDir, to, flags);
  }
  int Rename(const char* from, const char* to) const override {
    if (int err = Fails()) return Refuse(err);
    return TFileCalls::Rename(from, to);
  }
  // The descriptor goes even when the close fails, as with the system's close.
  int Close(int fd) const override {
    if (int err = Fails()) {
      TFileCalls::Close(fd);
      return Refuse(err);
    }
    return TFileCalls::Close(fd);
  }

  // The calls made so far, the failing ones included.
  std::int64_t Calls() const { return calls_; }
  // Whether a call has failed (or been cut short).
  bool Failed() const { return failAt_ > 0 && calls_ >= failAt_; }

 private:
  // Counts a call; the error it fails with, or 0.
  int Fails() const {
    ++calls_;
    if (failAt_ == 0 || calls_ < failAt_) return 0;
    if (calls_ == failAt_) return fault_ == fkFromThenOn ? EIO : ENOSPC;
    if (fault_ == fkFromThenOn) return EIO;
    if (cutShort_ && calls_ == failAt_ + 1) return ENOSPC;
    return 0;
  }
  // Counts a write that is to be cut short now.
  bool ShortNow() const {
    if (fault_ != fkShortWrite || calls_ + 1 != failAt_) return false;
    ++calls_;
    cutShort_ = true;
    return true;
  }
  static size_t Half(size_t count) { return std::max<size_t>(count / 2, count > 0 ? 1 : 0); }
  static int Refuse(int err) {
    errno = err;
    return -1;
  }

  std::int64_t failAt_;
  TFault fault_;
  mutable std::int64_t calls_ = 0;
  mutable bool cutShort_ = false;  // the Nth call was a write cut short
};

}  // namespace kv
