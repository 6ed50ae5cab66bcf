// Registry store and access object. The file form and the tree are RegistryTree's; a change
// is the file form with a record more or a part left out, read back and written whole.
#include "platform/Registry.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/Streams.h"

namespace kv {
namespace {

// Separators split the path and empty parts are dropped: "\\A\\\\B\\" gives {"A", "B"}, and ""
// gives no parts, meaning the root itself.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The bound is <= so the part after the last separator is still taken.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Whether a key path below a root stays within the registry's limits.
bool WithinLimits(std::span<const std::string_view> parts) {
  if (parts.size() > kMaxRegistryKeyDepth) return false;
  for (std::string_view part : parts)
    if (part.size() > kMaxRegistryKeyName) return false;
  return true;
}

// Writes Bytes to Path through a temporary file and a rename, so that a reader sees either the
// old or the new file, never a partial one.
bool WriteAtomically(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  // A failure to make the folders is not reported here; it shows up as the save failing.
  std::filesystem::create_directories(path.parent_path(), ec);
  try {
    SaveFileAtomically(path.string(), bytes);
    return true;
  } catch (const Exception&) {
    // Any failure of the save becomes false, so the caller keeps its tree unchanged.
    return false;
  }
}

// Moves the damaged File aside under a name no other file has: "<file>.damaged", else
// "<file>.damaged.2" and so on. The name taken, or nothing when none could be.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& file) {
  // The search stops after this many names rather than trying without end.
  constexpr int kMaxBackups = 1000;
  for (int n = 1; n <= kMaxBackups; ++n) {
    std::filesystem::path backup = file.string() + ".damaged";
    if (n > 1) backup += "." + std::to_string(n);
    // RENAME_NOREPLACE fails with EEXIST instead of overwriting a backup that already has the
    // name, which moves the search on to the next number.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0)
      return backup;
    if (errno == EEXIST) continue;
    // EINVAL or ENOSYS means the kernel or file system lacks this kind of rename; any other error
    // ends the search.
    if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
    // A file system without a rename that refuses to replace: a second name, then the first
    // one dropped, which no existing name survives either.
    if (::link(file.c_str(), backup.c_str()) == 0) {
      ::unlink(file.c_str());
      return backup;
    }
    // link also refuses a name that exists, so EEXIST again moves on to the next number.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// A store without a file exists in memory only: RefreshLocked and CommitLocked skip the disk
// whenever file_ is empty.
RegistryStore::RegistryStore() = default;

RegistryStore::RegistryStore(std::filesystem::path file) : file_(std::move(file)) {
  std::lock_guard guard(lock_);
  std::string bytes;
  int err = 0;
  // A missing file gives an empty tree with no recorded stamp, and the first successful change
  // creates the file.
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
      // Unlike the two cases above, an oversized file raises ERegistryException, so OpenUserStore
      // moves it aside as damaged instead of leaving it in place.
      throw ERegistryException("Registry data damaged: larger than " +
                               std::to_string(kMaxFileBytes >> 20) + " MB (file \"" +
                               file_->string() + "\")");
    case TFileRead::Ok:
      break;
  }
  std::error_code ec;
  const std::size_t size = bytes.size();
  try {
    tree_ = RegistryTree::Parse(std::move(bytes));
  } catch (const ERegistryException& e) {
    // The file name is added to the parser's message so a report says which file is damaged.
    throw ERegistryException(std::string(e.what()) + " (file \"" + file_->string() + "\")");
  }
  // The stamp and the size of the bytes actually read let RefreshLocked notice a later change by
  // another writer.
  stamp_ = std::filesystem::last_write_time(*file_, ec);
  size_ = size;
}

// XDG_CONFIG_HOME counts only when it is absolute. With HOME=/home/u the file is
// /home/u/.config/kinovar/registry, and with neither variable it is under /tmp.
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
  // The report callback is optional, and messages are dropped when none is given.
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
    // Damaged data is moved aside and the file opened again, which normally finds it missing and
    // gives an empty store bound to the file, so later changes recreate it.
    const std::optional<std::filesystem::path> backup = MoveAside(file);
    if (!backup) {
      say(std::string(e.what()) + "; it cannot be moved aside" + kSessionOnly);
      return std::make_unique<RegistryStore>();
    }
    say(std::string(e.what()) + "; it is kept as \"" + backup->string() +
        "\" and the settings start empty");
  }
  try {
    // The second attempt's failures are reported too; both paths end with a store, bound to the
    // file or session-only.
    return std::make_unique<RegistryStore>(file);
  } catch (const ERegistryException& e) {
    // Something unusable took the file's place meanwhile.
    say(std::string(e.what()) + kSessionOnly);
    return std::make_unique<RegistryStore>();
  }
}

