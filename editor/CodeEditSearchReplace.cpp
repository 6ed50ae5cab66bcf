// Search and replace in the editor: the range of a search, the walk over its lines with the
// search engine, the selection of each match, and the replacements with their undo grouping.
#include <algorithm>
#include <optional>

#include "editor/CodeEdit.h"
#include "editor/CodeEditMiscProcs.h"
#include "platform/Update.h"

namespace kv::editor {

namespace {

// The shape of a replacement text: its line breaks (CR LF, CR or LF, as insertion splits them)
// and the length of what follows the last one (the whole text when there is none).
struct TReplacementShape {
  int breaks = 0;
  int lastLength = 0;
};

TReplacementShape ShapeOf(const std::string& text) {
  TReplacementShape shape;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++shape.lastLength;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    ++shape.breaks;
    shape.lastLength = 0;
  }
  return shape;
}

// Where the places of a text lie once the text has changed. The text before and the text after
// agree in a head and a tail and differ in one stretch between them: what lies in the head keeps
// its place, what lies in the tail moves with it, and a place inside the changed stretch goes
// to the stretch's start or its end, whichever side of a region it bounds. The texts are taken
// as one run of bytes each, a break between lines, so that lines inserted, removed or joined
// move what follows them.
class TTextMove {
 public:
  TTextMove(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    Join(before, before_, beforeStarts_);
    Join(after, after_, afterStarts_);
    const std::size_t shorter = std::min(before_.size(), after_.size());
    while (head_ < shorter && before_[head_] == after_[head_]) ++head_;
    while (tail_ < shorter - head_ &&
           before_[before_.size() - 1 - tail_] == after_[after_.size() - 1 - tail_])
      ++tail_;
  }

  // Where place p of the text before lies now. A place that starts a region goes to the start
  // of a changed stretch it falls into, one that ends a region to its end, so that the region
  // keeps all that was written into it.
  TPoint Map(TPoint p, bool endsRegion) const {
    const std::size_t at = Offset(p);
    const std::size_t tailStart = before_.size() - tail_;
    if (endsRegion) {
      if (at >= tailStart) return PointAfter(at - tailStart + (after_.size() - tail_));
      if (at <= head_) return PointAfter(at);
      return PointAfter(after_.size() - tail_);
    }
    if (at <= head_) return PointAfter(at);
    if (at >= tailStart) return PointAfter(at - tailStart + (after_.size() - tail_));
    return PointAfter(head_);
  }

  // Where the stretch of one line from begin to end lies now, when no change touched it.
  std::optional<TPoint> Kept(TPoint begin, TPoint end) const {
    const std::size_t from = Offset(begin), to = Offset(end);
    if (to <= head_) return PointAfter(from);
    if (from >= before_.size() - tail_)
      return PointAfter(from - (before_.size() - tail_) + (after_.size() - tail_));
    return std::nullopt;
  }

 private:
  static void Join(const std::vector<std::string>& lines, std::string& text,
                   std::vector<std::size_t>& starts) {
    starts.reserve(lines.size());
    for (const std::string& line : lines) {
      if (!starts.empty()) text += '\n';
      starts.push_back(text.size());
      text += line;
    }
  }
  std::size_t Offset(TPoint p) const {
    if (beforeStarts_.empty()) return 0;
    const std::size_t line =
        std::min(static_cast<std::size_t>(std::max(p.Y, 1)), beforeStarts_.size()) - 1;
    const std::size_t lineEnd =
        line + 1 < beforeStarts_.size() ? beforeStarts_[line + 1] - 1 : before_.size();
    return std::min(beforeStarts_[line] + static_cast<std::size_t>(std::max(p.X, 1) - 1), lineEnd);
  }
  TPoint PointAfter(std::size_t at) const {
    if (afterStarts_.empty()) return {1, 1};
    const auto line = std::upper_bound(afterStarts_.begin(), afterStarts_.end(), at) - 1;
    return {static_cast<int>(at - *line) + 1, static_cast<int>(line - afterStarts_.begin()) + 1};
  }

  std::string before_, after_;
  std::vector<std::size_t> beforeStarts_, afterStarts_;  // where each line starts in the run
  std::size_t head_ = 0, tail_ = 0;                      // the lengths that agree
};

}  // namespace

