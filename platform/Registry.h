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
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Object.h"

namespace kv {

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};
// The store's file is there but cannot be read: not a regular file (a pipe, a device), or no
// permission. Nothing says it is damaged, so it is left where it is.
class ERegistryFileError : public ERegistryException {
 public:
  using ERegistryException::ERegistryException;
};

// The predefined roots, with the registry's handle values.
using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// Value kinds, numbered as the registry stores them.
enum class TRegDataType : std::uint8_t {
  rdUnknown = 0,
  rdString = 1,
  rdExpandString = 2,
  rdBinary = 3,
  rdInteger = 4,
};

// One stored value: its kind and its bytes (a string without terminator; an integer as four
// little-endian bytes; binary data as given).
struct TRegistryValue {
  TRegDataType Kind = TRegDataType::rdUnknown;
  std::string Data;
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
  // Creates the key and every missing parent. False when the store cannot be written or the
  // key passes the registry's limits (a name of more than 255 characters, more than 512
  // levels below the root).
  bool CreateKey(HKEY root, std::string_view path);
  // Deletes the key with its sub-keys and values; False when it does not exist (the root cannot
  // be deleted).
  bool DeleteKey(HKEY root, std::string_view path);
  // Names of the direct sub-keys / of the values of a key, in stored case, sorted.
  std::vector<std::string> SubKeyNames(HKEY root, std::string_view path);
  std::vector<std::string> ValueNames(HKEY root, std::string_view path);

  std::optional<TRegistryValue> GetValue(HKEY root, std::string_view path, std::string_view name);
  // Stores a value in an existing key; False when the key does not exist or the file cannot be
  // written (then the store keeps its previous content).
  bool SetValue(HKEY root, std::string_view path, std::string_view name, TRegistryValue value);
  bool DeleteValue(HKEY root, std::string_view path, std::string_view name);

  // The key's path in its stored case ("Software\Zidud"), or nothing when it does not exist.
  std::optional<std::string> StoredPath(HKEY root, std::string_view path);

  // The file form of a tree, exposed for tests and the fuzz target: Parse raises
  // ERegistryException("...") on any damage and never reads outside Bytes.
  struct Key {
    std::string Path;  // stored case, "ROOT\A\B"
    std::map<std::string, std::pair<std::string, TRegistryValue>>
        Values;  // folded name -> (name, value)
  };
  using Tree = std::map<std::string, Key>;  // folded "ROOT\A\B" -> key
  static Tree Parse(std::string_view bytes);
  static std::string Serialize(const Tree& tree);

 private:
  void RefreshLocked();
  bool CommitLocked(Tree next);
  Key* FindLocked(HKEY root, std::string_view path);

  std::mutex lock_;
  std::optional<std::filesystem::path> file_;
  // Modification stamp and size of the file when it was last read or written.
  std::filesystem::file_time_type stamp_{};
  std::uintmax_t size_ = 0;
  Tree tree_;  // invariant: every key's parents are present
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
