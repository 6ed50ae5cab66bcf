// Search and replace in the editor: the range of a search, the walk over its lines with the
// search engine, the selection of each match, and the replacements with their undo grouping.
#include <algorithm>
#include <exception>

#include "editor/CodeEdit.h"
#include "editor/CodeEditMiscProcs.h"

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

  // Paint locks taken here and whether the replace-all undo block is open: both are closed on
  // every way out, an exception of the replace handler included.
  struct TOpen {
    TCustomCodeEdit& edit;
    int paintLocks = 0;
    bool undoBlock = false;
    int exceptions = std::uncaught_exceptions();
    ~TOpen() noexcept(false) {
      if (undoBlock) edit.EndUndoBlock();
      const bool unwinding = std::uncaught_exceptions() > exceptions;
      for (; paintLocks > 0; --paintLocks) {
        if (unwinding) {
          if (edit.paintLock_ > 0) --edit.paintLock_;
        } else {
          edit.DecPaintLock();
        }
      }
    }
  } open{*this};
  if (replaceAll) {
    IncPaintLock();
    ++open.paintLocks;
    if (!prompt) {
      BeginUndoBlock();
      open.undoBlock = true;
    }
  }

  // Replacing everything without questions shows only where it ended: the view is centred
  // once, on the last match, rather than for every match on the way.
  bool centreAtEnd = false;
  int lastMatchLine = 0;
  auto quiet = [&] { return replaceAll && !prompt; };

  int result = 0;
  // A question runs an event loop of its host's, and what that loop delivers may move the
  // selection or change the text meanwhile. The answer is about the match asked about: when its
  // line still reads as it did, the match is selected again; otherwise the line is searched
  // again from the match on (ResumeLine, ResumeColumn), and what is found there is asked about.
  const int step = backward ? -1 : 1;
  int resumeLine = 0, resumeColumn = 0;
  for (int line = backward ? end.Y : start.Y; line >= start.Y && line <= end.Y; line += step) {
    if (line > lines_->GetCount()) break;
    const std::string text = LineText(line);
    const int n = engine.FindAll(text);
    bool searchAgain = false;
    for (int k = 0; k < n; ++k) {
      const int f = engine.Results(backward ? n - 1 - k : k);
      if (line == resumeLine && (backward ? f > resumeColumn : f < resumeColumn)) continue;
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
      const bool asked = prompt && OnReplaceText;
      if (asked) action = DoOnReplaceText(searchText, replaceText, line, f);
      if (action == raCancel) return result;
      if (action == raReplaceAll) {
        // From here on without questions, as one undo step.
        prompt = false;
        if (!replaceAll) {
          replaceAll = true;
          IncPaintLock();
          ++open.paintLocks;
        }
        if (!open.undoBlock) {
          BeginUndoBlock();
          open.undoBlock = true;
        }
      }
      if (asked && action != raSkip && !MatchStillSelected({f, line}, {f + searchLen, line})) {
        if (line <= lines_->GetCount() && LineText(line) == text) {
          if (selectionMode_ != smNormal) SetSelectionMode(smNormal);
          SetBlockBegin({f, line});
          SetBlockEnd({f + searchLen, line});
          SetCaretXYEx(true, backward ? TPoint{f, line} : TPoint{f + searchLen, line});
        } else {
          --result;
          searchAgain = true;
          resumeLine = line;
          resumeColumn = f;
          break;
        }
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
