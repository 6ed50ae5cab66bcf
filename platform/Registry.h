// The registry, as the system uses it: a tree of keys under a few roots, each key holding named
// values of string, integer or binary kind. RegistryStore keeps the tree (in memory for tests,
// or in one file under $XDG_CONFIG_HOME written atomically; the program makes one at its start);
// TRegistry is the framework's access object over a store (a root, an open "current key", typed
// reads and writes). Key and value names compare without regard to ASCII letter case, as the
// registry's do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Object.h"
#include "platform/RegistryTree.h"

namespace kv {

// The store's file is there but cannot be read: not a regular file (a pipe, a device), or no
// permission. Nothing says it is damaged, so it is left where it is.
class ERegistryFileError : public ERegistryException {
 public:
  using ERegistryException::ERegistryException;
};

// The key tree. Thread-safe (one lock). A file-backed store re-reads its file when another
// process has replaced it, and writes the whole tree to a temporary file renamed over the old
// one after every change, so a failed write never loses the previous settings.
class RegistryStore {
 public:
  // An empty store that lives only in memory.
  RegistryStore();
  // A store kept in File. A missing file is an empty store; a damaged one (or one larger than
  // kMaxFileBytes) raises ERegistryException naming the file, one that cannot be read (not a
  // regular file, no permission) ERegistryFileError; the file is left as it is. Only regular
  // files are ever read, so a pipe or a device in its place cannot hold the caller up.
  explicit RegistryStore(std::filesystem::path file);
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The user's settings file: "$XDG_CONFIG_HOME/kinovar/registry" (or ~/.config/...).
  static std::filesystem::path UserFile();
  // The most a settings file may hold; a larger one counts as damaged.
  static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(16) << 20;

  // Says one thing about the settings file that the user should know (one line).
  using TReport = std::function<void(const std::string& message)>;
  // The program's store, made once where the program starts and passed to whoever reads or
  // writes settings. It always gives a usable store, saying through Report what it did:
  // - a damaged file is moved aside under a name of its own ("<file>.damaged", then
  //   "<file>.damaged.2" and so on: an earlier backup is never overwritten), and the store
  //   starts empty in File;
  // - a file that cannot be read (a pipe, a device, no permission) is left as it is, and the
  //   store starts empty in memory only, as it does when a damaged file cannot be moved aside.
  static std::unique_ptr<RegistryStore> OpenUserStore(
      const std::filesystem::path& file = UserFile(), const TReport& report = {});

  const std::optional<std::filesystem::path>& File() const { return file_; }

  // Paths are key names joined with "\" below a root; empty parts are ignored, "" is the root.
  bool KeyExists(HKEY root, std::string_view path);
  // Creates the key and every missing parent. False when the store cannot be written, the
  // key passes the registry's limits (a name of more than 255 characters, more than 512
  // levels below the root) or the settings would outgrow kMaxFileBytes.
  bool CreateKey(HKEY root, std::string_view path);
  // Deletes the key with its sub-keys and values; False when it does not exist (the root cannot
  // be deleted).
  bool DeleteKey(HKEY root, std::string_view path);
  // Names of the direct sub-keys / of the values of a key, in stored case, sorted.
  std::vector<std::string> SubKeyNames(HKEY root, std::string_view path);
  std::vector<std::string> ValueNames(HKEY root, std::string_view path);

  std::optional<TRegistryValue> GetValue(HKEY root, std::string_view path, std::string_view name);
  // Stores a value in an existing key; False when the key does not exist, the file cannot be
  // written or the settings would outgrow kMaxFileBytes (a file that size could not be read
  // back); then the store keeps its previous content.
  bool SetValue(HKEY root, std::string_view path, std::string_view name, TRegistryValue value);
  bool DeleteValue(HKEY root, std::string_view path, std::string_view name);

  // The key's path in its stored case ("Software\Zidud"), or nothing when it does not exist.
  std::optional<std::string> StoredPath(HKEY root, std::string_view path);

  // The file form of a tree (see RegistryTree), exposed for tests and the fuzz targets: Parse
  // raises ERegistryException("...") on any damage and never reads outside Bytes.
  using Tree = RegistryTree;
  static Tree Parse(std::string_view bytes) { return Tree::Parse(std::string(bytes)); }
  static std::string Serialize(const Tree& tree) { return tree.Serialize(); }

 private:
  void RefreshLocked();
  // Reads the changed file form and writes it; false (the store as it was) when it is larger
  // than a file may be or cannot be written.
  bool CommitLocked(std::string changed);
  RegistryTree::KeyId FindLocked(HKEY root, std::string_view path);

  std::mutex lock_;
  std::optional<std::filesystem::path> file_;
  // Modification stamp and size of the file when it was last read or written.
  std::filesystem::file_time_type stamp_{};
  std::uintmax_t size_ = 0;
  Tree tree_;
};

// The framework's registry access object. Reads and writes act on the current key, which
// OpenKey / OpenKeyReadOnly select; with no current key they act on the root itself.
class TRegistry : public TObject {
 public:
  // Store: the settings store the program made at its start (or a test's own).
  explicit TRegistry(RegistryStore& store);
  TRegistry(HKEY root, RegistryStore& store);
  ~TRegistry() override;

  HKEY RootKey() const { return root_; }
  void SetRootKey(HKEY root);  // closes the current key
  // The current key's path without leading "\"; empty when none is open.
  const std::string& CurrentPath() const { return currentPath_; }
  bool HasCurrentKey() const { return open_; }
  bool ReadOnly() const { return readOnly_; }

  // Key is relative to the current key unless it begins with "\" (then absolute from the root).
  // On success the key becomes the current key; its path is the current path, "\" and Key for a
  // relative key, else Key without its leading "\".
  bool OpenKey(std::string_view key, bool canCreate);
  bool OpenKeyReadOnly(std::string_view key);
  void CloseKey();

  bool CreateKey(std::string_view key);
  bool DeleteKey(std::string_view key);
  bool KeyExists(std::string_view key);
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();

  bool ValueExists(std::string_view name);
  bool DeleteValue(std::string_view name);
  TRegDataType GetDataType(std::string_view name);  // rdUnknown when missing
  int GetDataSize(std::string_view name);           // -1 when missing

  // Reads raise ERegistryException "Invalid data type for '<name>'" when the value has another
  // kind, and "Failed to get data for '<name>'" when a required value is missing. ReadString of
  // a missing value gives "" as the framework does. ReadInteger needs exactly four bytes.
  std::string ReadString(std::string_view name);
  std::int32_t ReadInteger(std::string_view name);
  bool ReadBool(std::string_view name);
  std::string ReadBinaryData(std::string_view name);

  // Writes raise ERegistryException "Failed to set data for '<name>'" when the key is read-only
  // or the store cannot be written.
  void WriteString(std::string_view name, std::string_view value);
  void WriteExpandString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, std::int32_t value);
  void WriteBool(std::string_view name, bool value);
  void WriteBinaryData(std::string_view name, std::string_view bytes);

 private:
  std::string Resolve(std::string_view key) const;
  std::optional<TRegistryValue> Value(std::string_view name);
  void Write(std::string_view name, TRegistryValue value);

  RegistryStore& store_;
  HKEY root_ = HKEY_CURRENT_USER;
  std::string currentPath_;
  bool open_ = false;
  bool readOnly_ = false;
};

}  // namespace kv
