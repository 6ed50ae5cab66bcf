// Registry store and access object. File form (all counts decimal, names and data raw bytes):
//   "KVREG 1\n", then per key  "K <len>\n<path>\n",
//   then per value of that key "V <kind> <namelen> <datalen>\n<name><data>\n".
// Lengths make any byte legal in names and data; every length is checked against what is left.
#include "platform/Registry.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Cp1256.h"
#include "platform/Streams.h"

namespace kv {
namespace {

constexpr std::string_view kMagic = "KVREG 1\n";

// The registry's own limits on a key: its name at most 255 characters, at most 512 levels
// below the root. They also bound the work of reading one key path of a damaged file.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxKeyDepth = 512;

std::string_view RootName(HKEY root) {
  switch (root) {
    case HKEY_CLASSES_ROOT:
      return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
      return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
      return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS:
      return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG:
      return "HKEY_CURRENT_CONFIG";
    default:
      return {};
  }
}

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Whether a key path stays within the registry's limits.
bool WithinLimits(std::span<const std::string_view> parts) {
  if (parts.size() > kMaxKeyDepth) return false;
  for (std::string_view part : parts)
    if (part.size() > kMaxKeyNameLength) return false;
  return true;
}

// "ROOT\A\B" in stored case for a root and a path; empty when the root is unknown.
std::string FullPath(HKEY root, std::string_view path) {
  std::string_view rootName = RootName(root);
  if (rootName.empty()) return {};
  std::string full(rootName);
  for (std::string_view part : SplitPath(path)) {
    full += '\\';
    full += part;
  }
  return full;
}

std::string Fold(std::string_view s) { return AsciiUpperCase(s); }

std::string ParentOf(const std::string& folded) {
  size_t slash = folded.rfind('\\');
  return slash == std::string::npos ? std::string() : folded.substr(0, slash);
}

// Bounds-checked reader over the file's bytes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool AtEnd() const { return pos_ >= bytes_.size(); }

