// The editor's caret and selection, word and bracket positions, the view (top line, left
// column, pixel mapping), scroll bars and the scroll hint, and the mouse.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/CodeEdit.h"
#include "platform/Rounding.h"

namespace kv::editor {

// ---- positions ----

int TCustomCodeEdit::ClampY(int y) const { return MinMax(y, 1, std::max(1, lines_->GetCount())); }

// Lines outside the buffer count as empty. The byte length is capped at INT32_MAX so it fits the
// int columns used throughout.
int TCustomCodeEdit::LineLength(int y) const {
  if (y < 1 || y > lines_->GetCount()) return 0;
  return static_cast<int>(std::min<std::size_t>(lines_->GetRef(y - 1).size(), INT32_MAX));
}

// Maps a 1-based byte position to a 1-based display column through lineIndex_. Positions on lines
// outside the buffer come back unchanged, and X below 1 is treated as 1.
TPoint TCustomCodeEdit::BufferToDisplayPos(TPoint p) const {
  if (p.Y < 1 || p.Y > lines_->GetCount()) return p;
  const std::size_t index = static_cast<std::size_t>(std::max(p.X, 1) - 1);
  const std::int64_t col = lineIndex_.DisplayColumn(*lines_, p.Y - 1, index);
  return {static_cast<int>(std::min<std::int64_t>(col + 1, INT32_MAX)), p.Y};
}

// The inverse of BufferToDisplayPos: a display column goes to the character index that lineIndex_
// places there, returned 1-based.
TPoint TCustomCodeEdit::DisplayToBufferPos(TPoint p) const {
  if (p.Y < 1 || p.Y > lines_->GetCount()) return p;
  const std::size_t index = lineIndex_.CharAtColumn(*lines_, p.Y - 1, std::int64_t{p.X} - 1);
  return {static_cast<int>(std::min<std::size_t>(index + 1, INT32_MAX)), p.Y};
}

// ---- caret ----

void TCustomCodeEdit::SetCaretXYEx(bool ensureVisible, TPoint value) {
  // The ttBefore/ttAfter pair brackets every call, including the early return for an unchanged
  // position, so transient paint (such as bracket highlights) is always restored.
  DoOnPaintTransient(ttBefore);
  value.Y = ClampY(value.Y);
  // Scrolling past the end of a line reaches MaxLeftChar, and never stops short of the line's
  // own end (a line may be longer than MaxLeftChar).
  int maxX = LineLength(value.Y) + 1;
  if (options_ & eoScrollPastEol) maxX = std::max(maxX, maxLeftChar_);
  // Example: on a 10-byte line X is held to 1..11. With eoScrollPastEol and MaxLeftChar 1024, it
  // is held to 1..1024.
  value.X = MinMax(value.X, 1, maxX);
  // An unchanged position still refreshes lastCaretX_, so a later vertical move starts from the
  // caret's real display column.
  if (value.X == caretX_ && value.Y == caretY_) {
    lastCaretX_ = BufferToDisplayPos(CaretXY()).X;
    DoOnPaintTransient(ttAfter);
    return;
  }
  {
    // The lock batches repaints. The flags tell the unlock path to move the caret and redraw the
    // scroll bars.
    TPaintLockGuard lock(*this);
    if (value.X != caretX_) {
      caretX_ = value.X;
      statusChanges_ |= scCaretX;
    }
    if (value.Y != caretY_) {
      caretY_ = value.Y;
      statusChanges_ |= scCaretY;
    }
    lastCaretX_ = BufferToDisplayPos(CaretXY()).X;
    if (ensureVisible) EnsureCursorPosVisible();
    stateFlags_ |= sfCaretChanged | sfScrollbarChanged;
  }
  DoOnPaintTransient(ttAfter);
}

// ---- selection ----

TPoint TCustomCodeEdit::ClampBlockPoint(TPoint p) const {
  // As the caret: a block reaches a line's own end even past MaxLeftChar.
  const int maxX = std::max(maxLeftChar_, LineLength(p.Y) + 1);
  p.X = MinMax(p.X, 1, maxX);
  p.Y = ClampY(p.Y);
  if (selectionMode_ == smNormal) {
    if (p.Y <= lines_->GetCount())
      p.X = std::min(p.X, LineLength(p.Y) + 1);
    else
      p.X = 1;
  }
  return p;
}

// Collapses the selection to one point. Without eoNoSelection the point is clamped first. When a
// selection existed, every line between its old ends and the new point is repainted so the old
// highlight disappears.
void TCustomCodeEdit::SetBlockBegin(TPoint value) {
  if (!(options_ & eoNoSelection)) value = ClampBlockPoint(value);
  const bool had = SelAvail();
  const TPoint oldBegin = blockBegin_;
  const TPoint oldEnd = blockEnd_;
  if (had) {
    const int top = std::min({value.Y, blockBegin_.Y, blockEnd_.Y});
    const int bottom = std::max({value.Y, blockBegin_.Y, blockEnd_.Y});
    blockBegin_ = blockEnd_ = value;
    InvalidateLines(top, bottom);
  } else {
    blockBegin_ = blockEnd_ = value;
  }
  // The selection status is raised only if either end actually moved.
  if (oldBegin != blockBegin_ || oldEnd != blockEnd_) StatusChanged(scSelection);
}

// In column mode a new X changes every row's width, so the whole span from begin to old and new
// end is repainted. Otherwise only the rows between the old and the new end are repainted. A
// zero-width column block that keeps its X repaints nothing.
void TCustomCodeEdit::SetBlockEnd(TPoint value) {
  if (options_ & eoNoSelection) return;
  value = ClampBlockPoint(value);
  if (value == blockEnd_) return;
  if (selectionMode_ == smColumn && value.X != blockEnd_.X) {
    InvalidateLines(std::min({blockBegin_.Y, blockEnd_.Y, value.Y}),
                    std::max({blockBegin_.Y, blockEnd_.Y, value.Y}));
  } else if (selectionMode_ != smColumn || blockBegin_.X != value.X) {
    InvalidateLines(std::min(blockEnd_.Y, value.Y), std::max(blockEnd_.Y, value.Y));
  }
  blockEnd_ = value;
  StatusChanged(scSelection);
}

// A column block whose two ends share an X is empty, however many lines it spans.
bool TCustomCodeEdit::SelAvail() const {
  if (blockBegin_ == blockEnd_) return false;
  if (selectionMode_ == smColumn && blockBegin_.X == blockEnd_.X) return false;
  return true;
}

bool TCustomCodeEdit::SelAvailMultiLine() const {
  return blockBegin_.Y != blockEnd_.Y && selectionMode_ != smColumn;
}

// Column rows are padded with spaces unless eoTrimTrailingSpaces is set.
std::string TCustomCodeEdit::GetSelText() const {
  return SelectedText(!(options_ & eoTrimTrailingSpaces));
}

// Rows are joined with CRLF. Normal mode takes the first line from bb.X, the middle lines whole
// and the last line up to be.X. Line mode takes whole lines and adds no CRLF after the buffer's
// last line. Column mode takes bytes left..right-1 of each row. Example: left 3, right 6 and the
// row "ab" give "", which is padded to three spaces.
std::string TCustomCodeEdit::SelectedText(bool padColumns) const {
  if (!SelAvail()) return {};
  const TPoint bb = MinPoint(blockBegin_, blockEnd_);
  const TPoint be = MaxPoint(blockBegin_, blockEnd_);
  const int count = lines_->GetCount();
  std::string out;
  switch (selectionMode_) {
    case smNormal: {
      if (bb.Y == be.Y) {
        const std::string s = LineText(bb.Y);
        const int from = std::min<int>(bb.X - 1, static_cast<int>(s.size()));
        const int to = std::min<int>(be.X - 1, static_cast<int>(s.size()));
        return s.substr(static_cast<std::size_t>(from),
                        static_cast<std::size_t>(std::max(0, to - from)));
      }
      const std::string first = LineText(bb.Y);
      // A start past the first line's end contributes nothing from that line, but its CRLF still
      // follows.
      if (bb.X - 1 < static_cast<int>(first.size()))
        out = first.substr(static_cast<std::size_t>(bb.X - 1));
      for (int y = bb.Y + 1; y < be.Y; ++y) {
        out += "\r\n";
        out += LineText(y);
      }
      out += "\r\n";
      const std::string last = LineText(be.Y);
      out += last.substr(0, std::min<std::size_t>(static_cast<std::size_t>(be.X - 1), last.size()));
      return out;
    }
    case smLine:
      for (int y = bb.Y; y <= be.Y && y <= count; ++y) {
        out += LineText(y);
        if (y < count) out += "\r\n";
      }
      return out;
    case smColumn: {
      const int left = std::min(blockBegin_.X, blockEnd_.X);
      const int right = std::max(blockBegin_.X, blockEnd_.X);
      for (int y = bb.Y; y <= be.Y; ++y) {
        const std::string s = LineText(y);
        std::string piece;
        if (left - 1 < static_cast<int>(s.size()))
          piece =
              s.substr(static_cast<std::size_t>(left - 1), static_cast<std::size_t>(right - left));
        if (padColumns && static_cast<int>(piece.size()) < right - left)
          piece.append(static_cast<std::size_t>(right - left) - piece.size(), ' ');
        out += piece;
        if (y < be.Y) out += "\r\n";
      }
      return out;
    }
  }
  return out;
}

void TCustomCodeEdit::SelectAll() {
  TPaintLockGuard lock(*this);
  const int n = lines_->GetCount();
  SetBlockBegin({1, 1});
  // The block ends just after the last character of the last line, or at (1,1) for an empty
  // buffer.
  const TPoint end = n == 0 ? TPoint{1, 1} : TPoint{LineLength(n) + 1, n};
  SetBlockEnd(end);
  SetCaretXY(end);
  StatusChanged(scSelection);
}

// Returns the run between WordStart and WordEnd on the caret line, or an empty string when the
// caret is not touching a word.
std::string TCustomCodeEdit::GetWordAtCursor() {
  const TPoint start = WordStart();
  const TPoint end = WordEnd();
  const std::string s = LineText(caretY_);
  if (start.X >= end.X || start.X - 1 >= static_cast<int>(s.size())) return {};
  return s.substr(static_cast<std::size_t>(start.X - 1), static_cast<std::size_t>(end.X - start.X));
}

// ---- words ----

TCodeCharSet TCustomCodeEdit::IdentChars() const {
  TCodeCharSet ident;
  if (highlighter_) {
    ident = highlighter_->GetIdentChars() & ~highlighter_->WordBreakChars();
  } else {
    for (int c = 33; c <= 255; ++c) ident.set(static_cast<std::size_t>(c));
    ident &= ~CodeDefaultWordBreakChars();
  }
  return ident;
}

// Everything in 1..255 that is not an identifier character. Byte 0 belongs to neither set.
TCodeCharSet TCustomCodeEdit::WhiteChars() const {
  TCodeCharSet white;
  for (int c = 1; c <= 255; ++c) white.set(static_cast<std::size_t>(c));
  return white & ~IdentChars();
}

TPoint TCustomCodeEdit::WordStart() {
  const std::string s = LineText(caretY_);
  int x = std::min(caretX_, static_cast<int>(s.size()) + 1);
  const TCodeCharSet white = WhiteChars();
  // Only when the byte left of the caret is part of a word does it scan back to the nearest white
  // byte and stop just after it. A scan result of 0, which this code treats as not found, gives
  // column 1.
  if (x > 1 && !InCharSet(white, s[static_cast<std::size_t>(x - 2)]))
    x = StrRScanForCharInSet(s, x - 1, white) + 1;
  return {x, caretY_};
}

TPoint TCustomCodeEdit::WordEnd() {
  const std::string s = LineText(caretY_);
  // The first white byte at or after the caret ends the word. When none is found the word runs to
  // the line end + 1.
  int x = StrScanForCharInSet(s, caretX_, WhiteChars());
  if (x == 0) x = static_cast<int>(s.size()) + 1;
  return {x, caretY_};
}

TPoint TCustomCodeEdit::NextWordPos() {
  const std::string s = LineText(caretY_);
  const int len = static_cast<int>(s.size());
  int cx = caretX_;
  int cy = caretY_;
  const TCodeCharSet ident = IdentChars();
  // Inside the line, the rest of the current word is skipped, then the gap, landing on the next
  // word's start, or on the line end + 1 if none follows. From the line end it goes to the first
  // word of the next line, or to column 1 there. On the last line it stays put.
  if (cx <= len) {
    if (InCharSet(ident, s[static_cast<std::size_t>(cx - 1)]))
      cx = StrScanForCharInSet(s, cx, WhiteChars());
    if (cx > 0) cx = StrScanForCharInSet(s, cx, ident);
    if (cx == 0) cx = len + 1;
  } else if (cy < lines_->GetCount()) {
    ++cy;
    cx = StrScanForCharInSet(LineText(cy), 1, ident);
    if (cx == 0) cx = 1;
  }
  return {cx, cy};
}

TPoint TCustomCodeEdit::PrevWordPos() {
  const std::string s = LineText(caretY_);
  int cx = std::min(caretX_, static_cast<int>(s.size()) + 1);
  int cy = caretY_;
  const TCodeCharSet white = WhiteChars();
  if (cx > 1) {
    if (InCharSet(white, s[static_cast<std::size_t>(cx - 2)]))
      cx = StrRScanForCharInSet(s, cx - 1, IdentChars());
    if (cx > 0) {
      cx = StrRScanForCharInSet(s, cx - 1, white) + 1;
    } else if (cy > 1) {
      --cy;
      cx = LineLength(cy) + 1;
    } else {
      cx = 1;
    }
  } else if (cy > 1) {
    --cy;
    cx = LineLength(cy) + 1;
  }
  return {cx, cy};
}

// ---- brackets ----

TPoint TCustomCodeEdit::GetMatchingBracketEx(TPoint point, bool adjustForTabs) {
  // Even indices open and scan forward, and index ^ 1 is the partner; for example '[' is index 2
  // and its partner ']' is index 3. strchr also finds the string's terminating zero for a '\0'
  // byte, hence the *found check.
  static const char kBrackets[] = "()[]{}<>";
  if (point.Y < 1 || point.Y > lines_->GetCount()) return {0, 0};
  const std::string start = LineText(point.Y);
  if (point.X < 1 || point.X > static_cast<int>(start.size())) return {0, 0};
  const char* found = std::strchr(kBrackets, start[static_cast<std::size_t>(point.X - 1)]);
  if (!found || *found == '\0') return {0, 0};
  const int index = static_cast<int>(found - kBrackets);
  const char same = kBrackets[index];
  const char partner = kBrackets[index ^ 1];
  const bool forward = (index % 2) == 0;

  // The attribute of every token of a line, scanned once per line visited.
  TCodeHighlighterAttributes* stringAttr = nullptr;
  TCodeHighlighterAttributes* commentAttr = nullptr;
  if (highlighter_) {
    stringAttr = highlighter_->GetDefaultAttribute(CODE_ATTR_STRING);
    commentAttr = highlighter_->GetDefaultAttribute(CODE_ATTR_COMMENT);
  }
  std::vector<bool> skip;
  // The highlighter restarts from the range stored for the previous line, so a string or comment
  // carried over from earlier lines is seen. Brackets inside string or comment tokens are marked
  // to be skipped.
  const auto scanLine = [&](int y, const std::string& s) {
    skip.assign(s.size(), false);
    if (!highlighter_) return;
    if (y <= 1)
      highlighter_->ResetRange();
    else
      highlighter_->SetRange(lines_->GetRange(y - 2));
    highlighter_->SetLine(s, y - 1);
    while (!highlighter_->GetEol()) {
      const int pos = highlighter_->GetTokenPos();
      const int len = static_cast<int>(highlighter_->GetToken().size());
      TCodeHighlighterAttributes* attr = highlighter_->GetTokenAttribute();
      if (attr && (attr == stringAttr || attr == commentAttr))
        for (int k = pos; k < pos + len && k < static_cast<int>(skip.size()); ++k)
          if (k >= 0) skip[static_cast<std::size_t>(k)] = true;
      highlighter_->Next();
    }
  };

  // depth counts the unmatched brackets of the starting kind, and it reaches 0 at the partner.
  // Example: "(a(b)c)" from column 1 gives depth 2 at column 3, 1 at 5 and 0 at 7, so the result
  // is (7, y).
  int depth = 1;
  int y = point.Y;
  int x = point.X;  // 1-based column of the last examined character
  std::string s = start;
  scanLine(y, s);
  for (;;) {
    if (forward) {
      ++x;
      // A loop rather than a single step, so empty lines are passed over. Running off either end
      // of the buffer returns (0,0), which means "no match".
      while (x > static_cast<int>(s.size())) {
        if (++y > lines_->GetCount()) return {0, 0};
        s = LineText(y);
        scanLine(y, s);
        x = 1;
      }
    } else {
      --x;
      while (x < 1) {
        if (--y < 1) return {0, 0};
        s = LineText(y);
        scanLine(y, s);
        x = static_cast<int>(s.size());
      }
    }
    const char c = s[static_cast<std::size_t>(x - 1)];
    if (c != same && c != partner) continue;
    if (skip[static_cast<std::size_t>(x - 1)]) continue;
    depth += c == same ? 1 : -1;
    if (depth == 0) {
      const TPoint p{x, y};
      return adjustForTabs ? BufferToDisplayPos(p) : p;
    }
  }
}

// A (0,0) result leaves the caret where it is.
void TCustomCodeEdit::FindMatchingBracket() {
  const TPoint p = GetMatchingBracket();
  if (p.X >= 1 && p.Y >= 1) SetCaretXY(p);
}

// ---- moving the caret ----

void TCustomCodeEdit::MoveCaretHorz(int dx, bool selectionCommand) {
  const TPoint o = CaretXY();
  TPoint d = o;
  const int len = LineLength(o.Y);
  const bool pastEol = (options_ & eoScrollPastEol) != 0;
  // Without eoScrollPastEol, Left at column 1 wraps to the end of the previous line and Right past
  // the end wraps to the start of the next line. Otherwise X moves by dx, is floored at 1 and,
  // only forward, is capped at the line end + 1. The long long sum keeps a large dx from
  // overflowing.
  if (!pastEol && dx == -1 && o.X == 1 && o.Y > 1) {
    d = {LineLength(o.Y - 1) + 1, o.Y - 1};
  } else if (!pastEol && dx == 1 && o.X > len && o.Y < lines_->GetCount()) {
    d = {1, o.Y + 1};
  } else {
    d.X = static_cast<int>(std::max<long long>(1, static_cast<long long>(o.X) + dx));
    if (!pastEol && dx > 0) d.X = std::min(d.X, len + 1);
  }
  MoveCaretAndSelection(o, d, selectionCommand);
}

// Works in display columns so that tabbed lines line up. saved restores lastCaretX_ after
// SetCaretXY overwrites it. Example: at column 20, passing a 5-character line lands on 6, and the
// next long line puts the caret back on 20.
void TCustomCodeEdit::MoveCaretVert(int dy, bool selectionCommand) {
  const TPoint o = BufferToDisplayPos(CaretXY());
  TPoint d = o;
  const long long y = static_cast<long long>(o.Y) + dy;
  d.Y = static_cast<int>(std::clamp<long long>(y, 1, std::max(1, lines_->GetCount())));
  const int saved = lastCaretX_;
  if (d.Y != o.Y && (options_ & eoKeepCaretX)) d.X = lastCaretX_;
  MoveCaretAndSelection(DisplayToBufferPos(o), DisplayToBufferPos(d), selectionCommand);
  lastCaretX_ = saved;
}

void TCustomCodeEdit::MoveCaretAndSelection(TPoint before, TPoint after, bool selectionCommand) {
  if (options_ & eoGroupUndo) undoList_.AddGroupBreak();
  TPaintLockGuard lock(*this);
  // A selection move anchors a new block at the old caret position, or keeps the existing anchor,
  // and extends the block to the new position. A plain move collapses the block there. The caret
  // is set last.
  if (selectionCommand) {
    if (!SelAvail()) SetBlockBegin(before);
    SetBlockEnd(after);
  } else {
    SetBlockBegin(after);
  }
  SetCaretXY(after);
}

void TCustomCodeEdit::SetCaretAndSelection(TPoint caret, TPoint blockBeginPt, TPoint blockEndPt) {
  TPaintLockGuard lock(*this);
  SetCaretXY(caret);
  SetBlockBegin(blockBeginPt);
  SetBlockEnd(blockEndPt);
}

// ---- the view ----

void TCustomCodeEdit::SetTopLine(int value) {
  const int count = lines_->GetCount();
  // Without eoScrollPastEof the highest top line keeps the last line at the window's bottom: 100
  // lines and a 30-line window give 71. The max(1, ...) wins when the buffer is shorter than the
  // window.
  const int largest = (options_ & eoScrollPastEof) ? count : count + 1 - linesInWindow_;
  value = std::max(1, std::min(value, largest));
  if (value == topLine_) return;
  const int delta = topLine_ - value;
  topLine_ = value;
  UpdateScrollBars();
  if (HandleAllocated()) {
    // A shift smaller than the window scrolls the existing pixels. A larger one repaints
    // everything.
    if (std::abs(static_cast<long long>(delta)) < linesInWindow_)
      host_->ScrollContent(delta * lineHeight_);
    else
      host_->Invalidate();
  }
  StatusChanged(scTopLine);
}

int TCustomCodeEdit::ScrollWidth() const {
  // Past the line ends are allowed, so the width is at least MaxLeftChar and the caret's column.
  if (!(options_ & eoScrollPastEol)) return lines_->LengthOfLongestLine();
  // Past the line ends the view reaches MaxLeftChar, and it still follows the caret and shows
  // a longer line's end: the caret may stand past MaxLeftChar on such a line.
  int widest = std::max(maxLeftChar_, BufferToDisplayPos(CaretXY()).X);
  // The longest-line scan runs only while a line may reach MaxLeftChar, and the flag is cleared
  // once none does. The + 1 leaves room for the caret after the end, guarded at INT32_MAX.
  if (mayHaveLongLine_) {
    const int longest = lines_->LengthOfLongestLine();
    if (longest >= maxLeftChar_)
      widest = std::max(widest, longest == INT32_MAX ? longest : longest + 1);
    else
      mayHaveLongLine_ = false;
  }
  return widest;
}

void TCustomCodeEdit::NoteLineWidth(const std::string& s) {
  if (mayHaveLongLine_) return;
  // A cheap upper bound: a line containing a tab is counted as if every byte were a full tab wide.
  // This only ever sets the flag; ScrollWidth clears it.
  const std::size_t bound =
      s.find('\t') == std::string::npos ? s.size() : s.size() * static_cast<std::size_t>(tabWidth_);
  if (bound >= static_cast<std::size_t>(maxLeftChar_)) mayHaveLongLine_ = true;
}

void TCustomCodeEdit::SetLeftChar(int value) {
  const int widest = ScrollWidth();
  // The largest left column puts the widest column at the window's right edge: width 200 with 80
  // visible gives 121.
  value = std::max(1, std::min(value, widest - charsInWindow_ + 1));
  if (value == leftChar_) return;
  leftChar_ = value;
  textOffset_ = TextOffsetFor(leftChar_);
  UpdateScrollBars();
  InvalidateLines(-1, -1);
  StatusChanged(scLeftChar);
}

void TCustomCodeEdit::EnsureCursorPosVisibleEx(bool forceToMiddle) {
  TPaintLockGuard lock(*this);
  const int px = BufferToDisplayPos(CaretXY()).X;
  // A caret left of the view becomes its first column, and one right of it becomes its last.
  // Calling with the current value still re-clamps after a resize.
  if (px < leftChar_)
    SetLeftChar(px);
  else if (px > leftChar_ + charsInWindow_)
    SetLeftChar(px - charsInWindow_ + 1);
  else
    SetLeftChar(leftChar_);
  const int half = linesInWindow_ / 2;
  if (forceToMiddle) {
    // Any caret above the view is brought into it (a match or a bookmark one line above the
    // view would otherwise stay hidden).
    if (caretY_ < topLine_)
      SetTopLine(caretY_ - half < 0 ? 1 : caretY_ - half + 1);
    else if (caretY_ > topLine_ + linesInWindow_ - 2)
      SetTopLine(caretY_ - (linesInWindow_ - 1) + half);
    else
      SetTopLine(topLine_);
  } else {
    // Minimal scroll: a caret above the view becomes the top line, and one below becomes the
    // bottom line.
    if (caretY_ < topLine_)
      SetTopLine(caretY_);
    else if (caretY_ > topLine_ + std::max(1, linesInWindow_) - 1)
      SetTopLine(caretY_ - (linesInWindow_ - 1));
    else
      SetTopLine(topLine_);
  }
}

TPoint TCustomCodeEdit::PixelsToRowColumn(int x, int y) const {
  const int bottom = linesInWindow_ * lineHeight_;
  // Points below the text rows are read as the last visible row.
  if (y >= bottom) y = std::max(0, bottom - 1);
  const int cw = std::max(1, charWidth_);
  // Rounds to the nearest character boundary. With cw 8, leftChar 1, gutter 30 and x = 45, (8 +
  // 13) / 8 = 2.625 rounds to column 3.
  const double raw = (static_cast<double>(leftChar_) * cw + x - gutterWidth_ - 2) / cw;
  const int col = std::max(static_cast<int>(std::lround(raw)), 1);
  const int line = y / std::max(1, lineHeight_) + topLine_;
  const TPoint plain = DisplayToBufferPos({col, line});
  // Near right-to-left text the place a click names is the one whose caret stands nearest to
  // the pointer, wherever the letters around it are drawn (CaretInPart).
  const std::int64_t px = (std::int64_t{leftChar_} - 1) * cw + x - gutterWidth_ - 2;
  if (px < 0 || line < 1 || line > lines_->GetCount()) return plain;
  const int index = line - 1;
  const std::size_t len = lines_->GetRef(index).size();
  const std::int64_t width = lineIndex_.DisplayColumn(*lines_, index, len);
  const bool pastEol = (options_ & eoScrollPastEol) != 0;
  std::int64_t cell = px / cw;
  // Empty lines, points left of the text and, with eoScrollPastEol, points past the line end keep
  // the plain result.
  if (len == 0 || (cell > width && pastEol)) return plain;
  // The cell is held to the last drawn cell, so a click past the end of a non-scrolling line
  // measures against the final character.
  cell = std::min(cell, width - 1);
  TDrawnPart part;
  if (!DrawnPart(index,
                 lineIndex_.CharAtColumn(*lines_, index, std::max<std::int64_t>(cell - 1, 0)),
                 std::min(lineIndex_.CharAtColumn(*lines_, index, cell + 1) + 1, len), part, true))
    return plain;
  TCodeRowLayout layout;
  LayOutPart(index, part, part.Shown, layout);
  const std::int64_t partX = px - (part.StartColumn * cw);
  std::size_t best = 0;
  std::int64_t bestDistance = INT64_MAX;
  const auto consider = [&](std::size_t at) {
    if (at > len && !pastEol) return;
    const std::int64_t d = std::abs(CaretInPart(index, part, layout, at) - partX);
    // Of two places drawn at one x (either side of a mark), the later keeps its cluster whole.
    if (d < bestDistance || (d == bestDistance && at > best)) {
      best = at;
      bestDistance = d;
    }
  };
  // Each caret place in the drawn part, plus the plain answer, is measured against the pointer.
  // Places past the line end count only with eoScrollPastEol.
  for (std::size_t at = part.From; at <= part.To; ++at) consider(at);
  if (plain.X >= 1) consider(static_cast<std::size_t>(plain.X - 1));
  if (bestDistance == INT64_MAX) return plain;
  return {static_cast<int>(std::min<std::size_t>(best + 1, INT32_MAX)), line};
}

TPoint TCustomCodeEdit::RowColumnToPixels(TPoint p) const {
  // Where the characters around the position are drawn: inside right-to-left text that is not
  // the position's own cell.
  return {static_cast<int>(std::clamp<std::int64_t>(CaretPixelX(p), INT32_MIN, INT32_MAX)),
          (p.Y - topLine_) * lineHeight_};
}

// The x of column 1 is the gutter + 2 minus the scrolled-off columns. leftChar 11, cw 8 and gutter
// 30 give 32 - 80 = -48.
int TCustomCodeEdit::TextOffsetFor(int leftChar) const {
  return static_cast<int>(std::clamp<std::int64_t>(
      gutterWidth_ + 2 - (std::int64_t{leftChar} - 1) * charWidth_, INT32_MIN, INT32_MAX));
}

// Normal blocks are half-open from bb to be. Column blocks cover [left, right) on every row in
// between. Line blocks cover whole rows.
bool TCustomCodeEdit::IsPointInSelection(TPoint p) const {
  if (!SelAvail()) return false;
  const TPoint bb = MinPoint(blockBegin_, blockEnd_);
  const TPoint be = MaxPoint(blockBegin_, blockEnd_);
  if (p.Y < bb.Y || p.Y > be.Y) return false;
  switch (selectionMode_) {
    case smLine:
      return true;
    case smColumn: {
      const int left = std::min(blockBegin_.X, blockEnd_.X);
      const int right = std::max(blockBegin_.X, blockEnd_.X);
      return left != right && p.X >= left && p.X < right;
    }
    case smNormal:
      if (p.Y == bb.Y && p.X < bb.X) return false;
      if (p.Y == be.Y && p.X >= be.X) return false;
      return true;
  }
  return false;
}

// ---- scroll bars ----

int TCustomCodeEdit::VScrollCount() const {
  int n = lines_->GetCount();
  if (options_ & eoScrollPastEof) n += linesInWindow_ - 1;
  return n;
}

int TCustomCodeEdit::TopLineFromThumb(int position) const {
  // The bar shows TopLine scaled by the same count it is read back with, so that a thumb
  // round trip lands where it started.
  const int n = VScrollCount();
  if (n > 32767) return MulDiv(n, position, 32767);
  return position;
}

void TCustomCodeEdit::UpdateScrollBars() {
  // While there is no window or the paint is locked, only the flag is set, and the update happens
  // later.
  if (!HandleAllocated() || paintLock_ != 0) {
    stateFlags_ |= sfScrollbarChanged;
    return;
  }
  stateFlags_ &= ~sfScrollbarChanged;
  if (scrollBars_ == TScrollStyle::None) return;
  const bool hideShow = (options_ & eoHideShowScrollbars) != 0;
  if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) {
    TScrollInfo info;
    info.DisableNoScroll = !hideShow;
    info.Min = 1;
    info.Max = std::max(ScrollWidth(), 1);
    info.Page = charsInWindow_;
    info.Pos = leftChar_;
    // When nothing can scroll, Max is bumped past Min and the thumb is put at Min.
    if (hideShow && info.Max == info.Min) {
      ++info.Max;
      info.Pos = info.Min;
    }
    host_->SetScrollInfo(false, info);
    if (options_ & eoDisableScrollArrows) {
      const bool noLeft = leftChar_ <= 1;
      const bool noRight = leftChar_ + charsInWindow_ > info.Max;
      host_->EnableScrollArrows(
          false, static_cast<TScrollArrows>((noLeft ? saNoFirst : 0) | (noRight ? saNoLast : 0)));
    } else {
      host_->EnableScrollArrows(false, saBoth);
    }
  }
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) {
    TScrollInfo info;
    info.DisableNoScroll = !hideShow;
    const int n = VScrollCount();
    if (n > 32767) {
      info.Min = 0;
      info.Max = 32767;
      info.Page = MulDiv(32767, linesInWindow_, n);
      info.Pos = MulDiv(32767, topLine_, n);
    } else {
      info.Min = 1;
      info.Max = std::max(1, n);
      info.Page = linesInWindow_;
      info.Pos = topLine_;
    }
    if (hideShow && info.Max == info.Min) {
      ++info.Max;
      info.Pos = info.Min;
    }
    host_->SetScrollInfo(true, info);
    if (options_ & eoDisableScrollArrows) {
      const bool noUp = topLine_ <= 1;
      const bool noDown = topLine_ + linesInWindow_ > lines_->GetCount();
      host_->EnableScrollArrows(
          true, static_cast<TScrollArrows>((noUp ? saNoFirst : 0) | (noDown ? saNoLast : 0)));
    } else {
      host_->EnableScrollArrows(true, saBoth);
    }
  }
}

