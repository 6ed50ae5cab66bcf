// The abstract stream's helpers, the memory stream and the file stream over POSIX descriptors.
#include "platform/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kv {

namespace {

[[noreturn]] void ThrowSeek() { throw EStreamError("Stream seek error"); }

// A position computed from offset and origin, checked for overflow and sign.
int64_t NewPosition(int64_t base, int64_t offset) {
  // Adds offset to base and rejects a result that overflows int64_t or is below 0. For example,
  // base 10 and offset -20 give -10 and raise the seek error. The memory stream's Seek and Write
  // both call this before they change anything.
  int64_t result = 0;
  if (__builtin_add_overflow(base, offset, &result) || result < 0) ThrowSeek();
  return result;
}

}  // namespace

// ---- TStream ----

int64_t TStream::Size() {
  // The default size for streams that do not override it. It notes the current position, seeks to
  // the end to learn the size, then seeks back, so the stream must be seekable and the position
  // comes out unchanged.
  int64_t pos = Seek(0, SeekOrigin::Current);
  int64_t size = Seek(0, SeekOrigin::End);
  Seek(pos, SeekOrigin::Beginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    // Read may return fewer bytes than asked for, so the loop keeps going until count is met. A
    // return of 0 means the end came first and raises, leaving the position after the bytes
    // already taken.
    int64_t got = Read(out, count);
    if (got <= 0) throw EReadError(std::string(messages::kStreamRead));
    out += got;
    count -= got;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    // A write that takes no bytes would loop forever, so it raises instead.
    int64_t put = Write(in, count);
    if (put <= 0) throw EWriteError(std::string(messages::kStreamWrite));
    in += put;
    count -= put;
  }
}

std::string TStream::ReadRest() {
  std::string out;
  char chunk[65536];
  for (;;) {
    // Reads 64 KiB at a time until Read returns 0 (or less). The end of the stream is the only
    // thing that stops it.
    int64_t got = Read(chunk, sizeof chunk);
    if (got <= 0) break;
    out.append(chunk, size_t(got));
  }
  return out;
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 never means "copy nothing": it rewinds the source and copies all Size() bytes of
  // it.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  int64_t copied = 0;
  char chunk[65536];
  while (copied < count) {
    // Copies in 64 KiB chunks. For example, a count of 100000 goes as 65536 and then 34464; a
    // short source raises from ReadBuffer.
    int64_t n = std::min<int64_t>(count - copied, sizeof chunk);
    source.ReadBuffer(chunk, n);
    WriteBuffer(chunk, n);
    copied += n;
  }
  return copied;
}

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // A position at or past the end, which Seek allows, reads as the end of the stream.
  if (count <= 0 || position_ >= int64_t(data_.size())) return 0;
  int64_t n = std::min<int64_t>(count, int64_t(data_.size()) - position_);
  std::memcpy(buffer, data_.data() + position_, size_t(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end = NewPosition(position_, count);
  // Writing past the end grows the block, and resize zero-fills the gap. For example, a size of 4,
  // a position of 10 and a 2-byte write give a size of 12 with bytes 4 to 9 zero.
  if (end > int64_t(data_.size())) data_.resize(size_t(end));
  std::memcpy(data_.data() + position_, buffer, size_t(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Beginning ? 0
                 : origin == SeekOrigin::Current ? position_
                                                 : int64_t(data_.size());
  // NewPosition raises before the assignment, so a rejected seek leaves position_ as it was.
  position_ = NewPosition(base, offset);
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Invalid stream size");
  data_.resize(size_t(size));
  // Shrinking below the position pulls the position back to the new end.
  position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  // The whole file is read before data_ is touched, so an open or read failure leaves the stream
  // unchanged.
  std::string bytes = ReadWholeFile(fileName);
  data_.assign(bytes.begin(), bytes.end());
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  // Rewinds the source, so the whole source is taken whatever its position was.
  source.SetPosition(0);
  std::string bytes = source.ReadRest();
  data_.assign(bytes.begin(), bytes.end());
  position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) const {
  // Writes the whole content whatever position_ is, and leaves position_ unmoved.
  dest.WriteBuffer(data_.data(), int64_t(data_.size()));
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, FileMode mode) : fileName_(fileName) {
  // O_CLOEXEC keeps the descriptor out of programs this process later executes. With Create, the
  // mode 0666 is still reduced by the umask.
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::OpenRead:
      flags |= O_RDONLY;
      break;
    case FileMode::OpenWrite:
      flags |= O_WRONLY;
      break;
    case FileMode::OpenReadWrite:
      flags |= O_RDWR;
      break;
    case FileMode::Create:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  do {
    fd_ = ::open(fileName.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    // errno is saved before the message is built, because building it may change errno.
    int err = errno;
    if (mode == FileMode::Create) throw EFCreateError(FileCreateMessage(fileName, err));
    throw EFOpenError(FileOpenMessage(fileName, err));
  }
  // A folder opens read-only on Linux; reading it would fail later with a vaguer message.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError(FileOpenMessage(fileName, EISDIR));
  }
}

TFileStream::~TFileStream() { CloseDescriptor(); }

bool TFileStream::CloseDescriptor() noexcept {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);
  fd_ = -1;
  // An EINTR from close is not retried and counts as success; fd_ is -1 either way.
  return rc == 0 || errno == EINTR;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (fd_ < 0) throw EReadError(std::string(messages::kStreamRead));
  for (;;) {
    // Each call asks for at most 1 GiB so the length fits the system call. ReadBuffer loops for
    // any remainder.
    ssize_t got = ::read(fd_, buffer, size_t(std::min<int64_t>(count, 1 << 30)));
    if (got >= 0) return got;
    if (errno != EINTR) throw EReadError(FileErrorMessage(messages::kStreamRead, fileName_, errno));
  }
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (fd_ < 0) throw EWriteError(std::string(messages::kStreamWrite));
  for (;;) {
    ssize_t put = ::write(fd_, buffer, size_t(std::min<int64_t>(count, 1 << 30)));
    if (put >= 0) return put;
    if (errno != EINTR)
      throw EWriteError(FileErrorMessage(messages::kStreamWrite, fileName_, errno));
  }
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::Beginning ? SEEK_SET
               : origin == SeekOrigin::Current ? SEEK_CUR
                                               : SEEK_END;
  // A closed stream takes the same path as a failed lseek and raises the seek error.
  off_t pos = fd_ < 0 ? -1 : ::lseek(fd_, off_t(offset), whence);
  if (pos < 0) ThrowSeek();
  return int64_t(pos);
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0 || fd_ < 0 || ::ftruncate(fd_, off_t(size)) != 0)
    throw EStreamError(
        FileErrorMessage("Cannot set the stream size", fileName_, size < 0 ? EINVAL : errno));
  if (Position() > size) SetPosition(size);
}

int64_t TFileStream::Size() {
  struct stat st {};
  // fstat gives the size without moving the position; the seek-based default is used only when
  // fstat cannot.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return TStream::Size();
  return int64_t(st.st_size);
}

void TFileStream::Flush() {
  // EINVAL means the descriptor cannot be synced, such as a special file, and is not treated as a
  // write failure.
  if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL)
    throw EWriteError(FileErrorMessage(messages::kStreamWrite, fileName_, errno));
}

