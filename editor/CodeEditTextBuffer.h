// The editor's text: a string list of lines that carry the highlighter's scanner state, their
// tab-expanded length and a soft-wrap mark; the undo and redo lists; and the buffered writer
// used for saving. Text is cp1256 bytes throughout: columns count bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "editor/CodeEditMiscProcs.h"
#include "editor/CodeEditTypes.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/LargeBlocks.h"
#include "platform/Strings.h"

namespace kv::editor {

// The highlighter's scanner state at the end of a line; NullRange = not yet scanned.
using TCodeEditRange = std::intptr_t;
inline constexpr TCodeEditRange NullRange = -1;

// What is known about the tabs of a line, a set of these flags.
using TCodeEditStringFlags = std::uint8_t;
inline constexpr TCodeEditStringFlags sfHasTabs = 1;
inline constexpr TCodeEditStringFlags sfHasNoTabs = 2;
inline constexpr TCodeEditStringFlags sfExpandedLengthUnknown = 4;

// The line break used when saving; loading sets it from what the file holds.
enum class TCodeEditFileFormat : std::uint8_t { sffDos, sffUnix, sffMac };
using enum TCodeEditFileFormat;

// One line of the list, 32 bytes. Its characters are kept apart, in the list's text table
// (TCodeEditStringList::TextOf), and an empty line has none there: a file of many short or
// empty lines costs little more than its records. A record is plain data; the list alone
// gives out and takes back the texts its records name.
struct TCodeEditStringRec {
  std::uint32_t Text = 0;            // slot in the text table; 0: the empty text
  std::uint32_t Stamp = 0;           // see LineStamp; 0: none given since the text last changed
  TCodeEditRange Range = NullRange;  // scanner state at the end of the line
  TObject* Data = nullptr;           // the owner's; never freed by the list
  int ExpandedLength = -1;           // -1: not yet computed
  TCodeEditStringFlags Flags = sfExpandedLengthUnknown;
  bool WrapContinuation = false;  // a soft-wrapped piece of the line before it
};
static_assert(sizeof(TCodeEditStringRec) == 32);

// The records of the line store in one block with a gap where the last change was made: an
// insertion or removal moves only the records between it and the change before, so that
// typing, pasting, expanding a template and undoing in the middle of a long file cost what
// they change rather than the length of the file. Records live before and after the gap; the
// gap holds none. Indexes count records, the gap left out. A change may move any record, so
// a reference into the store lasts until the next change.
class TCodeEditRecords {
 public:
  using TRec = TCodeEditStringRec;