// Example: top 10, window 30 and 100 lines give "10 - 40". Near the end the range stops at the
// line count.
std::string TCustomCodeEdit::ScrollHintText() const {
  char buf[64];
  if (scrollHintFormat_ == shfTopLineOnly)
    std::snprintf(buf, sizeof buf, "Top Line: %d", topLine_);
  else
    std::snprintf(buf, sizeof buf, "%d - %d", topLine_,
                  topLine_ + std::min(linesInWindow_, lines_->GetCount() - topLine_));
  return buf;
}

void TCustomCodeEdit::ShowScrollHintFor(int trackPos, int max) {
  if (!HandleAllocated()) return;
  const std::string text = ScrollHintText();
  const TSize size = host_->ScrollHintTextSize(text);
  const int w = size.Width + 6;
  const int h = size.Height + 4;
  const int left = host_->ClientWidth() - w - 4;
  int top = 10;
  // The hint follows the thumb down the track between the arrows, offset by half its own height.
  // Otherwise it stays 10 pixels from the top.
  if (options_ & eoScrollHintFollows) {
    const int v = host_->VScrollArrowHeight();
    top = v +
          (max > 0 ? static_cast<int>(std::lround(
                         static_cast<double>(host_->ClientHeight() - 2 * v) * trackPos / max))
                   : 0) +
          h / 2;
  }
  host_->ShowScrollHint(text, {left, top, left + w, top + h}, scrollHintColor_);
  scrollHintShown_ = true;
}

