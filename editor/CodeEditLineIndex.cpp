// The editor's index of long lines: display columns and highlighter tokens found from a place
// near what is painted instead of from the line's start.
#include "editor/CodeEditLineIndex.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kv::editor {
namespace {

// Characters handed to the scanner beyond the last token it must get right, so that a token
// that looks ahead (a comment's closing pair, a number's exponent) sees what follows it.
constexpr std::size_t kLookahead = 64;

// Scans Text from its start with the state already set, calling Take(Start, End, Attr,
// RangeAfter) for each token in order and without gaps until Take answers false. RangeAfter is
// the scanner's state while the token is current: the state a scan from the token's end starts
// with. What the scanner leaves after its end (a zero byte stops it) comes last, as a default
// token.
template <typename F>
void ScanTokens(TCodeCustomHighlighter& h, const std::string& text, int lineNumber,
                std::intptr_t startRange, F&& take) {
  const std::size_t n = text.size();
  h.SetLine(text, lineNumber);
  std::size_t reached = 0;
  std::intptr_t range = startRange;
  while (!h.GetEol()) {
    const std::size_t start =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::max(h.GetTokenPos(), 0)), reached, n);
    TCodeHighlighterAttributes* attr = h.GetTokenAttribute();
    const std::intptr_t after = h.GetRange();
    if (start > reached && !take(reached, start, nullptr, range)) return;
    h.Next();
    std::size_t end = static_cast<std::size_t>(std::max(h.GetTokenPos(), 0));
    if (h.GetEol() && end <= start) end = n;  // a scanner that gives no position at its end
    end = std::clamp(end, start, n);
    range = after;
    if (end > start && !take(start, end, attr, after)) return;
    reached = std::max(reached, end);
  }
  if (reached < n) take(reached, n, nullptr, range);
}

// The display column after walking Text[From, To) from display column Column.
std::int64_t WalkColumns(const std::string& text, std::size_t from, std::size_t to,
                         std::int64_t column, int tabWidth) {
  const char* p = text.data() + from;
  const char* const end = text.data() + to;
  while (p < end) {
    const char* tab = static_cast<const char*>(std::memchr(p, '\t', std::size_t(end - p)));
    if (tab == nullptr) return column + (end - p);
    column += tab - p;
    column += TabAdvance(column, tabWidth);
    p = tab + 1;
  }
  return column;
}

}  // namespace

TCodeLineIndex::TEntry& TCodeLineIndex::EntryFor(TCodeEditStringList& lines, int line) {
  const std::uint64_t stamp = lines.LineStamp(line);
  ++clock_;
  for (TEntry& e : entries_)
    if (e.Stamp == stamp) {
      e.LastUse = clock_;
      if (e.TabWidth != lines.TabWidth()) {
        e.TabWidth = lines.TabWidth();
        e.ColumnsBuilt = false;
      }
      return e;
    }
  if (entries_.size() >= kEntries) {
    auto oldest =
        std::min_element(entries_.begin(), entries_.end(),
                         [](const TEntry& a, const TEntry& b) { return a.LastUse < b.LastUse; });
    entries_.erase(oldest);
  }
  TEntry& e = entries_.emplace_back();
  e.Stamp = stamp;
  e.LastUse = clock_;
  e.TabWidth = lines.TabWidth();
  return e;
}

void TCodeLineIndex::BuildColumns(TEntry& entry, const std::string& text, int tabWidth) {
  entry.Columns.clear();
  entry.Columns.reserve(text.size() / kSpacing + 1);
  std::int64_t column = 0;
  for (std::size_t at = 0;; at += kSpacing) {
    entry.Columns.push_back(column);
    if (at + kSpacing > text.size()) break;
    column = WalkColumns(text, at, at + kSpacing, column, tabWidth);
  }
  entry.ColumnsBuilt = true;
}

std::int64_t TCodeLineIndex::DisplayColumn(TCodeEditStringList& lines, int line,
                                           std::size_t index) {
  const std::string& text = lines.GetRef(line);
  const std::size_t n = text.size();
  const std::size_t upTo = std::min(index, n);
  const std::int64_t beyond = static_cast<std::int64_t>(index - upTo);
  if (!lines.LineHasTabs(line)) return static_cast<std::int64_t>(index);
  std::size_t from = 0;
  std::int64_t column = 0;
  if (n > kLongLine) {
    TEntry& e = EntryFor(lines, line);
    if (!e.ColumnsBuilt) BuildColumns(e, text, lines.TabWidth());
    from = upTo / kSpacing * kSpacing;
    column = e.Columns[upTo / kSpacing];
  }
  return WalkColumns(text, from, upTo, column, lines.TabWidth()) + beyond;
}