  char Char() {
    if (AtEnd()) Fail("unexpected end");
    return bytes_[pos_++];
  }
  void Expect(char c) {
    if (Char() != c) Fail("unexpected byte");
  }
  std::uint64_t Number() {
    std::uint64_t value = 0;
    int digits = 0;
    while (!AtEnd() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9') {
      if (++digits > 12) Fail("number too long");
      value = value * 10 + std::uint64_t(bytes_[pos_++] - '0');
    }
    if (digits == 0) Fail("number expected");
    return value;
  }
  std::string_view Take(std::uint64_t count) {
    if (count > bytes_.size() - pos_) Fail("length past the end");
    std::string_view part = bytes_.substr(pos_, size_t(count));
    pos_ += size_t(count);
    return part;
  }
  [[noreturn]] void Fail(const char* what) const {
    throw ERegistryException("Registry data damaged at byte " + std::to_string(pos_) + ": " + what);
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// Writes Bytes to Path through a temporary file and a rename, so that a reader sees either the
// old or the new file, never a partial one.
bool WriteAtomically(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  try {
    SaveFileAtomically(path.string(), bytes);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Moves the damaged File aside under a name no other file has: "<file>.damaged", else
// "<file>.damaged.2" and so on. The name taken, or nothing when none could be.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& file) {
  constexpr int kMaxBackups = 1000;
  for (int n = 1; n <= kMaxBackups; ++n) {
    std::filesystem::path backup = file.string() + ".damaged";
    if (n > 1) backup += "." + std::to_string(n);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0)
      return backup;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
    // A file system without a rename that refuses to replace: a second name, then the first
    // one dropped, which no existing name survives either.
    if (::link(file.c_str(), backup.c_str()) == 0) {
      ::unlink(file.c_str());
      return backup;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}
RegistryStore::Tree EmptyTree() {
  RegistryStore::Tree tree;
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                    HKEY_CURRENT_CONFIG}) {
    std::string name(RootName(root));
    tree[Fold(name)].Path = name;
  }
  return tree;
}

}  // namespace

RegistryStore::Tree RegistryStore::Parse(std::string_view bytes) {
  Reader in(bytes);
  if (in.Take(std::min<std::uint64_t>(kMagic.size(), bytes.size())) != kMagic)
    throw ERegistryException("Registry data damaged: not a registry file");
  Tree tree = EmptyTree();
  Key* key = nullptr;
  while (!in.AtEnd()) {
    char tag = in.Char();
    in.Expect(' ');
    if (tag == 'K') {
      std::uint64_t length = in.Number();
      in.Expect('\n');
      std::string path(in.Take(length));
      in.Expect('\n');
      std::vector<std::string_view> parts = SplitPath(path);
      if (parts.empty()) in.Fail("empty key path");
      // The root's name counts as no level.
      if (!WithinLimits(std::span(parts).subspan(1))) in.Fail("key path too long");
      std::string full(parts[0]);
      if (tree.find(Fold(full)) == tree.end()) in.Fail("unknown root");
      for (size_t i = 1; i < parts.size(); ++i) {
        full += '\\';
        full += parts[i];
        Key& k = tree[Fold(full)];
        if (k.Path.empty()) k.Path = full;
      }
      key = &tree[Fold(full)];
    } else if (tag == 'V') {
      if (key == nullptr) in.Fail("value outside a key");
      std::uint64_t kind = in.Number();
      in.Expect(' ');
      std::uint64_t nameLength = in.Number();
      in.Expect(' ');
      std::uint64_t dataLength = in.Number();
      in.Expect('\n');
      if (kind < 1 || kind > 4) in.Fail("unknown value kind");
      std::string name(in.Take(nameLength));
      TRegistryValue value{TRegDataType(kind), std::string(in.Take(dataLength))};
      in.Expect('\n');
      key->Values[Fold(name)] = {name, std::move(value)};
    } else {
      in.Fail("unknown record");
    }
  }
  return tree;
}

std::string RegistryStore::Serialize(const Tree& tree) {
  std::string out(kMagic);
  for (const auto& [folded, key] : tree) {
    // Roots and keys without values are implied by their descendants; write them anyway so that
    // empty keys survive.
    out += "K " + std::to_string(key.Path.size()) + "\n" + key.Path + "\n";
    for (const auto& [fn, entry] : key.Values) {
      const auto& [name, value] = entry;
      out += "V " + std::to_string(int(value.Kind)) + " " + std::to_string(name.size()) + " " +
             std::to_string(value.Data.size()) + "\n" + name + value.Data + "\n";
    }
  }
  return out;
}

RegistryStore::RegistryStore() : tree_(EmptyTree()) {}

RegistryStore::RegistryStore(std::filesystem::path file)
    : file_(std::move(file)), tree_(EmptyTree()) {
  std::lock_guard guard(lock_);
  std::string bytes;
  int err = 0;
  switch (ReadRegularFile(file_->string(), int64_t(kMaxFileBytes), bytes, &err)) {
    case TFileRead::Missing:
      return;
    case TFileRead::NotRegular:
      throw ERegistryFileError("The registry file \"" + file_->string() +
                               "\" is not a regular file");
    case TFileRead::Failed:
      throw ERegistryFileError("Cannot read registry file \"" + file_->string() +
                               "\": " + std::strerror(err));
    case TFileRead::TooLarge:
      throw ERegistryException("Registry data damaged: larger than " +
                               std::to_string(kMaxFileBytes >> 20) + " MB (file \"" +
                               file_->string() + "\")");
    case TFileRead::Ok:
      break;
  }
  std::error_code ec;
  try {
    tree_ = Parse(bytes);
  } catch (const ERegistryException& e) {
    throw ERegistryException(std::string(e.what()) + " (file \"" + file_->string() + "\")");
  }
  stamp_ = std::filesystem::last_write_time(*file_, ec);
  size_ = bytes.size();
}

std::filesystem::path RegistryStore::UserFile() {
  std::filesystem::path folder;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/')
    folder = xdg;
  else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    folder = std::filesystem::path(home) / ".config";
  else
    folder = "/tmp";
  return folder / "kinovar" / "registry";
}

std::unique_ptr<RegistryStore> RegistryStore::OpenUserStore(const std::filesystem::path& file,
                                                            const TReport& report) {
  auto say = [&](const std::string& message) {
    if (report) report(message);
  };
  constexpr const char* kSessionOnly = "; the settings last for this session only";
  try {
    return std::make_unique<RegistryStore>(file);
  } catch (const ERegistryFileError& e) {
    say(std::string(e.what()) + "; it is left as it is" + kSessionOnly);
    return std::make_unique<RegistryStore>();
  } catch (const ERegistryException& e) {
    const std::optional<std::filesystem::path> backup = MoveAside(file);
    if (!backup) {
      say(std::string(e.what()) + "; it cannot be moved aside" + kSessionOnly);
      return std::make_unique<RegistryStore>();
    }
    say(std::string(e.what()) + "; it is kept as \"" + backup->string() +
        "\" and the settings start empty");
  }
  try {
    return std::make_unique<RegistryStore>(file);
  } catch (const ERegistryException& e) {
    // Something unusable took the file's place meanwhile.
    say(std::string(e.what()) + kSessionOnly);
    return std::make_unique<RegistryStore>();
  }
}

void RegistryStore::RefreshLocked() {
  if (!file_) return;
  std::error_code ec;
  auto stamp = std::filesystem::last_write_time(*file_, ec);
  if (ec) return;  // gone or unreadable: keep what we have
  auto size = std::filesystem::file_size(*file_, ec);
  if (ec || (stamp == stamp_ && size == size_)) return;
  std::string bytes;
  if (ReadRegularFile(file_->string(), int64_t(kMaxFileBytes), bytes) != TFileRead::Ok) return;
  try {
    tree_ = Parse(bytes);
    stamp_ = stamp;
    size_ = bytes.size();
  } catch (const ERegistryException&) {
    // Another writer left something we cannot read; keep our copy rather than lose it.
  }
}

bool RegistryStore::CommitLocked(Tree next) {
  if (file_) {
    if (!WriteAtomically(*file_, Serialize(next))) return false;
    std::error_code ec;
    stamp_ = std::filesystem::last_write_time(*file_, ec);
    size_ = std::filesystem::file_size(*file_, ec);
  }
  tree_ = std::move(next);
  return true;
}

RegistryStore::Key* RegistryStore::FindLocked(HKEY root, std::string_view path) {
  std::string full = FullPath(root, path);
  if (full.empty()) return nullptr;
  auto it = tree_.find(Fold(full));
  return it == tree_.end() ? nullptr : &it->second;
}

bool RegistryStore::KeyExists(HKEY root, std::string_view path) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  return FindLocked(root, path) != nullptr;
}

std::optional<std::string> RegistryStore::StoredPath(HKEY root, std::string_view path) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  Key* key = FindLocked(root, path);
  if (key == nullptr) return std::nullopt;
  size_t slash = key->Path.find('\\');
  return slash == std::string::npos ? std::string() : key->Path.substr(slash + 1);
}

