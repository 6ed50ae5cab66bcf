// Painting the editor: the gutter with numbers and marks, the text lines coloured token by
// token with the selection, special line colours and the right edge; and the line-based
// invalidation that lets typing repaint only what changed.
#include <algorithm>
#include <climits>

#include "editor/CodeEdit.h"
#include "platform/Cp1256.h"
#include "platform/Update.h"

namespace kv::editor {

namespace {

// Drawn in the cell after a line's last character when eoShowSpecialChars is on and the line does
// not go on in a wrapped row below.
constexpr char kPilcrow = static_cast<char>(182);
// Shown in place of each blank while eoShowSpecialChars is on.
constexpr char kMiddleDot = static_cast<char>(183);
// Shown in a tab's first cell while eoShowSpecialChars is on; the tab's other cells stay blanks.
constexpr char kGuillemet = static_cast<char>(187);

// An empty rectangle adds nothing, so growing an empty invalidateRect_ yields the other rectangle
// as it is; otherwise the bounding box, e.g. {0,0,10,10} and {5,20,30,40} give {0,0,30,40}.
TRect Union(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

// One coloured stretch of a line, in display columns (0-based, End exclusive).
struct TRun {
  std::int64_t Start = 0;
  std::int64_t End = 0;
  TColor Fg = clNone;
  TColor Bg = clNone;
  TFontStyles Style = 0;
  // A blank run may be merged into a neighbour of another colour or style, because blanks show
  // only their background.
  bool Blank = true;  // only blanks and tabs
};

// True for an empty range as well.
bool IsBlankText(const std::string& s, std::size_t start, std::size_t end) {
  for (std::size_t i = start; i < end; ++i)
    if (s[i] != ' ' && s[i] != '\t') return false;
  return true;
}

}  // namespace

// The selected display columns of one line: [Start, End), End = INT_MAX to the row's end.
struct TCustomCodeEdit::TSelectionCols {
  // While false, ForLine gives start == end == 0 for every line, so nothing is selected.
  bool Any = false;
  TCodeSelectionMode Mode = smNormal;
  // Columns here are 1-based; PaintLine subtracts 1 to get its 0-based columns.
  TPoint Begin;  // display positions, ordered
  TPoint End;
  int Left = 0;  // column mode: display columns
  int Right = 0;

