// The registry's key tree as the settings store holds it, and its file form. Each key is held
// once, as its own name under its parent, so that a tree costs a small multiple of the file
// that holds it however deep and long its key paths are. Names and data stay in the file's
// bytes; keys and values are small records that point into them, ordered so that a key's
// sub-keys and values are found by binary search. Key and value names compare without regard
// to ASCII letter case, as the registry's do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"

namespace kv {

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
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

// The registry's own limits on a key: its name at most 255 characters, at most 512 levels
// below the root. They also bound the work of reading one key path of a damaged file.
inline constexpr std::size_t kMaxRegistryKeyName = 255;
inline constexpr std::size_t kMaxRegistryKeyDepth = 512;

// The name of a root handle ("HKEY_CURRENT_USER"); empty for a handle that names none.
std::string_view RegistryRootName(HKEY root);

// The tree of keys under the five roots, as read from its file form. It does not change once
// read: a change is a new file form (the old one written with a record more or a part left
// out) read again, which costs what writing the whole file costs anyway. Not thread-safe to
// build; safe to read from several threads.
//
// File form (all counts decimal, names and data raw bytes):
//   "KVREG 1\n", then per key  "K <len>\n<path>\n",
//   then per value of that key "V <kind> <namelen> <datalen>\n<name><data>\n".
// A path is "ROOT\A\B"; each key it names is made when missing, with the case it is first
// written in; of two values of one name the later stands. A written tree lists only the keys
// that hold values or have no sub-keys: the others are implied by the paths below them, so a
// file never repeats a key's path once for every key above it.
class RegistryTree {
 public:
  using KeyId = std::uint32_t;
  static constexpr KeyId kNoKey = UINT32_MAX;

  // The five roots, empty.
  RegistryTree();

  // The file form read: raises ERegistryException("Registry data damaged ...") on any damage
  // and never reads outside the bytes. Keeps the bytes; costs a small multiple of their size.
  static RegistryTree Parse(std::string bytes);
  std::string Serialize() const;
  // The file form with one key below a root (and everything below it) left out.
  std::string SerializeWithout(KeyId key) const;
  // The file form with one value of a key left out.
  std::string SerializeWithoutValue(KeyId key, std::string_view name) const;
  // Records to append to a file form: the key at fullPath ("ROOT\A\B", made with its missing
  // parents); a value of the key that the key record before it names.
  static std::string KeyRecord(std::string_view fullPath);
  static std::string ValueRecord(std::string_view name, const TRegistryValue& value);

  // kNoKey for a handle that names no root.
  KeyId Root(HKEY root) const;
  // The sub-key of that name, or kNoKey.
  KeyId Child(KeyId parent, std::string_view name) const;
  // The key at path below a root (names joined by "\", empty ones ignored; "" is the root), or
  // kNoKey.
  KeyId Find(HKEY root, std::string_view path) const;
  // The key at a full path "ROOT\A\B" (the root's name in any case), or kNoKey.
  KeyId FindPath(std::string_view fullPath) const;

  // The key's name in stored case; a root's is its handle's name.
  std::string_view Name(KeyId key) const;
  // "ROOT\A\B" in stored case.
  std::string Path(KeyId key) const;
  // The direct sub-keys, ordered by their names' upper case.
  std::vector<KeyId> Children(KeyId key) const;
  // Keys held, the five roots included.
  std::size_t KeyCount() const { return keys_.size(); }

  std::optional<TRegistryValue> Value(KeyId key, std::string_view name) const;
  // The stored case of the key's value of that name, or nothing when it holds none.
  std::optional<std::string_view> ValueName(KeyId key, std::string_view name) const;
  // The names of the key's values in stored case, ordered by their upper case.
  std::vector<std::string> ValueNames(KeyId key) const;

 private:
  // Keys by depth, then parent, then name: the sub-keys of a key lie side by side one level
  // down, in name order. Values by key, then name.
  struct TKey {
    std::uint32_t Parent;     // kNoKey for a root
    std::uint32_t Name;       // offset in text_ (roots: unused)
    std::uint8_t NameLength;  // invariant: at most kMaxRegistryKeyName
  };
  struct TValue {
    std::uint32_t Key;
    std::uint32_t Name, NameLength;  // in text_
    std::uint32_t Data, DataLength;  // in text_
    TRegDataType Kind;
  };

  // Reads text_ into keys_ and values_.
  void Build();
  std::string_view Text(std::uint32_t offset, std::uint32_t length) const {
    return std::string_view(text_.data() + offset, length);
  }
  std::string_view ValueNameOf(const TValue& value) const {
    return Text(value.Name, value.NameLength);
  }
  bool Valid(KeyId key) const { return key < keys_.size(); }
  std::size_t Depth(KeyId key) const;
  // The ids of the key's sub-keys: [first, last); level is the sub-keys' depth when known.
  std::pair<KeyId, KeyId> ChildRange(KeyId key) const;
  std::pair<KeyId, KeyId> ChildRange(KeyId key, std::size_t level) const;
  KeyId Child(KeyId parent, std::size_t level, std::string_view name) const;
  std::pair<std::uint32_t, std::uint32_t> ValueRange(KeyId key) const;
  // values_ index of the key's value of that name, or kNoKey.
  std::uint32_t FindValue(KeyId key, std::string_view name) const;
  // The file form without skipKey's part and without values_[skipValue].
  std::string Write(KeyId skipKey, std::uint32_t skipValue) const;

  std::string text_;        // the file form read: names and data point into it
  std::vector<TKey> keys_;  // invariant: ids 0..4 are the roots, in the order of their names
  std::vector<std::uint32_t> depthStart_;  // first key id of each depth, then keys_.size()
  std::vector<TValue> values_;
};

}  // namespace kv