bool RegistryStore::CreateKey(HKEY root, std::string_view path) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  std::string_view rootName = RootName(root);
  if (rootName.empty()) return false;
  if (FindLocked(root, path) != nullptr) return true;
  if (!WithinLimits(SplitPath(path))) return false;  // a file holding it could not be read back
  Tree next = tree_;
  std::string full(rootName);
  for (std::string_view part : SplitPath(path)) {
    full += '\\';
    full += part;
    Key& key = next[Fold(full)];
    if (key.Path.empty()) {
      key.Path = full;
    } else {
      full = key.Path;  // an existing parent keeps its stored case
    }
  }
  return CommitLocked(std::move(next));
}

bool RegistryStore::DeleteKey(HKEY root, std::string_view path) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  if (SplitPath(path).empty()) return false;
  Key* key = FindLocked(root, path);
  if (key == nullptr) return false;
  std::string folded = Fold(key->Path);
  Tree next = tree_;
  next.erase(folded);
  std::string prefix = folded + "\\";
  for (auto it = next.lower_bound(prefix); it != next.end() && it->first.starts_with(prefix);)
    it = next.erase(it);
  return CommitLocked(std::move(next));
}

std::vector<std::string> RegistryStore::SubKeyNames(HKEY root, std::string_view path) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  std::vector<std::string> names;
  Key* key = FindLocked(root, path);
  if (key == nullptr) return names;
  std::string folded = Fold(key->Path);
  std::string prefix = folded + "\\";
  for (auto it = tree_.lower_bound(prefix); it != tree_.end() && it->first.starts_with(prefix);
       ++it)
    if (ParentOf(it->first) == folded) names.push_back(it->second.Path.substr(prefix.size()));
  return names;
}

std::vector<std::string> RegistryStore::ValueNames(HKEY root, std::string_view path) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  std::vector<std::string> names;
  if (Key* key = FindLocked(root, path))
    for (const auto& [folded, entry] : key->Values) names.push_back(entry.first);
  return names;
}

std::optional<TRegistryValue> RegistryStore::GetValue(HKEY root, std::string_view path,
                                                      std::string_view name) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  Key* key = FindLocked(root, path);
  if (key == nullptr) return std::nullopt;
  auto it = key->Values.find(Fold(name));
  if (it == key->Values.end()) return std::nullopt;
  return it->second.second;
}

bool RegistryStore::SetValue(HKEY root, std::string_view path, std::string_view name,
                             TRegistryValue value) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  Key* key = FindLocked(root, path);
  if (key == nullptr) return false;
  if (value.Kind == TRegDataType::rdUnknown) return false;
  Tree next = tree_;
  auto& slot = next[Fold(key->Path)].Values[Fold(name)];
  if (slot.first.empty()) slot.first = std::string(name);
  slot.second = std::move(value);
  return CommitLocked(std::move(next));
}

