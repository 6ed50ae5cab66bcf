// The editor's line store, undo list and file writer; see the header for the contracts.
//
// Sections: update scope and index errors; line store (changes, word wrap, tabs, files);
// undo list; file writer.
#include "editor/CodeEditTextBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "platform/Update.h"

namespace kv::editor {

namespace {

constexpr std::string_view kInvalidIndex = "Invalid stringlist index %d";
constexpr const char* kExchangeWrapped = "A part of a wrapped line cannot be exchanged";

bool IsWrapBreak(char c) { return c == '\t' || c == ' ' || c == ',' || c == ';' || c == '>'; }

std::string_view BreakOf(TCodeEditFileFormat format) {
  switch (format) {
    case sffUnix:
      return "\n";
    case sffMac:
      return "\r";
    case sffDos:
      break;
  }
  return "\r\n";
}

}  // namespace

// ---- Line store: basic operations -------------------------------------------------------

TCodeEditStringList::TCodeEditStringList() : convertTabsProc_(GetBestConvertTabsProcEx(8)) {}

void TCodeEditStringList::ListIndexOutOfBounds(int index) const {
  throw ECodeEditStringList(FormatMessage(kInvalidIndex, index));
}

void TCodeEditStringList::CheckAfterChanging(int index, int last) const {
  if (index > last) ListIndexOutOfBounds(index);
}

void TCodeEditStringList::Grow(std::size_t needed) {
  std::size_t cap = list_.capacity();
  if (needed <= cap) return;
  while (cap < needed) cap += cap > 64 ? cap / 4 : 16;
  list_.reserve(cap);
}

// ---- Line store: the text table ---------------------------------------------------------

std::uint32_t TCodeEditStringList::NewText(std::string_view text) {
  if (text.empty()) return 0;
  if (!freeTexts_.empty()) {
    const std::uint32_t slot = freeTexts_.back();
    texts_[slot].assign(text);  // another slot's text stays where it is
    freeTexts_.pop_back();
    return slot;
  }
  if (texts_.size() >= UINT32_MAX) throw std::length_error("too many lines");
  // Made before the table grows: text may be a view of one of its slots.
  std::string copy(text);
  texts_.push_back(std::move(copy));
  return static_cast<std::uint32_t>(texts_.size() - 1);
}

void TCodeEditStringList::FreeText(std::uint32_t slot) noexcept {
  if (slot == 0) return;
  std::string().swap(texts_[slot]);  // its characters go now, not when the slot is reused
  try {
    freeTexts_.push_back(slot);
  } catch (...) {
    // Out of memory: the slot is not used again until the texts are packed or cleared, which
    // is better than a record sharing it later.
  }
}

void TCodeEditStringList::SetLineText(TCodeEditStringRec& rec, std::string_view text) {
  if (text.empty()) {
    FreeText(std::exchange(rec.Text, 0u));
  } else if (rec.Text != 0) {
    texts_[rec.Text].assign(text);
  } else {
    rec.Text = NewText(text);
  }
}

void TCodeEditStringList::AppendLineText(TCodeEditStringRec& rec, std::string_view more) {
  if (more.empty()) return;
  if (rec.Text != 0)
    texts_[rec.Text].append(more);
  else
    rec.Text = NewText(more);
}

void TCodeEditStringList::EraseRecords(std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) FreeText(list_[i].Text);
  list_.Erase(from, to);
}

void TCodeEditStringList::CompactTexts() {
  constexpr std::size_t kWorthIt = 4096;
  if (freeTexts_.size() < kWorthIt || freeTexts_.size() * 2 < texts_.size()) return;
  decltype(texts_) packed;
  packed.reserve(texts_.size() - freeTexts_.size());
  packed.emplace_back();
  list_.ForEach([&](TCodeEditStringRec& rec) {
    if (rec.Text == 0) return;
    packed.push_back(std::move(texts_[rec.Text]));
    rec.Text = static_cast<std::uint32_t>(packed.size() - 1);
  });
  texts_ = std::move(packed);
  freeTexts_.clear();
  freeTexts_.shrink_to_fit();
}

// ---- Line store: basic operations, continued ----------------------------------------------

std::string TCodeEditStringList::Get(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return TextOf(list_[static_cast<std::size_t>(index)]);
}