std::string ReadWholeFile(const std::string& fileName) {
  TFileStream file(fileName, FileMode::OpenRead);
  std::string bytes;
  int64_t size = file.Size();
  // The size is only a hint for reserving memory. A file that reports 0 is still read to its end.
  if (size > 0) bytes.reserve(size_t(size));
  bytes += file.ReadRest();
  return bytes;
}

TFileRead ReadRegularFile(const std::string& fileName, int64_t maxBytes, std::string& bytes,
                          int* error) {
  bytes.clear();
  auto failed = [&](int err) {
    if (error) *error = err;
    return TFileRead::Failed;
  };
  // Judged before opening: opening a pipe waits for a writer, and opening some devices acts.
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file passes. ENOTDIR counts as Missing
  // because a part of the path is not a folder.
  if (::stat(fileName.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? TFileRead::Missing : failed(errno);
  if (!S_ISREG(st.st_mode)) return TFileRead::NotRegular;
  if (st.st_size > maxBytes) return TFileRead::TooLarge;
  int fd;
  // O_NONBLOCK means that if the name became a pipe after stat, opening it does not wait. O_NOCTTY
  // means a terminal cannot become the controlling one.
  do fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  // ENOENT here means the file went away between stat and open.
  if (fd < 0) return errno == ENOENT ? TFileRead::Missing : failed(errno);
  // The name may have been given to something else between the two looks.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return TFileRead::NotRegular;
  }
  bytes.reserve(size_t(std::min<int64_t>(st.st_size, maxBytes)));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      bytes.clear();
      return failed(err);
    }
    if (n == 0) break;
    // The file may have grown since stat. For example, with maxBytes 100, 90 bytes held and 20
    // more read, the result is TooLarge and nothing is kept.
    if (int64_t(bytes.size()) + n > maxBytes) {
      ::close(fd);
      bytes.clear();
      return TFileRead::TooLarge;
    }
    bytes.append(buffer, size_t(n));
  }
  ::close(fd);
  return TFileRead::Ok;
}

}  // namespace kv
