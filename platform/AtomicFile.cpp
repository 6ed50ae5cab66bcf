#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

// Creates the file the new content is written into: an unnamed file in the target's folder
// when the file system has them (nothing is left behind if the program dies while writing),
// else a named one beside the target. Its permission bits are the target's when it exists
// (0666 less the umask otherwise, which open applies).
std::pair<std::string, int> CreateTemp(const std::string& fileName, const std::string& target,
                                       TAtomicFileStream::TTempKind kind) {
  // A rename would replace even a write-protected file; saving over one must fail as writing
  // into it would.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
    throw EFCreateError(FileCreateMessage(fileName, errno));
  auto slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  auto withMode = [&](int fd) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ::fchmod(fd, st.st_mode & 07777);  // best effort: the content matters more than the mode
    return fd;
  };
  int err = 0;
  if (kind == TAtomicFileStream::tkUnnamed) {
    const std::string dir = folder.empty() ? "." : folder;
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) return {std::string(), withMode(fd)};
    err = errno;
    if (!UnnamedUnsupported(err)) throw EFCreateError(FileCreateMessage(fileName, err));
  }
  std::mt19937_64 gen = SeededGenerator();
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string temp = TempName(folder, gen);
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {temp, withMode(fd)};
    err = errno;
    if (err != EEXIST && err != EINTR) break;
  }
  throw EFCreateError(FileCreateMessage(fileName, err));
}

// Gives the unnamed file Fd a name in Folder; returns the name, or an empty one with errno set.
std::string LinkUnnamed(int fd, const std::string& folder) {
  std::mt19937_64 gen = SeededGenerator();
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string temp = TempName(folder, gen);
    // Through /proc any user may link the file; the empty-path form needs a privilege, and
    // serves where /proc is not mounted.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0))
      return temp;
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

TAtomicFileStream::TAtomicFileStream(const std::string& fileName, TTempKind kind)
    : TAtomicFileStream(fileName, CreateTemp(fileName, ResolveTarget(fileName), kind)) {}

TAtomicFileStream::TAtomicFileStream(const std::string& fileName, std::pair<std::string, int> temp)
    : TFileStream(AdoptTag{}, fileName, temp.second),
      target_(ResolveTarget(fileName)),
      tempName_(std::move(temp.first)) {
  // A folder in the way of the target would only fail at the rename; say so now.
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    Discard();
    throw EFCreateError(FileCreateMessage(fileName, EISDIR));
  }
}

TAtomicFileStream::~TAtomicFileStream() { Discard(); }

void TAtomicFileStream::Discard() noexcept {
  CloseDescriptor();  // an unnamed file goes with its descriptor
  if (!tempName_.empty()) ::unlink(tempName_.c_str());
  tempName_.clear();
  committed_ = true;
}

void TAtomicFileStream::Commit() {
  if (committed_) throw EWriteError("\"" + Utf8ToCp1256(FileName()) + "\" was already saved");
  int err = 0;
  if (::fsync(Descriptor()) != 0) err = errno;
  if (err == 0 && tempName_.empty()) {
    // An unnamed file can only be linked to a new name, not over the target: it gets a
    // temporary name first, which the rename below then puts in place at once.
    tempName_ = LinkUnnamed(Descriptor(), FolderOf(target_) + "/");
    if (tempName_.empty()) {
      err = errno;
      Discard();
      throw EFCreateError(FileCreateMessage(FileName(), err));
    }
  }
  if (!CloseDescriptor() && err == 0) err = errno;
  if (err != 0) {
    Discard();
    throw EWriteError(FileErrorMessage(messages::kStreamWrite, FileName(), err));
  }
  if (::rename(tempName_.c_str(), target_.c_str()) != 0) {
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

void SaveFileAtomically(const std::string& fileName, std::string_view bytes) {
  TAtomicFileStream out(fileName);
  out.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  out.Commit();
}

}  // namespace kv