bool RegistryStore::DeleteValue(HKEY root, std::string_view path, std::string_view name) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  Key* key = FindLocked(root, path);
  if (key == nullptr || key->Values.find(Fold(name)) == key->Values.end()) return false;
  Tree next = tree_;
  next[Fold(key->Path)].Values.erase(Fold(name));
  return CommitLocked(std::move(next));
}

// ---- TRegistry ----

TRegistry::TRegistry(RegistryStore& store) : store_(store) {}
TRegistry::TRegistry(HKEY root, RegistryStore& store) : store_(store), root_(root) {}
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  root_ = root;
}

void TRegistry::CloseKey() {
  open_ = false;
  readOnly_ = false;
  currentPath_.clear();
}

std::string TRegistry::Resolve(std::string_view key) const {
  if (!key.empty() && key.front() == '\\') return std::string(key.substr(1));
  if (open_ && !currentPath_.empty()) return currentPath_ + "\\" + std::string(key);
  return std::string(key);
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  std::string path = Resolve(key);
  bool ok = canCreate ? store_.CreateKey(root_, path) : store_.KeyExists(root_, path);
  if (!ok) return false;
  open_ = true;
  readOnly_ = false;
  currentPath_ = path;
  return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view key) {
  std::string path = Resolve(key);
  if (!store_.KeyExists(root_, path)) return false;
  open_ = true;
  readOnly_ = true;
  currentPath_ = path;
  return true;
}

bool TRegistry::CreateKey(std::string_view key) { return store_.CreateKey(root_, Resolve(key)); }
bool TRegistry::DeleteKey(std::string_view key) { return store_.DeleteKey(root_, Resolve(key)); }
bool TRegistry::KeyExists(std::string_view key) { return store_.KeyExists(root_, Resolve(key)); }
std::vector<std::string> TRegistry::GetKeyNames() {
  return store_.SubKeyNames(root_, currentPath_);
}
std::vector<std::string> TRegistry::GetValueNames() {
  return store_.ValueNames(root_, currentPath_);
}

std::optional<TRegistryValue> TRegistry::Value(std::string_view name) {
  return store_.GetValue(root_, currentPath_, name);
}

bool TRegistry::ValueExists(std::string_view name) { return Value(name).has_value(); }

bool TRegistry::DeleteValue(std::string_view name) {
  if (readOnly_) return false;
  return store_.DeleteValue(root_, currentPath_, name);
}

TRegDataType TRegistry::GetDataType(std::string_view name) {
  auto value = Value(name);
  return value ? value->Kind : TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(std::string_view name) {
  auto value = Value(name);
  return value ? int(value->Data.size()) : -1;
}

std::string TRegistry::ReadString(std::string_view name) {
  auto value = Value(name);
  if (!value) return {};
  if (value->Kind != TRegDataType::rdString && value->Kind != TRegDataType::rdExpandString)
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return value->Data;
}

std::int32_t TRegistry::ReadInteger(std::string_view name) {
  auto value = Value(name);
  if (!value) throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
  if (value->Kind != TRegDataType::rdInteger || value->Data.size() != 4)
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | std::uint8_t(value->Data[size_t(i)]);
  return std::int32_t(bits);
}

bool TRegistry::ReadBool(std::string_view name) { return ReadInteger(name) != 0; }

std::string TRegistry::ReadBinaryData(std::string_view name) {
  auto value = Value(name);
  if (!value) throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
  if (value->Kind != TRegDataType::rdBinary)
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return value->Data;
}

void TRegistry::Write(std::string_view name, TRegistryValue value) {
  if (readOnly_ || !store_.SetValue(root_, currentPath_, name, std::move(value)))
    throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  Write(name, {TRegDataType::rdString, std::string(value)});
}

void TRegistry::WriteExpandString(std::string_view name, std::string_view value) {
  Write(name, {TRegDataType::rdExpandString, std::string(value)});
}

void TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
  std::string bytes(4, '\0');
  auto bits = std::uint32_t(value);
  for (size_t i = 0; i < 4; ++i) bytes[i] = char((bits >> (8 * i)) & 0xFF);
  Write(name, {TRegDataType::rdInteger, std::move(bytes)});
}

void TRegistry::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteBinaryData(std::string_view name, std::string_view bytes) {
  Write(name, {TRegDataType::rdBinary, std::string(bytes)});
}

}  // namespace kv
