// The editor's ten bookmarks and its marks as the text changes: placing, clearing and going to
// a bookmark, marks following inserted and deleted lines, the mark under a gutter point.
#include <algorithm>

#include "editor/CodeEdit.h"

namespace kv::editor {

namespace {
bool ValidBookmark(int n) { return n >= 0 && n < kBookmarkCount; }
}  // namespace

TCodeEditMark* TCustomCodeEdit::Bookmark(int BookMark) const {
  return ValidBookmark(BookMark) ? bookmarks_[static_cast<std::size_t>(BookMark)] : nullptr;
}

void TCustomCodeEdit::SetBookMark(int BookMark, int X, int Y) {
  if (!ValidBookmark(BookMark) || Y < 1 || Y > std::max(1, lines_->GetCount())) return;
  auto mark = std::make_unique<TCodeEditMark>(this);
  mark->SetLine(Y);
  mark->SetColumn(X);
  mark->SetImageIndex(BookMark);
  mark->SetBookmarkNumber(BookMark);
  mark->SetVisible(true);
  mark->SetInternalImage(bookMarkOpt_.BookmarkImages() == nullptr);
  TCodeEditMark* placed = mark.get();
  DoOnPlaceBookmark(placed);
  if (!placed) return;                     // vetoed
  if (placed != mark.get()) mark.reset();  // the owner supplied its own mark
  if (bookmarks_[static_cast<std::size_t>(BookMark)]) ClearBookmark(BookMark);
  bookmarks_[static_cast<std::size_t>(BookMark)] = placed;
  if (mark) mark.release();
  marks_->Add(placed);
}

void TCustomCodeEdit::ClearBookmark(int BookMark) {
  TCodeEditMark* mark = Bookmark(BookMark);
  if (!mark) return;
  DoOnClearBookmark(mark);
  TCodeEditMark* held = bookmarks_[static_cast<std::size_t>(BookMark)];
  bookmarks_[static_cast<std::size_t>(BookMark)] = nullptr;
  marks_->Remove(held);
  delete held;
}

void TCustomCodeEdit::GotoBookMark(int BookMark) {
  TCodeEditMark* mark = Bookmark(BookMark);
  if (!mark || mark->Line() > lines_->GetCount()) return;
  TPaintLockGuard lock(*this);
  SetCaretXYEx(false, {mark->Column(), mark->Line()});
  SetBlockBegin(CaretXY());
  EnsureCursorPosVisibleEx(true);
}

bool TCustomCodeEdit::GetBookMark(int BookMark, int& X, int& Y) const {
  const TCodeEditMark* mark = Bookmark(BookMark);
  if (!mark) return false;
  X = mark->Column();
  Y = mark->Line();
  return true;
}

bool TCustomCodeEdit::IsBookmark(int BookMark) const { return Bookmark(BookMark) != nullptr; }

void TCustomCodeEdit::DoOnPlaceBookmark(TCodeEditMark*& Mark) {
  if (OnPlaceBookmark) OnPlaceBookmark(this, Mark);
}

void TCustomCodeEdit::DoOnClearBookmark(TCodeEditMark*& Mark) {
  if (OnClearBookmark) OnClearBookmark(this, Mark);
}

void TCustomCodeEdit::DoLinesInserted(int FirstLine, int Count) {
  for (int i = 0; i < marks_->Count(); ++i) {
    TCodeEditMark* m = marks_->Items(i);
    if (m->Line() >= FirstLine) m->SetLine(m->Line() + Count);
  }
}

void TCustomCodeEdit::DoLinesDeleted(int FirstLine, int Count) {
  for (int i = 0; i < marks_->Count(); ++i) {
    TCodeEditMark* m = marks_->Items(i);
    if (m->Line() >= FirstLine + Count)
      m->SetLine(m->Line() - Count);
    else if (m->Line() > FirstLine)
      m->SetLine(FirstLine);
  }
}

TCodeEditMark* TCustomCodeEdit::MarkAt(int Line, int X) const {
  TCodeEditMarks marks;
  marks_->GetMarksForLine(Line, marks);
  int offset = 0;
  for (TCodeEditMark* m : marks) {
    if (!m) break;
    offset += bookMarkOpt_.Xoffset();
    if (X < offset) return m;
  }
  return nullptr;
}

}  // namespace kv::editor
