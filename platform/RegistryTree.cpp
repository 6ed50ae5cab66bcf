// The registry's key tree and its file form; see the header for the form and the contracts.
//
// Reading makes one record per name in each key path, then merges the records level by level:
// those of one level are sorted by (parent, upper-case name, position in the file), equal ones
// become one key that keeps the case of its first mention, and its id is what the records one
// level down name as their parent. Values are merged the same way, the later of two standing.
// Sorting rather than hashing keeps the cost bounded whatever names a file holds.
#include "platform/RegistryTree.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "platform/Cp1256.h"

namespace kv {
namespace {

constexpr std::string_view kMagic = "KVREG 1\n";

// In the order of their names, which is the order of their ids.
struct TRootName {
  HKEY Handle;
  std::string_view Name;
};
constexpr TRootName kRoots[] = {{HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
                                {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
                                {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
                                {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
                                {HKEY_USERS, "HKEY_USERS"}};
constexpr std::uint32_t kRootCount = std::size(kRoots);

std::uint32_t RootIndexByName(std::string_view name) {
  for (std::uint32_t i = 0; i < kRootCount; ++i)
    if (AsciiSameText(kRoots[i].Name, name)) return i;
  return RegistryTree::kNoKey;
}

// Compares by ASCII upper case, bytes unsigned.
int CompareFolded(std::string_view a, std::string_view b) {
  // A name is mostly looked up as it is stored: the same bytes need no folding.
  if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0) return 0;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
    const auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Calls f for each name of a path, empty parts left out.
template <typename F>
void ForEachName(std::string_view path, F&& f) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) f(path.substr(start, end - start));
    start = end + 1;
  }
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
    std::string_view part = bytes_.substr(pos_, std::size_t(count));
    pos_ += std::size_t(count);
    return part;
  }
  [[noreturn]] void Fail(const char* what) const {
    throw ERegistryException("Registry data damaged at byte " + std::to_string(pos_) + ": " + what);
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// One record of the file form; the views point into the bytes read.
struct TRecord {
  char Tag = 0;           // 'K' or 'V'
  std::string_view Path;  // K
  TRegDataType Kind = TRegDataType::rdUnknown;
  std::string_view Name, Data;  // V
};

TRecord ReadRecord(Reader& in) {
  TRecord r;
  r.Tag = in.Char();
  in.Expect(' ');
  if (r.Tag == 'K') {
    const std::uint64_t length = in.Number();
    in.Expect('\n');
    r.Path = in.Take(length);
    in.Expect('\n');
  } else if (r.Tag == 'V') {
    const std::uint64_t kind = in.Number();
    in.Expect(' ');
    const std::uint64_t nameLength = in.Number();
    in.Expect(' ');
    const std::uint64_t dataLength = in.Number();
    in.Expect('\n');
    if (kind < 1 || kind > 4) in.Fail("unknown value kind");
    r.Kind = TRegDataType(kind);
    r.Name = in.Take(nameLength);
    r.Data = in.Take(dataLength);
    in.Expect('\n');
  } else {
    in.Fail("unknown record");
  }
  return r;
}

// The names of a key path checked: a known root, at most 512 levels below it of at most 255
// characters each. The number of levels below the root.
std::size_t CheckPath(const Reader& in, std::string_view path) {
  std::size_t parts = 0;
  bool tooLong = false;
  std::string_view root;
  ForEachName(path, [&](std::string_view name) {
    if (parts == 0)
      root = name;
    else if (name.size() > kMaxRegistryKeyName)
      tooLong = true;
    ++parts;
  });
  if (parts == 0) in.Fail("empty key path");
  if (tooLong || parts - 1 > kMaxRegistryKeyDepth) in.Fail("key path too long");
  if (RootIndexByName(root) == RegistryTree::kNoKey) in.Fail("unknown root");
  return parts - 1;
}

void AppendNumber(std::string& out, std::size_t n) { out += std::to_string(n); }

}  // namespace

std::string_view RegistryRootName(HKEY root) {
  for (const TRootName& r : kRoots)
    if (r.Handle == root) return r.Name;
  return {};
}

RegistryTree::RegistryTree() : keys_(kRootCount, TKey{kNoKey, 0, 0}), depthStart_{0, kRootCount} {}

RegistryTree RegistryTree::Parse(std::string bytes) {
  RegistryTree tree;
  tree.text_ = std::move(bytes);
  tree.Build();
  return tree;
}

void RegistryTree::Build() {
  if (text_.size() >= kNoKey) throw ERegistryException("Registry data damaged: larger than 4 GB");
  const auto offset = [this](std::string_view part) {
    return static_cast<std::uint32_t>(part.data() - text_.data());
  };

  // First pass: every record checked and the names and values counted, so that the second
  // meets no damage half-way and never has to grow what it fills.
  Reader check(text_);
  if (check.Take(std::min(kMagic.size(), text_.size())) != kMagic)
    throw ERegistryException("Registry data damaged: not a registry file");
  std::size_t names = 0, valueRecords = 0, maxDepth = 0;
  bool inKey = false;
  while (!check.AtEnd()) {
    const TRecord r = ReadRecord(check);
    if (r.Tag == 'K') {
      const std::size_t depth = CheckPath(check, r.Path);
      names += depth;
      maxDepth = std::max(maxDepth, depth);
      inKey = true;
    } else {
      if (!inKey) check.Fail("value outside a key");
      ++valueRecords;
    }
  }

  // Second pass: one record per name of each key path (the first five stand for the roots),
  // one per value.
  struct TRawKey {
    std::uint32_t Parent;  // raw index
    std::uint32_t Name;    // once its level is merged: the id of its key
    std::uint16_t Depth;
    std::uint8_t NameLength;
  };
  std::vector<TRawKey> raw;
  raw.reserve(kRootCount + names);
  for (std::uint32_t i = 0; i < kRootCount; ++i) raw.push_back({kNoKey, i, 0, 0});
  values_.clear();
  values_.reserve(valueRecords);
  Reader in(text_);
  in.Take(kMagic.size());
  std::uint32_t current = kNoKey;  // raw index of the key the last key record named
  while (!in.AtEnd()) {
    const TRecord r = ReadRecord(in);
    if (r.Tag == 'V') {
      values_.push_back({current, offset(r.Name), static_cast<std::uint32_t>(r.Name.size()),
                         offset(r.Data), static_cast<std::uint32_t>(r.Data.size()), r.Kind});
      continue;
    }
    std::uint16_t depth = 0;
    ForEachName(r.Path, [&](std::string_view name) {
      if (depth++ == 0) {
        current = RootIndexByName(name);
        return;
      }
      raw.push_back({current, offset(name), static_cast<std::uint16_t>(depth - 1),
                     static_cast<std::uint8_t>(name.size())});
      current = static_cast<std::uint32_t>(raw.size() - 1);
    });
  }

  // The records in the order of their depth, that of the file kept within one.
  std::vector<std::uint32_t> order(raw.size() - kRootCount);
  {
    std::vector<std::size_t> start(maxDepth + 2, 0);
    for (std::size_t i = kRootCount; i < raw.size(); ++i) ++start[raw[i].Depth];
    std::size_t sum = 0;
    for (std::size_t& s : start) sum += std::exchange(s, sum);
    for (std::size_t i = kRootCount; i < raw.size(); ++i)
      order[start[raw[i].Depth]++] = static_cast<std::uint32_t>(i);
  }
  // Merged level by level; ids are given in the order the keys end up in.
  keys_.assign(kRootCount, TKey{kNoKey, 0, 0});
  keys_.reserve(raw.size());
  depthStart_ = {0, kRootCount};
  struct TItem {
    std::uint32_t Parent;  // the parent's key id
    std::uint32_t Raw;
  };
  std::vector<TItem> level;
  const auto rawName = [&](std::uint32_t i) { return Text(raw[i].Name, raw[i].NameLength); };
  for (std::size_t from = 0; from < order.size();) {
    const std::uint16_t depth = raw[order[from]].Depth;
    level.clear();
    for (std::size_t i = from; i < order.size() && raw[order[i]].Depth == depth; ++i)
      level.push_back({raw[raw[order[i]].Parent].Name, order[i]});
    std::sort(level.begin(), level.end(), [&](const TItem& a, const TItem& b) {
      if (a.Parent != b.Parent) return a.Parent < b.Parent;
      const int c = CompareFolded(rawName(a.Raw), rawName(b.Raw));
      return c != 0 ? c < 0 : a.Raw < b.Raw;
    });
    // The first of equal names is the first mention: its case stands. A record's name is read
    // for the last time here, and its place then holds its key's id for the level below.
    for (std::size_t i = 0; i < level.size(); ++i) {
      TRawKey& r = raw[level[i].Raw];
      const bool same = i > 0 && level[i - 1].Parent == level[i].Parent &&
                        CompareFolded(Text(keys_.back().Name, keys_.back().NameLength),
                                      Text(r.Name, r.NameLength)) == 0;
      if (!same) keys_.push_back({level[i].Parent, r.Name, r.NameLength});
      r.Name = static_cast<std::uint32_t>(keys_.size() - 1);
    }
    depthStart_.push_back(static_cast<std::uint32_t>(keys_.size()));
    from += level.size();
  }
  std::vector<TItem>().swap(level);
  std::vector<std::uint32_t>().swap(order);
  keys_.shrink_to_fit();

  // Values: by key, then name, file order kept among equals; of equal ones the last stands.
  for (TValue& v : values_) v.Key = raw[v.Key].Name;
  std::vector<TRawKey>().swap(raw);
  std::stable_sort(values_.begin(), values_.end(), [&](const TValue& a, const TValue& b) {
    if (a.Key != b.Key) return a.Key < b.Key;
    return CompareFolded(ValueNameOf(a), ValueNameOf(b)) < 0;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (i + 1 < values_.size() && values_[i + 1].Key == values_[i].Key &&
        CompareFolded(ValueNameOf(values_[i + 1]), ValueNameOf(values_[i])) == 0)
      continue;  // a later one of the same name stands
    values_[kept++] = values_[i];
  }
  values_.resize(kept);
  values_.shrink_to_fit();
}

std::size_t RegistryTree::Depth(KeyId key) const {
  return std::size_t(std::upper_bound(depthStart_.begin(), depthStart_.end(), key) -
                     depthStart_.begin()) -
         1;
}

std::pair<RegistryTree::KeyId, RegistryTree::KeyId> RegistryTree::ChildRange(KeyId key) const {
  return ChildRange(key, Depth(key) + 1);
}

std::pair<RegistryTree::KeyId, RegistryTree::KeyId> RegistryTree::ChildRange(
    KeyId key, std::size_t level) const {
  if (level + 1 >= depthStart_.size()) return {0, 0};
  const auto first = keys_.begin() + depthStart_[level];
  const auto last = keys_.begin() + depthStart_[level + 1];
  const auto lo = std::partition_point(first, last, [&](const TKey& k) { return k.Parent < key; });
  const auto hi = std::partition_point(lo, last, [&](const TKey& k) { return k.Parent == key; });
  return {KeyId(lo - keys_.begin()), KeyId(hi - keys_.begin())};
}

std::pair<std::uint32_t, std::uint32_t> RegistryTree::ValueRange(KeyId key) const {
  const auto first = std::partition_point(values_.begin(), values_.end(),
                                          [&](const TValue& v) { return v.Key < key; });
  const auto last =
      std::partition_point(first, values_.end(), [&](const TValue& v) { return v.Key == key; });
  return {std::uint32_t(first - values_.begin()), std::uint32_t(last - values_.begin())};
}

RegistryTree::KeyId RegistryTree::Root(HKEY root) const {
  for (std::uint32_t i = 0; i < kRootCount; ++i)
    if (kRoots[i].Handle == root) return i;
  return kNoKey;
}

RegistryTree::KeyId RegistryTree::Child(KeyId parent, std::string_view name) const {
  if (!Valid(parent)) return kNoKey;
  return Child(parent, Depth(parent) + 1, name);
}

RegistryTree::KeyId RegistryTree::Child(KeyId parent, std::size_t level,
                                        std::string_view name) const {
  const auto [first, last] = ChildRange(parent, level);
  const auto it = std::partition_point(
      keys_.begin() + first, keys_.begin() + last,
      [&](const TKey& k) { return CompareFolded(Text(k.Name, k.NameLength), name) < 0; });
  if (it == keys_.begin() + last || CompareFolded(Text(it->Name, it->NameLength), name) != 0)
    return kNoKey;
  return KeyId(it - keys_.begin());
}

RegistryTree::KeyId RegistryTree::Find(HKEY root, std::string_view path) const {
  KeyId key = Root(root);
  std::size_t level = 0;  // of key
  ForEachName(path, [&](std::string_view name) {
    if (key != kNoKey) key = Child(key, ++level, name);
  });
  return key;
}

RegistryTree::KeyId RegistryTree::FindPath(std::string_view fullPath) const {
  KeyId key = kNoKey;
  bool first = true;
  ForEachName(fullPath, [&](std::string_view name) {
    if (first)
      key = RootIndexByName(name);
    else if (key != kNoKey)
      key = Child(key, name);
    first = false;
  });
  return key;
}

std::string_view RegistryTree::Name(KeyId key) const {
  if (!Valid(key)) return {};
  if (key < kRootCount) return kRoots[key].Name;
  return Text(keys_[key].Name, keys_[key].NameLength);
}

std::string RegistryTree::Path(KeyId key) const {
  if (!Valid(key)) return {};
  std::vector<KeyId> chain;
  for (KeyId k = key; k != kNoKey; k = keys_[k].Parent) chain.push_back(k);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '\\';
    path += Name(*it);
  }
  return path;
}

std::vector<RegistryTree::KeyId> RegistryTree::Children(KeyId key) const {
  std::vector<KeyId> children;
  if (!Valid(key)) return children;
  const auto [first, last] = ChildRange(key);
  for (KeyId k = first; k < last; ++k) children.push_back(k);
  return children;
}

std::uint32_t RegistryTree::FindValue(KeyId key, std::string_view name) const {
  if (!Valid(key)) return kNoKey;
  const auto [first, last] = ValueRange(key);
  const auto it = std::partition_point(
      values_.begin() + first, values_.begin() + last,
      [&](const TValue& v) { return CompareFolded(ValueNameOf(v), name) < 0; });
  if (it == values_.begin() + last || CompareFolded(ValueNameOf(*it), name) != 0) return kNoKey;
  return std::uint32_t(it - values_.begin());
}

std::optional<TRegistryValue> RegistryTree::Value(KeyId key, std::string_view name) const {
  const std::uint32_t i = FindValue(key, name);
  if (i == kNoKey) return std::nullopt;
  const TValue& v = values_[i];
  return TRegistryValue{v.Kind, std::string(Text(v.Data, v.DataLength))};
}

std::optional<std::string_view> RegistryTree::ValueName(KeyId key, std::string_view name) const {
  const std::uint32_t i = FindValue(key, name);
  if (i == kNoKey) return std::nullopt;
  return ValueNameOf(values_[i]);
}

std::vector<std::string> RegistryTree::ValueNames(KeyId key) const {
  std::vector<std::string> names;
  if (!Valid(key)) return names;
  const auto [first, last] = ValueRange(key);
  for (std::uint32_t i = first; i < last; ++i) names.emplace_back(ValueNameOf(values_[i]));
  return names;
}

std::string RegistryTree::KeyRecord(std::string_view fullPath) {
  std::string out = "K ";
  AppendNumber(out, fullPath.size());
  out += '\n';
  out += fullPath;
  out += '\n';
  return out;
}

std::string RegistryTree::ValueRecord(std::string_view name, const TRegistryValue& value) {
  std::string out = "V ";
  AppendNumber(out, std::size_t(value.Kind));
  out += ' ';
  AppendNumber(out, name.size());
  out += ' ';
  AppendNumber(out, value.Data.size());
  out += '\n';
  out += name;
  out += value.Data;
  out += '\n';
  return out;
}

std::string RegistryTree::Serialize() const { return Write(kNoKey, kNoKey); }

std::string RegistryTree::SerializeWithout(KeyId key) const {
  return Write(Valid(key) && key >= kRootCount ? key : kNoKey, kNoKey);
}

std::string RegistryTree::SerializeWithoutValue(KeyId key, std::string_view name) const {
  return Write(kNoKey, FindValue(key, name));
}

std::string RegistryTree::Write(KeyId skipKey, std::uint32_t skipValue) const {
  std::string out(kMagic);
  // Depth first, each key's sub-keys in name order; paths[d] is the length of the path of the
  // key last met at depth d.
  std::vector<std::size_t> paths(depthStart_.size());
  std::string path;
  std::vector<KeyId> pending;
  for (KeyId root = kRootCount; root-- > 0;) pending.push_back(root);
  while (!pending.empty()) {
    const KeyId key = pending.back();
    pending.pop_back();
    const std::size_t depth = Depth(key);
    path.resize(depth == 0 ? 0 : paths[depth - 1]);
    if (depth > 0) path += '\\';
    path += Name(key);
    paths[depth] = path.size();

    const auto [first, last] = ChildRange(key);
    const bool skipsChild = skipKey >= first && skipKey < last;
    const auto [firstValue, lastValue] = ValueRange(key);
    const bool skipsValue = skipValue >= firstValue && skipValue < lastValue;
    const bool hasValues = lastValue - firstValue > (skipsValue ? 1u : 0u);
    const bool hasChildren = last - first > (skipsChild ? 1u : 0u);
    // A key with values is written for them, one without sub-keys so that it is not lost;
    // every other key is named by the paths below it.
    if (hasValues || (depth > 0 && !hasChildren)) {
      out += KeyRecord(path);
      for (std::uint32_t i = firstValue; i < lastValue; ++i) {
        if (i == skipValue) continue;
        const TValue& v = values_[i];
        out += "V ";
        AppendNumber(out, std::size_t(v.Kind));
        out += ' ';
        AppendNumber(out, v.NameLength);
        out += ' ';
        AppendNumber(out, v.DataLength);
        out += '\n';
        out += ValueNameOf(v);
        out += Text(v.Data, v.DataLength);
        out += '\n';
      }
    }
    for (KeyId child = last; child-- > first;)
      if (child != skipKey) pending.push_back(child);
  }
  return out;
}

}  // namespace kv