void TCustomCodeEdit::VScroll(TScrollCode code, int position) {
  // With eoScrollByOneLess a page keeps one line of the previous view.
  const int page = (options_ & eoScrollByOneLess) ? linesInWindow_ - 1 : linesInWindow_;
  switch (code) {
    case SB_LINEUP:
      SetTopLine(topLine_ - 1);
      break;
    case SB_LINEDOWN:
      SetTopLine(topLine_ + 1);
      break;
    case SB_PAGEUP:
      SetTopLine(topLine_ - page);
      break;
    case SB_PAGEDOWN:
      SetTopLine(topLine_ + page);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      SetTopLine(TopLineFromThumb(position));
      if (options_ & eoShowScrollHint)
        ShowScrollHintFor(position, VScrollCount() > 32767 ? 32767 : std::max(1, VScrollCount()));
      break;
    case SB_TOP:
      SetTopLine(1);
      break;
    case SB_BOTTOM:
      // SB_BOTTOM asks for the last line as top, and SetTopLine clamps it to what the options
      // allow.
      SetTopLine(lines_->GetCount());
      break;
    // The hint appears during thumb tracking and disappears when scrolling ends.
    case SB_ENDSCROLL:
      if (scrollHintShown_ && HandleAllocated()) host_->HideScrollHint();
      scrollHintShown_ = false;
      break;
  }
  if (HandleAllocated()) host_->Update();
}