  TCodeEditRecords() = default;
  TCodeEditRecords(const TCodeEditRecords&) = delete;
  TCodeEditRecords& operator=(const TCodeEditRecords&) = delete;
  ~TCodeEditRecords() { Release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  TRec& operator[](std::size_t i) { return data_[Slot(i)]; }
  const TRec& operator[](std::size_t i) const { return data_[Slot(i)]; }

  // Room for n records in all, the gap kept where it is.
  void reserve(std::size_t n) {
    if (n > capacity_) Reallocate(n);
  }
  void push_back(TRec&& rec) { Insert(size_, std::move(rec)); }
  void Insert(std::size_t at, TRec&& rec) {
    OpenAt(at, 1);
    new (data_ + gapStart_) TRec(std::move(rec));
    Closed(1);
  }
  // n copies of rec at at; if a copy fails the store is as it was.
  void InsertCopies(std::size_t at, std::size_t n, const TRec& rec) {
    OpenAt(at, n);
    std::size_t made = 0;
    try {
      for (; made < n; ++made) new (data_ + gapStart_ + made) TRec(rec);
    } catch (...) {
      while (made > 0) data_[gapStart_ + --made].~TRec();
      throw;
    }
    Closed(n);
  }
  // The records first..last moved in at at.
  void InsertMoved(std::size_t at, TRec* first, TRec* last) {
    const auto n = static_cast<std::size_t>(last - first);
    OpenAt(at, n);
    for (std::size_t k = 0; k < n; ++k) new (data_ + gapStart_ + k) TRec(std::move(first[k]));
    Closed(n);
  }
  // Removes the records from..to-1.
  void Erase(std::size_t from, std::size_t to) {
    if (to <= from) return;
    MoveGap(from);
    const std::size_t after = gapStart_ + (capacity_ - size_);
    for (std::size_t i = after; i < after + (to - from); ++i) data_[i].~TRec();
    size_ -= to - from;
  }
  // Empty, its block given back.
  void Clear() {
    Release();
    data_ = nullptr;
    size_ = capacity_ = gapStart_ = 0;
  }
  // Takes over the records of v (moved), in a block of their own.
  template <typename Vector>
  void Assign(Vector&& v) {
    TRec* block = Allocate(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) new (block + i) TRec(std::move(v[i]));
    Release();
    data_ = block;
    size_ = capacity_ = gapStart_ = v.size();
  }
  template <typename F>
  void ForEach(F&& f) {
    const std::size_t after = gapStart_ + (capacity_ - size_);
    for (std::size_t i = 0; i < gapStart_; ++i) f(data_[i]);
    for (std::size_t i = after; i < capacity_; ++i) f(data_[i]);
  }
  template <typename F>
  void ForEach(F&& f) const {
    const std::size_t after = gapStart_ + (capacity_ - size_);
    for (std::size_t i = 0; i < gapStart_; ++i) f(static_cast<const TRec&>(data_[i]));
    for (std::size_t i = after; i < capacity_; ++i) f(static_cast<const TRec&>(data_[i]));
  }

 private:
  std::size_t Slot(std::size_t i) const { return i < gapStart_ ? i : i + (capacity_ - size_); }
  static TRec* Allocate(std::size_t n) {
    return n ? TLargeBlockAllocator<TRec>().allocate(n) : nullptr;
  }
  void Release() noexcept {
    ForEach([](TRec& r) { r.~TRec(); });
    if (data_) TLargeBlockAllocator<TRec>().deallocate(data_, capacity_);
  }
  // A block of n slots with the gap where it was, now longer.
  void Reallocate(std::size_t n) {
    TRec* block = Allocate(n);
    const std::size_t tail = size_ - gapStart_;
    const std::size_t after = gapStart_ + (capacity_ - size_);
    for (std::size_t i = 0; i < gapStart_; ++i) {
      new (block + i) TRec(std::move(data_[i]));
      data_[i].~TRec();
    }
    for (std::size_t k = 0; k < tail; ++k) {
      new (block + (n - tail) + k) TRec(std::move(data_[after + k]));
      data_[after + k].~TRec();
    }
    if (data_) TLargeBlockAllocator<TRec>().deallocate(data_, capacity_);
    data_ = block;
    capacity_ = n;
  }
  // Moves the gap to begin at record index at, one record at a time.
  void MoveGap(std::size_t at) {
    const std::size_t gap = capacity_ - size_;
    if (gap == 0) {
      gapStart_ = at;
      return;
    }
    while (gapStart_ > at) {
      --gapStart_;
      new (data_ + gapStart_ + gap) TRec(std::move(data_[gapStart_]));
      data_[gapStart_].~TRec();
    }
    while (gapStart_ < at) {
      new (data_ + gapStart_) TRec(std::move(data_[gapStart_ + gap]));
      data_[gapStart_ + gap].~TRec();
      ++gapStart_;
    }
  }
  // The gap at at, at least n long (the block grows by a quarter when it must).
  void OpenAt(std::size_t at, std::size_t n) {
    if (capacity_ - size_ < n) {
      std::size_t grown = capacity_ + (capacity_ > 64 ? capacity_ / 4 : 16);
      Reallocate(std::max(grown, size_ + n));
    }
    MoveGap(at);
  }
  // n records were placed at the gap's start.
  void Closed(std::size_t n) {
    gapStart_ += n;
    size_ += n;
  }

  TRec* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t gapStart_ = 0;  // records 0..gapStart_-1 lie before the gap
};

// "Invalid stringlist index %d".
class ECodeEditStringList : public EStringListError {
 public:
  using EStringListError::EStringListError;
};

// (index, s): lines were added / a line was inserted / a line was replaced at index.
using TStringListChangeEvent = TMethod<void(int index, const std::string& s)>;
// (index): one or more lines at index were removed.
using TStringListIndexEvent = TMethod<void(int index)>;

// The editor's line store. Every change runs inside BeginUpdate/EndUpdate, so the owner hears
// OnChanging before the first of a group of changes and OnChange after the last; the
// per-operation events (OnAdded, OnInserted, OnPutted, OnDeleted, OnCleared) fire in between.
// Reading operations answer an empty value for an index outside the list; changing ones raise
// ECodeEditStringList. Not thread-safe.
class TCodeEditStringList : public TStrings {
 public:
  TCodeEditStringList();

