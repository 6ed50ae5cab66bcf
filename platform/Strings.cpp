// String lists: the abstract list's operations over its slots, text, files, names and values,
// and the sorted concrete list.
#include "platform/Strings.h"

#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/Cp1256.h"
#include "platform/Exceptions.h"
#include "platform/LineReader.h"
#include "platform/Update.h"

namespace kv {

// ---- TStrings ----

TObject* TStrings::GetObject(int) const { return nullptr; }

// The default replaces a line by deleting it and inserting the new text at the same index. It
// carries the line's object across, since Delete would lose it.
void TStrings::Put(int index, const std::string& s) {
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

// The base list keeps no objects, so the default drops them; lists that store objects override
// this.
void TStrings::PutObject(int, TObject*) {}

// A hook for lists that react to the start and end of an update; the base does nothing.
void TStrings::SetUpdateState(bool) {}

int TStrings::Add(const std::string& s) {
  int index = GetCount();
  Insert(index, s);
  return index;
}

// Uses the index that Add returns rather than the count, because a sorted list may place the line
// elsewhere.
int TStrings::AddObject(const std::string& s, TObject* object) {
  int index = Add(s);
  PutObject(index, object);
  return index;
}

void TStrings::AddStrings(const TStrings& strings) {
  // Copy first: strings may be this very list.
  std::vector<std::pair<std::string, TObject*>> lines;
  for (int i = 0; i < strings.GetCount(); ++i)
    lines.emplace_back(strings.Get(i), strings.GetObject(i));
  WithUpdate(*this, [&] {
    for (auto& [text, object] : lines) AddObject(text, object);
  });
}

void TStrings::Exchange(int index1, int index2) {
  WithUpdate(*this, [&] {
    TObject* object1 = GetObject(index1);
    std::string text1 = Get(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, text1);
    PutObject(index2, object1);
  });
}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

// Compares ASCII letters without case. The first match wins, and -1 means none.
int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (AsciiSameText(Get(i), s)) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

// Every line, including the last, is followed by lineBreak_. An empty list gives an empty string.
std::string TStrings::GetText() const {
  std::string text;
  for (int i = 0, n = GetCount(); i < n; ++i) {
    text += Get(i);
    text += lineBreak_;
  }
  return text;
}

void TStrings::SetText(std::string_view text) {
  // The text is copied into the reader before Clear. This matters if text views this list's own
  // content.
  LineReader reader{std::string(text)};
  WithUpdate(*this, [&] {
    Clear();
    std::string line;
    while (reader.ReadLine(line)) Add(line);
  });
}

void TStrings::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, FileMode::OpenRead);
  LoadFromStream(stream);
}

void TStrings::LoadFromStream(TStream& stream) {
  // Everything is read before the list changes, so a read error leaves it as it was.
  SetText(stream.ReadRest());
}

// GetText builds the whole text first, and SaveFileAtomically writes it.
void TStrings::SaveToFile(const std::string& fileName) { SaveFileAtomically(fileName, GetText()); }

void TStrings::SaveToStream(TStream& stream) const { stream.WriteString(GetText()); }

void TStrings::Assign(const TPersistent* source) {
  if (auto* strings = dynamic_cast<const TStrings*>(source)) {
    // Assigning a list to itself returns early; otherwise Clear would empty the source before
    // AddStrings copied it. Sources that are not TStrings go to TPersistent::Assign.
    if (strings == this) return;
    WithUpdate(*this, [&] {
      Clear();
      AddStrings(*strings);
    });
    return;
  }
  TPersistent::Assign(source);
}

void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  WithUpdate(*this, [&] {
    TObject* object = GetObject(curIndex);
    std::string text = Get(curIndex);
    Delete(curIndex);
    // newIndex counts after the removal. For example, with a, b, c, Move(0, 2) first leaves b, c
    // and then inserts a at 2, giving b, c, a.
    InsertObject(newIndex, text, object);
  });
}

// Compares texts exactly, with case, and ignores objects.
bool TStrings::Equals(const TStrings& other) const {
  if (GetCount() != other.GetCount()) return false;
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

std::string TStrings::Names(int index) const {
  std::string line = Get(index);
  // Splits at the first '='. For example, "a=b=c" has the name "a" and the value "b=c"; a line
  // without '=' has an empty name and value.
  auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int index) const {
  std::string line = Get(index);
  auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0, n = GetCount(); i < n; ++i) {
    std::string line = Get(i);
    auto eq = line.find('=');
    // Lines without '=' never match. Names are compared as ASCII without case, and the first match
    // wins.
    if (eq != std::string::npos && AsciiSameText(std::string_view(line).substr(0, eq), name))
      return i;
  }
  return -1;
}