void TCustomCodeEdit::HScroll(TScrollCode code, int position) {
  // The SB_LINEUP/SB_LINEDOWN codes step left and right here.
  const int page = (options_ & eoScrollByOneLess) ? charsInWindow_ - 1 : charsInWindow_;
  switch (code) {
    case SB_LINEUP:
      SetLeftChar(leftChar_ - 1);
      break;
    case SB_LINEDOWN:
      SetLeftChar(leftChar_ + 1);
      break;
    case SB_PAGEUP:
      SetLeftChar(leftChar_ - page);
      break;
    case SB_PAGEDOWN:
      SetLeftChar(leftChar_ + page);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      SetLeftChar(position);
      break;
    case SB_TOP:
      SetLeftChar(1);
      break;
    case SB_BOTTOM:
      SetLeftChar(std::max(maxLeftChar_, ScrollWidth()));
      break;
    case SB_ENDSCROLL:
      break;
  }
  if (HandleAllocated()) host_->Update();
}

// ---- the caret shape ----

void TCustomCodeEdit::InitializeCaret() {
  // The shape follows the insert mode. Heights work from lineHeight_ - 2. The vertical line sits
  // one pixel left so it straddles the character boundary.
  const TCodeEditCaretType shape = insertMode_ ? insertCaret_ : overwriteCaret_;
  int w = charWidth_;
  int h = lineHeight_ - 2;
  switch (shape) {
    case ctHorizontalLine:
      h = 2;
      caretOffset_ = {0, lineHeight_ - 2};
      break;
    case ctHalfBlock:
      h = (lineHeight_ - 2) / 2;
      caretOffset_ = {0, h};
      break;
    case ctBlock:
      caretOffset_ = {0, 0};
      break;
    case ctVerticalLine:
      w = 2;
      caretOffset_ = {-1, 0};
      break;
  }
  stateFlags_ &= ~sfCaretVisible;
  // A caret is created only for a focused editor or with alwaysShowCaret_, and never smaller than
  // 1x1.
  if (HandleAllocated() && (host_->Focused() || alwaysShowCaret_)) {
    host_->CreateCaret(std::max(w, 1), std::max(h, 1));
    UpdateCaret();
  }
}

