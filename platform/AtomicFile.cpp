// Saving a file in one step: the temporary or unnamed file, writing in place where a folder
// refuses new files, and the final rename or link over the target.
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "platform/Cp1256.h"

namespace kv {

namespace {

// The path that is really replaced: a symbolic link is followed so that saving through it
// keeps the link.
std::string ResolveTarget(const std::string& fileName) {
  struct stat st {};
  if (::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(fileName.c_str(), nullptr)) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return fileName;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A name for a temporary file in Folder (ending in '/', or empty for the current folder) of a
// bounded length whatever the target's name, so that a target whose name is as long as the
// file system allows can still be saved.
std::string TempName(const std::string& folder, std::mt19937_64& gen) {
  char name[32];
  std::snprintf(name, sizeof name, ".kv-save-%016llx.tmp", static_cast<unsigned long long>(gen()));
  return folder + name;
}

std::mt19937_64 SeededGenerator() {
  std::random_device seed;
  return std::mt19937_64((uint64_t(seed()) << 32) ^ seed());
}

// Errors with which a file system says it has no unnamed files (rather than that the folder is
// missing or not writable).
bool UnnamedUnsupported(int err) {
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

// Errors with which a folder refuses a new file although a file in it may still be written.
bool FolderRefuses(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Opens the existing regular file Target to be written in place; -1 (errno set) when it
// cannot be. Read access, where granted, lets a failed save put the old content back.
int OpenInPlace(const std::string& target, const TFileCalls& calls) {
  int fd = calls.Open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0 && errno == EACCES)
    fd = calls.Open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // replaced meanwhile
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// Creates the file the new content is written into: an unnamed file in the target's folder
// when the file system has them (nothing is left behind if the program dies while writing),
// else a named one beside the target. Its permission bits are the target's when it exists
// (0666 less the umask otherwise, which open applies). A folder that refuses both leaves the
// target itself, written in place when it is a regular file the user may write.
TAtomicFileStream::TTemp CreateTemp(const std::string& fileName, const std::string& target,
                                    TAtomicFileStream::TTempKind kind, const TFileCalls& calls) {
  struct stat targetStat {};
  const bool exists = ::stat(target.c_str(), &targetStat) == 0;
  // A rename would replace even a write-protected file; saving over one must fail as writing
  // into it would (judged as opening it would be: by the effective identity).
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    throw EFCreateError(FileCreateMessage(fileName, errno));
  if (exists && S_ISDIR(targetStat.st_mode))
    throw EFCreateError(FileCreateMessage(fileName, EISDIR));
  // A device or a pipe is not replaced by a file of its name.
  if (exists && !S_ISREG(targetStat.st_mode))
    throw EFCreateError(FileCreateMessage(fileName, messages::kNotRegularFile));
  auto slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  auto withMode = [&](int fd) {
    if (exists) ::fchmod(fd, targetStat.st_mode & 07777);  // best effort: the content matters more
    return fd;
  };
  auto refused = [&](int err) -> TAtomicFileStream::TTemp {
    if (exists && FolderRefuses(err)) {
      const int fd = OpenInPlace(target, calls);
      if (fd >= 0) return {std::string(), fd, true};
    }
    throw EFCreateError(FileCreateMessage(fileName, err));
  };
  int err = 0;
  if (kind == TAtomicFileStream::tkUnnamed) {
    const std::string dir = folder.empty() ? "." : folder;
    int fd = calls.Open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) return {std::string(), withMode(fd), false};
    err = errno;
    if (!UnnamedUnsupported(err)) return refused(err);
  }
  std::mt19937_64 gen = SeededGenerator();
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string temp = TempName(folder, gen);
    int fd = calls.Open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {temp, withMode(fd), false};
    err = errno;
    if (err != EEXIST && err != EINTR) break;
  }
  return refused(err);
}

// Writes all of Bytes at Offset; 0, or the error.
int WriteAt(const TFileCalls& calls, int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = calls.PWrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(size_t(n));
    offset += n;
  }
  return 0;
}

// The whole content of the open file Fd; nothing when it cannot be read.
std::optional<std::string> ReadAll(const TFileCalls& calls, int fd) {
  std::string bytes;
  char buffer[65536];
  for (off_t offset = 0;;) {
    const ssize_t n = calls.PRead(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, size_t(n));
    offset += n;
  }
}

// Gives the unnamed file Fd a name in Folder; returns the name, or an empty one with errno set.
std::string LinkUnnamed(const TFileCalls& calls, int fd, const std::string& folder) {
  std::mt19937_64 gen = SeededGenerator();
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string temp = TempName(folder, gen);
    // Through /proc any user may link the file; the empty-path form needs a privilege, and
    // serves where /proc is not mounted.
    if (calls.LinkAt(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno == ENOENT && calls.LinkAt(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0))
      return temp;
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

TAtomicFileStream::TAtomicFileStream(const std::string& fileName, TTempKind kind,
                                     const TFileCalls& calls)
    : TAtomicFileStream(fileName, CreateTemp(fileName, ResolveTarget(fileName), kind, calls),
                        calls) {}

TAtomicFileStream::TAtomicFileStream(const std::string& fileName, TTemp temp,
                                     const TFileCalls& calls)
    : TFileStream(AdoptTag{}, fileName, temp.Fd),
      calls_(calls),
      target_(ResolveTarget(fileName)),
      tempName_(std::move(temp.Name)),
      inPlace_(temp.InPlace) {}

int64_t TAtomicFileStream::Read(void* buffer, int64_t count) {
  return inPlace_ ? content_.Read(buffer, count) : TFileStream::Read(buffer, count);
}

int64_t TAtomicFileStream::Write(const void* buffer, int64_t count) {
  if (committed_) throw EWriteError(std::string(messages::kStreamWrite));
  if (inPlace_) return content_.Write(buffer, count);
  if (count <= 0) return 0;
  for (;;) {
    const ssize_t put =
        calls_.Write(Descriptor(), buffer, size_t(std::min<int64_t>(count, int64_t(1) << 30)));
    if (put >= 0) return put;
    if (errno != EINTR)
      throw EWriteError(FileErrorMessage(messages::kStreamWrite, FileName(), errno));
  }
}

int64_t TAtomicFileStream::Seek(int64_t offset, SeekOrigin origin) {
  return inPlace_ ? content_.Seek(offset, origin) : TFileStream::Seek(offset, origin);
}

void TAtomicFileStream::SetSize(int64_t size) {
  if (inPlace_)
    content_.SetSize(size);
  else
    TFileStream::SetSize(size);
}

int64_t TAtomicFileStream::Size() { return inPlace_ ? content_.Size() : TFileStream::Size(); }

TAtomicFileStream::~TAtomicFileStream() { Discard(); }

void TAtomicFileStream::Discard() noexcept {
  CloseDescriptor();  // an unnamed file goes with its descriptor
  if (!tempName_.empty()) ::unlink(tempName_.c_str());
  tempName_.clear();
  committed_ = true;
}

void TAtomicFileStream::Commit() {
  if (committed_) throw EWriteError("\"" + Utf8ToCp1256(FileName()) + "\" was already saved");
  if (inPlace_) return CommitInPlace();
  int err = 0;
  if (calls_.FSync(Descriptor()) != 0) err = errno;
  if (err == 0 && tempName_.empty()) {
    // An unnamed file can only be linked to a new name, not over the target: it gets a
    // temporary name first, which the rename below then puts in place at once.
    tempName_ = LinkUnnamed(calls_, Descriptor(), FolderOf(target_) + "/");
    if (tempName_.empty()) {
      err = errno;
      Discard();
      throw EFCreateError(FileCreateMessage(FileName(), err));
    }
  }
  // A descriptor is released by close even when close reports a failure.
  if (calls_.Close(ReleaseDescriptor()) != 0 && errno != EINTR && err == 0) err = errno;
  if (err != 0) {
    Discard();
    throw EWriteError(FileErrorMessage(messages::kStreamWrite, FileName(), err));
  }
  if (calls_.Rename(tempName_.c_str(), target_.c_str()) != 0) {
    err = errno;
    Discard();
    throw EFCreateError(FileCreateMessage(FileName(), err));
  }
  tempName_.clear();
  committed_ = true;
  // The rename itself must reach the disk too; a folder that refuses fsync is no failure.
  int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void TAtomicFileStream::CommitInPlace() {
  committed_ = true;
  const int fd = Descriptor();
  const std::string_view bytes = content_.View();
  // The old content, to put back if the write fails. A target opened for reading whose
  // content cannot be read is left as it is: once it were changed it could not be mended.
  // One the user may not read is written without that net.
  const bool readable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  const std::optional<std::string> old = readable ? ReadAll(calls_, fd) : std::nullopt;
  int err = readable && !old ? errno : 0;
  if (err != 0) {
    ::close(ReleaseDescriptor());
    content_.Clear();
    throw EReadError(FileErrorMessage(messages::kStreamRead, FileName(), err));
  }
  // The room is reserved first, so that a full disk refuses the save before a byte changes.
  if (!old || bytes.size() > old->size()) {
    if (calls_.FAllocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
      err = errno;
  }
  if (err == 0) err = WriteAt(calls_, fd, bytes, 0);
  if (err == 0 && calls_.FTruncate(fd, off_t(bytes.size())) != 0) err = errno;
  if (err == 0 && calls_.FSync(fd) != 0 && errno != EINVAL) err = errno;
  if (err != 0 && old && WriteAt(calls_, fd, *old, 0) == 0 &&
      calls_.FTruncate(fd, off_t(old->size())) == 0)
    calls_.FSync(fd);
  // The verdict is the write's and the flush's: once the new bytes are on the disk, a failure
  // that closing reports does not undo them, and a save reported as failed must have kept the
  // old content.
  calls_.Close(ReleaseDescriptor());
  content_.Clear();
  if (err != 0) throw EWriteError(FileErrorMessage(messages::kStreamWrite, FileName(), err));
}

void SaveFileAtomically(const std::string& fileName, std::string_view bytes) {
  TAtomicFileStream out(fileName);
  out.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  out.Commit();
}

}  // namespace kv
