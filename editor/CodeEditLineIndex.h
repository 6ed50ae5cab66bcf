// What the editor needs to paint a part of a line without reading the whole line: where each
// character's display column is (tabs expanded) and the highlighter's tokens around a stretch
// of characters. Short lines are simply walked; a long line gets an index, built once per text
// (one walk and one scan), that holds every few thousand characters the display column there
// and the token that covers that place, with the scanner's state after it. A repaint then
// costs the width of what it shows, not the length of the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/CodeEditHighlighter.h"
#include "editor/CodeEditTextBuffer.h"

namespace kv::editor {

// One token of a line, in characters from the line's start, End exclusive. Attr none: drawn
// with the editor's defaults (also what follows the place where the scanner stopped).
struct TCodeLineToken {
  std::size_t Start = 0;
  std::size_t End = 0;
  TCodeHighlighterAttributes* Attr = nullptr;
};

// The display width of a tab that starts at display column Column (0-based).
inline std::int64_t TabAdvance(std::int64_t column, int tabWidth) {
  return tabWidth < 2 ? 1 : tabWidth - column % tabWidth;
}

// Owned by one editor, used on its thread. The index of a line is found again by the line's
// stamp (TCodeEditStringList::LineStamp), so any change of the text makes a new one; a few of
// the most recently used are kept. Clear must be called when the highlighter, its attributes
// or the tab width change.
class TCodeLineIndex {
 public:
  // Lines up to this length are walked and scanned whole at each use.
  static constexpr std::size_t kLongLine = 16 * 1024;
  // Characters between two places the index of a long line remembers.
  static constexpr std::size_t kSpacing = 4096;

  void Clear() { entries_.clear(); }

  // The display column (0-based) at which character Index (0-based) of line Line (0-based)
  // starts; positions past the line's end count one column each.
  std::int64_t DisplayColumn(TCodeEditStringList& lines, int line, std::size_t index);
  // The character (0-based) whose display cells hold display column Column (0-based): a column
  // inside a tab gives the tab. Columns past the line's end give the line's length plus the
  // columns beyond it.
  std::size_t CharAtColumn(TCodeEditStringList& lines, int line, std::int64_t column);

  // The tokens of line Line that cover characters [From, To) (To <= the line's length), in
  // order and without gaps: the first may start before From, the last may end after To. The
  // scanner starts from the state stored for the line before; a long line is scanned from a
  // place inside it only when the highlighter allows it (ScansFromAnyToken), else whole.
  // Without a highlighter, one default token.
  void Tokens(TCodeEditStringList& lines, TCodeCustomHighlighter* highlighter, int line,
              std::size_t from, std::size_t to, std::vector<TCodeLineToken>& out);

 private:
  // The token that covers a remembered place and the scanner's state after it.
  struct TMark {
    TCodeLineToken Token;
    std::intptr_t RangeAfter = 0;
  };
  struct TEntry {
    std::uint64_t Stamp = 0;
    std::uint64_t LastUse = 0;
    int TabWidth = 0;
    bool ColumnsBuilt = false;
    std::vector<std::int64_t> Columns;  // display column at character k * kSpacing
    bool TokensBuilt = false;
    std::intptr_t StartRange = 0;  // the state the scan began with
    std::vector<TMark> Marks;      // the token covering character k * kSpacing
  };

  TEntry& EntryFor(TCodeEditStringList& lines, int line);
  void BuildColumns(TEntry& entry, const std::string& text, int tabWidth);
  void BuildMarks(TEntry& entry, const std::string& text, TCodeCustomHighlighter& highlighter,
                  int line, std::intptr_t startRange, bool reset);

  static constexpr std::size_t kEntries = 64;
  std::vector<TEntry> entries_;
  std::uint64_t clock_ = 0;
};

}  // namespace kv::editor