void TCustomCodeEdit::UpdateCaret() {
  // While locked, unallocated or unfocused, the pending flag is set instead, so a later call
  // places the caret.
  if (paintLock_ > 0 || !HandleAllocated()) {
    stateFlags_ |= sfCaretChanged;
    return;
  }
  if (!host_->Focused() && !alwaysShowCaret_) {
    stateFlags_ |= sfCaretChanged;
    return;
  }
  stateFlags_ &= ~sfCaretChanged;
  const TPoint p = RowColumnToPixels(CaretXY());
  const int cx = p.X + caretOffset_.X;
  const int cy = p.Y + caretOffset_.Y + 1;
  host_->SetCaretPos(cx, cy);
  // The caret shows only inside the text area right of the gutter and when eoNoCaret is not set.
  // Elsewhere it is hidden.
  if (cx >= gutterWidth_ && cx < host_->ClientWidth() && cy >= 0 && cy < host_->ClientHeight()) {
    if (!(options_ & eoNoCaret)) {
      host_->ShowCaret();
      stateFlags_ |= sfCaretVisible;
    }
  } else {
    host_->HideCaret();
    stateFlags_ &= ~sfCaretVisible;
  }
}

// ---- the mouse ----

bool TCustomCodeEdit::CanStartDrag() const {
  return (options_ & eoDragDropEditing) && selectionMode_ == smNormal;
}

void TCustomCodeEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  bool wasSel = false;
  bool startDrag = false;
  const TPoint oldBegin = blockBegin_;
  // With eoRightMouseMovesCursor, a right click outside the selection collapses the selection
  // before the caret moves.
  if (button == mbRight && (options_ & eoRightMouseMovesCursor) && SelAvail() &&
      !IsPointInSelection(PixelsToRowColumn(x, y))) {
    InvalidateLines(std::min(blockBegin_.Y, blockEnd_.Y), std::max(blockBegin_.Y, blockEnd_.Y));
    blockEnd_ = blockBegin_;
    StatusChanged(scSelection);
  }
  // The framework's mouse-down event, before the caret follows the click.
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  if (button == mbLeft) {
    // Returning here leaves the caret and selection to DblClick.
    if (shift & ssDouble) return;  // the double click selects the word
    if (SelAvail()) {
      wasSel = true;
      mouseDownX_ = x;
      mouseDownY_ = y;
    }
  }
  if (button == mbLeft || (button == mbRight && (options_ & eoRightMouseMovesCursor)))
    ComputeCaret(x, y);
  if (button == mbLeft) {
    if (HandleAllocated()) host_->SetCapture(true);
    stateFlags_ &= ~sfWaitForDragging;
    // A press inside an existing selection, in the text area, waits for a drag. Any other press
    // moves the caret through ecGotoXY.
    if (wasSel && CanStartDrag() && x >= gutterWidth_ + 2 && IsPointInSelection(CaretXY())) {
      startDrag = true;
    } else {
      TPoint p = CaretXY();
      CommandProcessor(ecGotoXY, '\0', &p);
    }
    if (startDrag) {
      stateFlags_ |= sfWaitForDragging;
    } else if (!(stateFlags_ & sfDblClicked)) {
      TPaintLockGuard lock(*this);
      // Shift extends from the old anchor to the clicked place.
      if (shift & ssShift) {
        blockBegin_ = oldBegin;
        blockEnd_ = oldBegin;
        SetBlockEnd(CaretXY());
        InvalidateLines(std::min(oldBegin.Y, caretY_), std::max(oldBegin.Y, caretY_));
      } else {
        // The mode first: an Alt-press past a short line's end anchors the column block where
        // it was pressed, which the normal mode would pull back to the line's end.
        if ((options_ & eoAltSetsColumnMode) && selectionMode_ != smLine)
          SetSelectionMode((shift & ssAlt) ? smColumn : smNormal);
        SetBlockBegin(CaretXY());
      }
    }
  }
  // Marks the press as a possible gutter click; MouseUp decides whether it was one.
  if (x < gutterWidth_) stateFlags_ |= sfPossibleGutterClick;
  SetFocus();
}