const std::string& TCodeEditStringList::GetRef(int index) const {
  if (index < 0 || index >= GetCount()) return texts_[0];
  return TextOf(list_[static_cast<std::size_t>(index)]);
}

void TCodeEditStringList::TextChanging(TCodeEditStringRec& rec) {
  rec.Flags = sfExpandedLengthUnknown;
  rec.ExpandedLength = -1;
  rec.Stamp = 0;
}

std::uint64_t TCodeEditStringList::LineStamp(int index) {
  if (index < 0 || index >= GetCount()) return 0;
  TCodeEditStringRec& rec = list_[static_cast<std::size_t>(index)];
  if (rec.Stamp == 0) {
    if (lastStamp_ == UINT32_MAX) {
      // Every stamp was given out: take them all back and count a new epoch, so that a stamp
      // given again never meets an old holder of the same number.
      list_.ForEach([](TCodeEditStringRec& r) { r.Stamp = 0; });
      lastStamp_ = 0;
      ++stampEpoch_;
    }
    rec.Stamp = ++lastStamp_;
  }
  return (std::uint64_t{stampEpoch_} << 32) | rec.Stamp;
}

bool TCodeEditStringList::LineHasTabs(int index) {
  if (index < 0 || index >= GetCount()) return false;
  TCodeEditStringRec& rec = list_[static_cast<std::size_t>(index)];
  if (rec.Flags & sfExpandedLengthUnknown) ExpandLine(rec);
  return (rec.Flags & sfHasTabs) != 0;
}

TObject* TCodeEditStringList::GetObject(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return list_[static_cast<std::size_t>(index)].Data;
}

void TCodeEditStringList::Put(int index, const std::string& s) {
  if (index == GetCount()) {
    Add(s);
    return;
  }
  if (index < 0 || index >= GetCount()) ListIndexOutOfBounds(index);
  WithUpdate(*this, [&] {
    CheckAfterChanging(index, GetCount() - 1);
    indexOfLongestLine_ = -1;
    TCodeEditStringRec& rec = list_[static_cast<std::size_t>(index)];
    TextChanging(rec);
    SetLineText(rec, s);
    OnPutted(index, s);
  });
}

void TCodeEditStringList::PutObject(int index, TObject* obj) {
  if (index < 0 || index >= GetCount()) ListIndexOutOfBounds(index);
  WithUpdate(*this, [&] {
    CheckAfterChanging(index, GetCount() - 1);
    list_[static_cast<std::size_t>(index)].Data = obj;
  });
}

void TCodeEditStringList::SetUpdateState(bool updating) {
  if (updating)
    OnChanging(this);
  else
    OnChange(this);
}

int TCodeEditStringList::Add(const std::string& s) {
  int index = 0;
  WithUpdate(*this, [&] {
    index = GetCount();
    InsertItem(index, s);
    OnAdded(index, s);
  });
  return index;
}

void TCodeEditStringList::AddStrings(const TStrings& strings) {
  const int n = strings.GetCount();
  if (n <= 0) return;
  indexOfLongestLine_ = -1;
  WithUpdate(*this, [&] {
    const int first = GetCount();
    const std::size_t wanted = (static_cast<std::size_t>(first) + n + 15) / 16 * 16;
    if (wanted > list_.capacity()) list_.reserve(wanted);
    // Read through Strings even when it is this list: the first n lines are what is appended.
    for (int i = 0; i < n; ++i) {
      TCodeEditStringRec rec;
      rec.Text = NewText(strings.Get(i));
      rec.Data = strings.GetObject(i);
      try {
        list_.push_back(std::move(rec));
      } catch (...) {
        FreeText(rec.Text);
        throw;
      }
    }
    OnAdded(first, std::string());
  });
}

void TCodeEditStringList::Clear() {
  if (!list_.empty()) {
    WithUpdate(*this, [&] {
      list_.Clear();
      texts_.assign(1, std::string());
      texts_.shrink_to_fit();
      freeTexts_.clear();
      freeTexts_.shrink_to_fit();
      indexOfLongestLine_ = -1;
      OnCleared(this);
    });
  }
  indexOfLongestLine_ = -1;
}

