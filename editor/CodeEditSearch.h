// The editor's search engine: every occurrence of a pattern in one line of 8-bit (cp1256) text,
// with optional case folding and whole-word testing, by a shift-table search that looks at the
// character after the window to decide how far to skip.
#pragma once

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kv::editor {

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

  // Every match in text; Results() then lists their 1-based start positions. Raises
  // kv::Exception "Pattern is empty" when there is no pattern.
  int FindAll(std::string_view text);
  // The 1-based start of the first match in text, or 0. The text must outlive the Next calls that
  // follow. Raises "Pattern is empty" as FindAll does.
  int FindFirst(std::string_view text);
  // The start of the next match after the current one (matches do not overlap), or 0.
  int Next();

  // Matches counted since the pattern was last set (over every line searched).
  int Count() const { return count_; }
  // The index-th start position of the last FindAll; 0 outside the results held.
  int Results(int index) const;
  int ResultCount() const { return int(results_.size()); }
  // After a replacement at first shortened the line by delta (lengthened for a negative delta),
  // moves every later result by -delta.
  void FixResults(int first, int delta);

 protected:
  // Whether the match ending at the current position stands alone: the characters around it,
  // where the text has them, are word delimiters.
  virtual bool TestWholeWord() const;

 private:
  void InitShiftTable();
  // Builds the table when needed and points the search at text; false when text is shorter
  // than the pattern.
  bool FindFirstSetUp(std::string_view text);
  // Searches line (text_, passed by value so that the loop needs no reload of it) for windows
  // ending after run.
  template <bool Folded, bool All>
  int Scan(std::string_view line, std::ptrdiff_t run);

  std::string_view text_;  // the line being searched
  // Current position: index of the last character of the window examined; -1 before the text.
  std::ptrdiff_t run_ = 0;
  std::string pattern_;
  int count_ = 0;
  int textLen_ = 0;
  int lookAt_ = 1;  // least shift after a full but rejected match (see InitShiftTable)
  int patLen_ = 0;
  int patLenPlus_ = 1;
  // shift_[c]: from the character after a window to the pattern's last occurrence of c, by raw
  // byte (already folded through compTable_).
  std::array<std::ptrdiff_t, 256> shift_{};
  // How far a failed window ending at character c moves: shift_[c] - 1 (the window before it
  // taken as examined, c as the character after it; at least 1 for any c but the pattern's
  // last), and lookAt_ for the last character itself.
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
  // shift_, lookAt_, patComp_ and the byte lists match pattern_ and compTable_.
  bool shiftInitialized_ = false;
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

// Whether the len bytes at a and at b are equal, for the case-sensitive compare: two
// overlapping loads of the widest size that fits decide a window without a loop over it.
inline bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::ptrdiff_t len) {
  auto load = [](const std::uint8_t* p, auto word) {
    std::memcpy(&word, p, sizeof word);
    return word;
  };
  if (len > 16) return std::memcmp(a, b, size_t(len)) == 0;
  if (len >= 8)
    return load(a, std::uint64_t()) == load(b, std::uint64_t()) &&
           load(a + len - 8, std::uint64_t()) == load(b + len - 8, std::uint64_t());
  if (len >= 4)
    return load(a, std::uint32_t()) == load(b, std::uint32_t()) &&
           load(a + len - 4, std::uint32_t()) == load(b + len - 4, std::uint32_t());
  if (len >= 2)
    return load(a, std::uint16_t()) == load(b, std::uint16_t()) &&
           load(a + len - 2, std::uint16_t()) == load(b + len - 2, std::uint16_t());
  return len == 0 || *a == *b;
}

// The search loop, with the compare table folded away for a case-sensitive engine (where it is
// the identity). It lives here, with FindAll, so that a caller scanning many lines (search and
// replace) pays no call per line; its state lives in locals so that it stays in registers.
// All: collect every match into results_ and return 0; otherwise return the next match.
template <bool Folded, bool All>
inline int TCodeEditSearch::Scan(std::string_view line, std::ptrdiff_t run) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(line.data());
  const std::uint8_t* comp = compTable_.data();
  const std::ptrdiff_t* skip = skip_.data();
  const auto* pat = reinterpret_cast<const std::uint8_t*>(patComp_.data());
  const std::ptrdiff_t patLen = patLen_;
  const std::ptrdiff_t size = std::ptrdiff_t(line.size());
  auto fold = [comp](std::uint8_t c) { return Folded ? comp[c] : c; };
  int found = 0;
  // Windows are named by the index of their first character; run_, the last character of the
  // window examined, is that index + patLen - 1. No window starts after lastStart.
  const std::ptrdiff_t lastStart = size - patLen;
  const std::ptrdiff_t lastIndex = patLen - 1;
  std::ptrdiff_t first = run + 1;
  const std::uint8_t last = pat[lastIndex];