void TCustomCodeEdit::ComputeScrollDeltas(int x, int y) {
  const int cw = std::max(1, charWidth_);
  const int lh = std::max(1, lineHeight_);
  // Beyond the right edge each started character width counts as one column. With cw 8, gutter 30
  // and 80 columns, x = 675 gives 1. Left of the text, x = 29 gives -1.
  int dx = x - gutterWidth_ - charsInWindow_ * cw;
  if (dx > 0) dx += cw;
  scrollDeltaX_ = std::max(0, dx / cw);
  if (scrollDeltaX_ == 0) {
    int dl = x - gutterWidth_;
    if (dl < 0) dl -= cw;
    scrollDeltaX_ = std::min(0, dl / cw);
  }
  // Rows work the same way, with y < 0 scrolling up.
  int dy = y - linesInWindow_ * lh;
  if (dy > 0) dy += lh;
  scrollDeltaY_ = std::max(0, dy / lh);
  if (scrollDeltaY_ == 0) {
    int du = y;
    if (du < 0) du -= lh;
    scrollDeltaY_ = std::min(0, du / lh);
  }
  const bool on = scrollDeltaX_ != 0 || scrollDeltaY_ != 0;
  // The timer is switched only when its state changes.
  if (on != scrollTimerOn_ && HandleAllocated()) host_->SetScrollTimer(on);
  scrollTimerOn_ = on;
}

void TCustomCodeEdit::MouseMove(TShiftState shift, int x, int y) {
  if (!HandleAllocated()) return;
  const bool captured = host_->MouseCapture();
  if (captured && (stateFlags_ & sfWaitForDragging)) {
    const int t = host_->DragThreshold();
    // A drag begins once the pointer moves the threshold on either axis. Until then the move is
    // swallowed.
    if (std::abs(mouseDownX_ - x) >= t || std::abs(mouseDownY_ - y) >= t) {
      stateFlags_ &= ~sfWaitForDragging;
      host_->SetCapture(false);
      host_->BeginTextDrag();
    }
    return;
  }
  if ((shift & ssLeft) && captured) {
    TPoint p = PixelsToRowColumn(x, y);
    // Outside the client area on an axis, the caret keeps its current column or row on that axis.
    if (x < gutterWidth_ || x >= host_->ClientWidth()) p.X = caretX_;
    if (y < 0 || y >= host_->ClientHeight()) p.Y = caretY_;
    {
      TPaintLockGuard lock(*this);
      SetCaretXY(p);
      SetBlockEnd(CaretXY());
    }
    ComputeScrollDeltas(x, y);
  }
}