void TCodeEditStringList::Delete(int index) {
  if (index < 0 || index >= GetCount()) ListIndexOutOfBounds(index);
  WithUpdate(*this, [&] {
    CheckAfterChanging(index, GetCount() - 1);
    const bool head = !list_[static_cast<std::size_t>(index)].WrapContinuation;
    EraseRecords(static_cast<std::size_t>(index), static_cast<std::size_t>(index) + 1);
    if (head) DetachContinuation(index);
    indexOfLongestLine_ = -1;
    CompactTexts();
    OnDeleted(index);
  });
}

void TCodeEditStringList::Exchange(int index1, int index2) {
  if (index1 < 0 || index1 >= GetCount()) ListIndexOutOfBounds(index1);
  if (index2 < 0 || index2 >= GetCount()) ListIndexOutOfBounds(index2);
  WithUpdate(*this, [&] {
    CheckAfterChanging(index1, GetCount() - 1);
    CheckAfterChanging(index2, GetCount() - 1);
    // A piece of a wrapped line moved elsewhere would be joined to whatever line it lands under.
    if (index1 != index2 && (IsWrapped(index1) || IsWrapped(index2)))
      throw ECodeEditStringList(kExchangeWrapped);
    std::swap(list_[static_cast<std::size_t>(index1)], list_[static_cast<std::size_t>(index2)]);
    if (indexOfLongestLine_ == index1)
      indexOfLongestLine_ = index2;
    else if (indexOfLongestLine_ == index2)
      indexOfLongestLine_ = index1;
  });
}

void TCodeEditStringList::Insert(int index, const std::string& s) {
  if (index < 0 || index > GetCount()) ListIndexOutOfBounds(index);
  WithUpdate(*this, [&] {
    CheckAfterChanging(index, GetCount());
    const int before = GetCount();
    InsertItem(index, s);
    DetachContinuation(index + (GetCount() - before));
    OnInserted(index, s);
  });
}

void TCodeEditStringList::InsertItem(int index, const std::string& s) {
  indexOfLongestLine_ = -1;
  const std::size_t at = static_cast<std::size_t>(index);
  const std::size_t firstPiece = WrapSplit(s);
  if (firstPiece >= s.size()) {
    // The usual case: one record. Appending must not pay for building a range.
    Grow(list_.size() + 1);
    TCodeEditStringRec rec;
    rec.Text = NewText(s);
    list_.Insert(at, std::move(rec));  // cannot fail once there is room
    return;
  }
  // The text is copied: the slots given to the pieces may move the table, which s may lie in.
  const std::string text(s);
  TRecords pieces(1);
  pieces.front().Text = NewText(std::string_view(text).substr(0, firstPiece));
  try {
    AppendContinuations(pieces, std::string_view(text).substr(firstPiece));
    Grow(list_.size() + pieces.size());
  } catch (...) {
    for (const TCodeEditStringRec& rec : pieces) FreeText(rec.Text);
    throw;
  }
  list_.InsertMoved(at, pieces.data(), pieces.data() + pieces.size());
}

void TCodeEditStringList::DeleteLines(int index, int numLines) {
  if (numLines <= 0) return;
  const int count = GetCount();
  if (index < 0 || index > count) ListIndexOutOfBounds(index);
  const int n = std::min(numLines, count - index);
  // Bounds taken again at the time of removal: an OnChanging listener may have changed the
  // list meanwhile.
  const auto remove = [&] {
    const std::size_t size = list_.size();
    const std::size_t from = std::min(static_cast<std::size_t>(index), size);
    const std::size_t to = std::min(from + static_cast<std::size_t>(n), size);
    const bool head = from < size && !list_[from].WrapContinuation;
    EraseRecords(from, to);
    if (head) DetachContinuation(static_cast<int>(from));
    CompactTexts();
  };
  if (count - (index + n) > 0) {
    WithUpdate(*this, [&] { remove(); });
  } else {
    remove();
  }
  indexOfLongestLine_ = -1;
  OnDeleted(index);
}