// Called under the lock by every public operation, so each call sees changes written by other
// processes.
void RegistryStore::RefreshLocked() {
  if (!file_) return;
  std::error_code ec;
  auto stamp = std::filesystem::last_write_time(*file_, ec);
  if (ec) return;  // gone or unreadable: keep what we have
  auto size = std::filesystem::file_size(*file_, ec);
  // The file is read again only when its time or size differs from the ones recorded.
  if (ec || (stamp == stamp_ && size == size_)) return;
  std::string bytes;
  if (ReadRegularFile(file_->string(), int64_t(kMaxFileBytes), bytes) != TFileRead::Ok) return;
  try {
    const std::size_t read = bytes.size();
    // Stamp and size are updated only after a successful parse, so a damaged file is retried on
    // the next call.
    tree_ = RegistryTree::Parse(std::move(bytes));
    stamp_ = stamp;
    size_ = read;
  } catch (const ERegistryException&) {
    // Another writer left something we cannot read; keep our copy rather than lose it.
  }
}

// The changed text is parsed and written again from the parsed tree, so the file always holds the
// tree's own form. The disk write comes first, so if it fails tree_ stays as it was.
bool RegistryStore::CommitLocked(std::string changed) {
  RegistryTree next = RegistryTree::Parse(std::move(changed));
  const std::string bytes = next.Serialize();
  if (bytes.size() > kMaxFileBytes) return false;
  if (file_) {
    if (!WriteAtomically(*file_, bytes)) return false;
    std::error_code ec;
    // Recording our own write's stamp and size stops the next RefreshLocked from reading it back.
    stamp_ = std::filesystem::last_write_time(*file_, ec);
    size_ = std::filesystem::file_size(*file_, ec);
  }
  tree_ = std::move(next);
  return true;
}

RegistryTree::KeyId RegistryStore::FindLocked(HKEY root, std::string_view path) {
  return tree_.Find(root, path);
}

bool RegistryStore::KeyExists(HKEY root, std::string_view path) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  return FindLocked(root, path) != RegistryTree::kNoKey;
}

std::optional<std::string> RegistryStore::StoredPath(HKEY root, std::string_view path) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  const RegistryTree::KeyId key = FindLocked(root, path);
  if (key == RegistryTree::kNoKey) return std::nullopt;
  // Path gives the stored names, root first, so StoredPath shows the case kept in the file, not
  // the case asked for.
  const std::string full = tree_.Path(key);
  const size_t slash = full.find('\\');
  // Everything up to the first '\\' is the root's name and is cut off; the root key itself gives
  // "".
  return slash == std::string::npos ? std::string() : full.substr(slash + 1);
}

bool RegistryStore::CreateKey(HKEY root, std::string_view path) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  const std::string_view rootName = RegistryRootName(root);
  // A root without a name cannot be written into the file form, so it is refused.
  if (rootName.empty()) return false;
  // An existing key is success without any write.
  if (FindLocked(root, path) != RegistryTree::kNoKey) return true;
  if (!WithinLimits(SplitPath(path))) return false;  // a file holding it could not be read back
  // The parents that exist are named earlier in the file form, so they keep their stored case.
  std::string full(rootName);
  for (std::string_view part : SplitPath(path)) {
    full += '\\';
    full += part;
  }
  // The current file form plus one key record for the full path is committed. The whole text is
  // parsed and written again.
  return CommitLocked(tree_.Serialize() + RegistryTree::KeyRecord(full));
}

bool RegistryStore::DeleteKey(HKEY root, std::string_view path) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  // An empty path names the root itself, which cannot be deleted.
  if (SplitPath(path).empty()) return false;
  const RegistryTree::KeyId key = FindLocked(root, path);
  if (key == RegistryTree::kNoKey) return false;
  // The file form without that key's part is committed.
  return CommitLocked(tree_.SerializeWithout(key));
}

std::vector<std::string> RegistryStore::SubKeyNames(HKEY root, std::string_view path) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  std::vector<std::string> names;
  // Names are given as stored, in the tree's order of children.
  for (RegistryTree::KeyId child : tree_.Children(FindLocked(root, path)))
    names.emplace_back(tree_.Name(child));
  return names;
}

std::vector<std::string> RegistryStore::ValueNames(HKEY root, std::string_view path) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  return tree_.ValueNames(FindLocked(root, path));
}

std::optional<TRegistryValue> RegistryStore::GetValue(HKEY root, std::string_view path,
                                                      std::string_view name) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  return tree_.Value(FindLocked(root, path), name);
}