void TCustomCodeEdit::ScrollTimerTick() {
  if (!HandleAllocated()) return;
  const TPoint ptr = host_->PointerPos();
  TPoint p = PixelsToRowColumn(ptr.X, ptr.Y);
  TPaintLockGuard lock(*this);
  if (scrollDeltaX_ != 0) {
    SetLeftChar(leftChar_ + scrollDeltaX_);
    // After scrolling, the caret goes to the window edge in the scroll direction, so the block
    // grows with the view.
    p.X = leftChar_ + (scrollDeltaX_ > 0 ? charsInWindow_ : 0);
    p = DisplayToBufferPos({p.X, p.Y});
    SetCaretXY(p);
    SetBlockEnd(CaretXY());
  }
  if (scrollDeltaY_ != 0) {
    // Holding Shift scrolls whole windows per tick.
    const int step =
        (host_->KeyboardState() & ssShift) ? scrollDeltaY_ * linesInWindow_ : scrollDeltaY_;
    SetTopLine(topLine_ + step);
    p.Y = topLine_ + (scrollDeltaY_ > 0 ? linesInWindow_ - 1 : 0);
    SetCaretXY(p);
    SetBlockEnd(CaretXY());
  }
}

void TCustomCodeEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (scrollTimerOn_ && HandleAllocated()) host_->SetScrollTimer(false);
  scrollTimerOn_ = false;
  scrollDeltaX_ = scrollDeltaY_ = 0;
  if (HandleAllocated()) host_->SetCapture(false);
  // A gutter click needs both the press and the release in the gutter.
  if ((stateFlags_ & sfPossibleGutterClick) && x < gutterWidth_) {
    DoOnGutterClick(x, y);
  } else if ((stateFlags_ & sfWaitForDragging) && !(stateFlags_ & sfDblClicked)) {
    // A click into a selection without dragging: the caret goes there and it collapses.
    TPaintLockGuard lock(*this);
    ComputeCaret(x, y);
    SetBlockBegin(CaretXY());
  }
  stateFlags_ &= ~(sfDblClicked | sfPossibleGutterClick | sfWaitForDragging);
}

void TCustomCodeEdit::SetWordBlock(TPoint value) {
  const std::string s = LineText(value.Y);
  const int len = static_cast<int>(s.size());
  const TCodeCharSet ident = IdentChars();
  int x = std::min(value.X, len + 1);
  const auto isIdent = [&](int col) {
    return col >= 1 && col <= len && InCharSet(ident, s[static_cast<std::size_t>(col - 1)]);
  };
  // Example: "foo  bar" clicked at column 5 selects 6..9, and clicked at column 4 selects 1..4.
  // The scan right stops at the line end or MaxLeftChar.
  if (!isIdent(x)) {
    // From a gap: the nearest word to the left first, then to the right.
    if (isIdent(x - 1)) {
      --x;
    } else {
      int r = x + 1;
      while (r <= std::min(len, maxLeftChar_) && !isIdent(r)) ++r;
      if (!isIdent(r)) return;
      x = r;
    }
  }
  int b = x;
  while (isIdent(b - 1)) --b;
  int e = x;
  while (isIdent(e)) ++e;
  TPaintLockGuard lock(*this);
  // The caret ends after the word, and the block covers it.
  SetCaretXY({e, value.Y});
  SetBlockBegin({b, value.Y});
  SetBlockEnd({e, value.Y});
}

void TCustomCodeEdit::DblClick(int x, int y) {
  // Only clicks in the text area select a word. sfDblClicked keeps MouseDown and MouseUp from
  // resetting that selection until MouseUp clears it.
  if (x >= gutterWidth_ + 2) {
    if (!(options_ & eoNoSelection)) SetWordBlock(CaretXY());
    stateFlags_ |= sfDblClicked;
    if (HandleAllocated()) host_->SetCapture(false);
  }
}

void TCustomCodeEdit::MouseWheel(TShiftState shift, int wheelDelta) {
  int linesToScroll = 3;
  if (shift & ssCtrl)
    linesToScroll = (options_ & eoHalfPageScroll) ? linesInWindow_ / 2 : linesInWindow_;
  linesToScroll = std::max(1, std::min(linesToScroll, std::max(1, linesInWindow_)));
  // 120 units make a notch, and the remainder is kept so fine-grained wheels add up. Two deltas of
  // 60 scroll 3 lines up. A delta of -130 scrolls 3 lines down and keeps -10.
  wheelAccumulator_ += wheelDelta;
  const int notches = wheelAccumulator_ / 120;
  wheelAccumulator_ %= 120;
  if (notches != 0) SetTopLine(topLine_ - notches * linesToScroll);
  if (HandleAllocated()) host_->Update();
}

void TCustomCodeEdit::MouseCaptureLost() {
  if (scrollTimerOn_ && HandleAllocated()) host_->SetScrollTimer(false);
  scrollTimerOn_ = false;
}

TCursor TCustomCodeEdit::CursorAt(int x, int y) const {
  // The gutter has its own cursor. With drag-and-drop editing, the arrow over a selection shows it
  // can be dragged.
  if (x < gutterWidth_) return gutter_.Cursor();
  if ((options_ & eoDragDropEditing) && IsPointInSelection(PixelsToRowColumn(x, y))) return crArrow;
  return cursor_;
}

void TCustomCodeEdit::DoOnGutterClick(int x, int y) {
  if (!OnGutterClick) return;
  // The line is read at the first text column, so only y matters. Lines past the buffer end fire
  // nothing.
  const int line = PixelsToRowColumn(gutterWidth_ + 2, y).Y;
  if (line > lines_->GetCount()) return;
  OnGutterClick(this, x, y, line, MarkAt(line, x));
}

}  // namespace kv::editor