void TCodeEditStringList::InsertLines(int index, int numLines) {
  if (numLines <= 0) return;
  if (index < 0 || index > GetCount()) ListIndexOutOfBounds(index);
  WithUpdate(*this, [&] {
    CheckAfterChanging(index, GetCount());
    Grow(list_.size() + static_cast<std::size_t>(numLines));
    TCodeEditStringRec blank;
    blank.Range = 0;
    blank.ExpandedLength = 0;
    blank.Flags = 0;
    list_.InsertCopies(static_cast<std::size_t>(index), static_cast<std::size_t>(numLines), blank);
    DetachContinuation(index + numLines);
    indexOfLongestLine_ = -1;
    OnAdded(index, std::string());
  });
}

bool TCodeEditStringList::IsWrapped(int index) const {
  const auto at = static_cast<std::size_t>(index);
  return list_[at].WrapContinuation || (at + 1 < list_.size() && list_[at + 1].WrapContinuation);
}

void TCodeEditStringList::DetachContinuation(int index) {
  if (index >= 0 && index < GetCount())
    list_[static_cast<std::size_t>(index)].WrapContinuation = false;
}

TCodeEditRange TCodeEditStringList::GetRange(int index) const {
  if (index < 0 || index >= GetCount()) return 0;
  return list_[static_cast<std::size_t>(index)].Range;
}

void TCodeEditStringList::PutRange(int index, TCodeEditRange range) {
  if (index < 0 || index >= GetCount()) ListIndexOutOfBounds(index);
  WithUpdate(*this, [&] {
    CheckAfterChanging(index, GetCount() - 1);
    list_[static_cast<std::size_t>(index)].Range = range;
  });
}

bool TCodeEditStringList::IsWrapContinuation(int index) const {
  if (index < 0 || index >= GetCount()) ListIndexOutOfBounds(index);
  return list_[static_cast<std::size_t>(index)].WrapContinuation;
}

// ---- Line store: word wrap --------------------------------------------------------------

std::size_t TCodeEditStringList::WrapSplit(std::string_view t) const {
  const std::size_t width = static_cast<std::size_t>(wordWrapWidth_);
  if (!wordWrap_ || t.size() <= width) return t.size();
  // Backwards from the fold column, then forwards; the break character ends the piece.
  for (std::size_t i = width; i >= 1; --i)
    if (IsWrapBreak(t[i - 1])) return i;
  for (std::size_t i = width; i <= t.size() - 1; ++i)
    if (IsWrapBreak(t[i - 1])) return i;
  return t.size();
}

void TCodeEditStringList::AppendContinuations(TRecords& out, std::string_view rest) {
  const std::size_t before = out.size();
  try {
    while (!rest.empty()) {
      const std::size_t len = WrapSplit(rest);
      TCodeEditStringRec rec;
      rec.WrapContinuation = true;
      out.push_back(rec);
      out.back().Text = NewText(rest.substr(0, len));
      rest.remove_prefix(len);
    }
  } catch (...) {
    for (std::size_t i = before; i < out.size(); ++i) FreeText(out[i].Text);
    out.resize(before);
    throw;
  }
}

int TCodeEditStringList::WrapLine(int index) {
  const std::string& current = TextOf(list_[static_cast<std::size_t>(index)]);
  const std::size_t first = WrapSplit(current);
  if (first >= current.size()) return 1;
  // Everything that can fail comes before the line is touched. The rest is copied: the slots
  // given to the pieces may move the table.
  TRecords pieces;
  AppendContinuations(pieces, std::string(current, first));
  const int added = static_cast<int>(pieces.size());
  try {
    Grow(list_.size() + static_cast<std::size_t>(added));
  } catch (...) {
    for (const TCodeEditStringRec& rec : pieces) FreeText(rec.Text);
    throw;
  }
  TCodeEditStringRec& head = list_[static_cast<std::size_t>(index)];
  TextChanging(head);
  texts_[head.Text].resize(first);  // the head keeps the first piece in its own slot
  list_.InsertMoved(static_cast<std::size_t>(index) + 1, pieces.data(),
                    pieces.data() + pieces.size());
  indexOfLongestLine_ = -1;
  for (int k = 1; k <= added; ++k)
    OnInserted(index + k, TextOf(list_[static_cast<std::size_t>(index + k)]));
  return 1 + added;
}