  // ---- the framework's string-list operations ----
  std::string Get(int index) const override;
  int GetCount() const override { return static_cast<int>(list_.size()); }
  TObject* GetObject(int index) const override;
  // index = Count appends; otherwise replaces the text, keeping Data, Range and the wrap mark.
  void Put(int index, const std::string& s) override;
  void PutObject(int index, TObject* obj) override;
  void SetUpdateState(bool updating) override;
  int Add(const std::string& s) override;
  void AddStrings(const TStrings& strings) override;
  void Clear() override;
  // Deleting the first record of a soft-wrapped line leaves its continuations as a line of
  // their own; inserting before a continuation splits the wrapped line there. Exchange refuses
  // (ECodeEditStringList) to move a record of a line folded into several.
  void Delete(int index) override;
  void Exchange(int index1, int index2) override;
  void Insert(int index, const std::string& s) override;
  // The text with soft-wrapped continuations joined to their lines, each line followed by
  // LineBreak().
  std::string GetText() const override;
  // The file is read whole; the list is unchanged when it cannot be opened or read.
  void LoadFromFile(const std::string& fileName) override;
  // Replaces the lines with the whole stream (from position 0). A line ends at CR LF, CR, LF
  // or NUL; FileFormat becomes Mac (CR only), Unix (LF only) or DOS (otherwise).
  void LoadFromStream(TStream& stream) override;
  // Writes every line with FileFormat's break (not after the last one when AppendNewLineAtEOF
  // is off); soft-wrapped continuations are joined to their lines, so the file holds the
  // lines the user typed. The previous file is replaced only once the new one is complete.
  void SaveToFile(const std::string& fileName) override;
  void SaveToStream(TStream& stream) const override;

  // ---- the editor's own operations ----
  // Removes min(numLines, Count - index) lines from index (index in 0..Count); continuations
  // left without their first record start a line of their own, as with Delete.
  void DeleteLines(int index, int numLines);
  // Inserts numLines empty records (Range 0) at index (in 0..Count); before a continuation
  // this splits the wrapped line there.
  void InsertLines(int index, int numLines);
  // The line's text without a copy; an empty text outside the list. Valid until the list
  // changes.
  const std::string& GetRef(int index) const;
  // A number that names the line's present text: it changes whenever the text changes, and no
  // two texts the list has held share one. Lets a reader keep what it derived from a long
  // line (the editor's scan index) without comparing the text. 0 outside the list.
  std::uint64_t LineStamp(int index);
  // Whether the line holds a tab (worked out once per text change).
  bool LineHasTabs(int index);
  // GetRange answers 0 outside the list.
  TCodeEditRange GetRange(int index) const;
  void PutRange(int index, TCodeEditRange range);
  // The tab-expanded text (tabs widened to tab characters); empty outside the list.
  std::string ExpandedStrings(int index);
  // The greatest tab-expanded length of all lines (0 for none or only empty lines).
  int LengthOfLongestLine();
  // With WordWrap: joins the paragraph that holds line index into one line, folds it again and
  // returns its head's index. Without WordWrap returns index. Each continuation removed is
  // reported with OnDeleted and each one made with OnInserted, all inside one update.
  int UnwrapLine(int index);
  bool IsWrapContinuation(int index) const;

