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

// Creates ".<name>.<random>.tmp" beside the target, with the target's permission bits when it
// exists (0666 less the umask otherwise, which open applies).
std::pair<std::string, int> CreateTemp(const std::string& fileName, const std::string& target) {
  // A rename would replace even a write-protected file; saving over one must fail as writing
  // into it would.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
    throw EFCreateError(FileCreateMessage(fileName, errno));
  auto slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device seed;
  std::mt19937_64 gen((uint64_t(seed()) << 32) ^ seed());
  int err = 0;
  for (int attempt = 0; attempt < 64; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(gen()));
    std::string temp = folder + "." + base + "." + suffix + ".tmp";
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      struct stat st {};
      if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd, st.st_mode & 07777);  // best effort: the content matters more than the mode
      return {temp, fd};
    }
    err = errno;
    if (err != EEXIST && err != EINTR) break;
  }
  throw EFCreateError(FileCreateMessage(fileName, err));
}

}  // namespace

TAtomicFileStream::TAtomicFileStream(const std::string& fileName)
    : TAtomicFileStream(fileName, CreateTemp(fileName, ResolveTarget(fileName))) {}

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
  CloseDescriptor();
  if (!tempName_.empty()) {
    ::unlink(tempName_.c_str());
    tempName_.clear();
  }
}

void TAtomicFileStream::Commit() {
  if (tempName_.empty())
    throw EWriteError("\"" + Utf8ToCp1256(FileName()) + "\" was already saved");
  int err = 0;
  if (::fsync(Descriptor()) != 0) err = errno;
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