void TCodeEditStringList::WrapAll() {
  // One pass builds the folded list (folding line by line would move the lines behind each
  // one); the pieces are then reported as if the lines had been folded from the last to the
  // first, so each index is the one the piece got at that moment. Each line keeps its slot, cut
  // to its first piece only once the folded list stands, and the other pieces get slots of
  // their own, so that running out of memory half-way leaves the list as it was.
  struct TWrapped {
    int OldIndex, NewIndex, Pieces;
    std::size_t First;  // the length of the first piece
  };
  TRecords folded;
  std::vector<TWrapped> wrapped;
  try {
    folded.reserve(list_.size() + list_.size() / 4 + 16);
    for (std::size_t i = 0; i < list_.size(); ++i) {
      const TCodeEditStringRec& rec = list_[i];
      const std::string& current = TextOf(rec);
      const std::size_t first = WrapSplit(current);
      if (first >= current.size()) {
        folded.push_back(rec);
        continue;
      }
      TCodeEditStringRec head = rec;
      TextChanging(head);
      folded.push_back(head);
      const int newIndex = static_cast<int>(folded.size()) - 1;
      wrapped.push_back({static_cast<int>(i), newIndex, 1, first});
      AppendContinuations(folded, std::string(current, first));
      wrapped.back().Pieces = static_cast<int>(folded.size()) - newIndex;
    }
    list_.Assign(std::move(folded));
  } catch (...) {
    for (const TWrapped& w : wrapped)
      for (int k = 1; k < w.Pieces; ++k)
        FreeText(folded[static_cast<std::size_t>(w.NewIndex + k)].Text);
    throw;
  }
  if (wrapped.empty()) return;
  for (const TWrapped& w : wrapped)
    texts_[list_[static_cast<std::size_t>(w.NewIndex)].Text].resize(w.First);
  indexOfLongestLine_ = -1;
  for (auto it = wrapped.rbegin(); it != wrapped.rend(); ++it)
    for (int k = 1; k < it->Pieces; ++k)
      OnInserted(it->OldIndex + k, TextOf(list_[static_cast<std::size_t>(it->NewIndex + k)]));
}

void TCodeEditStringList::UnwrapLines(int from, int to) {
  // One pass that appends each continuation to the line it belongs to and closes the gaps.
  // A continuation with no line before it in the range becomes a line of its own rather than
  // losing its text. A record moved down takes its slot with it; the place it leaves, like an
  // absorbed continuation, names no slot any more.
  std::vector<int> removed;
  int kept = from - 1;
  for (int r = from; r <= to; ++r) {
    TCodeEditStringRec& rec = list_[static_cast<std::size_t>(r)];
    if (rec.WrapContinuation && kept >= from) {
      TCodeEditStringRec& head = list_[static_cast<std::size_t>(kept)];
      TextChanging(head);
      AppendLineText(head, TextOf(rec));
      FreeText(std::exchange(rec.Text, 0u));
      removed.push_back(r);
      continue;
    }
    ++kept;
    if (kept != r) {
      list_[static_cast<std::size_t>(kept)] = rec;
      rec.Text = 0;
    }
    list_[static_cast<std::size_t>(kept)].WrapContinuation = false;
  }
  list_.Erase(static_cast<std::size_t>(kept + 1), static_cast<std::size_t>(to + 1));
  indexOfLongestLine_ = -1;
  // Reported from the last to the first, as a walk that deletes them one by one would: each
  // index is then the one the line had when it went.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) OnDeleted(*it);
}

void TCodeEditStringList::SetWordWrap(bool value) {
  if (value == wordWrap_) return;
  wordWrap_ = value;
  if (list_.empty()) return;
  WithUpdate(*this, [&] {
    if (value)
      WrapAll();
    else
      UnwrapLines(0, GetCount() - 1);
    CompactTexts();
  });
}

int TCodeEditStringList::UnwrapLine(int index) {
  if (!wordWrap_) return index;
  if (index < 0 || index >= GetCount()) ListIndexOutOfBounds(index);
  int head = index;
  while (head > 0 && list_[static_cast<std::size_t>(head)].WrapContinuation) --head;
  int last = index;
  while (last + 1 < GetCount() && list_[static_cast<std::size_t>(last + 1)].WrapContinuation)
    ++last;
  WithUpdate(*this, [&] {
    UnwrapLines(head, last);
    WrapLine(head);
  });
  return head;
}