std::size_t TCodeLineIndex::CharAtColumn(TCodeEditStringList& lines, int line,
                                         std::int64_t column) {
  if (column < 0) return 0;
  const std::string& text = lines.GetRef(line);
  const std::size_t n = text.size();
  if (!lines.LineHasTabs(line)) return static_cast<std::size_t>(column);
  std::size_t i = 0;
  std::int64_t at = 0;
  if (n > kLongLine) {
    TEntry& e = EntryFor(lines, line);
    if (!e.ColumnsBuilt) BuildColumns(e, text, lines.TabWidth());
    const auto k =
        std::upper_bound(e.Columns.begin(), e.Columns.end(), column) - e.Columns.begin() - 1;
    i = static_cast<std::size_t>(k) * kSpacing;
    at = e.Columns[static_cast<std::size_t>(k)];
  }
  const int tabWidth = lines.TabWidth();
  for (; i < n; ++i) {
    const std::int64_t w = text[i] == '\t' ? TabAdvance(at, tabWidth) : 1;
    if (at + w > column) return i;
    at += w;
  }
  return n + static_cast<std::size_t>(column - at);
}

void TCodeLineIndex::BuildMarks(TEntry& entry, const std::string& text,
                                TCodeCustomHighlighter& highlighter, int line,
                                std::intptr_t startRange, bool reset) {
  entry.TokensBuilt = false;
  entry.Marks.clear();
  entry.Marks.reserve(text.size() / kSpacing + 1);
  if (reset)
    highlighter.ResetRange();
  else
    highlighter.SetRange(startRange);
  std::size_t next = 0;  // the next place to remember
  ScanTokens(highlighter, text, line, startRange,
             [&](std::size_t start, std::size_t end, TCodeHighlighterAttributes* attr,
                 std::intptr_t after) {
               for (; next < end; next += kSpacing)
                 entry.Marks.push_back({{start, end, attr}, after});
               return true;
             });
  entry.StartRange = startRange;
  entry.TokensBuilt = true;
}

void TCodeLineIndex::Tokens(TCodeEditStringList& lines, TCodeCustomHighlighter* highlighter,
                            int line, std::size_t from, std::size_t to,
                            std::vector<TCodeLineToken>& out) {
  out.clear();
  const std::string& text = lines.GetRef(line);
  const std::size_t n = text.size();
  to = std::min(to, n);
  if (from >= to) return;
  // The scanner counts positions in an int: a longer line is shown in the editor's colours.
  if (highlighter == nullptr || n > static_cast<std::size_t>(INT_MAX)) {
    out.push_back({0, n, nullptr});
    return;
  }
  const bool reset = line == 0;
  const std::intptr_t startRange = reset ? 0 : lines.GetRange(line - 1);
  if (n <= kLongLine || !highlighter->ScansFromAnyToken()) {
    if (reset)
      highlighter->ResetRange();
    else
      highlighter->SetRange(startRange);
    ScanTokens(
        *highlighter, text, line, startRange,
        [&](std::size_t start, std::size_t end, TCodeHighlighterAttributes* attr, std::intptr_t) {
          if (start >= to) return false;
          if (end > from) out.push_back({start, end, attr});
          return true;
        });
    return;
  }

  TEntry& e = EntryFor(lines, line);
  if (!e.TokensBuilt || e.StartRange != startRange)
    BuildMarks(e, text, *highlighter, line, startRange, reset);
  // The token over the remembered place at or before From; the scan resumes where it ends.
  const TMark& mark = e.Marks[from / kSpacing];
  if (mark.Token.End > from) out.push_back(mark.Token);
  const std::size_t resume = mark.Token.End;
  if (resume >= to) return;
  // The scan stops at the start of the token over the first remembered place at or after To:
  // a true token boundary, so every token before it is whole. That token is known already.
  const std::size_t k = (to + kSpacing - 1) / kSpacing;
  const bool marked = k < e.Marks.size();
  const std::size_t stop = marked ? e.Marks[k].Token.Start : n;
  const std::size_t limit = std::min(stop, to);
  const std::string window = text.substr(resume, std::min(n, stop + kLookahead) - resume);
  highlighter->SetRange(mark.RangeAfter);
  ScanTokens(
      *highlighter, window, line, mark.RangeAfter,
      [&](std::size_t start, std::size_t end, TCodeHighlighterAttributes* attr, std::intptr_t) {
        start += resume;
        end = std::min(end + resume, stop);
        if (start >= limit) return false;
        if (end > from) out.push_back({start, end, attr});
        return true;
      });
  if (marked && stop < to) out.push_back(e.Marks[k].Token);
}

}  // namespace kv::editor