  int Capacity() const { return static_cast<int>(list_.capacity()); }
  int IndexOfLongestLine() const { return indexOfLongestLine_; }
  int TabWidth() const { return tabWidth_; }
  void SetTabWidth(int value);
  TConvertTabsProcEx ConvertTabsProc() const { return convertTabsProc_; }
  bool WordWrap() const { return wordWrap_; }
  // On: folds every line, from the last to the first, with an OnInserted for each new
  // continuation; off: joins every continuation into its line, with an OnDeleted for each
  // (from the last). One update holds it all. The indexes reported are those each line had at
  // its own step; listeners see the list as it is once every step is done.
  void SetWordWrap(bool value);
  int WordWrapWidth() const { return wordWrapWidth_; }
  // A width below 1 is taken as 1 (a fold needs at least one character per piece).
  void SetWordWrapWidth(int value) { wordWrapWidth_ = value < 1 ? 1 : value; }
  TCodeEditFileFormat FileFormat() const { return fileFormat_; }
  void SetFileFormat(TCodeEditFileFormat value) { fileFormat_ = value; }
  bool AppendNewLineAtEOF() const { return appendNewLineAtEOF_; }
  void SetAppendNewLineAtEOF(bool value) { appendNewLineAtEOF_ = value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;
  TStringListChangeEvent OnAdded;
  TNotifyEvent OnCleared;
  TStringListIndexEvent OnDeleted;
  TStringListChangeEvent OnInserted;
  TStringListChangeEvent OnPutted;

 private:
  // Records being built apart from the list (the pieces of a folded line, a folded list).
  using TRecords = std::vector<TCodeEditStringRec, TLargeBlockAllocator<TCodeEditStringRec>>;

  // The text table: slot 0 holds the empty text and is never given out; a slot given back
  // keeps no characters and is given out again before the table grows.
  const std::string& TextOf(const TCodeEditStringRec& rec) const { return texts_[rec.Text]; }
  // A slot holding text, or 0 for an empty text. Text may be a view of another slot.
  std::uint32_t NewText(std::string_view text);
  void FreeText(std::uint32_t slot) noexcept;
  // The record's text replaced; its slot is given out or back as the text needs.
  void SetLineText(TCodeEditStringRec& rec, std::string_view text);
  void AppendLineText(TCodeEditStringRec& rec, std::string_view more);
  // Removes the records from..to-1 with their texts.
  void EraseRecords(std::size_t from, std::size_t to);
  // When most slots of a large table are free, the texts are moved together and the records
  // told their new slots. Only between operations: no record may be held outside the list.
  void CompactTexts();

  [[noreturn]] void ListIndexOutOfBounds(int index) const;
  // An index checked before the update began is checked again once OnChanging has run, since
  // its listener may have changed the list: index must not exceed last.
  void CheckAfterChanging(int index, int last) const;
  void Grow(std::size_t needed);
  void InsertItem(int index, const std::string& s);
  // The record at index (if any) has lost the record above it that its wrapped line began
  // with (removed, or separated from it by inserted lines): it starts a line of its own, so
  // that saving never joins it to a line it did not belong to.
  void DetachContinuation(int index);
  // The record at index (in the list) belongs to a line folded into several records.
  bool IsWrapped(int index) const;
  // Splits t at the fold: Piece keeps the break character; Rest is empty when t fits.
  std::size_t WrapSplit(std::string_view t) const;
  // Appends rest (not a view of the text table, whose slots it gives out) folded into
  // continuation records; on failure out is as it was.
  void AppendContinuations(TRecords& out, std::string_view rest);
  // Folds line index, reporting each new continuation with OnInserted; returns the number of
  // records the line now takes.
  int WrapLine(int index);
  // Folds every line (OnInserted for each new continuation).
  void WrapAll();
  // Joins every continuation in from..to into its head line (OnDeleted for each).
  void UnwrapLines(int from, int to);
  void ExpandLine(TCodeEditStringRec& rec);
  // The text of rec is about to change: what was derived from it is forgotten.
  static void TextChanging(TCodeEditStringRec& rec);
  // The bytes of the text as saved: paragraphs joined, lineBreak after each but maybe the last.
  std::string BuildText(std::string_view lineBreak, bool breakAfterLast) const;

  bool wordWrap_ = false;
  int wordWrapWidth_ = 80;  // invariant: >= 1
  TCodeEditRecords list_;
  // The characters of the lines, by slot; invariant: texts_[0] is empty, every slot a record
  // of list_ names is named by no other, and freeTexts_ holds slots that no record names, each
  // empty.
  std::vector<std::string, TLargeBlockAllocator<std::string>> texts_{std::string()};
  std::vector<std::uint32_t> freeTexts_;
  TCodeEditFileFormat fileFormat_ = sffDos;
  bool appendNewLineAtEOF_ = true;
  TConvertTabsProcEx convertTabsProc_;
  int indexOfLongestLine_ = -1;  // -1: to be found again
  int tabWidth_ = 8;
  std::uint32_t lastStamp_ = 0;   // the last stamp given out
  std::uint32_t stampEpoch_ = 0;  // how often the stamps ran out and were all taken back
};

// One recorded change. Positions are (column, line), both from 1.
class TCodeEditUndoItem : public TPersistent {
 public:
  TCodeEditUndoItem() = default;
  TCodeEditUndoItem(std::uint8_t reason, TCodeSelectionMode selMode, TPoint startPos, TPoint endPos,
                    std::string text, int changeNumber)
      : Reason(reason),
        SelMode(selMode),
        StartPos(startPos),
        EndPos(endPos),
        Text(std::move(text)),
        ChangeNumber(changeNumber) {}
  void Assign(const TPersistent* source) override;

