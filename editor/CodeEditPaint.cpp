// Painting the editor: the gutter with numbers and marks, the text lines coloured token by
// token with the selection, special line colours and the right edge; and the line-based
// invalidation that lets typing repaint only what changed.
#include <algorithm>
#include <climits>

#include "editor/CodeEdit.h"
#include "editor/CodeEditGuards.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

constexpr char kPilcrow = static_cast<char>(182);
constexpr char kMiddleDot = static_cast<char>(183);
constexpr char kGuillemet = static_cast<char>(187);

TRect Intersect(const TRect& a, const TRect& b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
}

TRect Union(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

// One coloured stretch of a line, in characters.
struct TRun {
  int Start = 0;  // 0-based character index
  int Length = 0;
  TColor Fg = clNone;
  TColor Bg = clNone;
  TFontStyles Style = 0;
  bool Blank = true;  // only blanks and tabs
};

bool IsBlankText(const std::string& s, int start, int len) {
  for (int i = start; i < start + len; ++i) {
    const char c = s[static_cast<std::size_t>(i)];
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

}  // namespace

// The selected display columns of one line: [Start, End), End = INT_MAX to the row's end.
struct TCustomCodeEdit::TSelectionCols {
  bool Any = false;
  TCodeSelectionMode Mode = smNormal;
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

TColor TCustomCodeEdit::EditorBackground() const {
  if (highlighter_) {
    if (const auto* ws = highlighter_->GetDefaultAttribute(CODE_ATTR_WHITESPACE))
      if (ws->Background() != clNone) return ws->Background();
  }
  return color_;
}

void TCustomCodeEdit::Paint(TCanvas& Canvas, const TRect& Clip) {
  if (charWidth_ <= 0 || lineHeight_ <= 0) return;
  TRestore<TCanvas*> inPaint(paintCanvas_, &Canvas);
  int firstCol = leftChar_;
  if (Clip.Left > gutterWidth_ + 2) firstCol = leftChar_ + (Clip.Left - gutterWidth_ - 2) / charWidth_;
  const int lastCol = firstCol + (Clip.Right - gutterWidth_ - 2 + charWidth_ - 1) / charWidth_;
  const int firstLine = std::max(topLine_ + Clip.Top / lineHeight_, topLine_);
  const int lastLine = std::min(topLine_ + (Clip.Bottom + lineHeight_ - 1) / lineHeight_, lines_->GetCount());
  if (Clip.Left < gutterWidth_) {
    TRect g = Clip;
    g.Right = gutterWidth_;
    PaintGutter(Canvas, g, firstLine, lastLine);
  }
  if (gutterWidth_ < Clip.Right) {
    TRect t = Clip;
    t.Left = std::max(Clip.Left, gutterWidth_);
    PaintTextLines(Canvas, t, firstLine, lastLine, firstCol, lastCol);
  }
  DoOnPaint(Canvas);
  DoOnPaintTransient(ttAfter);
  UpdateCaret();
}

void TCustomCodeEdit::PaintGutter(TCanvas& canvas, const TRect& clip, int FirstLine, int LastLine) {
  canvas.Brush.Color = gutter_.Color();
  canvas.Brush.Style = bsSolid;
  if (!gutter_.ShowLineNumbers()) {
    canvas.FillRect(clip);
  } else {
    TFont f = gutter_.Font();
    if (!gutter_.UseFontStyle()) {
      f = font_;
      f.Style = 0;
    }
    canvas.Font = f;
    const int textHeight = canvas.TextHeight(QStringLiteral("0"));
    int bottom = clip.Top;
    for (int line = FirstLine; line <= LastLine; ++line) {
      const int y = (line - topLine_) * lineHeight_;
      const TRect row = Intersect({clip.Left, y, gutterWidth_ - 2, y + lineHeight_}, clip);
      bottom = y + lineHeight_;
      if (row.IsEmpty()) continue;
      if (wordWrap_ && lines_->IsWrapContinuation(line - 1)) {
        canvas.FillRect(row);
        continue;
      }
      const QString text = ToQString(gutter_.FormatLineNumber(line));
      const int x = gutterWidth_ - gutter_.RightOffset() - 2 - canvas.TextWidth(text);
      canvas.TextRect(row, x, y + ((lineHeight_ - textHeight) >> 1), text);
    }
    if (bottom < clip.Bottom) canvas.FillRect({clip.Left, std::max(bottom, clip.Top), clip.Right, clip.Bottom});
  }
  if (gutterWidth_ - 2 <= clip.Right) {
    canvas.Pen.Width = 1;
    canvas.Pen.Style = psSolid;
    canvas.Pen.Mode = pmCopy;
    canvas.Pen.Color = color_;
    canvas.MoveTo(gutterWidth_ - 2, clip.Top);
    canvas.LineTo(gutterWidth_ - 2, clip.Bottom);
    canvas.Pen.Color = gutter_.Color();
    canvas.MoveTo(gutterWidth_ - 1, clip.Top);
    canvas.LineTo(gutterWidth_ - 1, clip.Bottom);
  }
  if (bookMarkOpt_.GlyphsVisible() && marks_->Count() > 0) DrawMarks(canvas, FirstLine, LastLine);
}

void TCustomCodeEdit::DrawMarks(TCanvas& canvas, int FirstLine, int LastLine) {
  TCodeImageList* images = bookMarkOpt_.BookmarkImages();
  for (int line = FirstLine; line <= LastLine; ++line) {
    TCodeEditMarks marks;
    marks_->GetMarksForLine(line, marks);
    int offset = 0;
    const int y = (line - topLine_) * lineHeight_;
    for (TCodeEditMark* m : marks) {
      if (!m) break;
      if (!m->Visible()) continue;
      if (images && !m->InternalImage()) {
        if (m->ImageIndex() <= images->Count()) {
          if (m->IsBookmark() == bookMarkOpt_.DrawBookmarksFirst())
            offset = 0;
          else if (offset == 0)
            offset = bookMarkOpt_.Xoffset();
          images->Draw(canvas, bookMarkOpt_.LeftMargin() + offset, y, m->ImageIndex());
        }
      } else if (m->ImageIndex() >= 0 && m->ImageIndex() < kBookmarkCount) {
        if (!internalBookmarkImages_)
          internalBookmarkImages_ = std::make_unique<TCodeInternalImage>("CodeEditInternalImages", kBookmarkCount);
        if (offset == 0)
          internalBookmarkImages_->DrawMark(canvas, m->ImageIndex(), bookMarkOpt_.LeftMargin() + offset, y, lineHeight_);
      }
      offset += bookMarkOpt_.Xoffset();
    }
  }
}

void TCustomCodeEdit::PaintTextLines(TCanvas& canvas, const TRect& clip, int FirstLine, int LastLine,
                                     int FirstCol, int LastCol) {
  const TColor bg = EditorBackground();
  const int rightEdgeX = rightEdge_ * charWidth_ + textOffset_;
  const bool drawEdge = rightEdge_ > 0 && rightEdgeX >= clip.Left && rightEdgeX < clip.Right;
  canvas.Brush.Style = bsSolid;
  if (clip.Left < gutterWidth_ + 2) {
    canvas.Brush.Color = bg;
    canvas.FillRect({gutterWidth_, clip.Top, gutterWidth_ + 2, clip.Bottom});
  }
  if (LastLine >= FirstLine) {
    TSelectionCols sel;
    const bool focused = HandleAllocated() && host_->Focused();
    if (SelAvail() && !(hideSelection_ && !focused)) {
      sel.Any = true;
      sel.Mode = selectionMode_;
      TPoint b = MinPoint(blockBegin_, blockEnd_);
      TPoint e = MaxPoint(blockBegin_, blockEnd_);
      if (selectionMode_ == smColumn) {
        const TPoint d1 = BufferToDisplayPos(blockBegin_);
        const TPoint d2 = BufferToDisplayPos(blockEnd_);
        sel.Left = std::min(d1.X, d2.X);
        sel.Right = std::max(d1.X, d2.X);
      }
      sel.Begin = BufferToDisplayPos(b);
      sel.End = BufferToDisplayPos(e);
    }
    textDrawer_->BeginDrawing(&canvas);
    try {
      for (int line = FirstLine; line <= LastLine; ++line) PaintLine(canvas, line, FirstCol, LastCol, clip, sel);
    } catch (...) {
      textDrawer_->EndDrawing();
      throw;
    }
    textDrawer_->EndDrawing();
  }
  const int below = std::max(LastLine - topLine_ + 1, 0) * lineHeight_;
  if (below < clip.Bottom) {
    canvas.Brush.Color = bg;
    canvas.FillRect({clip.Left, std::max(below, clip.Top), clip.Right, clip.Bottom});
  }
  if (drawEdge) {
    canvas.Pen.Color = rightEdgeColor_;
    canvas.Pen.Width = 1;
    canvas.Pen.Style = psSolid;
    canvas.Pen.Mode = pmCopy;
    canvas.MoveTo(rightEdgeX, clip.Top);
    canvas.LineTo(rightEdgeX, clip.Bottom);
  }
}

void TCustomCodeEdit::PaintLine(TCanvas& canvas, int Line, int FirstCol, int LastCol, const TRect& clip,
                                const TSelectionCols& sel) {
  const std::string s = lines_->Get(Line - 1);
  const int len = static_cast<int>(s.size());
  const int y = (Line - topLine_) * lineHeight_;
  const TColor editorBg = EditorBackground();
  const bool showSpecial = (options_ & eoShowSpecialChars) != 0;

  TColor specialFg = clNone;
  TColor specialBg = clNone;
  const bool special = DoOnSpecialLineColors(Line, specialFg, specialBg);
  const auto resolveFg = [&](TColor fg) {
    if (special && !(options_ & eoSpecialLineDefaultFg)) fg = specialFg;
    return fg == clNone ? font_.Color : fg;
  };
  const auto resolveBg = [&](TColor b) {
    if (special) b = specialBg;
    return b == clNone ? editorBg : b;
  };

  // Display column (0-based) where each character starts; dcol[len] = the line's width.
  std::vector<int> dcol(static_cast<std::size_t>(len) + 1);
  {
    long long col = 0;
    for (int i = 0; i < len; ++i) {
      dcol[static_cast<std::size_t>(i)] = static_cast<int>(std::min<long long>(col, INT_MAX / 2));
      col += s[static_cast<std::size_t>(i)] == '\t' ? tabWidth_ - (col % tabWidth_) : 1;
    }
    dcol[static_cast<std::size_t>(len)] = static_cast<int>(std::min<long long>(col, INT_MAX / 2));
  }

  // Token runs, merged where one output call can draw them.
  std::vector<TRun> runs;
  const auto addRun = [&](int start, int length, TColor fg, TColor b, TFontStyles style) {
    if (length <= 0) return;
    TRun r{start, length, resolveFg(fg), resolveBg(b), style, IsBlankText(s, start, length)};
    if (!runs.empty()) {
      TRun& last = runs.back();
      const bool sameLook = last.Fg == r.Fg && last.Style == r.Style;
      const bool blanks = (last.Blank || r.Blank) && !((last.Style | r.Style) & fsUnderline);
      if (last.Bg == r.Bg && last.Start + last.Length == r.Start && (sameLook || blanks)) {
        if (last.Blank && !r.Blank) {
          last.Fg = r.Fg;
          last.Style = r.Style;
        }
        last.Length += r.Length;
        last.Blank = last.Blank && r.Blank;
        return;
      }
    }
    runs.push_back(r);
  };
  if (!highlighter_) {
    addRun(0, len, clNone, clNone, font_.Style);
  } else {
    if (Line <= 1)
      highlighter_->ResetRange();
    else
      highlighter_->SetRange(lines_->GetRange(Line - 2));
    highlighter_->SetLine(s, Line - 1);
    while (!highlighter_->GetEol()) {
      const int pos = highlighter_->GetTokenPos();
      const int tlen = static_cast<int>(highlighter_->GetToken().size());
      const int start = MinMax(pos, 0, len);
      const int length = std::min(tlen, len - start);
      if (const TCodeHighlighterAttributes* attr = highlighter_->GetTokenAttribute())
        addRun(start, length, attr->Foreground(), attr->Background(), attr->Style());
      else
        addRun(start, length, clNone, clNone, font_.Style);
      highlighter_->Next();
    }
    // Whatever the scanner did not reach (after a zero byte) keeps the editor's colours.
    const int reached = runs.empty() ? 0 : runs.back().Start + runs.back().Length;
    if (reached < len) addRun(reached, len - reached, clNone, clNone, font_.Style);
  }

  // The text as drawn: tabs expanded to blanks (or a guillemet and blanks), blanks as dots.
  const int width = dcol[static_cast<std::size_t>(len)];
  const bool pilcrow = showSpecial && !(Line < lines_->GetCount() && lines_->IsWrapContinuation(Line));
  std::string shown(static_cast<std::size_t>(width) + (pilcrow ? 1 : 0), ' ');
  for (int i = 0; i < len; ++i) {
    const char c = s[static_cast<std::size_t>(i)];
    const std::size_t at = static_cast<std::size_t>(dcol[static_cast<std::size_t>(i)]);
    if (c == '\t')
      shown[at] = showSpecial ? kGuillemet : ' ';
    else if (c == ' ' && showSpecial)
      shown[at] = kMiddleDot;
    else
      shown[at] = c;
  }
  if (pilcrow) shown.back() = kPilcrow;

  int selStart = 0;
  int selEnd = 0;
  sel.ForLine(Line, selStart, selEnd);
  const int firstVisible = FirstCol;   // 1-based display columns
  const int lastVisible = LastCol + 1;  // exclusive

  const auto drawPart = [&](int from, int to, TColor fg, TColor b, TFontStyles style) {
    // from/to: 1-based display columns, to exclusive
    from = std::max(from, firstVisible);
    to = std::min(to, lastVisible);
    if (to <= from) return;
    const int x = (from - 1) * charWidth_ + textOffset_;
    TRect r{x, y, x + (to - from) * charWidth_, y + lineHeight_};
    r = Intersect(r, {std::max(clip.Left, gutterWidth_ + 2), clip.Top, clip.Right, clip.Bottom});
    if (r.IsEmpty()) return;
    textDrawer_->SetStyle(style);
    textDrawer_->SetForeColor(fg);
    textDrawer_->SetBackColor(b);
    const std::size_t off = static_cast<std::size_t>(from - 1);
    const int n = std::min<int>(to - from, static_cast<int>(shown.size()) - static_cast<int>(off));
    textDrawer_->ExtTextOut(x, y, ETO_OPAQUE | ETO_CLIPPED, &r,
                            n > 0 ? std::string_view(shown).substr(off, static_cast<std::size_t>(n)) : std::string_view(),
                            std::max(n, 0));
  };
  // Each run cut at the selection edges.
  const auto drawCut = [&](int from, int to, TColor fg, TColor b, TFontStyles style) {
    const int a = std::max(from, std::min(selStart, to));
    const int e = std::min(to, std::max(selEnd, from));
    if (selStart >= selEnd || a >= e) {
      drawPart(from, to, fg, b, style);
      return;
    }
    drawPart(from, a, fg, b, style);
    drawPart(a, e, selectedColor_.Foreground(), selectedColor_.Background(), style);
    drawPart(e, to, fg, b, style);
  };
  for (const TRun& r : runs) {
    const int from = dcol[static_cast<std::size_t>(r.Start)] + 1;
    const int to = dcol[static_cast<std::size_t>(r.Start + r.Length)] + 1;
    if (to <= firstVisible || from >= lastVisible) continue;
    drawCut(from, to, r.Fg, r.Bg, r.Style);
  }
  const TColor lineBg = resolveBg(clNone);
  const TColor lineFg = resolveFg(clNone);
  int endCol = width + 1;
  if (pilcrow) {
    drawCut(endCol, endCol + 1, lineFg, lineBg, font_.Style);
    ++endCol;
  }
  // The rest of the row.
  const int restFrom = std::max(endCol, firstVisible);
  const int restX = std::max((restFrom - 1) * charWidth_ + textOffset_, std::max(clip.Left, gutterWidth_ + 2));
  if (restX < clip.Right) {
    const int a = std::max(restFrom, std::min(selStart, INT_MAX - 1));
    const bool selectedRest = selStart < selEnd && selEnd > restFrom;
    if (!selectedRest) {
      canvas.Brush.Color = lineBg;
      canvas.FillRect({restX, y, clip.Right, y + lineHeight_});
    } else {
      // Columns between the line's end and the selection are blanks of the selection.
      const int selFromX = std::max(restX, (a - 1) * charWidth_ + textOffset_);
      const int selToX = selEnd == INT_MAX ? clip.Right
                                           : std::min<long long>(clip.Right, static_cast<long long>(selEnd - 1) * charWidth_ + textOffset_);
      canvas.Brush.Color = lineBg;
      if (selFromX > restX) canvas.FillRect({restX, y, std::min(selFromX, clip.Right), y + lineHeight_});
      canvas.Brush.Color = selectedColor_.Background();
      if (selToX > selFromX) canvas.FillRect({selFromX, y, selToX, y + lineHeight_});
      canvas.Brush.Color = lineBg;
      if (selToX < clip.Right) canvas.FillRect({std::max(selToX, restX), y, clip.Right, y + lineHeight_});
    }
  }
}

// ---- invalidation ----

void TCustomCodeEdit::InvalidateArea(const TRect& r) {
  if (r.IsEmpty()) return;
  if (stateFlags_ & sfLinesChanging)
    invalidateRect_ = Union(invalidateRect_, r);
  else if (HandleAllocated())
    host_->InvalidateRect(r);
}

void TCustomCodeEdit::Invalidate() {
  if (!HandleAllocated()) return;
  InvalidateArea({0, 0, host_->ClientWidth(), host_->ClientHeight()});
}

void TCustomCodeEdit::InvalidateLine(int Line) {
  if (!HandleAllocated() || !host_->Visible()) return;
  if (Line < topLine_ || Line > topLine_ + linesInWindow_ || Line < 1 || Line > lines_->GetCount()) return;
  const int y = (Line - topLine_) * lineHeight_;
  InvalidateArea({0, y, host_->ClientWidth(), y + lineHeight_});
}

void TCustomCodeEdit::InvalidateLines(int FirstLine, int LastLine) {
  if (!HandleAllocated() || !host_->Visible()) return;
  if (FirstLine == -1 && LastLine == -1) {
    InvalidateArea({gutterWidth_, 0, host_->ClientWidth(), host_->ClientHeight()});
    return;
  }
  if (FirstLine > LastLine) std::swap(FirstLine, LastLine);
  FirstLine = std::max(FirstLine, topLine_);
  LastLine = std::min(LastLine, topLine_ + linesInWindow_);
  if (LastLine < FirstLine) return;
  InvalidateArea({gutterWidth_, (FirstLine - topLine_) * lineHeight_, host_->ClientWidth(),
                  (LastLine - topLine_ + 1) * lineHeight_});
}

void TCustomCodeEdit::InvalidateGutterLines(int FirstLine, int LastLine) {
  if (!HandleAllocated() || !host_->Visible()) return;
  if (FirstLine == -1 && LastLine == -1) {
    InvalidateArea({0, 0, gutterWidth_, host_->ClientHeight()});
    return;
  }
  if (FirstLine > LastLine) std::swap(FirstLine, LastLine);
  FirstLine = std::max(FirstLine, topLine_);
  LastLine = std::min(LastLine, topLine_ + linesInWindow_);
  if (LastLine < FirstLine) return;
  InvalidateArea({0, (FirstLine - topLine_) * lineHeight_, gutterWidth_, (LastLine - topLine_ + 1) * lineHeight_});
}

// ---- paint events ----

void TCustomCodeEdit::DoOnPaint(TCanvas& canvas) {
  if (!OnPaint) return;
  canvas.Font = font_;
  canvas.Brush.Color = EditorBackground();
  OnPaint(this, canvas);
}

void TCustomCodeEdit::DoOnPaintTransientEx(TTransientType TransientType, bool Lock) {
  bool fire = true;
  if (Lock) {
    if (TransientType == ttBefore) {
      ++transientLock_;
    } else {
      if (transientLock_ > 0) --transientLock_;
      fire = transientLock_ == 0;
    }
  }
  // Qt paints only inside a paint event: a transient paint asked elsewhere waits for the
  // next paint, whose end fires ttAfter.
  if (!fire || !OnPaintTransient || !paintCanvas_) return;
  TCanvas& canvas = *paintCanvas_;
  canvas.Font = font_;
  canvas.Brush.Color = color_;
  OnPaintTransient(this, canvas, TransientType);
}

bool TCustomCodeEdit::DoOnSpecialLineColors(int Line, TColor& Foreground, TColor& Background) {
  bool result = false;
  if (OnSpecialLineColors) OnSpecialLineColors(this, Line, result, Foreground, Background);
  return result;
}

TCodeReplaceAction TCustomCodeEdit::DoOnReplaceText(const std::string& ASearch, const std::string& AReplace,
                                                    int Line, int Column) {
  TCodeReplaceAction result = raCancel;
  if (OnReplaceText) OnReplaceText(this, ASearch, AReplace, Line, Column, result);
  return result;
}

}  // namespace kv