// ---- Line store: tabs -------------------------------------------------------------------

void TCodeEditStringList::SetTabWidth(int value) {
  if (value == tabWidth_) return;
  tabWidth_ = value;
  convertTabsProc_ = GetBestConvertTabsProcEx(value);
  indexOfLongestLine_ = -1;
  list_.ForEach([](TCodeEditStringRec& rec) {
    rec.ExpandedLength = -1;
    rec.Flags =
        static_cast<TCodeEditStringFlags>((rec.Flags & ~sfHasNoTabs) | sfExpandedLengthUnknown);
  });
}

void TCodeEditStringList::ExpandLine(TCodeEditStringRec& rec) {
  // Only the length is wanted: counted, not built, so that a long line with tabs costs no
  // expanded copy. Lengths beyond what an int holds are held at its largest.
  const std::string& text = TextOf(rec);
  std::size_t tab = text.find('\t');
  if (tab == std::string::npos) {
    rec.ExpandedLength = static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX));
    rec.Flags = sfHasNoTabs;
    return;
  }
  const std::size_t width = static_cast<std::size_t>(std::max(tabWidth_, 1));
  std::size_t column = 0;
  std::size_t from = 0;
  while (tab != std::string::npos) {
    column += tab - from;
    column += width < 2 ? 1 : width - column % width;
    from = tab + 1;
    tab = text.find('\t', from);
  }
  column += text.size() - from;
  rec.ExpandedLength = static_cast<int>(std::min<std::size_t>(column, INT32_MAX));
  rec.Flags = sfHasTabs;
}

std::string TCodeEditStringList::ExpandedStrings(int index) {
  if (index < 0 || index >= GetCount()) return {};
  TCodeEditStringRec& rec = list_[static_cast<std::size_t>(index)];
  if (rec.Flags & sfHasNoTabs) return TextOf(rec);
  if (rec.Text == 0) {
    rec.ExpandedLength = 0;
    rec.Flags = sfHasNoTabs;
    return {};
  }
  bool hasTabs = false;
  std::string expanded = convertTabsProc_(TextOf(rec), tabWidth_, hasTabs);
  rec.ExpandedLength = static_cast<int>(expanded.size());
  rec.Flags = hasTabs ? sfHasTabs : sfHasNoTabs;
  return expanded;
}

int TCodeEditStringList::LengthOfLongestLine() {
  if (indexOfLongestLine_ < 0) {
    int longest = 0;
    for (std::size_t i = 0; i < list_.size(); ++i) {
      TCodeEditStringRec& rec = list_[i];
      if (rec.Flags & sfExpandedLengthUnknown) ExpandLine(rec);
      if (rec.ExpandedLength > longest) {
        longest = rec.ExpandedLength;
        indexOfLongestLine_ = static_cast<int>(i);
      }
    }
  }
  if (indexOfLongestLine_ < 0) return 0;
  return list_[static_cast<std::size_t>(indexOfLongestLine_)].ExpandedLength;
}

// ---- Line store: text and files ---------------------------------------------------------

std::string TCodeEditStringList::BuildText(std::string_view lineBreak, bool breakAfterLast) const {
  std::size_t size = 0;
  list_.ForEach([&](const TCodeEditStringRec& rec) {
    size += TextOf(rec).size();
    if (!rec.WrapContinuation) size += lineBreak.size();
  });
  std::string text;
  text.reserve(size + lineBreak.size());
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (i > 0 && !list_[i].WrapContinuation) text.append(lineBreak);
    text.append(TextOf(list_[i]));
  }
  if (breakAfterLast && !list_.empty()) text.append(lineBreak);
  return text;
}

std::string TCodeEditStringList::GetText() const { return BuildText(LineBreak(), true); }

void TCodeEditStringList::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, FileMode::OpenRead);
  LoadFromStream(stream);
}

