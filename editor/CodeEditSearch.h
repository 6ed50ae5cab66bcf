// The editor's search engine: every occurrence of a pattern in one line of 8-bit (cp1256) text,
// with optional case folding and whole-word testing, by a shift-table search that looks at the
// character after the window to decide how far to skip.
#pragma once

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TCodeEditSearch {
 public:
  TCodeEditSearch();
  virtual ~TCodeEditSearch() = default;

  const std::string& Pattern() const { return pattern_; }
  // A different pattern invalidates the shift table; the match count restarts either way.
  void SetPattern(std::string_view value);

  bool Sensitive() const { return sensitive_; }
  // Each engine compares through its own table, so one editor's case option never changes
  // another's search.
  void SetSensitive(bool value);

  bool Whole() const { return whole_; }
  void SetWhole(bool value) { whole_ = value; }

  // Every match in Text; Results() then lists their 1-based start positions. Raises
  // kv::Exception "Pattern is empty" when there is no pattern.
  int FindAll(std::string_view text);
  // The 1-based start of the first match in Text, or 0. Text must outlive the Next calls that
  // follow. Raises "Pattern is empty" as FindAll does.
  int FindFirst(std::string_view text);
  // The start of the next match after the current one (matches do not overlap), or 0.
  int Next();

  // Matches counted since the pattern was last set (over every line searched).
  int Count() const { return count_; }
  // The I-th start position of the last FindAll; 0 outside the results held.
  int Results(int index) const;
  int ResultCount() const { return int(results_.size()); }
  // After a replacement at First shortened the line by Delta (lengthened for a negative Delta),
  // moves every later result by -Delta.
  void FixResults(int first, int delta);

 protected:
  // Whether the match ending at the current position stands alone: the characters around it,
  // where the text has them, are word delimiters.
  virtual bool TestWholeWord() const;

 private:
  void InitShiftTable();
  // Builds the table when needed and points the search at Text; false when Text is shorter
  // than the pattern.
  bool FindFirstSetUp(std::string_view text);
  // Searches Line (the text_ being searched, passed by value so the loop needs no reload of it)
  // for windows ending after Run.
  template <bool Folded, bool All>
  int Scan(std::string_view line, std::ptrdiff_t run);

  std::string_view text_;  // the line being searched: Origin = begin, TheEnd = end
  // Current position: index of the last character of the window examined; -1 before the text.
  std::ptrdiff_t run_ = 0;
  std::string pattern_;
  int count_ = 0;
  int textLen_ = 0;
  int lookAt_ = 1;  // least shift after a full but rejected match (see InitShiftTable)
  int patLen_ = 0;
  int patLenPlus_ = 1;
  // Shift[c]: from the character after a window to the pattern's last occurrence of c, by raw
  // byte (already folded through compTable_).
  std::array<std::ptrdiff_t, 256> shift_{};
  // How far a failed window ending at character c moves: Shift[c] - 1 (the window before it
  // taken as examined, c as the character after it; at least 1 for any c but the pattern's
  // last), and LookAt for the last character itself.
  std::array<std::ptrdiff_t, 256> skip_{};
  std::array<std::uint8_t, 256> compTable_{};  // the byte each byte compares as
  std::string patComp_;                        // the pattern through compTable_
  bool sensitive_ = false;
  bool whole_ = false;
  const bool* delimiters_;  // 256 flags shared by every engine: not a word character
  std::vector<int> results_;
  // The raw bytes that fold to the pattern's first / last character (the same byte twice when
  // only one does); blockSearch_ when every such byte is listed, so that sixteen windows can be
  // tested at once.
  std::array<std::uint8_t, 2> firstBytes_{};
  std::array<std::uint8_t, 2> lastBytes_{};
  bool blockSearch_ = false;
  bool shiftInitialized_ =
      false;  // shift_, lookAt_, patComp_ and the byte lists match pattern_ and compTable_
};

// ---- inline search loop ----

inline bool TCodeEditSearch::FindFirstSetUp(std::string_view text) {
  if (!shiftInitialized_) InitShiftTable();
  textLen_ = int(text.size());
  if (textLen_ < patLen_) {
    text_ = {};
    run_ = 0;
    return false;
  }
  text_ = text;
  run_ = -1;
  return true;
}