  std::uint8_t Reason = crInsert;  // a TCodeChangeReason
  TCodeSelectionMode SelMode = smNormal;
  TPoint StartPos;
  TPoint EndPos;
  std::string Text;  // the text the change removed or inserted
  int ChangeNumber = 0;
};

// A bounded stack of undo items, oldest first. Items that share a change number form one step;
// BeginBlock/EndBlock give every item in between one number. At the bound the oldest items are
// dropped and FullUndoImpossible remembers it until Clear.
class TCodeEditUndoList : public TPersistent {
 public:
  TCodeEditUndoList() = default;
  TCodeEditUndoList(const TCodeEditUndoList&) = delete;
  TCodeEditUndoList& operator=(const TCodeEditUndoList&) = delete;

  void AddChange(std::uint8_t reason, TPoint startPos, TPoint endPos, const std::string& text,
                 TCodeSelectionMode selMode);
  // Adds a group break unless the list is empty or already ends with one.
  void AddGroupBreak();
  void BeginBlock();
  void EndBlock();
  void Clear();
  bool CanUndo() const { return !items_.empty(); }
  int ItemCount() const { return static_cast<int>(items_.size()); }
  // The kind of the newest item; crNothing when empty.
  std::uint8_t LastChangeReason() const;
  void Lock() { ++lockCount_; }
  void Unlock() {
    if (lockCount_ > 0) --lockCount_;
  }
  // The newest item (still owned by the list) or none.
  TCodeEditUndoItem* PeekItem() const;
  // Removes the newest item and hands it to the caller; none when empty.
  std::unique_ptr<TCodeEditUndoItem> PopItem();
  // Appends (none is ignored), drops the oldest beyond the bound, and fires OnAddedUndo unless
  // the item is a group break.
  void PushItem(std::unique_ptr<TCodeEditUndoItem> item);
  // The item at index, 0 = oldest (none outside the list).
  const TCodeEditUndoItem* Items(int index) const;
  void Assign(const TPersistent* source) override;