bool RegistryStore::SetValue(HKEY root, std::string_view path, std::string_view name,
                             TRegistryValue value) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  const RegistryTree::KeyId key = FindLocked(root, path);
  if (key == RegistryTree::kNoKey) return false;
  // A value of unknown kind has no stored form and is refused.
  if (value.Kind == TRegDataType::rdUnknown) return false;
  // Nothing that large could be written: refused before it is copied about.
  if (name.size() + value.Data.size() > kMaxFileBytes) return false;
  // A value already there keeps the case of its name; the later record of a name stands.
  const std::optional<std::string_view> stored = tree_.ValueName(key, name);
  // The new value record follows the key's record, and since a name's later record stands, it
  // replaces any earlier value of that name.
  return CommitLocked(tree_.Serialize() + RegistryTree::KeyRecord(tree_.Path(key)) +
                      RegistryTree::ValueRecord(stored ? *stored : name, value));
}

bool RegistryStore::DeleteValue(HKEY root, std::string_view path, std::string_view name) {
  std::lock_guard guard(lock_);
  RefreshLocked();
  const RegistryTree::KeyId key = FindLocked(root, path);
  // Only a value found under the key is deleted; otherwise the answer is false and nothing is
  // written.
  if (!tree_.ValueName(key, name)) return false;
  return CommitLocked(tree_.SerializeWithoutValue(key, name));
}

// ---- TRegistry ----

TRegistry::TRegistry(RegistryStore& store) : store_(store) {}
TRegistry::TRegistry(HKEY root, RegistryStore& store) : store_(store), root_(root) {}
TRegistry::~TRegistry() = default;

// The open path belongs to the old root, so it is closed before the root changes.
void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  root_ = root;
}

// The root stays, and paths given later resolve from it because currentPath_ is empty.
void TRegistry::CloseKey() {
  open_ = false;
  readOnly_ = false;
  currentPath_.clear();
}

// A leading '\\' makes the path absolute. With "Software\\K" open, "Win" gives "Software\\K\\Win"
// and "\\Other" gives "Other".
std::string TRegistry::Resolve(std::string_view key) const {
  if (!key.empty() && key.front() == '\\') return std::string(key.substr(1));
  if (open_ && !currentPath_.empty()) return currentPath_ + "\\" + std::string(key);
  return std::string(key);
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  std::string path = Resolve(key);
  // With canCreate, a missing key and its path are created; without it, only an existing key
  // opens. On failure the key open before stays open.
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
// currentPath_ is empty while no key is open, so the root's own sub-keys are listed.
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
  // A key opened read-only refuses deletes here and writes in Write.
  if (readOnly_) return false;
  return store_.DeleteValue(root_, currentPath_, name);
}

TRegDataType TRegistry::GetDataType(std::string_view name) {
  auto value = Value(name);
  return value ? value->Kind : TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(std::string_view name) {
  auto value = Value(name);
  // -1 tells an absent value apart from one with no bytes.
  return value ? int(value->Data.size()) : -1;
}

std::string TRegistry::ReadString(std::string_view name) {
  auto value = Value(name);
  // An absent string reads as "" without raising, unlike ReadInteger and ReadBinaryData.
  if (!value) return {};
  if (value->Kind != TRegDataType::rdString && value->Kind != TRegDataType::rdExpandString)
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return value->Data;
}

std::int32_t TRegistry::ReadInteger(std::string_view name) {
  auto value = Value(name);
  if (!value) throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
  // An integer must be exactly four bytes, so other stored sizes are refused, not read partly.
  if (value->Kind != TRegDataType::rdInteger || value->Data.size() != 4)
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  // The four bytes are read little-endian and taken as signed: FF FF FF FF gives -1.
  return std::int32_t(LoadU32LE(value->Data.data()));
}

// Any nonzero integer reads as true, not only the 1 that WriteBool stores.
bool TRegistry::ReadBool(std::string_view name) { return ReadInteger(name) != 0; }

std::string TRegistry::ReadBinaryData(std::string_view name) {
  auto value = Value(name);
  if (!value) throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
  if (value->Kind != TRegDataType::rdBinary)
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return value->Data;
}

void TRegistry::Write(std::string_view name, TRegistryValue value) {
  // A read-only key, a missing key, an oversized value and a failed save all raise the same
  // message.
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
  TByteWriter bytes;
  // Four little-endian bytes, the form ReadInteger expects.
  bytes.I32LE(value);
  Write(name, {TRegDataType::rdInteger, bytes.Take()});
}

void TRegistry::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteBinaryData(std::string_view name, std::string_view bytes) {
  Write(name, {TRegDataType::rdBinary, std::string(bytes)});
}

}  // namespace kv