void TCodeEditStringList::LoadFromStream(TStream& stream) {
  // Read everything before touching the lines, so a failing stream leaves them as they were.
  stream.SetPosition(0);
  const std::size_t size = static_cast<std::size_t>(std::max<int64_t>(stream.Size(), 0));
  struct TBlock {
    std::size_t Size;
    char* Data;
    ~TBlock() {
      if (Data) FreeLargeBlock(Data, Size);
    }
  } buffer{size, size ? static_cast<char*>(AllocateLargeBlock(size)) : nullptr};
  stream.ReadBuffer(buffer.Data, static_cast<int64_t>(size));

  const char* const begin = buffer.Data;
  const char* const end = begin + size;
  bool sawCR = false;
  bool sawLF = false;
  {
    WithUpdate(*this, [&] {
      Clear();
      // Room for every line at once, and for the text of every line that has one: a line ends
      // at each CR not followed by LF, each LF and each NUL that does not directly follow a
      // break.
      std::size_t lines = 0, texts = 0;
      for (const char* p = begin; p < end;) {
        const char* start = p;
        p = GetEOL(p, end);
        ++lines;
        if (p != start) ++texts;
        if (p < end && *p == '\r') ++p;
        if (p < end && *p == '\n') ++p;
        if (p < end && *p == '\0') ++p;
      }
      list_.reserve(lines);
      texts_.reserve(texts_.size() + texts);
      for (const char* p = begin; p < end;) {
        const char* start = p;
        p = GetEOL(p, end);
        Add(std::string(start, static_cast<std::size_t>(p - start)));
        if (p < end && *p == '\r') {
          sawCR = true;
          ++p;
        }
        if (p < end && *p == '\n') {
          sawLF = true;
          ++p;
        }
        if (p < end && *p == '\0') ++p;
      }
    });
  }
  if (sawCR && !sawLF)
    fileFormat_ = sffMac;
  else if (sawLF && !sawCR)
    fileFormat_ = sffUnix;
  else
    fileFormat_ = sffDos;
}

void TCodeEditStringList::SaveToStream(TStream& stream) const {
  const std::string text = BuildText(BreakOf(fileFormat_), appendNewLineAtEOF_);
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TCodeEditStringList::SaveToFile(const std::string& fileName) {
  // Continuations are written joined to their lines; the list itself is not changed.
  TCodeEditFileWriter writer(fileName);
  writer.FileFormat = fileFormat_;
  const std::size_t count = list_.size();
  for (std::size_t i = 0; i < count; ++i) {
    writer.Write(TextOf(list_[i]));
    const bool endOfParagraph = i + 1 == count || !list_[i + 1].WrapContinuation;
    if (endOfParagraph && (i + 1 < count || appendNewLineAtEOF_)) writer.WriteLine({});
  }
  writer.Commit();
}

// ---- Undo list --------------------------------------------------------------------------

void TCodeEditUndoItem::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TCodeEditUndoItem*>(source);
  if (!src) return TPersistent::Assign(source);
  Reason = src->Reason;
  SelMode = src->SelMode;
  StartPos = src->StartPos;
  EndPos = src->EndPos;
  Text = src->Text;
  ChangeNumber = src->ChangeNumber;
}

void TCodeEditUndoList::IncNextChangeNumber() {
  // Wraps past the largest integer like the system's unchecked arithmetic; 0 means "no block"
  // and is never handed out.
  nextChangeNumber_ = static_cast<int>(static_cast<std::uint32_t>(nextChangeNumber_) + 1u);
  if (nextChangeNumber_ == 0) nextChangeNumber_ = 1;
}

void TCodeEditUndoList::AddChange(std::uint8_t reason, TPoint startPos, TPoint endPos,
                                  const std::string& text, TCodeSelectionMode selMode) {
  if (lockCount_ > 0) return;
  int number;
  if (blockChangeNumber_ != 0) {
    number = blockChangeNumber_;
  } else {
    number = nextChangeNumber_;
    if (blockCount_ == 0) IncNextChangeNumber();
  }
  PushItem(std::make_unique<TCodeEditUndoItem>(reason, selMode, startPos, endPos, text, number));
}

void TCodeEditUndoList::AddGroupBreak() {
  if (!items_.empty() && items_.back()->Reason != crGroupBreak)
    AddChange(crGroupBreak, {0, 0}, {0, 0}, std::string(), smNormal);
}

void TCodeEditUndoList::BeginBlock() {
  ++blockCount_;
  blockChangeNumber_ = nextChangeNumber_;
}