  void ForLine(int line, int& start, int& end) const {
    start = end = 0;
    if (!Any || line < Begin.Y || line > End.Y) return;
    switch (Mode) {
      case smLine:
        start = 1;
        end = INT_MAX;
        return;
      case smColumn:
        start = Left;
        end = Right;
        return;
      case smNormal:
        start = line == Begin.Y ? Begin.X : 1;
        end = line == End.Y ? End.X : INT_MAX;
        return;
    }
  }
};

// The whitespace attribute's background wins over color_ only when the highlighter has one and it
// is not clNone.
TColor TCustomCodeEdit::EditorBackground() const {
  if (highlighter_) {
    if (const auto* ws = highlighter_->GetDefaultAttribute(CODE_ATTR_WHITESPACE))
      if (ws->Background() != clNone) return ws->Background();
  }
  return color_;
}

void TCustomCodeEdit::Paint(TDrawSurface& surface, const TRect& clip) {
  // Zero metrics would divide by zero in the column and line arithmetic below.
  if (charWidth_ <= 0 || lineHeight_ <= 0) return;
  // paintSurface_ points at this surface only for the length of this call; DoOnPaintTransientEx
  // draws nothing while it is null.
  TRestore<TDrawSurface*> inPaint(paintSurface_, &surface);
  int firstCol = leftChar_;
  // With charWidth_ 8 and gutterWidth_ 30, a clip starting at x = 50 begins (50 - 32) / 8 = 2
  // columns right of leftChar_.
  if (clip.Left > gutterWidth_ + 2)
    firstCol = leftChar_ + (clip.Left - gutterWidth_ - 2) / charWidth_;
  const int lastCol = firstCol + (clip.Right - gutterWidth_ - 2 + charWidth_ - 1) / charWidth_;
  const int firstLine = std::max(topLine_ + clip.Top / lineHeight_, topLine_);
  // Rounds the clip's bottom up to take a partly covered row, and never goes past the document's
  // last line.
  const int lastLine =
      std::min(topLine_ + (clip.Bottom + lineHeight_ - 1) / lineHeight_, lines_->GetCount());
  // The gutter gets only its own band of the clip and the text area only the part right of
  // gutterWidth_, so each painter can fill its rows without overdrawing the other.
  if (clip.Left < gutterWidth_) {
    TRect g = clip;
    g.Right = gutterWidth_;
    PaintGutter(surface, g, firstLine, lastLine);
  }
  if (gutterWidth_ < clip.Right) {
    TRect t = clip;
    t.Left = std::max(clip.Left, gutterWidth_);
    PaintTextLines(surface, t, firstLine, lastLine, firstCol, lastCol);
  }
  // OnPaint, the ttAfter transient and the caret come after the gutter and text, so they are drawn
  // over them.
  DoOnPaint(surface);
  DoOnPaintTransient(ttAfter);
  UpdateCaret();
}

void TCustomCodeEdit::PaintGutter(TDrawSurface& surface, const TRect& clip, int firstLine,
                                  int lastLine) {
  const TColor gutterColor = gutter_.Color();
  // Without line numbers the gutter is a plain fill; marks and the separator are still drawn
  // below.
  if (!gutter_.ShowLineNumbers()) {
    surface.FillRect(clip, gutterColor);
  } else {
    TFont f = gutter_.Font();
    // With UseFontStyle off the editor's own font is used with no style, not the gutter font.
    if (!gutter_.UseFontStyle()) {
      f = font_;
      f.Style = 0;
    }
    const std::unique_ptr<TSurfaceFont> font = surface.Fonts().MakeFont(f);
    const TFontMetrics metrics = font->Metrics();
    int bottom = clip.Top;
    for (int line = firstLine; line <= lastLine; ++line) {
      const int y = (line - topLine_) * lineHeight_;
      // Rows stop at gutterWidth_ - 2, leaving the two pixel columns of the separator lines drawn
      // at the end.
      const TRect row = Intersection({clip.Left, y, gutterWidth_ - 2, y + lineHeight_}, clip);
      // Kept up to date even for skipped rows, so the fill below the last row starts where the
      // rows end.
      bottom = y + lineHeight_;
      if (row.IsEmpty()) continue;
      // A wrapped row that continues a line gets no number, only the gutter colour.
      if (wordWrap_ && lines_->IsWrapContinuation(line - 1)) {
        surface.FillRect(row, gutterColor);
        continue;
      }
      const std::u16string text = Cp1256ToUtf16(gutter_.FormatLineNumber(line));
      // Right-aligns the number RightOffset plus the two separator pixels from the gutter's right
      // edge.
      const int x = gutterWidth_ - gutter_.RightOffset() - 2 - font->TextWidth(text);
      // Centres the font vertically in the row, e.g. (16 - 13) >> 1 = 1 pixel down.
      const int top = y + ((lineHeight_ - metrics.Height) >> 1);
      TClipScope inRow(surface, row);
      surface.FillRect(row, gutterColor);
      surface.DrawText(*font, f.Color, x, top + metrics.Ascent, text);
    }
    if (bottom < clip.Bottom)
      surface.FillRect({clip.Left, std::max(bottom, clip.Top), clip.Right, clip.Bottom},
                       gutterColor);
  }
  // The separator is drawn in two colours: the editor colour, then the gutter colour one pixel to
  // its right.
  if (gutterWidth_ - 2 <= clip.Right) {
    surface.Line({gutterWidth_ - 2, clip.Top}, {gutterWidth_ - 2, clip.Bottom}, color_);
    surface.Line({gutterWidth_ - 1, clip.Top}, {gutterWidth_ - 1, clip.Bottom}, gutterColor);
  }
  // Marks are drawn last, over the numbers.
  if (bookMarkOpt_.GlyphsVisible() && marks_->Count() > 0) DrawMarks(surface, firstLine, lastLine);
}

void TCustomCodeEdit::DrawMarks(TDrawSurface& surface, int firstLine, int lastLine) {
  TCodeImageList* images = bookMarkOpt_.BookmarkImages();
  for (int line = firstLine; line <= lastLine; ++line) {
    TCodeEditMarks marks;
    marks_->GetMarksForLine(line, marks);
    int offset = 0;
    const int y = (line - topLine_) * lineHeight_;
    for (TCodeEditMark* m : marks) {
      // A null entry ends the line's marks.
      if (!m) break;
      if (!m->Visible()) continue;
      if (images && !m->InternalImage()) {
        if (m->ImageIndex() <= images->Count()) {
          // The kind chosen by DrawBookmarksFirst draws at offset 0; the other kind moves to
          // Xoffset while offset is still 0.
          if (m->IsBookmark() == bookMarkOpt_.DrawBookmarksFirst())
            offset = 0;
          else if (offset == 0)
            offset = bookMarkOpt_.Xoffset();
          images->Draw(surface, bookMarkOpt_.LeftMargin() + offset, y, m->ImageIndex());
        }
      } else if (m->ImageIndex() >= 0 && m->ImageIndex() < kBookmarkCount) {
        // The internal images are made on first use and kept for later paints.
        if (!internalBookmarkImages_)
          internalBookmarkImages_ = std::make_unique<TCodeInternalImage>(
              resources_.Images, "CodeEditInternalImages", kBookmarkCount);
        // Internal images are drawn only while offset is still 0.
        if (offset == 0)
          internalBookmarkImages_->DrawMark(surface, m->ImageIndex(),
                                            bookMarkOpt_.LeftMargin() + offset, y, lineHeight_);
      }
      // Every visible mark moves the offset on, whether or not it was drawn.
      offset += bookMarkOpt_.Xoffset();
    }
  }
}

void TCustomCodeEdit::PaintTextLines(TDrawSurface& surface, const TRect& clip, int firstLine,
                                     int lastLine, int firstCol, int lastCol) {
  const TColor bg = EditorBackground();
  const int rightEdgeX = rightEdge_ * charWidth_ + textOffset_;
  // The edge line is drawn only when its x falls within this clip, and after the lines so that it
  // lies over the text.
  const bool drawEdge = rightEdge_ > 0 && rightEdgeX >= clip.Left && rightEdgeX < clip.Right;
  // Fills the two-pixel strip between the gutter and the first text column, which the rows leave
  // out.
  if (clip.Left < gutterWidth_ + 2)
    surface.FillRect({gutterWidth_, clip.Top, gutterWidth_ + 2, clip.Bottom}, bg);
  if (lastLine >= firstLine) {
    TSelectionCols sel;
    const bool focused = HandleAllocated() && host_->Focused();
    // With hideSelection_ the selection is drawn only while the host has focus.
    if (SelAvail() && !(hideSelection_ && !focused)) {
      sel.Any = true;
      sel.Mode = selectionMode_;
      TPoint b = MinPoint(blockBegin_, blockEnd_);
      TPoint e = MaxPoint(blockBegin_, blockEnd_);
      // Column mode takes its left and right display columns from both block ends, whichever is
      // smaller or larger, rather than from the ordered positions.
      if (selectionMode_ == smColumn) {
        const TPoint d1 = BufferToDisplayPos(blockBegin_);
        const TPoint d2 = BufferToDisplayPos(blockEnd_);
        sel.Left = std::min(d1.X, d2.X);
        sel.Right = std::max(d1.X, d2.X);
      }
      sel.Begin = BufferToDisplayPos(b);
      sel.End = BufferToDisplayPos(e);
    }
    textDrawer_->BeginDrawing(&surface);
    // EndDrawing must pair with BeginDrawing even when a line throws; the exception is then passed
    // on.
    try {
      for (int line = firstLine; line <= lastLine; ++line)
        PaintLine(surface, line, firstCol, lastCol, clip, sel);
    } catch (...) {
      textDrawer_->EndDrawing();
      throw;
    }
    textDrawer_->EndDrawing();
  }
  // The pixel just under the last painted row; with no rows in range it is 0 and the whole clip is
  // filled with the background.
  const int below = std::max(lastLine - topLine_ + 1, 0) * lineHeight_;
  if (below < clip.Bottom)
    surface.FillRect({clip.Left, std::max(below, clip.Top), clip.Right, clip.Bottom}, bg);
  if (drawEdge) surface.Line({rightEdgeX, clip.Top}, {rightEdgeX, clip.Bottom}, rightEdgeColor_);
}

// Builds the shown text of characters [from, to) with one shown character per display cell: a tab
// of advance w adds w cells. column[i - from] is the display column of character i and column[to -
// from] the column after the last, so shown.size() equals column[to - from] minus the returned
// start column.
std::int64_t TCustomCodeEdit::DrawnText(int index, std::size_t from, std::size_t to,
                                        std::string& shown,
                                        std::vector<std::int64_t>& column) const {
  const std::string& s = lines_->GetRef(index);
  const bool showSpecial = (options_ & eoShowSpecialChars) != 0;
  const std::int64_t startColumn = lineIndex_.DisplayColumn(*lines_, index, from);
  shown.clear();
  column.resize(to - from + 1);
  std::int64_t col = startColumn;
  for (std::size_t i = from; i < to; ++i) {
    column[i - from] = col;
    const char c = s[i];
    if (c == '\t') {
      const std::int64_t w = TabAdvance(col, tabWidth_);
      shown += showSpecial ? kGuillemet : ' ';
      shown.append(static_cast<std::size_t>(w - 1), ' ');
      col += w;
    } else {
      shown += (c == ' ' && showSpecial) ? kMiddleDot : c;
      ++col;
    }
  }
  column[to - from] = col;
  return startColumn;
}

bool TCustomCodeEdit::DrawnPart(int index, std::size_t from, std::size_t to, TDrawnPart& part,
                                bool onlyWithRtlLetters) const {
  const std::string& s = lines_->GetRef(index);
  // The range actually drawn is the one CodeRtlUnit gives, which may be wider than [from, to).
  const TCodeRtlUnit unit = CodeRtlUnit(s, from, to, (options_ & eoShowSpecialChars) != 0);
  // Every right-to-left letter of the code page lies above ASCII.
  if (onlyWithRtlLetters &&
      std::none_of(s.begin() + static_cast<std::ptrdiff_t>(unit.From),
                   s.begin() + static_cast<std::ptrdiff_t>(unit.To),
                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return false;
  part.From = unit.From;
  part.To = unit.To;
  part.StartColumn = DrawnText(index, unit.From, unit.To, part.Shown, part.Column);
  part.Cuts.clear();
  // Cuts come as character positions and are stored as cell offsets from the part's start column.
  for (const std::size_t c : unit.Cuts)
    part.Cuts.push_back(static_cast<int>(part.Column[c - unit.From] - part.StartColumn));
  return true;
}

void TCustomCodeEdit::LayOutPart(int index, const TDrawnPart& part, const std::string& shown,
                                 TCodeRowLayout& layout,
                                 const std::vector<TCodeLineToken>* tokens) const {
  // The style of every cell, which parts stretches and picks their faces.
  std::vector<TFontStyles> styles(shown.size(), font_.Style);
  std::vector<TCodeLineToken> own;
  // PaintLine passes the tokens it already fetched for the same range; other callers have them
  // fetched here.
  if (highlighter_ && part.From < part.To && tokens == nullptr) {
    lineIndex_.Tokens(*lines_, highlighter_, index, part.From, part.To, own);
    tokens = &own;
  }
  if (highlighter_ && tokens != nullptr) {
    for (const TCodeLineToken& t : *tokens) {
      const std::size_t a = std::max(t.Start, part.From), e = std::min(t.End, part.To);
      if (e <= a) continue;
      // A token's character range becomes its cell range through Column, so a tab's several cells
      // all take the tab's style.
      std::fill(styles.begin() + (part.Column[a - part.From] - part.StartColumn),
                styles.begin() + (part.Column[e - part.From] - part.StartColumn),
                t.Attr ? t.Attr->Style() : font_.Style);
    }
  }
  textDrawer_->LayOutRow(shown, styles, part.Cuts, lineHeight_, layout);
}

std::int64_t TCustomCodeEdit::CaretInPart(int index, const TDrawnPart& part,
                                          const TCodeRowLayout& layout, std::size_t at) const {
  const std::size_t len = lines_->GetRef(index).size();
  const auto cellOf = [&](std::size_t c) {  // the part's first cell of character c
    return static_cast<int>(part.Column[c - part.From] - part.StartColumn);
  };
  // Where character c is drawn, its cells (a tab has several) taken together.
  const auto drawn = [&](std::size_t c, int& left, int& right) {
    left = INT_MAX;
    right = INT_MIN;
    for (int cell = cellOf(c); cell < cellOf(c + 1); ++cell) {
      left = std::min(left, layout.Left(cell));
      right = std::max(right, layout.Right(cell));
    }
    return layout.RightToLeft(cellOf(c));
  };
  const auto inPart = [&](std::size_t c) { return c >= part.From && c < part.To && c < len; };
  int left = 0, right = 0;
  // After a right-to-left character the caret stands at its left edge; else before a right-to-left
  // character at its right edge; else at the right edge of the character before.
  if (at > 0 && inPart(at - 1) && drawn(at - 1, left, right)) return left;
  if (inPart(at) && drawn(at, left, right)) return right;
  if (at > 0 && inPart(at - 1)) {
    drawn(at - 1, left, right);
    return right;
  }
  // Out of the part, every character stands in its own cells.
  const std::int64_t column = lineIndex_.DisplayColumn(*lines_, index, at);
  return (column - part.StartColumn) * charWidth_;
}

std::int64_t TCustomCodeEdit::CaretPixelX(TPoint p) const {
  const std::int64_t plain = ColumnX(BufferToDisplayPos(p).X);
  // Lines outside the document, X below 1, an empty line or a caret past the line's end all use
  // the plain position.
  if (p.Y < 1 || p.Y > lines_->GetCount() || p.X < 1) return plain;
  const int index = p.Y - 1;
  const std::size_t len = lines_->GetRef(index).size();
  const auto at = static_cast<std::size_t>(p.X - 1);
  if (len == 0 || at > len) return plain;
  // The characters either side of the caret, with every stretch they belong to.
  TDrawnPart part;
  // Takes the characters on both sides of the caret, e.g. at = len gives [len - 1, len), and uses
  // the plain position when they contain no letter above ASCII.
  if (!DrawnPart(index, at > 0 ? at - 1 : at, std::min(at + 1, len), part, true)) return plain;
  TCodeRowLayout layout;
  LayOutPart(index, part, part.Shown, layout);
  // CaretInPart is relative to the part's first cell, so the pixel of that cell is added.
  return ColumnX(part.StartColumn + 1) + CaretInPart(index, part, layout, at);
}

void TCustomCodeEdit::PaintLine(TDrawSurface& surface, int line, int, int, const TRect& clip,
                                const TSelectionCols& sel) {
  const int index = line - 1;
  const int y = (line - topLine_) * lineHeight_;
  // The row is clipped both to the text area right of the separator strip and to this line's band.
  const TRect row{std::max(clip.Left, gutterWidth_ + 2), std::max(clip.Top, y), clip.Right,
                  std::min(clip.Bottom, y + lineHeight_)};
  if (row.IsEmpty()) return;
  const TColor editorBg = EditorBackground();
  const bool showSpecial = (options_ & eoShowSpecialChars) != 0;

  TColor specialFg = clNone;
  TColor specialBg = clNone;
  const bool special = DoOnSpecialLineColors(line, specialFg, specialBg);
  const auto resolveFg = [&](TColor fg) {
    // eoSpecialLineDefaultFg keeps the token colours while the special background still applies;
    // clNone falls back to the font colour or the editor background.
    if (special && !(options_ & eoSpecialLineDefaultFg)) fg = specialFg;
    return fg == clNone ? font_.Color : fg;
  };
  const auto resolveBg = [&](TColor b) {
    if (special) b = specialBg;
    return b == clNone ? editorBg : b;
  };

  // Everything below counts display columns from 0 in 64 bits: a line may be longer than an
  // int counts, and only the columns around the clip are ever read.
  const std::string& s = lines_->GetRef(index);
  const std::size_t len = s.size();
  const std::int64_t width = lineIndex_.DisplayColumn(*lines_, index, len);
  // No pilcrow when the next row continues this line in a wrap; the document's last line is never
  // continued.
  const bool pilcrow =
      showSpecial && !(line < lines_->GetCount() && lines_->IsWrapContinuation(line));
  const std::int64_t cells = width + (pilcrow ? 1 : 0);  // the line's cells, the pilcrow's too
  const std::int64_t cw = charWidth_;
  // first and last are the clip's 0-based display columns, last exclusive; e.g. leftChar_ 1,
  // gutter 30, cw 8 and a row from 32 to 112 give first = 0 and last = (111 - 32) / 8 + 1 = 10.
  const std::int64_t first = (leftChar_ - 1) + (row.Left - gutterWidth_ - 2) / cw;  // clip, 0-based
  const std::int64_t last = (leftChar_ - 1) + (row.Right - 1 - gutterWidth_ - 2) / cw + 1;

  std::int64_t selStart = 0, selEnd = 0;  // 0-based, End exclusive
  {
    int a = 0, e = 0;
    sel.ForLine(line, a, e);
    if (a < e) {
      // The 1-based columns of ForLine become 0-based, and INT_MAX becomes INT64_MAX so that a
      // selection running to the row's end passes any 64-bit column.
      selStart = a - 1;
      selEnd = e == INT_MAX ? INT64_MAX : std::int64_t{e} - 1;
    }
  }

  // A clip lying wholly right of the line's cells paints only the rest of the row below.
  if (first < cells) {
    // The clip and a cell on each side, out to whole right-to-left stretches: a stretch is
    // laid out from all of it, so that this part looks as when the row is whole.
    const std::int64_t from = std::max<std::int64_t>(first - 1, 0);
    const std::int64_t to = std::min(cells, last + 1);
    TDrawnPart part;
    DrawnPart(index, std::min(lineIndex_.CharAtColumn(*lines_, index, from), len),
              to > width ? len : std::min(lineIndex_.CharAtColumn(*lines_, index, to - 1) + 1, len),
              part);
    const std::size_t ca = part.From, cb = part.To;
    std::string& shown = part.Shown;
    const std::vector<std::int64_t>& column = part.Column;
    const std::int64_t startColumn = part.StartColumn;

    // Token runs, merged where one output call can draw them.
    std::vector<TRun> runs;
    const auto addRun = [&](std::size_t start, std::size_t end, TColor fg, TColor b,
                            TFontStyles style) {
      start = std::max(start, ca);
      end = std::min(end, cb);
      if (end <= start) return;
      // Colours are resolved before merging, so runs that differ only before special-line colours
      // can still merge.
      TRun r{column[start - ca],        column[end - ca], resolveFg(fg), resolveBg(b), style,
             IsBlankText(s, start, end)};
      if (!runs.empty()) {
        TRun& prev = runs.back();
        const bool sameLook = prev.Fg == r.Fg && prev.Style == r.Style;
        // Underline is drawn under blanks too, so underlined blank runs do not merge across a
        // change of look.
        const bool blanks = (prev.Blank || r.Blank) && !((prev.Style | r.Style) & fsUnderline);
        if (prev.Bg == r.Bg && prev.End == r.Start && (sameLook || blanks)) {
          // A blank run followed by text takes the text's colour and style, so the merged run
          // draws the text correctly.
          if (prev.Blank && !r.Blank) {
            prev.Fg = r.Fg;
            prev.Style = r.Style;
          }
          prev.End = r.End;
          prev.Blank = prev.Blank && r.Blank;
          return;
        }
      }
      runs.push_back(r);
    };
    if (ca < cb) {
      if (!highlighter_) {
        addRun(ca, cb, clNone, clNone, font_.Style);
      } else {
        lineIndex_.Tokens(*lines_, highlighter_, index, ca, cb, tokens_);
        for (const TCodeLineToken& t : tokens_) {
          if (t.Attr)
            addRun(t.Start, t.End, t.Attr->Foreground(), t.Attr->Background(), t.Attr->Style());
          else
            addRun(t.Start, t.End, clNone, clNone, font_.Style);
        }
      }
    }
    // The pilcrow is added only when the part reached the line's end and the clip goes past the
    // line's width.
    if (pilcrow && cb == len && to > width) {
      shown += kPilcrow;
      runs.push_back({width, width + 1, resolveFg(clNone), resolveBg(clNone), font_.Style, false});
    }

    // Each run cut at the selection's edges, in cells of the drawn text.
    std::vector<TCodeCellRun> parts;
    const auto addPart = [&](std::int64_t a, std::int64_t e, TColor fg, TColor b,
                             TFontStyles style) {
      if (e > a)
        parts.push_back({static_cast<int>(a - startColumn), static_cast<int>(e - a), fg, b, style});
    };
    for (const TRun& r : runs) {
      // Clamping cuts each run in three at most: e.g. a run [10, 20) with the selection from 15 on
      // gives [10, 15) plain and [15, 20) selected; empty pieces are dropped by addPart.
      const std::int64_t a = std::clamp(selStart, r.Start, r.End);
      const std::int64_t e = std::clamp(selEnd, r.Start, r.End);
      addPart(r.Start, a, r.Fg, r.Bg, r.Style);
      // Selected pieces keep the run's style, so the layout of the shown text does not change with
      // the selection.
      addPart(a, e, selectedColor_.Foreground(), selectedColor_.Background(), r.Style);
      addPart(e, r.End, r.Fg, r.Bg, r.Style);
    }
    LayOutPart(index, part, shown, layout_, &tokens_);
    const TRect box{row.Left, y, row.Right, y + lineHeight_};
    // The part is drawn from the pixel of its first cell; cells are offsets from startColumn,
    // which the clip keeps within int.
    textDrawer_->DrawRow(static_cast<int>(ColumnX(startColumn + 1)), box, row, shown, layout_,
                         parts);
  }

  // The rest of the row, right of the line's cells: the line's background, and the selection's
  // where it goes on past the line's end.
  const std::int64_t restX = std::max<std::int64_t>(ColumnX(cells + 1), row.Left);
  if (restX < row.Right) {
    // Without a selection selFrom is INT64_MAX and the whole rest gets the line's background; the
    // selection is never drawn inside the line's cells here.
    const std::int64_t selFrom = selStart < selEnd ? std::max(selStart, cells) : INT64_MAX;
    const std::int64_t selFromX =
        selFrom == INT64_MAX ? row.Right
                             : std::clamp<std::int64_t>(ColumnX(selFrom + 1), restX, row.Right);
    const std::int64_t selToX =
        selEnd == INT64_MAX ? row.Right
                            : std::clamp<std::int64_t>(ColumnX(selEnd + 1), selFromX, row.Right);
    const TColor lineBg = resolveBg(clNone);
    // Up to three fills: background up to the selection, the selection colour, then background
    // after it; a whole-line selection gives only the middle fill from restX to the row's end.
    if (selFromX > restX)
      surface.FillRect({static_cast<int>(restX), row.Top, static_cast<int>(selFromX), row.Bottom},
                       lineBg);
    if (selToX > selFromX)
      surface.FillRect({static_cast<int>(selFromX), row.Top, static_cast<int>(selToX), row.Bottom},
                       selectedColor_.Background());
    if (selToX < row.Right)
      surface.FillRect({static_cast<int>(std::max(selToX, restX)), row.Top, row.Right, row.Bottom},
                       lineBg);
  }
}

// ---- invalidation ----

void TCustomCodeEdit::InvalidateArea(const TRect& r) {
  if (r.IsEmpty()) return;
  // While sfLinesChanging is set the areas are gathered into invalidateRect_ instead of being sent
  // to the host one by one.
  if (stateFlags_ & sfLinesChanging)
    invalidateRect_ = Union(invalidateRect_, r);
  else if (HandleAllocated())
    host_->InvalidateRect(r);
}

void TCustomCodeEdit::Invalidate() {
  if (!HandleAllocated()) return;
  InvalidateArea({0, 0, host_->ClientWidth(), host_->ClientHeight()});
}

void TCustomCodeEdit::InvalidateLine(int line) {
  if (!HandleAllocated() || !host_->Visible()) return;
  // Lines outside the document or outside topLine_..topLine_ + linesInWindow_ (the last row may be
  // partly visible) need no repaint; the area spans the full width, gutter included.
  if (line < topLine_ || line > topLine_ + linesInWindow_ || line < 1 || line > lines_->GetCount())
    return;
  const int y = (line - topLine_) * lineHeight_;
  InvalidateArea({0, y, host_->ClientWidth(), y + lineHeight_});
}

void TCustomCodeEdit::InvalidateLines(int firstLine, int lastLine) {
  if (!HandleAllocated() || !host_->Visible()) return;
  // -1, -1 means every row of the text area right of the gutter.
  if (firstLine == -1 && lastLine == -1) {
    InvalidateArea({gutterWidth_, 0, host_->ClientWidth(), host_->ClientHeight()});
    return;
  }
  // The bounds may come in either order; they are then clamped to the rows in the window.
  if (firstLine > lastLine) std::swap(firstLine, lastLine);
  firstLine = std::max(firstLine, topLine_);
  lastLine = std::min(lastLine, topLine_ + linesInWindow_);
  if (lastLine < firstLine) return;
  InvalidateArea({gutterWidth_, (firstLine - topLine_) * lineHeight_, host_->ClientWidth(),
                  (lastLine - topLine_ + 1) * lineHeight_});
}

void TCustomCodeEdit::InvalidateGutterLines(int firstLine, int lastLine) {
  if (!HandleAllocated() || !host_->Visible()) return;
  // -1, -1 means the whole gutter band.
  if (firstLine == -1 && lastLine == -1) {
    InvalidateArea({0, 0, gutterWidth_, host_->ClientHeight()});
    return;
  }
  if (firstLine > lastLine) std::swap(firstLine, lastLine);
  firstLine = std::max(firstLine, topLine_);
  lastLine = std::min(lastLine, topLine_ + linesInWindow_);
  if (lastLine < firstLine) return;
  InvalidateArea({0, (firstLine - topLine_) * lineHeight_, gutterWidth_,
                  (lastLine - topLine_ + 1) * lineHeight_});
}

// ---- paint events ----

void TCustomCodeEdit::DoOnPaint(TDrawSurface& surface) {
  if (OnPaint) OnPaint(this, surface);
}

void TCustomCodeEdit::DoOnPaintTransientEx(TTransientType transientType, bool lock) {
  bool fire = true;
  if (lock) {
    if (transientType == ttBefore) {
      // A locked ttBefore always fires and raises the count; a locked ttAfter fires only when it
      // brings the count back to 0, and the count never goes below 0.
      ++transientLock_;
    } else {
      if (transientLock_ > 0) --transientLock_;
      fire = transientLock_ == 0;
    }
  }
  // Qt paints only inside a paint event: a transient paint asked elsewhere waits for the
  // next paint, whose end fires ttAfter.
  if (!fire || !OnPaintTransient || !paintSurface_) return;
  OnPaintTransient(this, *paintSurface_, transientType);
}

bool TCustomCodeEdit::DoOnSpecialLineColors(int line, TColor& foreground, TColor& background) {
  // Without a handler, or when it leaves result false, the line has no special colours and the
  // caller keeps its clNone colours.
  bool result = false;
  if (OnSpecialLineColors) OnSpecialLineColors(this, line, result, foreground, background);
  return result;
}

TCodeReplaceAction TCustomCodeEdit::DoOnReplaceText(const std::string& searchText,
                                                    const std::string& replaceText, int line,
                                                    int column) {
  // Without a handler the replacement is cancelled.
  TCodeReplaceAction result = raCancel;
  if (OnReplaceText) OnReplaceText(this, searchText, replaceText, line, column, result);
  return result;
}

}  // namespace kv::editor