  int BlockChangeNumber() const { return blockChangeNumber_; }
  void SetBlockChangeNumber(int value) { blockChangeNumber_ = value; }
  int BlockCount() const { return blockCount_; }
  bool FullUndoImpossible() const { return fullUndoImpossible_; }
  int LockCount() const { return lockCount_; }
  int MaxUndoActions() const { return maxUndoActions_; }
  // Negative values become 0; a lower bound drops the oldest items at once.
  void SetMaxUndoActions(int value);
  int NextChangeNumber() const { return nextChangeNumber_; }

  TNotifyEvent OnAddedUndo;

 private:
  void EnsureMaxEntries();
  void IncNextChangeNumber();

  int blockChangeNumber_ = 0;  // 0: no block open
  int blockCount_ = 0;
  bool fullUndoImpossible_ = false;
  std::deque<std::unique_ptr<TCodeEditUndoItem>> items_;  // oldest first
  int lockCount_ = 0;
  int maxUndoActions_ = 1024;  // invariant: >= 0 and items_.size() <= maxUndoActions_
  int nextChangeNumber_ = 1;   // invariant: never 0
};

// An undo block (BeginBlock .. EndBlock) for one scope, closed on every way out of it.
class TUndoBlockGuard {
 public:
  explicit TUndoBlockGuard(TCodeEditUndoList& list) : list_(list) { list_.BeginBlock(); }
  ~TUndoBlockGuard() { list_.EndBlock(); }
  TUndoBlockGuard(const TUndoBlockGuard&) = delete;
  TUndoBlockGuard& operator=(const TUndoBlockGuard&) = delete;

 private:
  TCodeEditUndoList& list_;
};

// Locks an undo list for one scope.
class TUndoLockGuard {
 public:
  explicit TUndoLockGuard(TCodeEditUndoList& list) : list_(list) { list_.Lock(); }
  ~TUndoLockGuard() { list_.Unlock(); }
  TUndoLockGuard(const TUndoLockGuard&) = delete;
  TUndoLockGuard& operator=(const TUndoLockGuard&) = delete;

 private:
  TCodeEditUndoList& list_;
};

// Base of the buffered file writer; the base's Flush does nothing.
class TCodeEditFiler {
 public:
  virtual ~TCodeEditFiler() = default;
  virtual void Flush() {}

  TCodeEditFileFormat FileFormat = sffDos;
};

// Writes lines to a file through a 16384-byte buffer. The bytes go to a temporary file that
// replaces FileName on Commit, which reports any failure; a writer destroyed without a
// successful Commit (an error on the way, or none asked for) leaves the old file as it was.
class TCodeEditFileWriter : public TCodeEditFiler {
 public:
  // EFCreateError when the temporary file cannot be made.
  explicit TCodeEditFileWriter(const std::string& fileName);
  // Without Commit the new bytes are dropped.
  ~TCodeEditFileWriter() override;
  TCodeEditFileWriter(const TCodeEditFileWriter&) = delete;
  TCodeEditFileWriter& operator=(const TCodeEditFileWriter&) = delete;

  void Write(std::string_view s);
  // s and the break of FileFormat (CR unless Unix, then LF unless Mac).
  void WriteLine(std::string_view s);
  // Writes the buffered bytes to the file; EWriteError on failure.
  void Flush() override;
  // Flushes and puts the file in place of FileName; EWriteError / EFCreateError on failure.
  // Only the first call does anything.
  void Commit();

  std::size_t BufferSize() const { return buffer_.size(); }
  std::size_t BufferUsed() const { return bufferUsed_; }

 private:
  void Reserve(std::size_t bytes);

  std::vector<char> buffer_;
  std::size_t bufferUsed_ = 0;
  std::unique_ptr<TAtomicFileStream> stream_;
  bool committed_ = false;
};

}  // namespace kv::editor