bool TCustomCodeEdit::MatchStillSelected(TPoint begin, TPoint end) const {
  return selectionMode_ == smNormal && MinPoint(blockBegin_, blockEnd_) == begin &&
         MaxPoint(blockBegin_, blockEnd_) == end;
}

int TCustomCodeEdit::SearchReplace(const std::string& searchText, const std::string& replaceText,
                                   TCodeSearchOptions options) {
  if (OnSearchEngineOverride) OnSearchEngineOverride(this, searchEngine_);
  if (!searchEngine_) {
    ownSearchEngine_ = std::make_unique<TCodeEditSearch>();
    searchEngine_ = ownSearchEngine_.get();
  }
  if (searchText.empty()) return 0;
  TCodeEditSearch& engine = *searchEngine_;

  const bool backward = options & ssoBackwards;
  bool prompt = options & ssoPrompt;
  const bool replace = options & ssoReplace;
  bool replaceAll = options & ssoReplaceAll;
  const bool fromCursor = !(options & ssoEntireScope);
  const bool selectedOnly = (options & ssoSelectedOnly) && SelAvail();

  // The range: the selection, or the whole text, from the caret on (or up to it).
  const int lineCount = lines_->GetCount();
  TPoint start{1, 1};
  TPoint end{LineLength(lineCount) + 1, lineCount};
  const TCodeSelectionMode mode = selectedOnly ? selectionMode_ : smNormal;
  if (selectedOnly) {
    start = MinPoint(blockBegin_, blockEnd_);
    end = MaxPoint(blockBegin_, blockEnd_);
    if (mode == smLine) {
      start.X = 1;
      end.X = LineLength(end.Y) + 1;
    } else if (mode == smColumn && start.X > end.X) {
      std::swap(start.X, end.X);
    }
  } else if (fromCursor) {
    (backward ? end : start) = CaretXY();
  }

  engine.SetSensitive(options & ssoMatchCase);
  engine.SetWhole(options & ssoWholeWord);
  engine.SetPattern(searchText);
  const int searchLen = static_cast<int>(searchText.size());
  const TReplacementShape shape = ShapeOf(replaceText);

  // A replace-all paints once and is one undo step: the lock and the block are closed on every
  // way out, an exception of the replace handler included (the undo block first).
  std::optional<TPaintLockGuard> paintLock;
  std::optional<TUndoBlockGuard> undoBlock;
  if (replaceAll) {
    paintLock.emplace(*this);
    if (!prompt) undoBlock.emplace(undoList_);
  }

  // Replacing everything without questions shows only where it ended: the view is centred
  // once, on the last match, rather than for every match on the way.
  bool centreAtEnd = false;
  int lastMatchLine = 0;
  auto quiet = [&] { return replaceAll && !prompt; };

  int result = 0;
  // A question runs an event loop of its host's, and what that loop delivers may move the
  // selection or change the text meanwhile. The answer is about the match asked about: when the
  // text is as it was, the match is selected again; when it changed, the search goes on from
  // where the part still to search now begins (Resume), with the answer kept for the match if
  // it only moved (Answered), and whatever else is found there asked about. So a match that
  // moved either way is neither passed over nor replaced twice.
  const int step = backward ? -1 : 1;
  std::optional<TPoint> resume;
  struct TAnswered {
    TPoint at;
    TCodeReplaceAction action;
  };
  std::optional<TAnswered> answered;
  for (int line = backward ? end.Y : start.Y; line >= start.Y && line <= end.Y; line += step) {
    if (line > lines_->GetCount()) break;
    const std::string text = LineText(line);
    const int n = engine.FindAll(text);
    bool searchAgain = false;
    for (int k = 0; k < n; ++k) {
      const int f = engine.Results(backward ? n - 1 - k : k);
      if (resume && line == resume->Y && (backward ? f + searchLen > resume->X : f < resume->X))
        continue;
      // The match must lie inside the range, its end included, and still inside its line.
      bool inRange;
      switch (mode) {
        case smColumn:
          inRange = f >= start.X && f + searchLen <= end.X;
          break;
        case smLine:
          inRange = true;
          break;
        default:
          inRange = !(line == start.Y && f < start.X) && !(line == end.Y && f + searchLen > end.X);
          break;
      }
      if (!inRange || f + searchLen - 1 > LineLength(line)) continue;

      ++result;
      // A match is a stream selection: in line mode its range would select its whole line.
      if (selectionMode_ != smNormal) SetSelectionMode(smNormal);
      SetBlockBegin({f, line});
      if (quiet()) {
        centreAtEnd = true;
        lastMatchLine = line;
      } else {
        SetCaretXYEx(false, {1, line});
        EnsureCursorPosVisibleEx(true);
      }
      SetBlockEnd({f + searchLen, line});
      SetCaretXYEx(!quiet(), backward ? TPoint{f, line} : TPoint{f + searchLen, line});

      if (!replace && !replaceAll) return result;

      TCodeReplaceAction action = raReplace;
      bool asked = prompt && OnReplaceText;
      std::optional<TTextMove> moved;
      if (answered && answered->at == TPoint{f, line}) {
        action = answered->action;
        asked = false;
      } else if (asked) {
        TTextBeforeQuestion before;
        before.outer = textBeforeQuestion_;
        // A change inside an update already open is not announced: the text is taken now.
        if (lines_->UpdateCount() > 0) {
          before.lines = lines_->ToVector();
          before.taken = true;
        }
        {
          const TRestore<TTextBeforeQuestion*> watching(textBeforeQuestion_, &before);
          action = DoOnReplaceText(searchText, replaceText, line, f);
        }
        if (before.taken && action != raCancel) moved.emplace(before.lines, lines_->ToVector());
      }
      answered.reset();
      if (action == raCancel) return result;
      if (action == raReplaceAll) {
        // From here on without questions, as one undo step.
        prompt = false;
        replaceAll = true;
        if (!paintLock) paintLock.emplace(*this);
        if (!undoBlock) undoBlock.emplace(undoList_);
      }
      if (moved) {
        const TPoint matchBegin{f, line}, matchEnd{f + searchLen, line};
        const std::optional<TPoint> kept = moved->Kept(matchBegin, matchEnd);
        if (action == raSkip) {
          if (!replaceAll) return result;
          // The match is done with: the search goes on past it.
          if (kept)
            resume = backward ? *kept : TPoint{kept->X + searchLen, kept->Y};
          else
            resume = moved->Map(backward ? matchBegin : matchEnd, backward);
        } else {
          --result;
          if (kept) answered = TAnswered{*kept, action};
          resume = kept ? (backward ? TPoint{kept->X + searchLen, kept->Y} : *kept)
                        : moved->Map(backward ? matchEnd : matchBegin, backward);
        }
        // The range moves with the text too: a column range keeps its columns.
        const TPoint newStart = moved->Map(start, false);
        const TPoint newEnd = moved->Map(end, true);
        if (mode == smColumn) {
          start.Y = newStart.Y;
          end.Y = newEnd.Y;
        } else {
          start = newStart;
          end = mode == smLine ? TPoint{LineLength(newEnd.Y) + 1, newEnd.Y} : newEnd;
        }
        searchAgain = true;
        line = resume->Y;
        break;
      }
      if (asked && action != raSkip && !MatchStillSelected({f, line}, {f + searchLen, line})) {
        // The text is as it was: only the selection moved.
        if (selectionMode_ != smNormal) SetSelectionMode(smNormal);
        SetBlockBegin({f, line});
        SetBlockEnd({f + searchLen, line});
        SetCaretXYEx(true, backward ? TPoint{f, line} : TPoint{f + searchLen, line});
      }
      const bool replaced = action != raSkip && !GetReadOnly();
      if (replaced) SetSelTextExternal(replaceText);

      if (replaced && !backward) {
        // The rest of the line moved: to the replacement's last line, behind its last piece.
        // The later matches and the range's end follow it.
        const int delta =
            f + searchLen - 1 - (shape.breaks > 0 ? shape.lastLength : f - 1 + shape.lastLength);
        if (delta != 0) engine.FixResults(f, delta);
        if (mode != smColumn && line == end.Y) {
          end.X -= delta;
          end.Y += shape.breaks;
          if (selectedOnly) SetBlockEnd(end);
        } else {
          end.Y += shape.breaks;
        }
        line += shape.breaks;
      }
      if (!replaceAll) return result;
    }
    if (searchAgain) line -= step;
  }

  if (centreAtEnd) {
    const TPoint caret = CaretXY();
    SetCaretXYEx(false, {1, std::min(lastMatchLine, std::max(1, lines_->GetCount()))});
    EnsureCursorPosVisibleEx(true);
    SetCaretXY(caret);
  }
  return result;
}

}  // namespace kv::editor