std::string TStrings::Values(std::string_view name) const {
  int index = IndexOfName(name);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStrings::SetValue(std::string_view name, std::string_view value) {
  int index = IndexOfName(name);
  std::string line = std::string(name) + "=" + std::string(value);
  // An empty value removes the name's line. An existing line is replaced in place, and a new one
  // is appended.
  if (value.empty()) {
    if (index >= 0) Delete(index);
  } else if (index >= 0) {
    Put(index, line);
  } else {
    Add(line);
  }
}

std::vector<std::string> TStrings::ToVector() const {
  std::vector<std::string> out;
  out.reserve(size_t(GetCount()));
  for (int i = 0, n = GetCount(); i < n; ++i) out.push_back(Get(i));
  return out;
}

void TStrings::BeginUpdate() {
  // The state changes while the count is still 0, so that a list's own "changing" check fires.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes below 0.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) SetUpdateState(false);
}

void TStrings::Error(std::string_view pattern, int data) const {
  throw EStringListError(FormatMessage(pattern, data));
}

void TStrings::IndexError(int index) const { Error(messages::kListIndex, index); }

// ---- TStringList ----

void TStringList::CheckIndex(int index, int limit) const {
  // Callers pass GetCount() as the limit to read or change a line, and GetCount() + 1 to insert,
  // which allows appending at the end.
  if (index < 0 || index >= limit) IndexError(index);
}

std::string TStringList::Get(int index) const {
  CheckIndex(index, GetCount());
  return items_[size_t(index)].text;
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index, GetCount());
  return items_[size_t(index)].object;
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index, GetCount());
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
  // A sorted list decides where lines go, so inserting at a chosen index raises; the same holds
  // for Put.
  if (sorted_) throw EStringListError(std::string(messages::kSortedListError));
  CheckIndex(index, GetCount() + 1);
  InsertItem(index, s, object);
}

void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
  Changing();
  items_.insert(items_.begin() + index, Item{s, object});
  Changed();
}

void TStringList::Put(int index, const std::string& s) {
  if (sorted_) throw EStringListError(std::string(messages::kSortedListError));
  CheckIndex(index, GetCount());
  Changing();
  items_[size_t(index)].text = s;
  Changed();
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index, GetCount());
  Changing();
  items_[size_t(index)].object = object;
  Changed();
}

// Runs while UpdateCount() is 0, before BeginUpdate raises it and after EndUpdate lowers it. The
// Changing and Changed checks then let OnChanging and OnChange fire once for the whole batch.
void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, TObject* object) {
  int index = GetCount();
  if (sorted_) {
    // In a sorted list, Find returns the insertion point in index. Ignore returns the index of the
    // existing equal line, Error raises, and any other setting inserts before the equal lines. An
    // unsorted list always appends.
    if (Find(s, index)) {
      if (duplicates_ == TDuplicates::Ignore) return index;
      if (duplicates_ == TDuplicates::Error)
        throw EStringListError(std::string(messages::kDuplicateString));
    }
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1, GetCount());
  CheckIndex(index2, GetCount());
  Changing();
  std::swap(items_[size_t(index1)], items_[size_t(index2)]);
  Changed();
}

int TStringList::IndexOf(std::string_view s) const {
  // Unlike TStrings::IndexOf, this follows caseSensitive_ through CompareStrings.
  if (!sorted_) {
    for (int i = 0, n = GetCount(); i < n; ++i)
      if (CompareStrings(items_[size_t(i)].text, s) == 0) return i;
    return -1;
  }
  int index = 0;
  return Find(s, index) ? index : -1;
}

bool TStringList::Find(std::string_view s, int& index) const {
  // When unsorted, index is -1 if s is not found. When sorted, index is the insertion point even
  // when false is returned.
  if (!sorted_) {
    index = IndexOf(s);
    return index >= 0;
  }
  // The first line not ordered before s.
  auto it = std::lower_bound(items_.begin(), items_.end(), s,
                             [this](const Item& item, std::string_view key) {
                               return CompareStrings(item.text, key) < 0;
                             });
  index = int(it - items_.begin());
  return it != items_.end() && CompareStrings(it->text, s) == 0;
}

// Compares byte by byte, upper-casing ASCII letters when not case-sensitive; a prefix sorts first.
// For example, "ab" < "abc". Without case, "a" < "B" ('A' 65 < 'B' 66); with case, "a" > "B" (97 >
// 66).
int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(caseSensitive_ ? a[i] : AsciiUpper(a[i]));
    unsigned char y = static_cast<unsigned char>(caseSensitive_ ? b[i] : AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void TStringList::Sort() {
  CustomSort([](const TStringList& list, int i, int j) {
    return list.CompareStrings(list.items_[size_t(i)].text, list.items_[size_t(j)].text);
  });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
  if (items_.size() < 2) return;
  Changing();
  // Sort an index permutation so that compare sees the lines at their original places.
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  // items_ stays untouched while the indices are sorted. stable_sort keeps lines that compare
  // equal in their old order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int i, int j) { return compare(*this, i, j) < 0; });
  std::vector<Item> sortedItems;
  sortedItems.reserve(items_.size());
  for (int i : order) sortedItems.push_back(std::move(items_[size_t(i)]));
  items_ = std::move(sortedItems);
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted_ == sorted) return;
  // Sorts before the flag is set.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive_ == caseSensitive) return;
  caseSensitive_ = caseSensitive;
  // The order depends on case, so a sorted list is sorted again under the new rule.
  if (sorted_) Sort();
}

void TStringList::Changing() {
  // Suppressed while an update is open; SetUpdateState fires it once for the batch.
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

}  // namespace kv