// The search loop, with the compare table folded away for a case-sensitive engine (where it is
// the identity). It lives here, with FindAll, so that a caller scanning many lines (search and
// replace) pays no call per line; its state lives in locals so that it stays in registers.
// All: collect every match into Results and return 0; otherwise return the next match.
template <bool Folded, bool All>
inline int TCodeEditSearch::Scan(std::string_view line, std::ptrdiff_t run) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(line.data());
  const std::uint8_t* comp = compTable_.data();
  const std::ptrdiff_t* skip = skip_.data();
  const auto* pat = reinterpret_cast<const std::uint8_t*>(patComp_.data());
  const std::ptrdiff_t patLen = patLen_;
  auto fold = [comp](std::uint8_t c) { return Folded ? comp[c] : c; };
  int found = 0;
  if (run + patLen >= std::ptrdiff_t(line.size())) {  // no window fits any more
    run_ = std::ptrdiff_t(line.size());
    return 0;
  }
  // Window = [first, first + PatLen); Run, its last character, is first + PatLen - 1.
  const std::uint8_t* first = text + run + 1;
  const std::uint8_t* const lastStart = text + std::ptrdiff_t(line.size()) - patLen;
  const std::ptrdiff_t lastIndex = patLen - 1;
  const std::uint8_t last = pat[lastIndex];
#if defined(__SSE2__)
  if (blockSearch_ && first + 15 <= lastStart) {
    // Sixteen windows a round: a window can match only where both its first and its last
    // character do (each compared with the one or two bytes that fold to the pattern's).
    const __m128i firstA = _mm_set1_epi8(char(firstBytes_[0]));
    const __m128i firstB = _mm_set1_epi8(char(firstBytes_[1]));
    const __m128i lastA = _mm_set1_epi8(char(lastBytes_[0]));
    const __m128i lastB = _mm_set1_epi8(char(lastBytes_[1]));
    do {  // all sixteen windows lie inside the text
      const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
      const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + lastIndex));
      const __m128i atFirst =
          _mm_or_si128(_mm_cmpeq_epi8(starts, firstA), _mm_cmpeq_epi8(starts, firstB));
      const __m128i atLast = _mm_or_si128(_mm_cmpeq_epi8(ends, lastA), _mm_cmpeq_epi8(ends, lastB));
      unsigned candidates = unsigned(_mm_movemask_epi8(_mm_and_si128(atFirst, atLast)));
      const std::uint8_t* next = first + 16;
      while (candidates != 0) {
        const std::uint8_t* window = first + __builtin_ctz(candidates);
        candidates &= candidates - 1;
        bool match = true;
        for (std::ptrdiff_t i = lastIndex - 1; match && i > 0; --i)
          match = fold(window[i]) == pat[i];
        if (!match) continue;
        const std::ptrdiff_t start = window - text;
        if (whole_) {
          run_ = start + lastIndex;
          if (!TestWholeWord()) continue;
        }
        ++found;
        if constexpr (!All) {
          run_ = start + lastIndex;
          count_ += found;
          return int(start + 1);
        }
        results_.push_back(int(start + 1));
        // Matches do not overlap: drop the candidates inside this one.
        const std::uint8_t* after = window + patLen;
        if (after >= next) {
          next = after;
          candidates = 0;
        } else {
          candidates &= ~0u << (after - first);
        }
      }
      first = next;
    } while (first + 15 <= lastStart);
  }
#endif
  while (first <= lastStart) {
    // The window's last character decides most windows alone; a failed window moves on by it:
    // Shift[c] - 1 for any other character, LookAt for the pattern's last one (see skip_). The
    // search never reads past the text.
    const std::uint8_t end = first[lastIndex];
    if (fold(end) != last) {
      first += skip[end];
      continue;
    }
    // Then the first character, which tells apart most near misses (a word that merely ends
    // like the pattern), then the rest from the end.
    bool match = fold(first[0]) == pat[0];
    for (std::ptrdiff_t i = lastIndex - 1; match && i > 0; --i) match = fold(first[i]) == pat[i];
    if (match) {
      const std::ptrdiff_t start = first - text;  // 0-based start of the match
      bool accepted = true;
      if (whole_) {
        run_ = start + lastIndex;
        accepted = TestWholeWord();
      }
      if (accepted) {
        ++found;
        if constexpr (!All) {
          run_ = start + lastIndex;
          count_ += found;
          return int(start + 1);
        }
        results_.push_back(int(start + 1));
        first += patLen;  // matches do not overlap: go on behind this one
        continue;
      }
    }
    first += skip[end];
  }
  count_ += found;
  run_ = std::ptrdiff_t(line.size());
  return 0;
}

inline int TCodeEditSearch::FindAll(std::string_view text) {
  results_.clear();
  if (!shiftInitialized_) InitShiftTable();
  // Scan itself stops at once on a text shorter than the pattern.
  text_ = text;
  textLen_ = int(text.size());
  // The whole line in one loop, without a call per match.
  if (sensitive_) {
    Scan<false, true>(text, -1);
  } else {
    Scan<true, true>(text, -1);
  }
  return int(results_.size());
}

}  // namespace kv
