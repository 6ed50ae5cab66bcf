// The editor's ten bookmarks and its marks as the text changes: placing, clearing and going to
// a bookmark, marks following inserted and deleted lines, the mark under a gutter point.
#include <algorithm>

#include "editor/CodeEdit.h"

namespace kv::editor {

namespace {
// Accepts numbers from 0 to kBookmarkCount - 1. Each read of bookmarks_ in this file is reached
// only through this check, so an out-of-range number reads as "no bookmark" instead of indexing
// past the array.
bool ValidBookmark(int n) { return n >= 0 && n < kBookmarkCount; }
}  // namespace

TCodeEditMark* TCustomCodeEdit::Bookmark(int bookMark) const {
  return ValidBookmark(bookMark) ? bookmarks_[static_cast<std::size_t>(bookMark)] : nullptr;
}

void TCustomCodeEdit::SetBookMark(int bookMark, int x, int y) {
  if (!ValidBookmark(bookMark) || y < 1 || y > std::max(1, lines_->GetCount())) return;
  auto mark = std::make_unique<TCodeEditMark>(this);
  mark->SetLine(y);
  mark->SetColumn(x);
  mark->SetImageIndex(bookMark);
  mark->SetBookmarkNumber(bookMark);
  mark->SetVisible(true);
  mark->SetInternalImage(bookMarkOpt_.BookmarkImages() == nullptr);
  TCodeEditMark* placed = mark.get();
  // The handler gets the pointer by reference. Setting it to null cancels the placing. Pointing it
  // at another mark makes that mark the one stored, and the mark prepared here is then freed.
  DoOnPlaceBookmark(placed);
  if (!placed) return;                     // vetoed
  if (placed != mark.get()) mark.reset();  // the owner supplied its own mark
  // A bookmark already holding this number is cleared first, with its own clear event, so one
  // number never names two marks.
  if (bookmarks_[static_cast<std::size_t>(bookMark)]) ClearBookmark(bookMark);
  bookmarks_[static_cast<std::size_t>(bookMark)] = placed;
  // Ownership passes to the slot and the mark list. ClearBookmark later removes the mark from both
  // and deletes it.
  if (mark) mark.release();
  marks_->Add(placed);
}

void TCustomCodeEdit::ClearBookmark(int bookMark) {
  TCodeEditMark* mark = Bookmark(bookMark);
  if (!mark) return;
  // The handler runs while the mark is still in its slot. The pointer removed and deleted is read
  // back from the slot, not taken from the handler's argument.
  DoOnClearBookmark(mark);
  TCodeEditMark* held = bookmarks_[static_cast<std::size_t>(bookMark)];
  bookmarks_[static_cast<std::size_t>(bookMark)] = nullptr;
  marks_->Remove(held);
  delete held;
}

void TCustomCodeEdit::GotoBookMark(int bookMark) {
  TCodeEditMark* mark = Bookmark(bookMark);
  if (!mark || mark->Line() > lines_->GetCount()) return;
  TPaintLockGuard lock(*this);
  SetCaretXYEx(false, {mark->Column(), mark->Line()});
  SetBlockBegin(CaretXY());
  EnsureCursorPosVisibleEx(true);
}

bool TCustomCodeEdit::GetBookMark(int bookMark, int& x, int& y) const {
  const TCodeEditMark* mark = Bookmark(bookMark);
  if (!mark) return false;
  x = mark->Column();
  y = mark->Line();
  return true;
}

bool TCustomCodeEdit::IsBookmark(int bookMark) const { return Bookmark(bookMark) != nullptr; }

void TCustomCodeEdit::DoOnPlaceBookmark(TCodeEditMark*& mark) {
  if (OnPlaceBookmark) OnPlaceBookmark(this, mark);
}

void TCustomCodeEdit::DoOnClearBookmark(TCodeEditMark*& mark) {
  if (OnClearBookmark) OnClearBookmark(this, mark);
}

void TCustomCodeEdit::DoLinesInserted(int firstLine, int count) {
  for (int i = 0; i < marks_->Count(); ++i) {
    TCodeEditMark* m = marks_->Items(i);
    if (m->Line() >= firstLine) m->SetLine(m->Line() + count);
  }
}

void TCustomCodeEdit::DoLinesDeleted(int firstLine, int count) {
  for (int i = 0; i < marks_->Count(); ++i) {
    TCodeEditMark* m = marks_->Items(i);
    if (m->Line() >= firstLine + count)
      m->SetLine(m->Line() - count);
    else if (m->Line() > firstLine)
      m->SetLine(firstLine);
  }
}

// The line's marks take Xoffset-wide slots from x = 0, in list order, and the first slot
// containing x wins. With Xoffset 12, x = 15 picks the second mark. A null entry ends the scan.
TCodeEditMark* TCustomCodeEdit::MarkAt(int line, int x) const {
  TCodeEditMarks marks;
  marks_->GetMarksForLine(line, marks);
  int offset = 0;
  for (TCodeEditMark* m : marks) {
    if (!m) break;
    offset += bookMarkOpt_.Xoffset();
    if (x < offset) return m;
  }
  return nullptr;
}

}  // namespace kv::editor