void TCodeEditUndoList::EndBlock() {
  if (blockCount_ <= 0) return;
  if (--blockCount_ == 0) {
    blockChangeNumber_ = 0;
    IncNextChangeNumber();
  }
}

void TCodeEditUndoList::Clear() {
  items_.clear();
  fullUndoImpossible_ = false;
}

std::uint8_t TCodeEditUndoList::LastChangeReason() const {
  return items_.empty() ? std::uint8_t(crNothing) : items_.back()->Reason;
}

TCodeEditUndoItem* TCodeEditUndoList::PeekItem() const {
  return items_.empty() ? nullptr : items_.back().get();
}

std::unique_ptr<TCodeEditUndoItem> TCodeEditUndoList::PopItem() {
  if (items_.empty()) return nullptr;
  std::unique_ptr<TCodeEditUndoItem> item = std::move(items_.back());
  items_.pop_back();
  return item;
}

void TCodeEditUndoList::PushItem(std::unique_ptr<TCodeEditUndoItem> item) {
  if (!item) return;
  const bool groupBreak = item->Reason == crGroupBreak;
  items_.push_back(std::move(item));
  EnsureMaxEntries();
  if (!groupBreak) OnAddedUndo(this);
}

const TCodeEditUndoItem* TCodeEditUndoList::Items(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

void TCodeEditUndoList::SetMaxUndoActions(int value) {
  if (value < 0) value = 0;
  if (value == maxUndoActions_) return;
  maxUndoActions_ = value;
  EnsureMaxEntries();
}

void TCodeEditUndoList::EnsureMaxEntries() {
  while (items_.size() > static_cast<std::size_t>(maxUndoActions_)) {
    fullUndoImpossible_ = true;
    items_.pop_front();
  }
}

void TCodeEditUndoList::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TCodeEditUndoList*>(source);
  if (!src) return TPersistent::Assign(source);
  if (src == this) return;
  items_.clear();
  for (const auto& item : src->items_) {
    auto copy = std::make_unique<TCodeEditUndoItem>();
    copy->Assign(item.get());
    items_.push_back(std::move(copy));
  }
  blockChangeNumber_ = src->blockChangeNumber_;
  blockCount_ = src->blockCount_;
  fullUndoImpossible_ = src->fullUndoImpossible_;
  lockCount_ = src->lockCount_;
  maxUndoActions_ = src->maxUndoActions_;
  nextChangeNumber_ = src->nextChangeNumber_;
}

// ---- File writer ------------------------------------------------------------------------

TCodeEditFileWriter::TCodeEditFileWriter(const std::string& fileName)
    : buffer_(16384), stream_(std::make_unique<TAtomicFileStream>(fileName)) {}

// The stream drops an uncommitted temporary file; the old file stays as it was.
TCodeEditFileWriter::~TCodeEditFileWriter() = default;

void TCodeEditFileWriter::Reserve(std::size_t bytes) {
  if (bufferUsed_ + bytes <= buffer_.size()) return;
  Flush();
  if (bytes > buffer_.size()) buffer_.resize(bytes);
}

void TCodeEditFileWriter::Write(std::string_view s) {
  if (s.empty()) return;
  Reserve(s.size());
  std::memcpy(buffer_.data() + bufferUsed_, s.data(), s.size());
  bufferUsed_ += s.size();
}

void TCodeEditFileWriter::WriteLine(std::string_view s) {
  const std::string_view lineBreak = BreakOf(FileFormat);
  Reserve(s.size() + lineBreak.size());
  if (!s.empty()) std::memcpy(buffer_.data() + bufferUsed_, s.data(), s.size());
  bufferUsed_ += s.size();
  std::memcpy(buffer_.data() + bufferUsed_, lineBreak.data(), lineBreak.size());
  bufferUsed_ += lineBreak.size();
}

void TCodeEditFileWriter::Flush() {
  if (bufferUsed_ == 0) return;
  stream_->WriteBuffer(buffer_.data(), static_cast<int64_t>(bufferUsed_));
  bufferUsed_ = 0;
}

void TCodeEditFileWriter::Commit() {
  if (committed_) return;
  committed_ = true;  // a failed Commit is not tried again
  Flush();
  stream_->Commit();
}

}  // namespace kv::editor
