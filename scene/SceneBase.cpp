// Exception root, TPersistent with its class registry, and the memory and file streams.
#include "scene/SceneBase.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Cp1256.h"

namespace kv::scenebase {

void SceneAssert(bool cond, const char* unit) {
  if (!cond) throw EAssertionFailed(std::string("Assertion failure (") + unit + ")");
}

void TPersistent::Assign(const TPersistent* source) {
  if (source) {
    source->AssignTo(this);
    return;
  }
  throw EConvertError(std::string("Cannot assign a nil to a ") + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) const {
  throw EConvertError(std::string("Cannot assign a ") + ClassName() + " to a " + dest->ClassName());
}

namespace {

struct Registry {
  std::mutex lock;
  // Keyed by the upper-cased name: class names compare without case.
  std::map<std::string, std::unique_ptr<TPersistentFactory>> classes;
};

Registry& TheRegistry() {
  static Registry* r = new Registry;  // lives to the end: registrations come from initialisers
  return *r;
}

}  // namespace

void RegisterClass(const std::string& name, TPersistentFactory factory) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto& slot = r.classes[AsciiUpperCase(name)];
  if (!slot) slot = std::make_unique<TPersistentFactory>(std::move(factory));
}

const TPersistentFactory* GetClass(const std::string& name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.classes.find(AsciiUpperCase(name));
  return it == r.classes.end() ? nullptr : it->second.get();
}

const TPersistentFactory& FindClass(const std::string& name) {
  const TPersistentFactory* f = GetClass(name);
  if (!f) throw EClassNotFound("Class " + name + " not found");
  return *f;
}

// --- streams ---

std::int64_t TStream::Size() {
  const std::int64_t pos = Seek(0, soCurrent);
  const std::int64_t end = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  if (pos_ >= data_.size()) return 0;
  const std::size_t n = std::min(count, data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  if (pos_ + count > data_.size()) data_.resize(pos_ + count);
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == soCurrent) base = static_cast<std::int64_t>(pos_);
  if (origin == soEnd) base = static_cast<std::int64_t>(data_.size());
  const std::int64_t p = base + offset;
  if (p < 0) throw EStreamError("Invalid stream position");
  pos_ = static_cast<std::size_t>(p);
  return p;
}

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : fileName_(fileName) {
  if (mode == fmCreate) {
    file_ = std::fopen(fileName.c_str(), "w+b");
    if (!file_) throw EFCreateError("Cannot create file \"" + fileName + "\"");
    return;
  }
  const char* how = "rb";
  switch (mode & 3) {
    case fmOpenWrite:
    case fmOpenReadWrite: how = "r+b"; break;
    default: break;
  }
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw EFOpenError("Cannot open file \"" + fileName + "\"");
  file_ = std::fopen(fileName.c_str(), how);
  if (!file_) throw EFOpenError("Cannot open file \"" + fileName + "\"");
}

TFileStream::~TFileStream() {
  if (file_) std::fclose(file_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  return std::fread(buffer, 1, count, file_);
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  const std::size_t n = std::fwrite(buffer, 1, count, file_);
  return n;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  if (fseeko(file_, static_cast<off_t>(offset), whence) != 0) throw EStreamError("Seek error");
  return static_cast<std::int64_t>(ftello(file_));
}

bool FileExists(const std::string& fileName) {
  struct stat st {};
  return ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace kv::scenebase