#if defined(__SSE2__)
  if (blockSearch_ && size >= 16 && first <= lastStart) {
    // Sixteen windows a round: a window can match only where its last character does and,
    // where the line holds sixteen windows, its first character too (each compared with the
    // one or two bytes that fold to the pattern's). The last round takes the sixteen windows
    // that end the line, leaving out those examined before, so no window is left to the slower
    // loop below and nothing outside the line is read.
    const __m128i firstA = _mm_set1_epi8(char(firstBytes_[0]));
    const __m128i firstB = _mm_set1_epi8(char(firstBytes_[1]));
    const __m128i lastA = _mm_set1_epi8(char(lastBytes_[0]));
    const __m128i lastB = _mm_set1_epi8(char(lastBytes_[1]));
    while (first <= lastStart) {
      std::ptrdiff_t base = first;  // the window of bit 0
      unsigned open = 0xFFFF;       // windows of this round not examined before
      if (lastStart - first < 15) {
        base = lastStart - 15;  // may lie before the line: then only the ends are loaded
        open = (0xFFFFu << (first - base)) & 0xFFFF;
      }
      const __m128i ends =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + (base + lastIndex)));
      __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(ends, lastA), _mm_cmpeq_epi8(ends, lastB));
      if (base >= 0) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + base));
        hits = _mm_and_si128(
            hits, _mm_or_si128(_mm_cmpeq_epi8(starts, firstA), _mm_cmpeq_epi8(starts, firstB)));
      }
      unsigned candidates = unsigned(_mm_movemask_epi8(hits)) & open;
      std::ptrdiff_t next = base + 16;
      while (candidates != 0) {
        const std::ptrdiff_t start = base + __builtin_ctz(candidates);
        candidates &= candidates - 1;
        const std::uint8_t* window = text + start;
        bool match = true;
        if constexpr (Folded) {
          for (std::ptrdiff_t i = lastIndex - 1; match && i >= 0; --i)
            match = fold(window[i]) == pat[i];
        } else {
          match = SameBytes(window, pat, patLen);
        }
        if (!match) continue;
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
        const std::ptrdiff_t after = start + patLen;
        if (after >= next) {
          next = after;
          candidates = 0;
        } else {
          candidates &= ~0u << (after - base);
        }
      }
      first = next;
    }
  }
#endif
  while (first <= lastStart) {
    // The window's last character decides most windows alone; a failed window moves on by it:
    // shift_[c] - 1 for any other character, lookAt_ for the pattern's last one (see skip_). The
    // search never reads past the text.
    const std::uint8_t* window = text + first;
    const std::uint8_t end = window[lastIndex];
    if (fold(end) != last) {
      first += skip[end];
      continue;
    }
    // Then the first character, which tells apart most near misses (a word that merely ends
    // like the pattern), then the rest from the end; a case-sensitive compare takes the window
    // in two wide loads instead.
    bool match;
    if constexpr (Folded) {
      match = fold(window[0]) == pat[0];
      for (std::ptrdiff_t i = lastIndex - 1; match && i > 0; --i) match = fold(window[i]) == pat[i];
    } else {
      match = SameBytes(window, pat, patLen);
    }
    if (match) {
      bool accepted = true;
      if (whole_) {
        run_ = first + lastIndex;
        accepted = TestWholeWord();
      }
      if (accepted) {
        ++found;
        if constexpr (!All) {
          run_ = first + lastIndex;
          count_ += found;
          return int(first + 1);
        }
        results_.push_back(int(first + 1));
        first += patLen;  // matches do not overlap: go on behind this one
        continue;
      }
    }
    first += skip[end];
  }
  count_ += found;
  run_ = size;
  return 0;
}

inline int TCodeEditSearch::FindAll(std::string_view text) {
  results_.clear();
  if (!shiftInitialized_) InitShiftTable();
  text_ = text;
  textLen_ = int(text.size());
  if (textLen_ < patLen_) {  // no window fits: nothing to set up
    run_ = textLen_;
    return 0;
  }
  // The whole line in one loop, without a call per match.
  if (sensitive_) {
    Scan<false, true>(text, -1);
  } else {
    Scan<true, true>(text, -1);
  }
  return int(results_.size());
}

}  // namespace kv::editor
